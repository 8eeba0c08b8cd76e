// Choosing the language of a bundle's resources: the best match between the
// languages the user asked for and the bundle's <language>.lproj folders.
#ifndef LOGINNOTICE_LOCALIZATION_H
#define LOGINNOTICE_LOCALIZATION_H

#include <string>
#include <vector>

// The user's languages, most wanted first: the colon-separated entries of
// LANGUAGE, then the locale in effect for messages (the first set of LC_ALL,
// LC_MESSAGES, LANG). Each is reduced to language and region ("de_DE.UTF-8"
// and "de-DE@euro" give "de_DE"); "C" and "POSIX" ask for no language. NULL
// stands for an unset variable.
std::vector<std::string> CFUserLanguages(const char *language, const char *lcAll,
                                         const char *lcMessages, const char *lang);

// The same, from this process's environment.
std::vector<std::string> CFUserLanguagesFromEnvironment();

// The name of the localization (an .lproj folder name without ".lproj") to
// use, or "" when none fits. The first user language that any localization
// fits wins; for one language an exact match ("de_DE", also written "de-DE")
// beats the bare language ("de"), which beats another region of it
// ("de_AT"). Old English names ("German") count as their language code.
// When no user language fits, the development region is used if the bundle
// has it.
std::string CFChooseLocalization(const std::vector<std::string> &localizations,
                                 const std::vector<std::string> &userLanguages,
                                 const std::string &developmentRegion);

#endif
