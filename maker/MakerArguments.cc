#include "MakerArguments.h"

#include "ShownText.h"

#include <cctype>

namespace {

[[nodiscard]] bool Fail(const std::string &why, std::string *error) {
    *error = why;
    return false;
}

// Tests the half-open range from "from" to "to"; an empty range passes, so callers check lengths
// themselves. The cast matters: isalpha and isalnum are undefined for most negative values, which
// a UTF-8 byte can be as a plain char.
bool AllOf(const std::string &text, size_t from, size_t to, int (*test)(int)) {
    for (size_t i = from; i < to; i++) {
        if (!test(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Puts text into the current language's slot named by option.
[[nodiscard]] bool SetText(NoticeTexts *texts, const std::string &option, const std::string &value,
                           std::string *error) {
    bool message = option.starts_with("--message");
    // A reference, so setting it below marks the slot in texts. --message and --message-file share
    // one slot, so both for one language are refused. The flag records that a value was given even
    // if it is empty.
    bool &have = message ? texts->haveMessage : texts->haveExplanation;
    if (have) {
        return Fail("two " + std::string(message ? "messages" : "explanations") + " for the language '" +
                        texts->language + "'",
                    error);
    }
    have = true;
    (message ? texts->message : texts->explanation) = value;
    (message ? texts->messageFromFile : texts->explanationFromFile) = option.ends_with("-file");
    return true;
}

NoticeTexts TextsFor(const std::string &language) {
    NoticeTexts texts;
    texts.language = language;
    return texts;
}

}  // namespace

bool IsLanguageCode(const std::string &code) {
    // "pt_BR" splits at 2 and has 2 characters after the separator. "en_" has 0 and fails;
    // "zh-Hant-TW" has 7, but its second '-' is neither letter nor digit, so it fails too.
    size_t sep = code.find_first_of("_-");
    size_t language = sep == std::string::npos ? code.size() : sep;
    if (language < 2 || language > 3 || !AllOf(code, 0, language, std::isalpha)) return false;
    if (sep == std::string::npos) return true;
    size_t rest = code.size() - sep - 1;
    return rest >= 2 && rest <= 8 && AllOf(code, sep + 1, code.size(), std::isalnum);
}

bool ParseMakerArguments(int argc, char *const argv[], MakerArguments *arguments, std::string *error) {
    *arguments = MakerArguments();
    std::vector<std::string> operands;
    bool check = false, preview = false, help = false, version = false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        std::string option = word, value;
        bool inlineValue = false;
        if (word.starts_with("--") && word.find('=') != std::string::npos) {
            option = word.substr(0, word.find('='));
            value = word.substr(word.find('=') + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (option == "-h" || option == "--help") {
            help = true;
        } else if (option == "--version") {
            version = true;
        } else if (option == "--check") {
            check = true;
        } else if (option == "--preview") {
            preview = true;
        } else if (option == "--replace") {
            arguments->replace = true;
        } else if (option == "--dry-run") {
            arguments->dryRun = true;
        } else if (option == "--language" || option == "--message" || option == "--explanation" ||
                   option == "--message-file" || option == "--explanation-file" || option == "--identifier" ||
                   option == "--name") {
            if (!takeValue()) return Fail("the option " + option + " needs a value", error);
            if (option == "--identifier") {
                arguments->identifier = value;
            } else if (option == "--name") {
                arguments->name = value;
            } else if (option == "--language") {
                if (!IsLanguageCode(value)) {
                    return Fail("'" + ShownPath(value) + "' is not a language code such as en, de or pt_BR", error);
                }
                arguments->previewLanguage = value;
                arguments->languages.push_back(TextsFor(value));
            } else {
                // Texts before any --language are English.
                if (arguments->languages.empty()) arguments->languages.push_back(TextsFor("en"));
                if (!SetText(&arguments->languages.back(), option, value, error)) return false;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            return Fail("unknown option '" + ShownPath(word) + "'", error);
        } else {
            operands.push_back(word);
        }
    }
    if (help || version) {
        arguments->mode = help ? MakerMode::kHelp : MakerMode::kVersion;
        return true;
    }
    if (check && preview) return Fail("--check and --preview go one at a time", error);
    if (arguments->dryRun && (check || preview)) {
        return Fail(std::string("--dry-run goes with making a notice, not with ") + (check ? "--check" : "--preview"),
                    error);
    }
    if (arguments->replace && (check || preview)) {
        return Fail(std::string("--replace makes a notice; it does not go with ") + (check ? "--check" : "--preview"),
                    error);
    }
    if (operands.size() != 1) {
        return Fail(operands.empty() ? "missing the bundle's path" : "one bundle path at a time", error);
    }
    arguments->bundle = operands[0];
    if (check || preview) {
        arguments->mode = check ? MakerMode::kCheck : MakerMode::kPreview;
        bool onlyLanguage = arguments->languages.size() <= 1 && (arguments->languages.empty() ||
                            (!arguments->languages[0].haveMessage && !arguments->languages[0].haveExplanation));
        if (!arguments->identifier.empty() || !arguments->name.empty() || !onlyLanguage ||
            (check && !arguments->languages.empty())) {
            return Fail(std::string(check ? "--check" : "--preview") + " takes " +
                            (check ? "only a bundle" : "only a bundle and --language"),
                        error);
        }
        return true;
    }
    if (arguments->languages.empty()) return Fail("missing --message and --explanation", error);
    for (size_t i = 0; i < arguments->languages.size(); i++) {
        const NoticeTexts &texts = arguments->languages[i];
        for (size_t j = 0; j < i; j++) {
            if (arguments->languages[j].language == texts.language) {
                return Fail("the language '" + texts.language + "' is given twice", error);
            }
        }
        if (!texts.haveMessage) return Fail("missing --message for the language '" + texts.language + "'", error);
        if (!texts.haveExplanation) {
            return Fail("missing --explanation for the language '" + texts.language + "'", error);
        }
    }
    return true;
}
