// The locale identifier grammar, its defaults and the match scores, and the
// number scanner's folding and affix classes.
#include "device/globalization/IcuServices.h"
#include "device/globalization/LocaleId.h"

#include <gtest/gtest.h>

using namespace qeldevice;

namespace {

// Runs fixed inputs through the locale identifier parser, the match scorer, the list sorter, the
// best-locale lookup and the number scanner's character helpers. A text becomes a LocaleId, whose
// parts are compared directly or which is handed on to the scoring and lookup functions. Warnings
// come back through a status reference that the caller sets to 0 first. A ParseCase holds the
// input, the parts read from it, the derived defaults and the variants; an absent part is an empty
// string, not null.
struct ParseCase {
    const char* input;
    const char* name;
    const char* language;
    const char* script;
    const char* region;
    const char* defaultScript;
    const char* defaultRegion;
    const char* variants;
};

TEST(LocaleId, ParsesNormalisesAndDerivesDefaults) {
    const ParseCase cases[] = {
        {"EN_us", "en-US", "en", "", "US", "Latn", "US", ""},
        {"zh_hant_tw", "zh-Hant-TW", "zh", "Hant", "TW", "Hant", "TW", ""},
        // The region default follows the record's own script, not the derived one.
        {"zh-TW", "zh-TW", "zh", "", "TW", "Hant", "CN", ""},
        {"e", "e", "e", "", "", "", "", ""},
        {"i-default", "i-default", "i-default", "", "", "", "", ""},
        {"DE", "de", "de", "", "", "Latn", "DE", ""},
        {"es-419", "es-419", "es", "", "419", "Latn", "ES", ""},
        {"en-US-posix-xy", "en-US-POSIX-XY", "en", "", "US", "Latn", "US", "POSIX-XY"},
        // A one-letter token fails the grammar: the whole text is the language.
        {"en-US-x", "en-us-x", "en-us-x", "", "us", "", "us", ""},
        {"BAD!", "bad!", "bad", "", "", "", "", ""},
        {"-en", "-EN", "", "", "EN", "", "EN", ""},
        {"1234", "1234", "1234", "", "", "", "", ""},
        {"eo", "eo", "eo", "", "", "Latn", "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.input);
        LocaleId id(c.input);
        EXPECT_EQ(id.name(), c.name);
        EXPECT_EQ(id.language(), c.language);
        EXPECT_EQ(id.ownScript(), c.script);
        // A region can be present even where the grammar fails: "en-US-x" puts the whole text in
        // the language and still reports "us", left in lower case.
        EXPECT_EQ(id.ownRegion(), c.region);
        EXPECT_EQ(id.defaultScript(), c.defaultScript);
        EXPECT_EQ(id.defaultRegion(), c.defaultRegion);
        EXPECT_EQ(id.variants(), c.variants);
    }
    // 199 characters is the longest text shown to be kept; at 200 the name comes back empty, not
    // cut short.
    EXPECT_EQ(LocaleId(std::string(200, 'a')).name(), "");
    EXPECT_EQ(LocaleId(std::string(199, 'a')).name().size(), 199u);
}

// Keys are folded to lower case, values pass unchanged and the order stays. The data name joins
// the pairs with ";" although the identifier separates them with ",".
TEST(LocaleId, KeywordsKeepTheirValues) {
    LocaleId id("de_DE@Collation=phonebook,calendar=thai-buddhist");
    ASSERT_TRUE(id.hasKeywords());
    auto kw = id.keywords();
    ASSERT_EQ(kw.size(), 2u);
    EXPECT_EQ(kw[0].first, "collation");
    EXPECT_EQ(kw[0].second, "phonebook");
    EXPECT_EQ(kw[1].first, "calendar");
    EXPECT_EQ(kw[1].second, "thai-buddhist");
    EXPECT_EQ(dataLocaleName(id), "de_DE@collation=phonebook;calendar=thai-buddhist");
}

// For one service, the exact pair de-DE scores 0xFD00 and the wrong region 0x2000 less. The same
// de-AT pair loses another 0x1000 for the user interface. A keyword on the request costs a single
// point, 0xED00 to 0xECFF, so it can only break ties. A different language scores 0.
TEST(LocaleId, MatchScores) {
    struct {
        const char* requested;
        const char* candidate;
        const char* service;
        uint32_t score;
    } cases[] = {
        {"de-AT", "de_DE", kCollation, 0xDD00},
        {"de-DE", "de_DE", kCollation, 0xFD00},
        {"de", "de", kCollation, 0xED00},
        {"fr", "de_DE", kCollation, 0},
        {"de-AT", "de_DE", kUserInterface, 0xCD00},
        {"en@xy=ab", "en", kCollation, 0xECFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.requested) + " " + c.candidate);
        EXPECT_EQ(scoreLocaleMatch(LocaleId(c.requested), LocaleId(c.candidate), c.service), c.score);
    }
}

TEST(LocaleId, PreferredOrderFollowsTheWantedList) {
    std::vector<std::string> have = {"en-US", "de-DE", "fr"};
    int32_t status = 0;
    // The list is reordered in place and the result counts the matches: "de-AT" pulls "de-DE" to
    // the front, "en" pulls "en-US" next, and the unmatched "fr" stays last.
    EXPECT_EQ(orderPreferredLocales({"de-AT", "en"}, have, kUserInterface, status), 2);
    EXPECT_EQ(have, (std::vector<std::string>{"de-DE", "en-US", "fr"}));
    EXPECT_EQ(orderPreferredLocales({}, have, kUserInterface, status), 0);
}

TEST(LocaleId, BestLocaleWarnings) {
    int32_t status = 0;
    EXPECT_EQ(findBestLocale(LocaleId("de-AT"), kNumberFormat, status).name(), "de-AT");
    EXPECT_EQ(status, 0);
    // Cleared so that the next check sees only what its own call reports.
    status = 0;
    EXPECT_EQ(findBestLocale(LocaleId("de-US"), kNumberFormat, status).name(), "de-DE");
    EXPECT_EQ(status, coreplayer::glob::kUsingFallbackWarning);
    status = 0;
    bool usedDefault = false;
    findBestLocale(LocaleId("xx"), kNumberFormat, status, &usedDefault);
    EXPECT_EQ(status, coreplayer::glob::kUsingDefaultWarning);
    EXPECT_TRUE(usedDefault);
    status = 0;
    // The calendar keyword is rewritten to the form the result uses, and a value that is not known
    // is dropped with its key, as the next check shows.
    EXPECT_EQ(findBestLocale(LocaleId("th-TH@calendar=thai-buddhist"), kCalendar, status).name(),
              "th-TH@calendar=buddhist");
    EXPECT_EQ(findBestLocale(LocaleId("th-TH@calendar=bogus"), kCalendar, status).name(), "th-TH");
}

TEST(NumberScanner, FoldsAndClassifies) {
    EXPECT_EQ(foldCharacter(0x0663), uint32_t('3'));
    EXPECT_EQ(foldCharacter(0x0F29), uint32_t('9'));
    EXPECT_EQ(foldCharacter(0x0F2A), 0x0F2Au); // past the ten digits of a 16-wide range
    EXPECT_EQ(foldCharacter(0xFF0D), uint32_t('-'));
    EXPECT_EQ(foldCharacter(0x202F), 0x20u);
    // This value lies above 0xFFFF, so the function takes whole code points, not UTF-16 units.
    EXPECT_EQ(foldCharacter(0x104A9), uint32_t('9'));
    // A pattern reduces an affix to the sign, one "$" for the whole currency text and a plain
    // space: "US$ " becomes "$ ". The direction mark U+202A leaves no trace.
    struct {
        const char16_t* affix;
        const char* pattern;
    } cases[] = {
        {u"-$", "-$"}, {u"($", "($"}, {u"\u00A0\u20AC", " $"}, {u"US$ ", "$ "}, {u"-US$", "-$"},
        {u")", ")"},   {u"", ""},     {u"\u202A-", "-"},        {u"\u20AC -", "$ -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(classifyAffix(c.affix, u"-"), c.pattern);
    }
    // The two outputs bound the currency text as a half-open range: in "-US$" it runs from 1 up to
    // 4, three units long.
    size_t start = 0, end = 0;
    classifyAffix(u"-US$", u"-", &start, &end);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
}

} // namespace
