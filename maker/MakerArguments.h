// The maker's command line.
#ifndef LOGINNOTICE_MAKER_MAKERARGUMENTS_H
#define LOGINNOTICE_MAKER_MAKERARGUMENTS_H

#include <string>
#include <vector>

enum class MakerMode { kMake, kCheck, kPreview, kHelp, kVersion };

// One language's texts; a file name in place of a text when it came from
// --message-file or --explanation-file.
struct NoticeTexts {
    std::string language;
    std::string message, explanation;
    bool haveMessage = false, haveExplanation = false;
    bool messageFromFile = false, explanationFromFile = false;
};

struct MakerArguments {
    MakerMode mode = MakerMode::kMake;
    std::string bundle;  // DEST for kMake, BUNDLE for kCheck and kPreview
    std::vector<NoticeTexts> languages;  // the first is the development region
    std::string identifier, name;
    bool replace = false;  // --replace: DEST is a notice whose place the new one takes
    bool dryRun = false;   // --dry-run: every check of the making, nothing made
    std::string previewLanguage;
};

// False with *error saying what is wrong with the words.
[[nodiscard]] bool ParseMakerArguments(int argc, char *const argv[], MakerArguments *arguments, std::string *error);

// Whether code can name a language folder: a language of 2 or 3 letters,
// then optionally '_' or '-' and a region or script of 2 to 8 letters or
// digits.
bool IsLanguageCode(const std::string &code);

#endif
