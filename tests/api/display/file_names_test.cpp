// The names a save or download may take: what script suggests and what a
// download takes from its URL must stay a plain name inside the chosen folder.
#include "api/media/NetNatives.h"

#include <gtest/gtest.h>

using coreplayer::fileNameFromUrl;
using coreplayer::isValidFileName;

TEST(FileNamesTest, SuggestedNamesStayInTheFolder) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"report.txt", true},  {"archive.tar.gz", true}, {".hidden", true},     {"name with spaces", true},
        {"", false},           {".", false},             {"..", false},         {"../escape", false},
        {"a/b", false},        {"/etc/passwd", false},   {"a\\b", false},       {"c:name", false},
        {"star*", false},      {"q?", false},            {"quote\"", false},    {"<tag>", false},
        {"pipe|", false},      {"line\nbreak", false},   {"tab\tname", false},  {"del\x7f", false},
        {"caf\xc3\xa9.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidFileName(c.name), c.valid) << c.name;
    EXPECT_TRUE(isValidFileName(std::string(255, 'n')));
    EXPECT_FALSE(isValidFileName(std::string(256, 'n')));
}

TEST(FileNamesTest, DownloadNamesFromUrls) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://host/files/report.pdf", "report.pdf"},
        {"http://host/files/report.pdf?x=../../etc/passwd", "report.pdf"},
        {"http://host/get?file=../../escape", "get"},
        {"http://host/files/", ""},
        {"http://host/files/..", ".."}, // refused by its caller as no valid name
        {"http://host/a%2F..%2Fb", "a%2F..%2Fb"}, // escapes are kept as they are, so no slash appears
        {"http://host/x#frag/../y", "x"},
        {"http://host:8080", "8080"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNameFromUrl(c.url), c.name) << c.url;
}
