#pragma once
// The saved-photos album and the image picker of this host. Saved bitmaps
// become numbered JPEG files in the album folder (`<data root>/Album`); the
// picker has no window: the input script's pick lines answer it, a file that
// cannot be read, is not an image or is larger than 64 MB as a cancel.
// The camera interface (when the host can answer it) takes the same answers (an image must be one the
// player decodes, else the capture fails; a video is any readable file, left
// where it is). Answers that arrive while neither is open wait for the next.

#include "api/media/CameraRollNatives.h"

#include <deque>
#include <string>

namespace qeldevice {

class PhotoAlbum : public coreplayer::PhotoLibraryService {
public:
    static constexpr size_t kLargestPick = 64u << 20;

    static PhotoAlbum& instance();

    // The album folder; by default `<data root>/Album`.
    void setFolder(const std::string& folder) { folder_ = folder; }
    std::string folder() const;

    int32_t saveJpeg(const std::string& jpeg) override;
    bool startBrowse() override;
    BrowseState browseResult(std::string& bytes, std::string& name) override;

    int32_t startCamera(bool video) override;
    void setCameraAvailable(bool available) { cameraAvailable_ = available; }
    BrowseState cameraResult(std::string& bytes, std::string& path, std::string& name) override;

    // The user picks a file, or leaves the picker (an empty path).
    void answer(const std::string& path);

    // Does the start of a file look like an image the player decodes
    // (JPEG, PNG, GIF)?
    static bool looksLikeImage(const std::string& bytes);

private:
    std::string folder_;
    // The next answer's path (false while none waits).
    bool takeAnswer(std::string& path);
    // A picked file's bytes: false when it cannot be read or is too large.
    static bool readPick(const std::string& path, std::string& bytes);

    bool browsing_ = false;
    bool cameraUp_ = false;
    bool cameraAvailable_ = true;
    bool cameraVideo_ = false;
    std::deque<std::string> answers_;
};

void installPhotoAlbum();

} // namespace qeldevice
