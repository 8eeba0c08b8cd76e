// Making a notice bundle of one's own over the installed program.
#ifndef LOGINNOTICE_MAKER_MAKENOTICE_H
#define LOGINNOTICE_MAKER_MAKENOTICE_H

#include "MakerArguments.h"

#include <string>
#include <vector>

// The installed notice program: LOGINNOTICE_PROGRAM from the environment
// when set, else where the build installs it.
std::string InstalledNoticeProgram();

// Makes the bundle arguments.bundle: Contents/Info.plist, a
// Localizable.strings per language, Contents/Resources/Regmain.ui and
// Contents/MacOS/<executable> as links into the installed program's bundle.
// Its folder must pass the rule of a folder only root or the running user
// can change, walked from "/". It is written into a temporary folder beside
// it through descriptors, checked, and renamed into place; an existing path
// is never replaced, but with arguments.replace, when it is a one-time
// notice, the two are swapped in one step and the old one removed. False
// with *error, or with *problems (the check's, naming files under the
// bundle's path), and nothing made left behind. With arguments.dryRun,
// every check up to the making (texts, program, folder, DEST) and nothing
// made.
[[nodiscard]] bool MakeNotice(const MakerArguments &arguments, std::vector<std::string> *problems,
                              std::string *error);

#endif
