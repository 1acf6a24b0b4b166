/*
 * Checks how language tags are parsed and formatted, and how the semicolon-separated list of
 * preferred languages is built from a setting or, when that is empty, from the environment. The
 * list is computed once and kept, so a changed environment shows only after
 * setPreferredLanguagesSetting is called again. The fixture clears the locale variables first, so
 * results do not depend on the machine.
 */
#include "platform/base/LocaleTag.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(LocaleTagTest, ParsesAndFormats) {
    struct Case {
        const char* text;
        const char* language;
        const char* script;
        const char* region;
        const char* formatted;
        const char* languageScript;
    };
    // A region that implies a script overrides the one written: zh-hant-cn becomes Hans. format
    // then leaves the script out, as in zh-TW, but keeps it where the region does not settle it,
    // as in sr-Latn-RS. Without a region a default script is filled in, so zh becomes zh-Hans.
    // Parsing stops at a dot, which is how an encoding suffix is dropped.
    const Case cases[] = {
        {"en_US", "en", "", "US", "en-US", "en"},
        {"EN-us", "en", "", "US", "en-US", "en"},
        {"zh-Hant-TW", "zh", "Hant", "TW", "zh-TW", "zh-Hant"},
        {"zh_SG", "zh", "Hans", "SG", "zh-SG", "zh-Hans"},
        {"zh-hant-cn", "zh", "Hans", "CN", "zh-CN", "zh-Hans"},
        {"zh", "zh", "Hans", "", "zh-Hans", "zh-Hans"},
        {"zh-Hant", "zh", "Hant", "", "zh-Hant", "zh-Hant"},
        {"sr", "sr", "Cyrl", "", "sr-Cyrl", "sr-Cyrl"},
        {"sr-latn-RS", "sr", "Latn", "RS", "sr-Latn-RS", "sr-Latn"},
        {"mn_CN", "mn", "Mong", "CN", "mn-CN", "mn"},
        {"mn-SG", "mn", "Cyrl", "SG", "mn-SG", "mn"},
        {"iu", "iu", "Cans", "", "iu-Cans", "iu-Cans"},
        {"ha", "ha", "Latn", "", "ha-Latn", "ha-Latn"},
        {"ha-Arab-NE", "ha", "Latn", "NE", "ha-Latn-NE", "ha-Latn"},
        {"pa-PK", "pa", "Arab", "PK", "pa-PK", "pa"},
        {"pa-IN", "pa", "Guru", "IN", "pa-IN", "pa"},
        {"es-419", "es", "", "419", "es-419", "es"},
        {"haw_US", "haw", "", "US", "haw-US", "haw"},
        {"de.", "de", "", "", "de", "de"},
    };
    for (const Case& c : cases) {
        LocaleTag tag;
        ASSERT_TRUE(tag.parse(c.text)) << c.text;
        EXPECT_EQ(tag.language, c.language) << c.text;
        EXPECT_EQ(tag.script, c.script) << c.text;
        EXPECT_EQ(tag.region, c.region) << c.text;
        EXPECT_EQ(tag.format("-"), c.formatted) << c.text;
        EXPECT_EQ(tag.formatLanguageScript("-"), c.languageScript) << c.text;
    }
    LocaleTag tag;
    ASSERT_TRUE(tag.parse("sr_Latn"));
    EXPECT_EQ(tag.format("_"), "sr_Latn");
}

TEST(LocaleTagTest, RejectsMalformedTags) {
    // The last entry is three bytes long, as a valid language like haw is, so it is refused for
    // its non-ASCII bytes and not for its length.
    const char* const bad[] = {
        "",          // no language
        "e",         // one letter
        "engl",      // four letters first
        "en-US-POSIX", // a component after the region
        "en-Latn-Latn",
        "en--US",    // empty component
        "en-Latin",  // five letters
        "-en",
        "\xc3\xa9n",
    };
    for (const char* text : bad) {
        LocaleTag tag;
        // Filled beforehand to show that a failed parse clears what the tag held.
        tag.language = "xx";
        EXPECT_FALSE(tag.parse(text)) << text;
        EXPECT_TRUE(tag.language.empty() && tag.script.empty() && tag.region.empty()) << text;
    }
    LocaleTag tag;
    EXPECT_FALSE(tag.parse(nullptr));
}

// Sets environment variables for one test and restores them after.
class PreferredLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* var : kVars) {
            const char* v = std::getenv(var);
            // "\x01" stands for a variable that was not set, so that TearDown can unset it again
            // and not leave it set to an empty string.
            saved_.emplace_back(var, v ? std::string(v) : std::string("\x01"));
            unsetenv(var);
        }
        // Comes after the variables are cleared, so that no list computed from the old environment
        // is kept.
        setPreferredLanguagesSetting({});
    }
    void TearDown() override {
        for (const auto& [var, value] : saved_) {
            if (value == "\x01")
                unsetenv(var.c_str());
            else
                setenv(var.c_str(), value.c_str(), 1);
        }
        // Drops the list computed during the test, now that the environment is back.
        setPreferredLanguagesSetting({});
    }
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PreferredLanguagesTest, FromTheSetting) {
    setPreferredLanguagesSetting({"de", "zh-Hans", "sr-Latn"});
    EXPECT_EQ(getPreferredLanguages(), "de;zh-Hans;sr-Latn");
    // Tags that do not parse are left out; nothing usable gives "en".
    setPreferredLanguagesSetting({"fr_CA", "en-US-POSIX", "x"});
    EXPECT_EQ(getPreferredLanguages(), "fr-CA");
    setPreferredLanguagesSetting({"x"});
    EXPECT_EQ(getPreferredLanguages(), "en");
}

TEST_F(PreferredLanguagesTest, FromTheEnvironment) {
    EXPECT_EQ(getPreferredLanguages(), "en");

    setenv("LANG", "de_DE.UTF-8", 1);
    setPreferredLanguagesSetting({});
    // The encoding after the dot is dropped and the underscore becomes a hyphen.
    EXPECT_EQ(getPreferredLanguages(), "de-DE");
    // Computed once: a later change of the environment is not seen.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(getPreferredLanguages(), "de-DE");

    setenv("LANGUAGE", "pt_BR:zh_TW:C", 1);
    setPreferredLanguagesSetting({});
    // LANGUAGE wins over LANG, which still holds fr_FR. It is a colon-separated list, and its C
    // entry adds nothing.
    EXPECT_EQ(getPreferredLanguages(), "pt-BR;zh-TW");

    setenv("LC_ALL", "C", 1);
    setPreferredLanguagesSetting({});
    // LC_ALL set to C switches the translations off, even though LANGUAGE still names two
    // languages.
    EXPECT_EQ(getPreferredLanguages(), "en");
}

} // namespace
