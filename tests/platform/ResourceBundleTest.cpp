// The resource bundle: localised files by the preferred languages and the
// strings of its tables, against folders made here.
#include "platform/base/ResourceBundle.h"

#include <gtest/gtest.h>

#include "host/HostTestDir.h"

#include <filesystem>
#include <map>

namespace {

using qelhost::test::TempDir;

// The parent folder is made first because names such as "fr.lproj/both.txt" lie in a language
// folder that may not exist yet.
void put(const TempDir& dir, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    dir.write(name, bytes);
}

// UTF-16 of ASCII-and-Latin-1 text, with a byte-order mark of that order.
std::string utf16(const std::string& latin1, bool little) {
    // The explicit length of two keeps exactly the bytes of the mark. The loop then writes each
    // character as two bytes with a zero high half: "A" becomes 41 00 in little-endian order and
    // 00 41 in big-endian.
    std::string out = little ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
    for (unsigned char c : latin1) {
        if (little) out += char(c), out += '\0';
        else out += '\0', out += char(c);
    }
    return out;
}

TEST(ResourceBundle, LocalisedResourcesByPreferredLanguage) {
    TempDir dir;
    put(dir, "plain.txt", "p");
    put(dir, "fr.lproj/plain.txt", "fr");
    put(dir, "zh_Hans.lproj/only-chinese.txt", "zh");
    put(dir, "zh.lproj/only-chinese.txt", "zh without script");
    put(dir, "en.lproj/only-english.txt", "en");
    put(dir, "fr.lproj/both.txt", "fr");
    put(dir, "en.lproj/both.txt", "en");
    put(dir, "sr_Latn.lproj/serbian.txt", "sr");
    put(dir, "de.lproj/german.txt", "de");
    put(dir, "fr.lproj/ContentUIText.xml", "<asf/>");
    // The languages are tried in the order given, with the hyphens of a tag turned into
    // underscores for the folder name. A tag also matches with its region dropped, so "sr-Latn-RS"
    // finds sr_Latn. English is tried although the list does not name it, while other unlisted
    // languages are not: "ja" does not reach the German file. A malformed tag is passed over and
    // the rest of the list still counts.
    struct Case {
        const char* languages;
        const char* name;
        const char* found; // relative to the folder, or null
    } cases[] = {
        {"zh-Hans;fr-FR", "only-chinese.txt", "zh_Hans.lproj/only-chinese.txt"},
        {"zh-Hans;fr-FR", "only-english.txt", "en.lproj/only-english.txt"},
        {"zh-Hans;fr-FR", "both.txt", "fr.lproj/both.txt"},
        {"zh-Hans;fr-FR", "plain.txt", "plain.txt"}, // the plain folder first
        {"de;en", "both.txt", "en.lproj/both.txt"},
        {"sr-Latn-RS", "serbian.txt", "sr_Latn.lproj/serbian.txt"},
        {"not a tag;de-DE", "german.txt", "de.lproj/german.txt"},
        {"fr", "missing.txt", nullptr},
        {"fr", "", nullptr},
        {"ja", "german.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.languages) + " " + c.name);
        ResourceBundle bundle(dir.path(), c.languages);
        std::optional<std::string> path = bundle.pathForLocalizedResource(c.name);
        if (c.found) {
            ASSERT_TRUE(path);
            EXPECT_EQ(*path, dir.file(c.found));
        } else {
            EXPECT_FALSE(path);
        }
    }
    // The name and extension are joined with a dot before the same search, in which "fr-CA" falls
    // back to the fr folder.
    ResourceBundle french(dir.path(), "fr-CA");
    EXPECT_EQ(french.pathForResource("ContentUIText", "xml"), dir.file("fr.lproj/ContentUIText.xml"));
    EXPECT_FALSE(french.pathForResource("ContentUIText", "nib"));
}

TEST(ResourceBundle, StringsOfTheTablesAndWhatAMissingOneAnswers) {
    TempDir dir;
    // One table holds the forms the parser must take: both kinds of comment, escaped quotes and
    // newline, \U with hex digits in either case, unquoted words, and a key without a value, which
    // stands for itself.
    put(dir, "fr.lproj/Localizable.strings",
        utf16("/* the edit menu */\n\"EDIT__CUT\" = \"Couper\";\n// a line comment\n\"quote\" = \"say \\\"hi\\\"\\n\";\n"
              "\"accent\" = \"\\U00e9t\\U00E9\";\nbare = word;\n\"self\";\n",
              true));
    put(dir, "en.lproj/Menu.strings", utf16("{ \"EDIT__COPY\" = \"Copy\"; }", false));
    ResourceBundle bundle(dir.path(), "fr-FR");
    EXPECT_EQ(bundle.localizedString("EDIT__CUT", "", ""), "Couper");
    // An empty table name, as in the call before, means "Localizable". The fallback is ignored
    // here because the key is found.
    EXPECT_EQ(bundle.localizedString("EDIT__CUT", "fallback", "Localizable"), "Couper");
    EXPECT_EQ(bundle.localizedString("quote", ""), "say \"hi\"\n");
    EXPECT_EQ(bundle.localizedString("accent", ""), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(bundle.localizedString("bare", ""), "word");
    EXPECT_EQ(bundle.localizedString("self", ""), "self");
    EXPECT_EQ(bundle.localizedString("EDIT__COPY", "", "Menu"), "Copy"); // the English table, big-endian
    // Not found: the value when given, else the key, "" for no key.
    EXPECT_EQ(bundle.localizedString("absent", "", ""), "absent");
    EXPECT_EQ(bundle.localizedString("absent", "Given", ""), "Given");
    EXPECT_EQ(bundle.localizedString(nullptr, "", ""), "");
    // This call has to come before the file is written: it shows that a failed load is not
    // remembered, whereas a successful one is kept for the life of the bundle.
    EXPECT_EQ(bundle.localizedString("k", "", "Later"), "k");
    // A table missing at one call is looked for again at the next.
    put(dir, "Later.strings", utf16("\"k\" = \"now\";", true));
    EXPECT_EQ(bundle.localizedString("k", "", "Later"), "now");
    // A table read once stays what it was.
    put(dir, "fr.lproj/Localizable.strings", utf16("\"EDIT__CUT\" = \"Other\";", true));
    EXPECT_EQ(bundle.localizedString("EDIT__CUT", ""), "Couper");
    // A table that is not UTF-16 or not in the format answers like a missing one.
    put(dir, "Odd.strings", std::string("\xFF\xFE\x41", 3));
    put(dir, "Broken.strings", utf16("\"a\" = \"b\"", true)); // no ";"
    EXPECT_EQ(bundle.localizedString("a", "", "Odd"), "a");
    EXPECT_EQ(bundle.localizedString("a", "", "Broken"), "a");
}

TEST(ResourceBundle, StringsFormatAndUtf16Conversion) {
    std::map<std::string, std::string> e;
    EXPECT_TRUE(ResourceBundle::parseStrings("", e));
    EXPECT_TRUE(e.empty());
    // A repeated key keeps its last value, and the blanks around the equals sign are optional.
    EXPECT_TRUE(ResourceBundle::parseStrings("\"a\"=\"1\";\"a\" = \"2\"; /* c */", e));
    EXPECT_EQ(e["a"], "2");
    // The escape is octal: 101 is 65, the letter A.
    EXPECT_TRUE(ResourceBundle::parseStrings("\"o\" = \"\\101\";", e));
    EXPECT_EQ(e["o"], "A");
    // In order: no closing semicolon, no value, an unclosed quote, an unclosed comment, an
    // unclosed brace and no key.
    for (const char* bad : {"\"a\" = \"1\"", "\"a\" = ;", "\"a = \"1\";", "/* open", "{ \"a\" = \"1\";", "= \"1\";"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ResourceBundle::parseStrings(bad, e));
    }
    std::string out;
    // The length is given because the text contains a zero byte, which would otherwise end it. The
    // pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8.
    EXPECT_TRUE(ResourceBundle::utf16ToUtf8(std::string("\xD8\x3D\xDE\x00", 4), out)); // big-endian, no mark
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(ResourceBundle::utf16ToUtf8(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), out));
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(ResourceBundle::utf16ToUtf8(std::string("\xD8\x3D", 2), out)); // a lone high surrogate
    EXPECT_FALSE(ResourceBundle::utf16ToUtf8(std::string("\xDE\x00", 2), out)); // a lone low one
    // One byte cannot make a unit, so an odd length is refused.
    EXPECT_FALSE(ResourceBundle::utf16ToUtf8(std::string("\x00", 1), out));
}

} // namespace
