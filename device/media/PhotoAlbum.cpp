#include "device/media/PhotoAlbum.h"

#include "api/media/AppPlatformFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qeldevice {

PhotoAlbum& PhotoAlbum::instance() {
    static PhotoAlbum album;
    return album;
}

std::string PhotoAlbum::folder() const {
    if (!folder_.empty()) return folder_;
    return coreplayer::AppStorage::shared().dataRoot + "/Album";
}

int32_t PhotoAlbum::saveJpeg(const std::string& jpeg) {
    if (jpeg.size() < 4 || !looksLikeImage(jpeg)) return 2015;
    const std::filesystem::path dir = folder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return 2038;
    // The next free number: files are never replaced.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", n);
        const std::filesystem::path file = dir / name;
        if (std::filesystem::exists(file, ec)) continue;
        const std::filesystem::path part = dir / (std::string(name) + ".part");
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(jpeg.data(), std::streamsize(jpeg.size()));
            if (!out) {
                std::filesystem::remove(part, ec);
                return 2038;
            }
        }
        std::filesystem::rename(part, file, ec);
        return ec ? 2038 : 0;
    }
    return 3004;
}

bool PhotoAlbum::startBrowse() {
    if (browsing_) return false;
    browsing_ = true;
    return true;
}

bool PhotoAlbum::takeAnswer(std::string& path) {
    if (answers_.empty()) return false;
    path = answers_.front();
    answers_.pop_front();
    return true;
}

bool PhotoAlbum::readPick(const std::string& path, std::string& bytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kLargestPick) return false;
    std::ifstream in(path, std::ios::binary);
    std::string data(size_t(size), '\0');
    if (!in.read(data.data(), std::streamsize(size))) return false;
    bytes.swap(data);
    return true;
}

coreplayer::PhotoLibraryService::BrowseState PhotoAlbum::browseResult(std::string& bytes, std::string& name) {
    if (!browsing_) return kCancelled;
    std::string path;
    if (!takeAnswer(path)) return kPending;
    browsing_ = false;
    std::string data;
    // A file that cannot give an image leaves the picker as a cancel does.
    if (path.empty() || !readPick(path, data) || !looksLikeImage(data)) return kCancelled;
    bytes.swap(data);
    name = std::filesystem::path(path).filename().string();
    return kPicked;
}

int32_t PhotoAlbum::startCamera(bool video) {
    if (!cameraAvailable_) return kCameraUnavailable;
    if (cameraUp_) return kCameraBusy;
    cameraUp_ = true;
    cameraVideo_ = video;
    return kCameraStarted;
}

coreplayer::PhotoLibraryService::BrowseState PhotoAlbum::cameraResult(std::string& bytes, std::string& path,
                                                                      std::string& name) {
    // The picker takes an answer before the camera interface.
    if (!cameraUp_) return kFailed;
    if (browsing_) return kPending;
    std::string picked;
    if (!takeAnswer(picked)) return kPending;
    cameraUp_ = false;
    if (picked.empty()) return kCancelled;
    std::error_code ec;
    if (cameraVideo_) {
        if (!std::filesystem::is_regular_file(picked, ec)) return kFailed;
        path = std::filesystem::absolute(picked, ec).string();
    } else {
        std::string data;
        if (!readPick(picked, data) || !looksLikeImage(data)) return kFailed;
        bytes.swap(data);
    }
    name = std::filesystem::path(picked).filename().string();
    return kPicked;
}

void PhotoAlbum::answer(const std::string& path) { answers_.push_back(path); }

bool PhotoAlbum::looksLikeImage(const std::string& b) {
    auto starts = [&](const char* magic, size_t n) { return b.size() >= n && b.compare(0, n, magic, n) == 0; };
    return starts("\xFF\xD8\xFF", 3) || starts("\x89PNG\r\n\x1A\n", 8) || starts("GIF87a", 6) || starts("GIF89a", 6);
}

void installPhotoAlbum() { coreplayer::installPhotoLibraryService(&PhotoAlbum::instance()); }

} // namespace qeldevice
