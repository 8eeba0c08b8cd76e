// The program an application bundle starts: what the login window runs for
// a listed bundle, and what the command recognises as standing for one.
#ifndef LOGINNOTICE_LISTS_BUNDLEEXECUTABLE_H
#define LOGINNOTICE_LISTS_BUNDLEEXECUTABLE_H

#include <string>

// The bundle at path (a full path to a folder): Contents/Info.plist names
// its executable (CFBundleExecutable, a plain file name), which must be an
// executable file in Contents/MacOS. Returns "" with *program set to its
// full path, or why the bundle starts nothing ("it is a folder without
// Contents/Info.plist", "its Contents/Info.plist cannot be used: it is not
// a regular file", ...; any path in it shown through ShownPath).
std::string BundleExecutable(const std::string &path, std::string *program /* out */);

// Why the file at path cannot be run, or "": it must be a regular file we
// may execute.
std::string ExecutableProblem(const std::string &path);

#endif
