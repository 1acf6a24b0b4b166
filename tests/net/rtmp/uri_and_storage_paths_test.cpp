// The connect URI forms and the storage paths of local shared objects: the
// parts of both that content cannot see directly.
#include "api/media/RtmpService.h"
#include "api/media/SharedObjectNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace coreplayer;

TEST(ConnectUri, FormsResolveAgainstTheContentUrl) {
    struct Case {
        const char* uri;
        const char* content;
        const char* resolved; // null: refused
    } cases[] = {
        {"rtmp://example.com/app", "http://h.test/m/movie.swf", "rtmp://example.com/app"},
        {"rtmp:/live", "http://h.test/m/movie.swf", "rtmp://h.test/live"},
        {"rtmp::1936/live", "http://h.test:8080/m/movie.swf", "rtmp://h.test:1936/live"},
        {"RTMPT:/live", "https://user@h.test/movie.swf", "RTMPT://h.test/live"},
        {"rtmp:/live", "file:///home/u/movie.swf", "rtmp://localhost/live"},
        {"rtmp:/live", "app:/movie.swf", "rtmp://localhost/live"},
        {"rtmp:live", "http://h.test/m/movie.swf", nullptr},
        {"rtmp:", "http://h.test/m/movie.swf", nullptr},
        {"gateway.php", "http://h.test/m/movie.swf", "http://h.test/m/gateway.php"},
        {"gateway.php", "file:///home/u/movie.swf", nullptr},
        {"rtmpe://h.test/app", "http://h.test/m/movie.swf", "http://h.test/m/rtmpe://h.test/app"},
        {"http://h.test/gw", "file:///x.swf", "http://h.test/gw"},
    };
    for (const Case& c : cases) {
        std::string out;
        bool ok = normaliseConnectUri(c.uri, c.content, out);
        EXPECT_EQ(ok, c.resolved != nullptr) << c.uri << " from " << c.content;
        if (ok && c.resolved) {
            EXPECT_EQ(out, c.resolved) << c.uri << " from " << c.content;
        }
    }
}

// The address that names a remote object: the last RTMP address reached
// through '?' separators, up to its own '?'.
TEST(SharedObjectPaths, TheRemoteUriThatNamesAnObject) {
    const struct {
        const char *uri, *named;
    } cases[] = {
        {"rtmp://h/app/room", "rtmp://h/app/room"},
        {"rtmp://h/app?x=1", "rtmp://h/app"},
        {"rtmp://h/app#frag", "rtmp://h/app#frag"},
        {"rtmp://edge/x?rtmp://origin/app", "rtmp://origin/app"},
        {"rtmp://edge/x?rtmpt://b/y?RTMPS://c/z?q", "RTMPS://c/z"},
        {"rtmp://edge/x?a=1&u=rtmp://origin/app", "rtmp://origin/app"},
        {"rtmp://h/app?rtmp:/relative", "rtmp://h/app"},
        {"rtmp:/app?x", "rtmp:/app?x"}, // no address of that form: as it is
        {"http://h/x?rtmp://h/app", "rtmp://h/app"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(coreplayer::stripRemoteUri(c.uri), c.named) << c.uri;
}

TEST(SharedObjectPaths, NamesAndLocations) {
    struct NameCase {
        const char* name;
        bool valid;
    } names[] = {{"save", true},      {"a b", false},   {"a//b", false}, {"../x", false},  {"a/../x", false},
                 {"a/./b", true},     {"[::1]", true},  {"", false},     {"a#b", false},   {"a\x01", false},
                 {"caf\xc3\xa9", true}, {"~x", false}, {"a:b", false}};
    for (const NameCase& c : names)
        EXPECT_EQ(isValidSharedObjectName(c.name), c.valid) << c.name;

    struct PathCase {
        const char* content;
        bool application;
        const char* name;
        const char* localPath;
        const char* relative; // null: refused
    } paths[] = {
        {"http://localhost/games/run.swf", false, "save", "", "#localhost/games/run.swf/save.sol"},
        {"http://www.h.test/games/run.swf?x=1", false, "save", "", "www.h.test/games/run.swf/save.sol"},
        {"http://h.test/games/run.swf", false, "save", "/games", "h.test/games/save.sol"},
        {"http://h.test/games/run.swf", false, "save", "/", "h.test/save.sol"},
        {"http://h.test/games/run.swf", false, "save", "/gam", nullptr},
        {"http://h.test/games/run.swf", false, "level/one", "/", "h.test/#level/one.sol"},
        {"http://h.test/run.swf", false, "[::1]", "/", "h.test/[__1].sol"},
        // A lone "." folder of a name gets a form no name can make, so that
        // "a/./b" and "a/b" are two files; other dots stay as they are.
        {"http://h.test/run.swf", false, "a/./b", "/", "h.test/#a/#./b.sol"},
        {"http://h.test/run.swf", false, "/a/././b", "/", "h.test/#a/#./#./b.sol"},
        {"http://h.test/run.swf", false, "./a/./", "/", "h.test/#a/#./.sol"},
        {"http://h.test/run.swf", false, "a/.", "/", "h.test/#a/..sol"},
        {"http://h.test/run.swf", false, "a/.b/..", "/", "h.test/#a/.b/...sol"},
        {"file:///home/u/run.swf", false, "save", "", "localhost/u/run.swf/save.sol"},
        {"app:/run.swf", true, "save", "", "#SharedObjects/run.swf/save.sol"},
        {"app:/run.swf", true, "save", "/", "#SharedObjects/save.sol"},
        {"app:/games/run.swf", true, "save", "/games", "#SharedObjects/games/save.sol"},
        {"app:/games/run.swf", true, "save", "/gam", nullptr},
        {"http://h.test/" "abcdefghijklmnopqrstuvwxyz0123456789ABCD" "/run.swf", false, "save", "",
         "h.test/abcdefghi#/jklmnopqrstuvwxyz0123456789ABCD/run.swf/save.sol"},
        {"http://h.test/caf\xc3\xa9/run.swf", false, "save", "", "h.test/cafC#3A#9/run.swf/save.sol"},
    };
    for (const PathCase& c : paths) {
        std::string out;
        bool ok = sharedObjectRelativeFile(c.content, c.application, c.name, c.localPath, false, out);
        EXPECT_EQ(ok, c.relative != nullptr) << c.content << " " << c.name;
        if (ok && c.relative) {
            EXPECT_EQ(out, c.relative) << c.content << " " << c.name;
        }
    }
    std::string secure;
    ASSERT_TRUE(sharedObjectRelativeFile("http://h.test/run.swf", false, "s", "/", true, secure));
    EXPECT_EQ(secure, "h.test/s.ssl");
}

// A write that the file system cuts short (here a file-size limit, as a full
// disk would) fails and leaves the stored file as it was, even when the
// bytes fit the stream's buffer and the failure shows only at the close.
TEST(SharedObjectFiles, ACutWriteFailsAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qel-sol-write-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string target = (dir / "kept.sol").string();
    const std::string old = "old bytes";
    ASSERT_TRUE(writeSharedObjectFile(target, reinterpret_cast<const uint8_t*>(old.data()), old.size()));

    std::string image(300, 'x');
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    bool written = writeSharedObjectFile(target, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_FALSE(written);
    std::string now;
    ASSERT_TRUE(readSharedObjectFile(target, now));
    EXPECT_EQ(now, old);
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "kept.sol");
    fs::remove_all(dir);
}

// Writers flushing one file at the same moment (two objects of one player,
// or two players) each go through a temporary file of their own: the file
// holds one writer's bytes whole, and no temporary file is left.
TEST(SharedObjectFiles, SimultaneousWritesLeaveOneWholeFile) {
    fs::path dir = fs::temp_directory_path() / ("qel-so-race-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string target = (dir / "race.sol").string();
    std::vector<std::string> images;
    for (int i = 0; i < 8; i++)
        images.push_back(std::string(size_t(20000 + 3001 * i), char('a' + i)));
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; i++)
        writers.emplace_back([&, i] {
            for (int round = 0; round < 20; round++) {
                const std::string& image = images[size_t(i)];
                if (!writeSharedObjectFile(target, reinterpret_cast<const uint8_t*>(image.data()), image.size()))
                    failures++;
            }
        });
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    std::string now;
    ASSERT_TRUE(readSharedObjectFile(target, now));
    EXPECT_NE(std::find(images.begin(), images.end(), now), images.end()) << "mixed file of " << now.size();
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "race.sol");
    fs::remove_all(dir);
}
