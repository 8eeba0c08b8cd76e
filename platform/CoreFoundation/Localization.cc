#include "Localization.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Tag {
    std::string language;  // lower case, e.g. "de"
    std::string region;    // as written after '_' or '-', upper-cased, e.g. "DE"; may be empty
};

// Names that older bundles use for their .lproj folders.
const struct {
    const char *name;
    const char *code;
} kLegacyNames[] = {
    {"english", "en"}, {"german", "de"},  {"french", "fr"},   {"spanish", "es"},
    {"italian", "it"}, {"dutch", "nl"},   {"japanese", "ja"}, {"swedish", "sv"},
    {"danish", "da"},  {"finnish", "fi"}, {"norwegian", "no"}, {"portuguese", "pt"},
};

std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::string Upper(std::string s) {
    for (char &c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

// "de_DE.UTF-8@euro" -> {de, DE}. An empty language means no usable tag.
Tag ParseTag(std::string text) {
    size_t cut = text.find_first_of(".@");
    if (cut != std::string::npos) text.resize(cut);
    Tag tag;
    size_t sep = text.find_first_of("_-");
    tag.language = Lower(text.substr(0, sep));
    if (sep != std::string::npos) tag.region = Upper(text.substr(sep + 1));
    if (tag.region.empty()) {
        for (const auto &legacy : kLegacyNames) {
            if (tag.language == legacy.name) tag.language = legacy.code;
        }
    }
    if (tag.language == "c" || tag.language == "posix") tag.language.clear();
    return tag;
}

std::string TagText(const Tag &tag) {
    return tag.region.empty() ? tag.language : tag.language + "_" + tag.region;
}

// How well a localization fits a wanted tag: 3 exact, 2 bare language,
// 1 another region of the language, 0 not at all.
int FitScore(const Tag &wanted, const Tag &have) {
    if (wanted.language.empty() || have.language != wanted.language) return 0;
    if (have.region == wanted.region) return 3;
    if (have.region.empty()) return 2;
    return 1;
}

// The best-fitting localization for one wanted tag, or "".
std::string BestFit(const std::vector<std::string> &localizations, const Tag &wanted) {
    int bestScore = 0;
    std::string best;
    for (const auto &name : localizations) {
        int score = FitScore(wanted, ParseTag(name));
        // Ties go to the alphabetically first name, so the choice does not
        // depend on the order the folder listing came in.
        if (score > bestScore || (score == bestScore && score > 0 && name < best)) {
            bestScore = score;
            best = name;
        }
    }
    return best;
}

}  // namespace

std::vector<std::string> CFUserLanguages(const char *language, const char *lcAll,
                                         const char *lcMessages, const char *lang) {
    std::vector<std::string> result;
    auto add = [&](const std::string &entry) {
        Tag tag = ParseTag(entry);
        if (tag.language.empty()) return;
        std::string text = TagText(tag);
        if (std::find(result.begin(), result.end(), text) == result.end()) result.push_back(text);
    };
    if (language != nullptr) {
        std::string list = language;
        size_t start = 0;
        for (;;) {
            size_t colon = list.find(':', start);
            add(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    for (const char *locale : {lcAll, lcMessages, lang}) {
        if (locale != nullptr && *locale != '\0') {
            add(locale);
            break;
        }
    }
    return result;
}

std::vector<std::string> CFUserLanguagesFromEnvironment() {
    return CFUserLanguages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                           std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string CFChooseLocalization(const std::vector<std::string> &localizations,
                                 const std::vector<std::string> &userLanguages,
                                 const std::string &developmentRegion) {
    for (const auto &wanted : userLanguages) {
        std::string fit = BestFit(localizations, ParseTag(wanted));
        if (!fit.empty()) return fit;
    }
    if (developmentRegion.empty()) return "";
    return BestFit(localizations, ParseTag(developmentRegion));
}
