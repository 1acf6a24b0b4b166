/*
 * Checks that traceLogf sends categories to their own files under Logs only when the mask allows
 * it, and how CTFileManager behaves at its edges. Logging depends on shared state: a test installs
 * its file manager, sets the category mask and then logs. The fixture supplies a fresh folder and
 * takes the manager out again after each test.
 */
#include "platform/host/LogOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HostTestDir.h"
#include "platform/host/HostFiles.h"

namespace qelhost {
namespace {

class LogOutputTest : public ::testing::Test {
protected:
    // The installed manager is a local of the test body and already destroyed here, so the pointer
    // must not stay in place for later log calls.
    void TearDown() override { setLogFileManager(nullptr); }
    test::TempDir dir;
};

TEST_F(LogOutputTest, CategoryMaskGatesEachFile) {
    CTFileManager files(dir.path());
    setLogFileManager(&files);
    setLogCategoryMask(0);
    traceLogf(2, "Player paused [%s]\r\n", "a.swf");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Logs/playerlifeevents.txt"));

    // Bit n of the mask enables category n: 4 is 1 shifted left by 2, so category 2 is written and
    // category 0 is not.
    setLogCategoryMask(4);
    traceLogf(2, "Player paused [%s]\r\n", "a.swf");
    traceLogf(0, "ver=%d,mode=%s,\r\n", 1, "x");
    // Were the shift to wrap at 32, category 34 would count as 2, whose bit is set, and this line
    // would appear in the file.
    traceLogf(34, "never\r\n");  // low byte 34: past the mask's bits
    traceLogf(258, "two\r\n");   // low byte 2
    EXPECT_EQ(test::readAll(dir.path() + "/Logs/playerlifeevents.txt"), "Player paused [a.swf]\r\ntwo\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Logs/playerstats.txt"));

    setLogCategoryMask(0xFFFFFFFFu);
    traceLogf(31, "no file for this category\r\n");
    // Even with all bits set, category 31 creates nothing, so Logs still holds its one file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/Logs"), {}), 1);
}

TEST_F(LogOutputTest, LongLinesAreCut) {
    CTFileManager files(dir.path());
    setLogFileManager(&files);
    setLogCategoryMask(1u << 5);
    traceLogf(5, "%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(test::readAll(dir.path() + "/Logs/memorystats.txt").size(), 2047u);
}

// fakeSpace is a plain function with no captures, so the test passes it the free space through
// this variable.
double gFree = 0;

bool fakeSpace(const std::string&, double& freeBytes, double& totalBytes) {
    totalBytes = 100;
    freeBytes = gFree;
    return true;
}

TEST_F(LogOutputTest, SpaceGuardStopsWritesOnAFullVolume) {
    CTFileManager files(dir.path());
    files.setVolumeSpaceQuery(fakeSpace);
    setLogFileManager(&files);
    setLogCategoryMask(4);
    // With a total of 100, free bytes read as percent: 1 is refused and 2 is enough. The refused
    // line is not kept for later, so the file ends up with "kept" alone.
    gFree = 1;
    traceLogf(2, "lost\r\n");
    EXPECT_FALSE(files.appendText("other.txt", "text", false));
    gFree = 2;
    traceLogf(2, "kept\r\n");
    EXPECT_TRUE(files.appendText("other.txt", "text", false));
    EXPECT_EQ(test::readAll(dir.path() + "/Logs/playerlifeevents.txt"), "kept\r\n");
}

TEST_F(LogOutputTest, FileHelpers) {
    CTFileManager files(dir.path());
    std::string path = dir.write("data.bin", std::string(500, 'a'));
    // The byte is added after the existing 500, which puts b at index 500 and makes the content
    // 501 bytes long.
    EXPECT_EQ(files.writeFile(path, "b", 1, false), 1);
    EXPECT_EQ(files.writeFile(dir.path() + "/missing/x", "b", 1, false), 0);
    auto whole = CTFileManager::readWholeFile(path);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 503u); // two zero bytes follow the content
    EXPECT_EQ((*whole)[500], 'b');
    EXPECT_EQ((*whole)[501], 0);
    EXPECT_FALSE(CTFileManager::readWholeFile(dir.path() + "/none"));
    char four[4];
    EXPECT_TRUE(CTFileManager::readExact(path, four, 4));
    char big[600];
    // The file holds 501 bytes, so a request for 600 fails rather than giving a short read.
    EXPECT_FALSE(CTFileManager::readExact(path, big, sizeof big));
    EXPECT_TRUE(CTFileManager::ensureParentFolder(dir.path() + "/a/b/c.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b"));
    // A bare name has no parent folder in it, and that counts as failure.
    EXPECT_FALSE(CTFileManager::ensureParentFolder("nofolder"));

    std::string link = dir.path() + "/a/../a/b";
    EXPECT_TRUE(CTFileManager::canonicalPath(link));
    // canonicalPath rewrites its argument. The expected path is resolved too, because the
    // temporary folder may itself lie behind a symbolic link.
    EXPECT_EQ(link, std::filesystem::canonical(dir.path() + "/a/b").string());

    // The last argument decides about empty text: true still creates the file, false creates none
    // and returns false.
    EXPECT_TRUE(files.appendText("empty.txt", "", true));
    EXPECT_FALSE(files.appendText("empty2.txt", "", false));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/Logs/empty.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Logs/empty2.txt"));

    std::string out;
    EXPECT_TRUE(CTFileManager::databasePath("/x/y.db", out));
    EXPECT_EQ(out, "/x/y.db");
    EXPECT_FALSE(CTFileManager::getDownloadedStatus("/x"));
}

TEST_F(LogOutputTest, LogsFolderOverrideAndLeakReport) {
    CTFileManager files(dir.path());
    files.setLogsFolder(dir.path() + "/chosen");
    std::string logs;
    ASSERT_TRUE(files.logsFolder(logs));
    EXPECT_EQ(logs, dir.path() + "/chosen");
    // The flag turns the report on, and a negative count then leaves an empty file.
    writeLeakReport(files, false, 12);
    EXPECT_FALSE(std::filesystem::exists(logs + "/leaks.txt"));
    writeLeakReport(files, true, -1);
    EXPECT_EQ(test::readAll(logs + "/leaks.txt"), "");
    writeLeakReport(files, true, 12);
    EXPECT_EQ(test::readAll(logs + "/leaks.txt"), "Leaked bytes: 12");
}

TEST(NumericClamps, Bounds) {
    uint32_t u;
    // The result says whether the value had to be changed: -1 becomes 0 and gives true, while 7
    // fits and gives false.
    EXPECT_TRUE(clampInt64ToUInt32(-1, u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(clampInt64ToUInt32(int64_t(1) << 33, u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_FALSE(clampInt64ToUInt32(7, u));
    EXPECT_EQ(u, 7u);
    int32_t i;
    // 1 shifted left by 31 is 2147483648, one more than int32_t can hold, so it is the smallest
    // value cut at the top.
    EXPECT_TRUE(clampInt64ToInt32(int64_t(1) << 31, i));
    EXPECT_EQ(i, 0x7FFFFFFF);
    EXPECT_FALSE(clampInt64ToInt32(5, i));
    EXPECT_EQ(i, 5);
}

} // namespace
} // namespace qelhost
