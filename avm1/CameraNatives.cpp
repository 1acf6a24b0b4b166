// The legacy Camera: Camera.get(name) and Camera.names, the setters and the
// read-only members of one camera, its pictures for Video.attachVideo and
// its "onActivity" calls.

#include "avm1/CameraNatives.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "avm1/CameraService.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"

namespace coreplayer {

namespace {
// Borrowed, not owned: nothing here deletes it, and it stays null until the host installs one. The
// natives below therefore test for null before each use and answer as if there were no camera.
CameraService* installed = nullptr;
} // namespace

// Main thread only, like every use of the service.
void installCameraService(CameraService* service) { installed = service; }
CameraService* cameraService() { return installed; }

const void* cameraKeyOf(CorePlayer* player, const void* fallback) {
    return player ? static_cast<const void*>(player) : fallback;
}

int32_t getCameraWithSettings(CameraService& service, const void* player, CorePlayer* settingsOf,
                              const std::string* name, const std::string& domain) {
    SettingsManager* settings = settingsOf ? settingsOf->settings() : nullptr;
    std::string defaultCamera = settings ? settings->getString("defaultcamera") : std::string();
    // The service takes the setting by reference and may overwrite it, so a copy is the only way
    // to tell afterwards whether a default was chosen. A lookup that leaves the name alone writes
    // no setting. With no settings object the choice is dropped on return.
    const std::string before = defaultCamera;
    const int32_t id = service.getCameraFor(player, name, defaultCamera, domain);
    if (settings && defaultCamera != before) settings->setValue("defaultcamera", defaultCamera);
    return id;
}

} // namespace coreplayer

namespace avm1 {

namespace {

// The ranges carry meaning. dispatchCamera treats selectors below NativeModes as setters that need
// arguments, and installCameraNatives numbers the getters by counting up from NativeModes, so a
// new setter must stay under 100 and the getters must stay consecutive.
enum {
    SetMode = 0, SetQuality = 1, SetKeyFrameInterval = 2, SetMotionLevel = 3, SetLoopback = 4,
    NativeModes = 100, KeyFrameInterval = 101, Bandwidth = 102, MotionLevel = 103, MotionTimeout = 104,
    Quality = 105, Loopback = 106, Width = 107, Height = 108, Fps = 109, ActivityLevel = 110, Muted = 111,
    CurrentFps = 112, Name = 113, Index = 114, Get = 200, Names = 201, Ctor = 300,
};

// The native half of a legacy Camera object. It holds no settings, only the key and id that name
// an instance of the service, so figures are fetched anew for each read. The key is only compared,
// printed and handed on, never dereferenced here.
struct CameraData final : NativeData {
    const void* key = nullptr;
    int32_t id = 0; // 0: made by script, standing for no camera
    // A plain pointer and a number hold no script value, so there is nothing to report.
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// Accepts null and objects of other kinds, answering null for both. The cast also gives null when
// the object has the right kind but no native data, so callers need only test the result.
CameraData* cameraData(const ScriptObject* o) {
    if (!o || o->kind() != ObjectKindCamera::Camera) return nullptr;
    return dynamic_cast<CameraData*>(o->nativeData.get());
}

coreplayer::CorePlayer* corePlayerOf(ScriptRuntime& rt) { return rt.player ? rt.player->corePlayer() : nullptr; }

// A number by the player's rules, NaN and the infinities counting as 0.
double finite(ScriptRuntime& rt, ScriptAtom v) {
    const double d = rt.toNumber(v);
    return std::isfinite(d) ? d : 0;
}

// An integer: the number rounded half away from zero.
int32_t rounded(ScriptRuntime& rt, ScriptAtom v) {
    // The clamp must come before the cast, because converting a double outside the int32 range is
    // undefined. 3e9 gives 2147483647 and -2.5 gives -3, while an infinity has already become 0.
    return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::round(finite(rt, v)))));
}

// Set once any runtime keeps a camera object: until then a tick looks
// nothing up.
std::atomic<bool> anyKept{false};

// The objects kept for the instances, the runtime's own (out of content's
// reach); null until the first is made.
ScriptObject* keptCameras(ScriptRuntime& rt, bool make) {
    // Without a Camera object in the global scope the answer is null, even when a list was made
    // earlier.
    const ScriptAtom ctor = rt.getMember(rt.global, "Camera");
    if (!ctor.isObject()) return nullptr;
    // Looked up without making it first, so that a tick or a release never creates an empty list.
    ScriptObject* kept = rt.privateObject("Camera objects", false);
    if (!kept && make) {
        // Shared by all runtimes and never lowered here, so it is only a hint: the lookup in the
        // runtime itself still decides.
        anyKept = true;
        kept = rt.privateObject("Camera objects");
    }
    return kept;
}

// The one entry point of the class, told apart by selector. The constructor, get and names come
// first because they need no camera behind the receiver; the rest must pass the figures lookup. An
// early return there leaves the result untouched.
void dispatchCamera(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    coreplayer::CameraService* s = coreplayer::cameraService();
    if (c.selector == Ctor) {
        // Called as a plain function it leaves its receiver as it is.
        if (ScriptObject* self = c.constructing ? c.thisValue.object() : nullptr) {
            // cameraData wants both the kind and the native data, so they are set together. The id
            // stays 0 until legacyCameraFor fills it in, so a camera made with new answers no
            // setter or getter.
            self->setKind(ObjectKindCamera::Camera);
            self->nativeData = std::make_unique<CameraData>();
        }
        return;
    }
    if (c.selector == Get) {
        if (!s) {
            c.result = ScriptAtom::null();
            return;
        }
        std::string name;
        // An undefined name counts as no name and asks for the default device. Null is a name like
        // any other and is converted to text.
        const bool named = c.argc() > 0 && !c.arg(0).isUndefined();
        if (named) name = rt.toUtf8(c.arg(0));
        // The instance is the one the script class hands out for the device
        // to a caller of the same security domain: that of the movie whose
        // code asks.
        const void* key = legacyCameraKey(rt);
        coreplayer::CorePlayer* player = corePlayerOf(rt);
        const std::string domain = player ? coreplayer::securityDomainOf(actingIdentityOf(rt)) : std::string();
        const int32_t id = coreplayer::getCameraWithSettings(*s, key, player, named ? &name : nullptr, domain);
        const ScriptAtom camera = id ? legacyCameraFor(rt, key, id) : ScriptAtom::undefined();
        c.result = camera.isObject() ? camera : ScriptAtom::null();
        return;
    }
    if (c.selector == Names) {
        ScriptObject* list = rt.newArray();
        // Without a service the script still gets an array, an empty one. It is built anew for
        // each read, so changes content makes to it do not last.
        if (s) {
            const std::vector<std::string> names = s->names();
            for (size_t i = 0; i < names.size(); ++i) list->setElement(int32_t(i), rt.string(names[i]));
        }
        c.result = rt.objectValue(list);
        return;
    }
    CameraData* d = cameraData(c.thisValue.object());
    coreplayer::CameraFigures f;
    // The lookup serves setters too, as the test that the instance still exists. A released object
    // has id 0 and stops here.
    if (!s || !d || !d->id || !s->figures(d->key, d->id, f)) return;
    // Copied out before the arguments are converted, since conversion can run content's own
    // valueOf; the calls below then no longer read the object's data.
    const void* key = d->key;
    const int32_t id = d->id;
    // Too few arguments make the call do nothing: setMode(320, 240) has two of its three and
    // changes no setting. Getters need none.
    const size_t needs = c.selector == SetMode ? 3 : c.selector == SetQuality ? 2 : c.selector < NativeModes ? 1 : 0;
    if (c.argc() < needs) return;
    switch (c.selector) {
    case SetMode:
        s->setMode(key, id, rounded(rt, c.arg(0)), rounded(rt, c.arg(1)), finite(rt, c.arg(2)),
                   c.argc() > 3 ? rt.toBoolean(c.arg(3)) : true);
        break;
    case SetQuality: s->setQuality(key, id, rounded(rt, c.arg(0)), rounded(rt, c.arg(1))); break;
    case SetKeyFrameInterval: s->setKeyFrameInterval(key, id, rounded(rt, c.arg(0))); break;
    case SetMotionLevel:
        // An omitted timeout reaches the service as -1, which it cannot tell from a script passing
        // -1.
        s->setMotionLevel(key, id, rounded(rt, c.arg(0)), c.argc() > 1 ? rounded(rt, c.arg(1)) : -1);
        break;
    case SetLoopback: s->setLoopback(key, id, rt.toBoolean(c.arg(0))); break;
    case NativeModes: break;
    case KeyFrameInterval: c.result = rt.integer(f.keyFrameInterval); break;
    case Bandwidth: c.result = rt.integer(f.bandwidth); break;
    case MotionLevel: c.result = rt.integer(f.motionLevel); break;
    case MotionTimeout: c.result = rt.integer(f.motionTimeout); break;
    case Quality: c.result = rt.integer(f.quality); break;
    case Loopback: c.result = ScriptAtom::boolean(f.loopback); break;
    case Width: c.result = rt.integer(f.width); break;
    case Height: c.result = rt.integer(f.height); break;
    case Fps: c.result = rt.number(f.fps); break;
    case ActivityLevel: c.result = rt.integer(f.activityLevel); break;
    // Asked of the service directly, as the figures carry no such field.
    case Muted: c.result = ScriptAtom::boolean(s->muted(key, id)); break;
    case CurrentFps: c.result = rt.number(f.currentFps); break;
    case Name: c.result = rt.string(f.name); break;
    // Text, not a number: the first device reads as "0".
    case Index: c.result = rt.string(f.index); break;
    default: break;
    }
}

} // namespace

const void* legacyCameraKey(ScriptRuntime& rt) { return coreplayer::cameraKeyOf(corePlayerOf(rt), &rt); }

ScriptAtom legacyCameraFor(ScriptRuntime& rt, const void* key, int32_t id) {
    coreplayer::CameraService* s = coreplayer::cameraService();
    coreplayer::CameraFigures f;
    // Tested before anything is made, so an unknown id leaves no entry behind.
    if (id == 0 || !s || !s->figures(key, id, f)) return ScriptAtom::undefined();
    ScriptObject* kept = keptCameras(rt, true);
    if (!kept) return ScriptAtom::undefined();
    // The key is part of the name because ids are only unique within one key. Key address 4096
    // with id 2 gives "4096:2".
    const std::string name = std::to_string(reinterpret_cast<uintptr_t>(key)) + ":" + std::to_string(id);
    ScriptAtom camera = rt.getMember(kept, name.c_str());
    // releaseCameras leaves its objects in the list with id 0. Comparing the id keeps such an
    // object from being handed out again; a new one takes its place under the same name.
    if (const CameraData* d = cameraData(camera.object()); d && d->id == id) return camera;
    camera = rt.construct(rt.getMember(rt.global, "Camera"), {});
    CameraData* d = cameraData(camera.object());
    // Content can replace the global Camera class. What that constructs has no camera data, so it
    // is neither kept nor returned.
    if (!d) return ScriptAtom::undefined();
    d->key = key;
    d->id = id;
    rt.setMember(kept, name.c_str(), camera);
    return camera;
}

std::shared_ptr<coreplayer::VideoFeed> legacyCameraFeed(const ScriptObject* object) {
    const CameraData* d = cameraData(object);
    coreplayer::CameraService* s = coreplayer::cameraService();
    return d && d->id && s ? s->videoFeed(d->key, d->id) : nullptr;
}

int32_t legacyCameraInstance(const ScriptObject* object, const void** key) {
    const CameraData* d = cameraData(object);
    if (!d || !d->id) return 0;
    // Written only when a camera is found; on a 0 answer the caller's variable keeps its old
    // value. The pointer may be null.
    if (key) *key = d->key;
    return d->id;
}

void tickCameras(ScriptRuntime& rt) {
    coreplayer::CameraService* s = coreplayer::cameraService();
    ScriptObject* kept = s && anyKept ? keptCameras(rt, false) : nullptr;
    if (!kept) return;
    // The runtime's cameras (its own and those a script-VM Camera of this
    // player brought in) and which of them listen for activity.
    const void* key = legacyCameraKey(rt);
    std::vector<std::pair<int32_t, ScriptAtom>> own;
    std::vector<int32_t> wanted;
    ScriptString* onActivity = rt.intern("onActivity");
    ScriptString* onStatus = rt.intern("onStatus");
    // Gathered in full before any handler runs, because a handler may call Camera.get and add to
    // this very list.
    kept->forEachMember([&](ScriptVariable& v) {
        const CameraData* d = cameraData(v.value.object());
        // legacyCameraFor takes its key from the caller, so the list can hold objects of other
        // keys. process is asked about one key only, and ids of another could collide with these.
        if (!d || d->key != key) return;
        own.emplace_back(d->id, v.value);
        // Looked up on each tick, so a handler assigned or removed later counts from the next tick
        // on.
        if (!rt.getMember(v.value.object(), onActivity).isUndefined()) wanted.push_back(d->id);
    });
    if (own.empty()) return;
    std::vector<coreplayer::CameraEvent> events;
    s->process(key, coreplayer::kCameraLegacySide, wanted, events);
    for (const coreplayer::CameraEvent& e : events) {
        if (e.kind == coreplayer::CameraEvent::kVideoFrame) continue; // the script class's alone
        for (const auto& [id, camera] : own) {
            if (id != e.id) continue;
            // Held while the handler runs.
            ScriptRoot hold(rt, camera);
            if (e.kind == coreplayer::CameraEvent::kActivity) {
                const ScriptAtom args[] = {ScriptAtom::boolean(e.activating)};
                rt.callMethod(camera, onActivity, args);
            } else {
                // The privacy answer: an information object of its code and level.
                ScriptObject* info = rt.newObject();
                // Rooted because the strings made below allocate before the object is passed to
                // the handler.
                ScriptRoot holdInfo(rt, rt.objectValue(info));
                rt.setMember(info, "code", rt.string(e.activating ? "Camera.Muted" : "Camera.Unmuted"));
                rt.setMember(info, "level", rt.string("status"));
                const ScriptAtom args[] = {rt.objectValue(info)};
                rt.callMethod(camera, onStatus, args);
            }
            break;
        }
    }
}

void releaseCameras(ScriptRuntime& rt) {
    coreplayer::CameraService* s = coreplayer::cameraService();
    ScriptObject* kept = s && anyKept ? keptCameras(rt, false) : nullptr;
    if (!kept) return;
    const void* key = legacyCameraKey(rt);
    bool own = false;
    kept->forEachMember([&](ScriptVariable& v) {
        if (CameraData* d = cameraData(v.value.object()); d && d->key == key) {
            own = true;
            // Cutting the ids first means no object still names an instance once the service drops
            // them. Scripts may keep the objects; their members then do nothing.
            d->id = 0;
        }
    });
    // Skipped when no object of this key was kept.
    if (own) s->releasePlayer(key);
}

void installCameraNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"setMode", SetMode},
                                    {"setQuality", SetQuality},
                                    {"setKeyFrameInterval", SetKeyFrameInterval},
                                    {"setMotionLevel", SetMotionLevel},
                                    {"setLoopback", SetLoopback}};
    ScriptObject* ctor = nullptr;
    ScriptObject* proto = installNativeClass(rt, kCameraNatives, dispatchCamera, Ctor, "Camera", methods, &ctor);
    auto native = [&](int selector) { return rt.objectValue(rt.newNativeFunction(kCameraNatives, selector)); };
    rt.setMember(ctor, "get", native(Get), VarFlags::DontEnum);
    // A property with a getter and no setter, so each read of Camera.names runs the Names branch
    // and sees the current devices.
    ctor->addProperty(rt.intern("names"), native(Names), ScriptAtom::null(), VarFlags::DontEnum);
    const char* members[] = {"nativeModes", "keyFrameInterval", "bandwidth", "motionLevel", "motionTimeout",
                             "quality", "loopback", "width", "height", "fps", "activityLevel", "muted",
                             "currentFps", "name", "index"};
    // The position in the table picks the selector, so its order must match the enum: "width" at
    // index 7 becomes 107, which is Width. A name inserted on one side only would shift all
    // getters after it.
    for (int i = 0; i < int(std::size(members)); ++i)
        proto->addProperty(rt.intern(members[i]), native(NativeModes + i), ScriptAtom::null(), VarFlags::DontEnum);
}

} // namespace avm1
