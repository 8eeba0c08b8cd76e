#ifndef LOGINNOTICE_CFBUNDLEINTERNAL_H
#define LOGINNOTICE_CFBUNDLEINTERNAL_H

#include <string>

// The bundle folder for an executable's real path: "X.app" when the
// executable sits in X.app/Contents or X.app/Contents/<platform folder>,
// otherwise the executable's own folder.
std::string CFBundlePathForExecutable(const std::string &executablePath);

#endif
