// The localised UI text table: its resource in UTF-8 or UTF-16, the last
// entry of a name winning, and the retries while it is missing or broken.
#include "device/globalization/ContentUIText.h"

#include "api/media/AppPlatformFile.h"
#include "platform/base/LocaleTag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using qeldevice::ContentUIText;

namespace {

const std::string kTable =
    "<?xml version=\"1.0\"?>\n<asf>\n"
    " <str name=\"EDIT__CUT\"><val>Ausschneiden</val></str>\n"
    " <str name=\"EDIT__COPY\"><val>Copy</val><val>Kopieren &amp; mehr</val></str>\n"
    " <str><val>no name</val></str>\n"
    " <other name=\"EDIT__PASTE\"><val>ignored</val></other>\n"
    " <str name=\"EDIT__CUT\"><val>Schneiden \xc3\xa4</val></str>\n"
    "</asf>\n";

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < ascii.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ascii[i]);
        if (c == 0xC3 && i + 1 < ascii.size()) { // the one two-byte letter of the table
            c = static_cast<unsigned char>(0xC0 | (static_cast<unsigned char>(ascii[++i]) & 0x3F));
        }
        out += char(c);
        out += '\0';
    }
    return out;
}

TEST(ContentUIText, ReadsTheTableInEitherEncoding) {
    for (const std::string& bytes : {kTable, "\xEF\xBB\xBF" + kTable, utf16le(kTable)}) {
        std::map<std::string, std::string> entries;
        ASSERT_TRUE(ContentUIText::parse(bytes, entries));
        EXPECT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries["EDIT__CUT"], "Schneiden \xc3\xa4");
        EXPECT_EQ(entries["EDIT__COPY"], "Kopieren & mehr");
        EXPECT_EQ(entries.count("EDIT__PASTE"), 0u);
    }
    std::map<std::string, std::string> entries;
    EXPECT_FALSE(ContentUIText::parse("<asf><str name=\"A\"><val>x</str></asf>", entries));
    EXPECT_FALSE(ContentUIText::parse("<asf><str name=\"A\"><val>x</val></str>", entries));
}

TEST(ContentUIText, MissingOrBrokenResourcesAreTriedAgain) {
    const auto dir = std::filesystem::temp_directory_path() / ("qel-uitext-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "ContentUIText.xml";
    std::filesystem::remove(file);
    ContentUIText table;
    table.setResourcePath(file.string());
    EXPECT_EQ(table.lookup("EDIT__CUT"), "");
    EXPECT_FALSE(table.loaded());
    std::ofstream(file, std::ios::binary) << "<asf><str name=\"EDIT__CUT\">";
    EXPECT_EQ(table.lookup("EDIT__CUT"), "");
    EXPECT_FALSE(table.loaded());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kTable;
    EXPECT_EQ(table.lookup("EDIT__CUT"), "Schneiden \xc3\xa4");
    EXPECT_TRUE(table.loaded());
    EXPECT_EQ(table.lookup("edit__cut"), "");
    std::filesystem::remove_all(dir);
}

// Without a path of its own the table is the application's resource of
// the preferred language: its language folder, else the English one.
TEST(ContentUIText, TheDefaultResourceFollowsThePreferredLanguage) {
    const auto dir = std::filesystem::temp_directory_path() / ("qel-uitext-lang-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "de.lproj");
    std::filesystem::create_directories(dir / "en.lproj");
    std::ofstream(dir / "de.lproj" / "ContentUIText.xml", std::ios::binary) << kTable;
    std::ofstream(dir / "en.lproj" / "ContentUIText.xml", std::ios::binary)
        << "<asf><str name=\"EDIT__CUT\"><val>Cut</val></str></asf>";
    coreplayer::AppStorage& storage = coreplayer::AppStorage::shared();
    const std::string kept = storage.resourceDir;
    storage.resourceDir = dir.string();
    for (const auto& [languages, cut] : {std::pair<std::vector<std::string>, std::string>{{"de-DE"}, "Schneiden \xc3\xa4"},
                                         {{"ja", "de"}, "Schneiden \xc3\xa4"},
                                         {{"fr-FR"}, "Cut"}}) {
        SCOPED_TRACE(languages.front());
        setPreferredLanguagesSetting(languages);
        ContentUIText table;
        EXPECT_EQ(table.lookup("EDIT__CUT"), cut);
    }
    setPreferredLanguagesSetting({});
    storage.resourceDir = kept;
    std::filesystem::remove_all(dir);
}

} // namespace
