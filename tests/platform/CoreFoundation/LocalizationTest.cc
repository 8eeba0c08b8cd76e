// The user's languages from the environment, and the choice of a bundle's
// localization from them.
#include "Localization.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Languages = std::vector<std::string>;

// A null pointer stands for a variable that is not set, which differs from one set to "". The four
// fields follow the order of the arguments of CFUserLanguages.
struct EnvCase {
    const char *name;
    const char *language, *lcAll, *lcMessages, *lang;
    Languages expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EnvCase &c, std::ostream *os) { *os << c.name; }


// The colon-separated list comes first, then at most one locale: the first non-empty one of lcAll,
// lcMessages and lang. With "fr:de_AT" and "en_US.UTF-8" the result is fr, de_AT, en_US, the
// encoding cut off. A C or POSIX locale still wins its place but adds nothing, so "C.UTF-8" in
// lcAll hides "de_DE" in lang and the result is empty.
const EnvCase kEnvCases[] = {
    {"NothingSet", nullptr, nullptr, nullptr, nullptr, {}},
    {"LangWithEncoding", nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de_DE"}},
    {"LangWithModifier", nullptr, nullptr, nullptr, "de_DE@euro", {"de_DE"}},
    {"HyphenAndCase", nullptr, nullptr, nullptr, "PT-br", {"pt_BR"}},
    {"LanguageListComesFirst", "fr:de_AT", nullptr, nullptr, "en_US.UTF-8", {"fr", "de_AT", "en_US"}},
    {"EmptyListEntriesSkipped", "::fr:", nullptr, nullptr, nullptr, {"fr"}},
    {"DuplicatesOnce", "de:de", nullptr, nullptr, "de.UTF-8", {"de"}},
    {"LcAllOverridesTheRest", nullptr, "ja_JP.UTF-8", "fr_FR", "de_DE", {"ja_JP"}},
    {"LcMessagesOverridesLang", nullptr, nullptr, "fr_FR", "de_DE", {"fr_FR"}},
    {"EmptyLcAllIsUnset", nullptr, "", nullptr, "de_DE", {"de_DE"}},
    {"CLocaleAsksForNothing", nullptr, "C.UTF-8", nullptr, "de_DE", {}},
    {"PosixLocaleAsksForNothing", nullptr, nullptr, nullptr, "POSIX", {}},
    {"CLocaleDoesNotHideLanguage", "de", nullptr, nullptr, "C", {"de"}},
};

class UserLanguagesTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(UserLanguagesTest, ReadsVariablesInOrder) {
    const EnvCase &c = GetParam();
    // Vectors compare element by element, so the order of preference is checked along with the
    // contents.
    EXPECT_EQ(CFUserLanguages(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
}

// GoogleTest builds test names from these strings, so each must be unique in its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, UserLanguagesTest, ::testing::ValuesIn(kEnvCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The expected value is the folder name exactly as localizations spells it, such as "pt-BR" or
// "DE", or "" when nothing fits.
struct ChoiceCase {
    const char *name;
    Languages localizations;
    Languages user;
    const char *developmentRegion;
    const char *expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }


// For de_DE the order of fit is the exact region, then bare de, then another region of German.
// Between de_CH and de_AT the answer is de_AT although it is listed second, so list order does not
// decide. The development region is used only if it is among the localizations: with de and fr on
// offer, a fallback of en gives "".
const ChoiceCase kChoiceCases[] = {
    {"BareLanguageForRegion", {"de", "en", "fr"}, {"de_DE"}, "en", "de"},
    {"ExactRegionBeatsBareLanguage", {"pt", "pt_BR", "pt_PT"}, {"pt_BR"}, "en", "pt_BR"},
    {"HyphenatedFolderMatches", {"en", "pt-BR"}, {"pt_BR"}, "en", "pt-BR"},
    {"BareLanguageBeatsOtherRegion", {"de_AT", "de", "en"}, {"de_DE"}, "en", "de"},
    {"OtherRegionOfLanguage", {"de_CH", "de_AT", "en"}, {"de_DE"}, "en", "de_AT"},
    {"BareWantedTakesARegion", {"en_GB", "fr"}, {"en"}, "fr", "en_GB"},
    {"FirstUserLanguageWins", {"de", "fr"}, {"fr", "de"}, "en", "fr"},
    {"LaterUserLanguageWhenFirstMissing", {"de", "en"}, {"ja", "de"}, "en", "de"},
    {"DevelopmentRegionFallback", {"de", "en"}, {"ja"}, "en", "en"},
    {"NoUserLanguages", {"de", "en"}, {}, "en", "en"},
    {"LegacyFolderNames", {"English", "German"}, {"de_DE"}, "English", "German"},
    {"LegacyDevelopmentRegion", {"English", "French"}, {"ja"}, "English", "English"},
    {"CaseOfFolderIgnored", {"DE", "en"}, {"de"}, "en", "DE"},
    {"NothingFits", {"de", "fr"}, {"ja"}, "en", ""},
    {"NoLocalizations", {}, {"de"}, "en", ""},
    {"SimilarPrefixIsNotALanguage", {"den", "en"}, {"de"}, "en", "en"},
};

class ChooseLocalizationTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseLocalizationTest, PicksBestFit) {
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(CFChooseLocalization(c.localizations, c.user, c.developmentRegion), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, ChooseLocalizationTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
