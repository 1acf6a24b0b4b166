#include "api/media/CameraRollNatives.h"

#include "player/PlayerAvmCore.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

using namespace skarvel;

namespace coreplayer {
namespace {
PhotoLibraryService* gLibrary = nullptr;
}
void installPhotoLibraryService(PhotoLibraryService* service) { gLibrary = service; }
} // namespace coreplayer

using coreplayer::PhotoLibraryService;

int32_t camera_saveJpeg(MethodEnv*, ScriptObject* jpeg) {
    if (!coreplayer::gLibrary || !jpeg) return 2038;
    ByteArray& b = static_cast<ByteArrayObject*>(jpeg)->getByteArray();
    return coreplayer::gLibrary->saveJpeg(std::string(reinterpret_cast<const char*>(b.getArray()), b.getLength()));
}

bool camera_browse(MethodEnv*) { return coreplayer::gLibrary && coreplayer::gLibrary->startBrowse(); }

namespace {

void fill(ScriptObject* into, const std::string& bytes) {
    if (!into) return;
    ByteArray& b = static_cast<ByteArrayObject*>(into)->getByteArray();
    b.clear();
    b.setPosition(0);
    if (!bytes.empty()) b.write(bytes.data(), uint32_t(bytes.size()));
    b.setPosition(0);
}

Atom text(AvmCore* core, const std::string& s) { return core->newStringUTF8(s.data(), int32_t(s.size()))->toAtom(); }

} // namespace

ScriptObject* camera_browseResult(MethodEnv* env, ScriptObject* into) {
    std::string bytes, name;
    const PhotoLibraryService::BrowseState state =
        coreplayer::gLibrary ? coreplayer::gLibrary->browseResult(bytes, name) : PhotoLibraryService::kCancelled;
    if (state == PhotoLibraryService::kPending) return nullptr;
    if (state == PhotoLibraryService::kPicked) fill(into, bytes);
    Atom values[2] = {booleanToAtom(state == PhotoLibraryService::kPicked), text(env->core(), name)};
    return env->toplevel()->newArray(2, values);
}

int32_t camera_launch(MethodEnv*, bool video) {
    return coreplayer::gLibrary ? coreplayer::gLibrary->startCamera(video) : PhotoLibraryService::kCameraUnavailable;
}

bool camera_uiSupported(MethodEnv* env) {
    return static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().device.model != "iPad1,1";
}

ScriptObject* camera_captureResult(MethodEnv* env, ScriptObject* into) {
    std::string bytes, path, name;
    const PhotoLibraryService::BrowseState state = coreplayer::gLibrary
                                                       ? coreplayer::gLibrary->cameraResult(bytes, path, name)
                                                       : PhotoLibraryService::kFailed;
    if (state == PhotoLibraryService::kPending) return nullptr;
    if (state == PhotoLibraryService::kPicked) fill(into, bytes);
    Atom values[3] = {env->core()->intToAtom(state), text(env->core(), path), text(env->core(), name)};
    return env->toplevel()->newArray(3, values);
}
