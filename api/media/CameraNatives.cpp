#include "api/media/CameraNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/CameraService.h"
#include "avm1/CameraNatives.h"
#include "avm1/MicrophoneService.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"
#include "api/display/DisplayBinding.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/VectorObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace skarvel;

namespace coreplayer {

namespace {

Atom text(AvmCore* core, const std::string& s) { return core->newStringUTF8(s.data(), int32_t(s.size()))->toAtom(); }

} // namespace

const void* scriptCameraKey(AvmCore* core) {
    auto* player = dynamic_cast<CorePlayer*>(static_cast<PlayerAvmCore*>(core)->settings().host);
    return cameraKeyOf(player, static_cast<const void*>(core));
}

CameraClass::CameraClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<CameraObject>;
    createDefaultPrototype();
}

CameraObject::CameraObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {}

// The key of the player's cameras, which the legacy Camera shares.
#define CAMERA_PLAYER scriptCameraKey(core())

std::shared_ptr<VideoFeed> CameraObject::videoFeed() {
    return cameraService() && id_ ? cameraService()->videoFeed(CAMERA_PLAYER, id_) : nullptr;
}

void CameraObject::bind(int32_t id) { id_ = id; }

namespace {

// The figures of the camera; zeros for a camera that stands for none.
CameraFigures figuresOf(const void* player, int32_t id) {
    CameraFigures f;
    if (!cameraService() || !id || !cameraService()->figures(player, id, f)) {
        f = CameraFigures();
        f.activityLevel = 0;
    }
    return f;
}

} // namespace

double CameraObject::get_activityLevel() { return figuresOf(CAMERA_PLAYER, id_).activityLevel; }
int32_t CameraObject::get_bandwidth() { return figuresOf(CAMERA_PLAYER, id_).bandwidth; }
double CameraObject::get_currentFPS() { return figuresOf(CAMERA_PLAYER, id_).currentFps; }
double CameraObject::get_fps() { return figuresOf(CAMERA_PLAYER, id_).fps; }
int32_t CameraObject::get_height() { return figuresOf(CAMERA_PLAYER, id_).height; }
int32_t CameraObject::get_width() { return figuresOf(CAMERA_PLAYER, id_).width; }
int32_t CameraObject::get_keyFrameInterval() { return figuresOf(CAMERA_PLAYER, id_).keyFrameInterval; }
bool CameraObject::get_loopback() { return figuresOf(CAMERA_PLAYER, id_).loopback; }
int32_t CameraObject::get_motionLevel() { return figuresOf(CAMERA_PLAYER, id_).motionLevel; }
int32_t CameraObject::get_motionTimeout() { return figuresOf(CAMERA_PLAYER, id_).motionTimeout; }
int32_t CameraObject::get_quality() { return figuresOf(CAMERA_PLAYER, id_).quality; }
// The privacy answer the host gives for this camera.
bool CameraObject::get_muted() { return cameraService() && id_ && cameraService()->muted(CAMERA_PLAYER, id_); }

int32_t CameraObject::get_index() {
    const std::string index = figuresOf(CAMERA_PLAYER, id_).index;
    if (index.empty()) return 0;
    char* end = nullptr;
    const long n = std::strtol(index.c_str(), &end, 10);
    return *end ? 0 : int32_t(n);
}

String* CameraObject::get_name() {
    if (!cameraService() || !id_) return nullptr;
    CameraFigures f;
    if (!cameraService()->figures(CAMERA_PLAYER, id_, f)) return nullptr;
    return core()->newStringUTF8(f.name.data(), int32_t(f.name.size()));
}

String* CameraObject::get_position() {
    if (!cameraService() || !id_) return nullptr;
    CameraFigures f;
    if (!cameraService()->figures(CAMERA_PLAYER, id_, f)) return nullptr;
    return core()->newStringUTF8(f.position.data(), int32_t(f.position.size()));
}

void CameraObject::setKeyFrameInterval(int32_t interval) {
    if (cameraService() && id_) cameraService()->setKeyFrameInterval(CAMERA_PLAYER, id_, interval);
}

void CameraObject::setLoopback(bool on) {
    if (cameraService() && id_) cameraService()->setLoopback(CAMERA_PLAYER, id_, on);
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea) {
    // NaN and the infinities count as 0.
    if (!std::isfinite(fps)) fps = 0;
    if (cameraService() && id_) cameraService()->setMode(CAMERA_PLAYER, id_, width, height, fps, favorArea);
}

void CameraObject::setMotionLevel(int32_t level, int32_t timeout) {
    if (cameraService() && id_) cameraService()->setMotionLevel(CAMERA_PLAYER, id_, level, timeout);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality) {
    if (cameraService() && id_) cameraService()->setQuality(CAMERA_PLAYER, id_, bandwidth, quality);
}

ScriptObject* CameraObject::frame(ScriptObject* into) {
    if (!cameraService() || !id_ || !into) return nullptr;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!cameraService()->currentFrame(CAMERA_PLAYER, id_, w, h, pixels) || w <= 0 || h <= 0) return nullptr;
    ByteArray& b = static_cast<ByteArrayObject*>(into)->getByteArray();
    std::vector<uint8_t> bytes(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        bytes[i * 4] = uint8_t(p >> 24);
        bytes[i * 4 + 1] = uint8_t(p >> 16);
        bytes[i * 4 + 2] = uint8_t(p >> 8);
        bytes[i * 4 + 3] = uint8_t(p);
    }
    b.setPosition(0);
    b.write(bytes.data(), uint32_t(bytes.size()));
    b.setPosition(0);
    ScriptObject* size = toplevel()->newArray(0);
    size->setUintProperty(0, core()->intToAtom(w));
    size->setUintProperty(1, core()->intToAtom(h));
    return size;
}

bool legacyCameraDevice(avm1::ScriptRuntime& rt, ScriptObject* object, avm1::ScriptAtom& device) {
    auto* camera = dynamic_cast<CameraObject*>(object);
    if (!camera) return false;
    device = avm1::legacyCameraFor(rt, scriptCameraKey(camera->core()), camera->cameraId());
    return true;
}

void CameraObject::copyRect(double left, double top, double right, double bottom, Atom bytes, Atom vector) {
    if (!cameraService() || !id_) return;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!cameraService()->currentFrame(CAMERA_PLAYER, id_, w, h, pixels) || w <= 0 || h <= 0) return;
    // The edges (whole numbers already) inside the frame; NaN counts as 0.
    auto clampTo = [](double v, int32_t limit) { return v > 0 ? int32_t(std::min(v, double(limit))) : 0; };
    const int32_t l = clampTo(left, w), t = clampTo(top, h), r = clampTo(right, w), b = clampTo(bottom, h);
    if (r <= l || b <= t) return;
    const uint32_t n = uint32_t(r - l) * uint32_t(b - t);
    ScriptObject* target = AvmCore::atomToScriptObject(bytes);
    if (auto* array = target ? dynamic_cast<ByteArrayObject*>(target) : nullptr) {
        ByteArray& out = array->getByteArray();
        // ARGB words in the array's byte order, written at its position.
        const bool little = out.isLittleEndian();
        std::vector<uint8_t> words(size_t(n) * 4);
        uint8_t* at = words.data();
        for (int32_t y = t; y < b; ++y)
            for (int32_t x = l; x < r; ++x, at += 4) dataio::store32(at, pixels[size_t(y) * size_t(w) + size_t(x)], little);
        out.write(words.data(), n * 4);
        return;
    }
    target = AvmCore::atomToScriptObject(vector);
    auto* into = target ? dynamic_cast<UIntVectorObject*>(target) : nullptr;
    if (!into) return;
    // Grown to the count when shorter (RangeError 1126 for a fixed one), from index 0.
    if (into->getLength() < n) into->set_length(n);
    uint32_t i = 0;
    for (int32_t y = t; y < b; ++y)
        for (int32_t x = l; x < r; ++x) into->list().set(i++, pixels[size_t(y) * size_t(w) + size_t(x)]);
}

#undef CAMERA_PLAYER

} // namespace coreplayer

bool cam_isSupported(MethodEnv*) {
    coreplayer::CameraService* s = coreplayer::cameraService();
    // Without a camera service the device reports support by its model alone.
    return !s || s->isSupported();
}

ScriptObject* cam_names(MethodEnv* env) {
    ScriptObject* out = env->toplevel()->newArray(0);
    if (coreplayer::CameraService* s = coreplayer::cameraService()) {
        const std::vector<std::string> names = s->names();
        for (size_t i = 0; i < names.size(); ++i)
            out->setUintProperty(uint32_t(i), coreplayer::text(env->core(), names[i]));
    }
    return out;
}

int32_t cam_get(MethodEnv* env, String* name, bool isDefault) {
    coreplayer::CameraService* s = coreplayer::cameraService();
    if (!s) return 0;
    const std::string wanted = coreplayer::scriptText(name);
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // The player's cameras go with its script core (the binding's end).
    coreplayer::DisplayBinding::of(*core);
    // The default device is remembered in the player's settings; an
    // instance open for another security domain is not handed out.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
    const std::string domain = coreplayer::securityDomainOf(core->runningSecurity().identity);
    return coreplayer::getCameraWithSettings(*s, coreplayer::scriptCameraKey(core), player,
                                             isDefault ? nullptr : &wanted, domain);
}

// The camera and the microphone device lists, read afresh.
void cam_scanHardware(MethodEnv* env) {
    if (coreplayer::CameraScriptService* s = coreplayer::cameraScriptService()) s->scanHardware();
    if (coreplayer::MicrophoneService* m = coreplayer::microphoneService()) {
        auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
        m->scanHardware(coreplayer::microphonePlayerSettings(core->settings().host));
    }
}

ScriptObject* cam_process(MethodEnv* env, ScriptObject* activityWanted) {
    ScriptObject* out = env->toplevel()->newArray(0);
    coreplayer::CameraService* s = coreplayer::cameraService();
    if (!s) return out;
    std::vector<int32_t> wanted;
    if (activityWanted) {
        const uint32_t n = activityWanted->getLengthProperty();
        for (uint32_t i = 0; i < n; ++i) wanted.push_back(env->core()->integer(activityWanted->getUintProperty(i)));
    }
    std::vector<coreplayer::CameraEvent> events;
    s->process(coreplayer::scriptCameraKey(env->core()), coreplayer::kCameraScriptSide, wanted, events);
    uint32_t k = 0;
    // [id, kind, activating or muted] per event; kind 2 is a privacy answer.
    for (const coreplayer::CameraEvent& e : events) {
        out->setUintProperty(k++, env->core()->intToAtom(e.id));
        out->setUintProperty(k++, env->core()->intToAtom(e.kind));
        out->setUintProperty(k++, e.activating ? trueAtom : falseAtom);
    }
    return out;
}
