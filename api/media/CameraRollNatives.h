// Natives of CameraRoll and CameraUI (tevix.media): the album that takes
// saved bitmaps, and the picker and camera interface the host answers. Both live above this library (device/);
// the host installs them.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <string>

namespace coreplayer {

class PhotoLibraryService {
public:
    enum BrowseState { kPending = 0, kPicked = 1, kCancelled = 2, kFailed = 3 };
    virtual ~PhotoLibraryService() = default;
    // 0, or the error id of a failed write.
    virtual int32_t saveJpeg(const std::string& jpeg) = 0;
    // False while a browse is in progress.
    virtual bool startBrowse() = 0;
    // The picked file's bytes and name with kPicked; the browse ends unless pending.
    virtual BrowseState browseResult(std::string& bytes, std::string& name) = 0;
    // The camera interface: started, busy while it is up, or unavailable.
    enum CameraStart { kCameraStarted = 0, kCameraBusy = 1, kCameraUnavailable = 3 };
    virtual int32_t startCamera(bool video) = 0;
    // An image's bytes, or a video's path; and the file's name.
    virtual BrowseState cameraResult(std::string& bytes, std::string& path, std::string& name) = 0;
};

void installPhotoLibraryService(PhotoLibraryService* service);

} // namespace coreplayer

int32_t camera_saveJpeg(skarvel::MethodEnv* env, skarvel::ScriptObject* jpeg);
bool camera_browse(skarvel::MethodEnv* env);
skarvel::ScriptObject* camera_browseResult(skarvel::MethodEnv* env, skarvel::ScriptObject* into);
int32_t camera_launch(skarvel::MethodEnv* env, bool video);
// The camera interface exists on every device model but the first tablet.
bool camera_uiSupported(skarvel::MethodEnv* env);
skarvel::ScriptObject* camera_captureResult(skarvel::MethodEnv* env, skarvel::ScriptObject* into);
