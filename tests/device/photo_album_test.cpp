// The album's numbered JPEG files and the picker's answers.
#include "device/media/PhotoAlbum.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using qeldevice::PhotoAlbum;

namespace {

// Exercises the photo album with real files: JPEG saves into a folder, and picks for the browse
// and the camera. A request is opened with startBrowse or startCamera, answer supplies a path, and
// the matching result call polls until it gets a final state, which also closes the request. Both
// kinds of request draw on the same answers, the browse first. Each test works in a directory
// named after the process and itself, emptied before use, so numbering starts afresh.
std::filesystem::path scratch(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("qel-album-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void write(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the album opens it.
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(PhotoAlbum, SavesNumberedJpegsAndRefusesOthers) {
    PhotoAlbum album;
    const auto dir = scratch("save");
    album.setFolder((dir / "Album").string());
    // The space ends the hex escape; a hex digit straight after E0 would be read as part of it.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 rest";
    EXPECT_EQ(album.saveJpeg(jpeg), 0);
    EXPECT_EQ(album.saveJpeg(jpeg), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "Album" / "IMG_0001.JPG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Album" / "IMG_0002.JPG"));
    EXPECT_EQ(album.saveJpeg("not a picture"), 2015);
    // A file where the folder should be: the write fails.
    write(dir / "file", "x");
    // No directory can be made below a regular file, so this fails whatever the user's permissions
    // are.
    album.setFolder((dir / "file" / "Album").string());
    EXPECT_EQ(album.saveJpeg(jpeg), 2038);
}

TEST(PhotoAlbum, PicksAnswerTheBrowseInOrder) {
    PhotoAlbum album;
    const auto dir = scratch("pick");
    write(dir / "a.gif", "GIF89a....");
    write(dir / "b.txt", "hello");
    std::string bytes, name;
    EXPECT_EQ(album.browseResult(bytes, name), PhotoAlbum::kCancelled); // no browse open
    album.answer((dir / "a.gif").string()); // waits for the browse
    ASSERT_TRUE(album.startBrowse());
    EXPECT_FALSE(album.startBrowse());
    EXPECT_EQ(album.browseResult(bytes, name), PhotoAlbum::kPicked);
    EXPECT_EQ(bytes, "GIF89a....");
    EXPECT_EQ(name, "a.gif");
    // Wrong kind of file, missing file, empty path and directory all end as a cancel; the picker
    // has no separate error.
    struct {
        std::string path;
    } cancels[] = {{(dir / "b.txt").string()}, {(dir / "missing.png").string()}, {""}, {dir.string()}};
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.path);
        // Opening succeeds again only because the previous result was final; a pending one would
        // keep the browse open.
        ASSERT_TRUE(album.startBrowse());
        EXPECT_EQ(album.browseResult(bytes, name), PhotoAlbum::kPending);
        album.answer(c.path);
        EXPECT_EQ(album.browseResult(bytes, name), PhotoAlbum::kCancelled);
    }
}

} // namespace

namespace {

TEST(PhotoAlbum, CameraTakesAnswersAfterThePicker) {
    PhotoAlbum album;
    const auto dir = scratch("camera");
    write(dir / "shot.png", "\x89PNG\r\n\x1A\n....");
    write(dir / "clip.mov", "frames");
    std::string bytes, path, name;
    // The flag decides what is accepted: with false clip.mov fails, with true the same file is
    // picked.
    ASSERT_EQ(album.startCamera(false), PhotoAlbum::kCameraStarted);
    EXPECT_EQ(album.startCamera(true), PhotoAlbum::kCameraBusy);
    ASSERT_TRUE(album.startBrowse());
    album.answer((dir / "shot.png").string());
    EXPECT_EQ(album.cameraResult(bytes, path, name), PhotoAlbum::kPending); // the picker's answer
    EXPECT_EQ(album.browseResult(bytes, name), PhotoAlbum::kPicked);
    album.answer((dir / "clip.mov").string());
    EXPECT_EQ(album.cameraResult(bytes, path, name), PhotoAlbum::kFailed); // not an image
    ASSERT_EQ(album.startCamera(true), PhotoAlbum::kCameraStarted);
    album.answer((dir / "clip.mov").string());
    EXPECT_EQ(album.cameraResult(bytes, path, name), PhotoAlbum::kPicked);
    EXPECT_EQ(path, (dir / "clip.mov").string());
    EXPECT_EQ(name, "clip.mov");
    ASSERT_EQ(album.startCamera(true), PhotoAlbum::kCameraStarted);
    album.answer((dir / "gone.mov").string());
    // A missing file is a failure here, while the browse reports it as cancelled.
    EXPECT_EQ(album.cameraResult(bytes, path, name), PhotoAlbum::kFailed);
    album.setCameraAvailable(false);
    EXPECT_EQ(album.startCamera(false), PhotoAlbum::kCameraUnavailable);
}

} // namespace
