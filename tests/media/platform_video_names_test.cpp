// Names of the application's folders for the platform video player: the
// path is decoded and taken step by step from the folder's root, and a
// parent step never leaves the folder (a file beside it is not reached).
#include "media/PlatformVideoPlayer.h"
#include "net/URLStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qelmedia::PlatformVideoPlayer;

TEST(PlatformVideoNames, ParentStepsStayInTheApplicationFolders) {
    const fs::path top = fs::temp_directory_path() / ("qel-app-names-" + std::to_string(getpid()));
    fs::create_directories(top / "app" / "hls");
    fs::create_directories(top / "store");
    std::ofstream(top / "app" / "clip.mp4") << "x";
    std::ofstream(top / "store" / "kept.mp4") << "x";
    // Beside the folders: what an unclamped parent step would reach.
    std::ofstream(top / "outside.mp4") << "x";
    std::ofstream(top / "app" / "hls" / "outside.mp4");
    coreplayer::NetOptions& options = coreplayer::NetOptions::shared();
    const std::string savedApp = options.appRoot, savedStore = options.appStorageRoot;
    options.appRoot = (top / "app").string();
    options.appStorageRoot = (top / "store").string();
    using Kind = PlatformVideoPlayer::Source::Kind;
    const std::string clip = (top / "app" / "clip.mp4").string();
    const std::string kept = (top / "store" / "kept.mp4").string();
    struct Row {
        const char* name;
        Kind kind;
        std::string open;
    } rows[] = {
        {"app:/clip.mp4", Kind::kFile, clip},
        {"APP:/hls/../clip.mp4", Kind::kFile, clip},
        {"app:/../clip.mp4", Kind::kFile, clip},
        {"app:/hls/../../../../clip.mp4?token=1", Kind::kFile, clip},
        {"app:/hls/%2E%2E/%2e%2e/clip.mp4", Kind::kFile, clip},
        {"app:/hls/..%2F..%2Fclip.mp4", Kind::kFile, clip},
        {"app:/./hls//../clip.mp4#t=1", Kind::kFile, clip},
        {"app:/../outside.mp4", Kind::kNotFound, ""},
        {"app:/hls/../../outside.mp4", Kind::kNotFound, ""},
        {"app:/%2E%2E/outside.mp4", Kind::kNotFound, ""},
        {"app:/hls", Kind::kNotFound, ""},
        {"app-storage:/../store/kept.mp4", Kind::kNotFound, ""},
        {"app-storage:/x/../kept.mp4", Kind::kFile, kept},
        {"App-Storage:/../../kept.mp4", Kind::kFile, kept},
        {"app-storage:/../outside.mp4", Kind::kNotFound, ""},
    };
    for (const Row& r : rows) {
        const PlatformVideoPlayer::Source s = PlatformVideoPlayer::resolve(r.name, "file:///tmp/movie.swf");
        EXPECT_EQ(s.kind, r.kind) << r.name;
        EXPECT_EQ(s.open, r.open) << r.name;
    }
    // From web content no file of this machine is named.
    EXPECT_EQ(PlatformVideoPlayer::resolve("app:/clip.mp4", "http://example.com/movie.swf").kind, Kind::kUnplayable);
    options.appRoot = savedApp;
    options.appStorageRoot = savedStore;
    fs::remove_all(top);
}

} // namespace
