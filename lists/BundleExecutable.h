// The program an application bundle starts: what the login window runs for
// a listed bundle, and what the command recognises as standing for one.
#ifndef LOGINNOTICE_LISTS_BUNDLEEXECUTABLE_H
#define LOGINNOTICE_LISTS_BUNDLEEXECUTABLE_H

#include <string>

// Finds the program of the bundle at path (a full path to a folder):
// Contents/Info.plist names its executable (CFBundleExecutable, a plain
// file name), which must be an executable file in Contents/MacOS. True with
// *program set to its full path; false with *error saying why the bundle
// starts nothing ("it is a folder without Contents/Info.plist", "its
// Contents/Info.plist cannot be used: it is not a regular file", ...; any
// path in it shown through ShownPath).
[[nodiscard]] bool FindBundleExecutable(const std::string &path, std::string *program /* out */,
                                        std::string *error);

// The name of the bundle's executable as its Contents/Info.plist gives it
// (CFBundleExecutable, a plain file name), without looking for the file.
// path may be any name of the bundle's folder (the login window reads it
// through the descriptor it checked). False with *error as above.
[[nodiscard]] bool ReadBundleExecutableName(const std::string &path, std::string *name /* out */,
                                            std::string *error);

// Checks that the file at path can be run: a regular file we may execute.
// False with *error saying why not.
[[nodiscard]] bool CheckExecutable(const std::string &path, std::string *error);

#endif
