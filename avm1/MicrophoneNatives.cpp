// The legacy Microphone: Microphone.get(index) and Microphone.names, the
// setters and the read-only members of one microphone.

#include "avm1/MicrophoneNatives.h"

#include <cmath>
#include <mutex>

#include "avm1/LegacyExtensions.h"
#include "avm1/MicrophoneService.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "player/CorePlayer.h"
#include "player/SettingsManager.h"
#include "player/TimelineSoundTransform.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace coreplayer {

namespace {
// This lock covers reading and writing the pointer, not the calls made through it afterwards.
// Whoever installs a service has to keep it alive as long as a caller may still be using the
// pointer it got.
std::mutex serviceLock;
MicrophoneService* installed = nullptr;
} // namespace

MicrophoneService* microphoneService() {
    std::lock_guard<std::mutex> g(serviceLock);
    return installed;
}

void setMicrophoneService(MicrophoneService* service) {
    std::lock_guard<std::mutex> g(serviceLock);
    installed = service;
}

// Each failed step falls back to the defaults of MicrophonePlayerSettings: a null player, or a
// host that is not a CorePlayer, makes the cast yield null, and the caller gets gain 50, no echo
// suppression and an empty device name.
MicrophonePlayerSettings microphonePlayerSettings(const MovieHost* player) {
    MicrophonePlayerSettings out;
    auto* core = dynamic_cast<CorePlayer*>(const_cast<MovieHost*>(player));
    SettingsManager* settings = core ? core->settings() : nullptr;
    if (!settings) return out;
    const SettingValue gain = settings->get(nullptr, "gain");
    // The gain is taken when the setting holds a double; with any other type, or none, the default
    // of 50 stands.
    if (const double* g = std::get_if<double>(&gain)) out.gain = *g;
    out.echoSuppression = settings->getBool("echosuppression");
    out.defaultName = settings->getString("defaultmicrophone");
    return out;
}

} // namespace coreplayer

namespace avm1 {

namespace {

// The numbers carry meaning. Selectors below Index (100) are setters, which the dispatcher ignores
// when called without an argument, and the members from Codec (109) up are installed for newer
// content alone. A new selector has to be numbered to fit both tests.
enum {
    SetSilenceLevel = 0, SetRate = 1, SetGain = 2, SetUseEchoSuppression = 3, SetCodec = 4, SetFramesPerPacket = 5,
    SetEncodeQuality = 6, Index = 100, ActivityLevel = 101, Name = 102, SilenceLevel = 103, SilenceTimeout = 104,
    Rate = 105, Gain = 106, UseEchoSuppression = 107, Muted = 108, Codec = 109, FramesPerPacket = 110,
    EncodeQuality = 111, Get = 200, Names = 201, Ctor = 300,
};

struct MicrophoneData final : NativeData {
    // Stays 0 for an object that script makes itself with "new"; microphoneObject fills it in for
    // the objects it hands out.
    int32_t handle = 0;
    // The movie whose lookup made the object: another movie's lookup gets
    // it only when it may access that movie.
    coreplayer::ContentSecurity owner;
    bool owned = false; // false: made with no player, open to every lookup
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// The kind and the type of the native data must both match, so a caller may pass any value, a
// non-object included, and test the result for null.
MicrophoneData* microphoneData(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindMicrophone::Microphone) return nullptr;
    return dynamic_cast<MicrophoneData*>(o->nativeData.get());
}

// The player's instances are its own, whichever script world asks.
const coreplayer::MovieHost* playerKey(ScriptRuntime& rt) {
    // The pointer is brought to the MovieHost base before the service takes it as a const void*. A
    // base may sit at another address than the full object, so using this one helper keeps one
    // player to one key.
    coreplayer::CorePlayer* p = rt.player ? rt.player->corePlayer() : nullptr;
    return p ? static_cast<const coreplayer::MovieHost*>(p) : nullptr;
}

// The identity of the movie whose code runs; none without a player (then
// every lookup shares the objects).
std::optional<coreplayer::ContentSecurity> callerIdentity(ScriptRuntime& rt) {
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    if (!side || !side->corePlayer()) return std::nullopt;
    return side->actingIdentity();
}

// The kept object of the instance that `caller` may access (the newest
// first), else a new one the caller owns. Kept under "<handle>/<n>" on an
// object of the runtime's own, out of content's reach (a movie reaches
// another's object only through the access test here).
ScriptAtom microphoneObject(ScriptRuntime& rt, int32_t handle, const std::optional<coreplayer::ContentSecurity>& caller) {
    // Objects for one handle are numbered from 0 without gaps, and a new one takes the next
    // number. The settings read here are thrown away: the call serves to check that the handle
    // still names an instance.
    coreplayer::MicrophoneService* s = coreplayer::microphoneService();
    coreplayer::MicrophoneSettings m;
    // The class is read from the global object at each call, so script may have replaced it. A
    // value that is no object ends the lookup here, and a class that builds something without
    // MicrophoneData ends it after the construct call.
    const ScriptAtom ctor = rt.getMember(rt.global, "Microphone");
    if (handle == 0 || !s || !s->settings(handle, m) || !ctor.isObject()) return ScriptAtom::undefined();
    const ScriptAtom kept = rt.objectValue(rt.privateObject("Microphone objects"));
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    const std::string prefix = std::to_string(handle) + "/";
    // Counts the entries up to the first missing number. With handle 7 and the members "7/0" and
    // "7/1" the count ends at 2, which is also the number a new object gets, as "7/2".
    int32_t count = 0;
    while (microphoneData(rt.getMember(kept.object(), (prefix + std::to_string(count)).c_str()))) ++count;
    for (int32_t n = count - 1; n >= 0; --n) {
        ScriptAtom mic = rt.getMember(kept.object(), (prefix + std::to_string(n)).c_str());
        // Not null: the counting loop has just accepted each number below count through the same
        // microphoneData test.
        const MicrophoneData* d = microphoneData(mic);
        // Access is compared when both sides have an identity. An object without an owner, a
        // caller without one, or a runtime without a player side takes the newest object untested.
        if (!d->owned || !caller || !side) return mic;
        // As the object model decides access between movies, without
        // telling anyone of a refusal.
        if (coreplayer::canAccess(side->securityOf(*caller), side->securityOf(d->owner))) return mic;
    }
    // Runs the Ctor branch of dispatchMicrophone, which attaches an empty MicrophoneData; the
    // handle and the owner are written into it below.
    ScriptAtom mic = rt.construct(ctor, {});
    MicrophoneData* d = microphoneData(mic);
    if (!d) return ScriptAtom::undefined();
    d->handle = handle;
    if (caller) {
        d->owner = *caller;
        d->owned = true;
    }
    // Stored under the first free number, which keeps the numbering free of gaps for the next
    // count. From here on the private object holds the microphone, so later lookups find this same
    // object.
    rt.setMember(kept.object(), (prefix + std::to_string(count)).c_str(), mic);
    return mic;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and the infinities give 0, and
// 3e9 gives 2147483647. The clamp has to come before the cast, since converting an out-of-range
// double to an integer is undefined in C++.
int32_t rounded(ScriptRuntime& rt, ScriptAtom v) {
    const double d = rt.toNumber(v);
    if (!std::isfinite(d)) return 0;
    return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::round(d))));
}

// The constructor, get and names are handled first because they need no microphone as receiver.
// The remaining selectors need a service, a receiver with MicrophoneData and a live instance; if
// one is missing, the call does nothing and c.result stays as it was.
void dispatchMicrophone(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    coreplayer::MicrophoneService* s = coreplayer::microphoneService();
    if (c.selector == Ctor) {
        // Called as a plain function it leaves its receiver as it is.
        if (ScriptObject* self = c.constructing ? c.thisValue.object() : nullptr) {
            // Both the kind and the data are needed before microphoneData recognises the object.
            self->setKind(ObjectKindMicrophone::Microphone);
            self->nativeData = std::make_unique<MicrophoneData>();
        }
        return;
    }
    if (c.selector == Get) {
        if (!s) return;
        // No argument, or undefined, asks for the default device by -1. Other values are rounded,
        // so get(1.6) asks for index 2, and an argument that converts to NaN asks for index 0.
        const int32_t index = c.argc() == 0 || c.arg(0).isUndefined() ? -1 : rounded(rt, c.arg(0));
        const int32_t handle = s->getMicrophone(playerKey(rt), index, coreplayer::microphonePlayerSettings(playerKey(rt)));
        // Script sees null when the service has no such device, while without a service the result
        // is left untouched above.
        if (handle == 0) {
            c.result = ScriptAtom::null();
            return;
        }
        // One object per instance and accessing movie: asking again gives
        // the same one.
        ScriptAtom mic = microphoneObject(rt, handle, callerIdentity(rt));
        if (microphoneData(mic)) c.result = mic;
        return;
    }
    if (c.selector == Names) {
        // The array is made before the service is looked at, so script gets an empty list, not a
        // missing value, when there is none.
        ScriptObject* list = rt.newArray();
        if (s)
            for (const std::string& name : s->names(playerKey(rt))) list->pushElement(rt.string(name));
        c.result = rt.objectValue(list);
        return;
    }
    MicrophoneData* d = microphoneData(c.thisValue);
    coreplayer::MicrophoneSettings m;
    // Getters answer from this copy, read afresh at each call, while setters go to the service by
    // handle. A value just set therefore shows up at the next read, in whatever form the service
    // stored it.
    if (!s || !d || !s->settings(d->handle, m)) return;
    const int32_t h = d->handle;
    const bool needsArgument = c.selector < Index;
    if (needsArgument && c.argc() < 1) return;
    switch (c.selector) {
    case SetSilenceLevel:
        // An omitted or undefined timeout is passed as -1: setSilenceLevel(20) sends 20 and -1,
        // and setSilenceLevel(20, 1500.4) sends 20 and 1500. The level itself is not rounded.
        s->setSilenceLevel(h, rt.toNumber(c.arg(0)), c.argc() > 1 && !c.arg(1).isUndefined() ? rounded(rt, c.arg(1)) : -1);
        break;
    case SetRate: s->setRate(h, rounded(rt, c.arg(0))); break;
    case SetGain: {
        const double g = rt.toNumber(c.arg(0));
        // NaN becomes a gain of 0; other values, fractions included, are passed on as they are.
        s->setGain(h, std::isnan(g) ? 0 : g);
        break;
    }
    case SetUseEchoSuppression: s->setUseEchoSuppression(h, rt.toBoolean(c.arg(0))); break;
    case SetCodec:
        // An unknown codec keeps the old one (the script-VM class reports it by an event).
        s->setCodec(h, rt.toUtf8(c.arg(0)));
        break;
    case SetFramesPerPacket: s->setFramesPerPacket(h, rounded(rt, c.arg(0))); break;
    case SetEncodeQuality: s->setEncodeQuality(h, rounded(rt, c.arg(0))); break;
    case Index: c.result = rt.integer(m.index); break;
    case ActivityLevel: c.result = rt.integer(m.activityLevel); break;
    case Name: c.result = rt.string(m.name); break;
    case SilenceLevel: c.result = rt.number(m.silenceLevel); break;
    case SilenceTimeout: c.result = rt.integer(m.silenceTimeout); break;
    case Rate: c.result = rt.integer(m.rate); break;
    case Gain: c.result = rt.number(m.gain); break;
    // Script reads this member as the number 1 or 0, not as a boolean.
    case UseEchoSuppression: c.result = rt.integer(m.useEchoSuppression ? 1 : 0); break;
    case Muted: c.result = ScriptAtom::boolean(false); break;
    case Codec: c.result = rt.string(m.codec); break;
    case FramesPerPacket: c.result = rt.integer(m.framesPerPacket); break;
    case EncodeQuality: c.result = rt.integer(m.encodeQuality); break;
    default: break;
    }
}

// The clips that play a microphone (MovieClip.attachAudio), per runtime:
// each held while attached, with the transform its sound last got.
struct ClipMicrophone {
    // Keeps the clip's script object from being collected, and with it the raw pointer in key
    // valid, for as long as the entry exists.
    std::unique_ptr<ScriptRoot> clip;
    // The same pointer names the timeline to the service, so attach, transform and detach calls
    // must pass the identical value.
    const ScriptObject* key = nullptr;
    int32_t handle = 0;
    coreplayer::SoundXform applied;
};
// Entries are created by attachClipMicrophone and removed by shutdownClipMicrophones. Detaching
// the last clip empties a runtime's list but leaves its map entry, so a reference to the list
// outlives a detach.
std::unordered_map<const ScriptRuntime*, std::vector<ClipMicrophone>>& clipMicrophones() {
    static std::unordered_map<const ScriptRuntime*, std::vector<ClipMicrophone>> map;
    return map;
}

// Exact comparison suffices, as one side is a stored copy of an earlier result: a transform that
// did not change compares equal and costs no service call.
bool sameXform(const coreplayer::SoundXform& a, const coreplayer::SoundXform& b) {
    return a.volume == b.volume && a.ll == b.ll && a.lr == b.lr && a.rl == b.rl && a.rr == b.rr;
}

// The service is told first, because the handle and key it needs are gone after the erase. The
// erase also drops the root on the clip and moves later entries down by one, which loops over the
// list have to allow for.
void detachAt(std::vector<ClipMicrophone>& list, size_t i) {
    if (coreplayer::MicrophoneService* s = coreplayer::microphoneService())
        s->detachTimeline(list[i].handle, list[i].key);
    list.erase(list.begin() + std::ptrdiff_t(i));
}

// Fills the install slot of the extension record; installMicrophoneNatives sets the class up
// directly.
void noInstall(ScriptRuntime&) {}

// Once a frame: each clip's sound takes its transform (composed up to the
// stage); a clip that left the display list stops playing the microphone.
void frameClipMicrophones(ScriptRuntime& rt) {
    auto found = clipMicrophones().find(&rt);
    if (found == clipMicrophones().end()) return;
    auto& list = found->second;
    coreplayer::MicrophoneService* s = coreplayer::microphoneService();
    // Runs from the end because detachAt moves down the entries after i, and those have been
    // visited already. Going upwards would skip the entry after each removed one.
    for (size_t i = list.size(); i-- > 0;) {
        const coreplayer::SObject* node = displayObjectNode(list[i].key);
        if (!node) {
            detachAt(list, i);
            continue;
        }
        const coreplayer::SoundXform x = coreplayer::nodeSoundXform(node);
        if (s && !sameXform(x, list[i].applied)) s->setTimelineTransform(list[i].handle, list[i].key, x);
        list[i].applied = x;
    }
}

// Once a frame: the microphones whose activity changed tell their objects
// ("onActivity" with whether sound is heard now).
void frameMicrophoneActivity(ScriptRuntime& rt) {
    // Works in two passes: it first collects the objects to tell, then calls them. An "onActivity"
    // handler is script and may look up a microphone, which adds a member to the very object being
    // walked in the first pass.
    coreplayer::MicrophoneService* s = coreplayer::microphoneService();
    ScriptObject* const keptObjects = rt.privateObject("Microphone objects", false);
    if (!s || !keptObjects) return;
    const ScriptAtom kept = rt.objectValue(keptObjects);
    std::vector<std::unique_ptr<ScriptRoot>> heard;
    std::vector<bool> activating;
    // Each instance's change is taken once; every object of it hears it.
    std::unordered_map<int32_t, int32_t> changes;
    kept.object()->forEachMember([&](ScriptVariable& v) {
        const MicrophoneData* d = microphoneData(v.value);
        if (!d) return;
        // takeActivity hands out a change once, so its answer is remembered per handle. With "3/0"
        // and "3/1" both kept, a second call for handle 3 would report no change and one movie
        // would miss the event.
        auto taken = changes.find(d->handle);
        if (taken == changes.end()) taken = changes.emplace(d->handle, s->takeActivity(d->handle)).first;
        const int32_t change = taken->second;
        if (change < 0) return;
        // Rooted so that a handler called earlier in the second pass cannot cause a later object
        // to be collected. The flag at the same position in activating belongs to it, so both
        // lists must grow together.
        heard.push_back(std::make_unique<ScriptRoot>(rt, v.value));
        activating.push_back(change == 1);
    });
    for (size_t i = 0; i < heard.size(); ++i) {
        const ScriptAtom arg = ScriptAtom::boolean(activating[i]);
        rt.callMethod(heard[i]->get(), rt.intern("onActivity"), std::span(&arg, 1));
    }
}

// Sound transforms are brought up to date before any "onActivity" script of this frame runs.
void frameMicrophones(ScriptRuntime& rt) {
    frameClipMicrophones(rt);
    frameMicrophoneActivity(rt);
}

// Takes entries from the end, so no erase has to move others, and then drops the map entry. The
// roots in the list belong to this runtime and must be gone before it is.
void shutdownClipMicrophones(ScriptRuntime& rt) {
    auto found = clipMicrophones().find(&rt);
    if (found == clipMicrophones().end()) return;
    auto& list = found->second;
    while (!list.empty()) detachAt(list, list.size() - 1);
    clipMicrophones().erase(found);
}

} // namespace

bool attachClipMicrophone(ScriptRuntime& rt, ScriptObject* clip, int32_t handle) {
    coreplayer::MicrophoneService* s = coreplayer::microphoneService();
    const coreplayer::SObject* node = displayObjectNode(clip);
    if (!s || !node || handle == 0) return false;
    // Looked up after the checks above, so a refused call creates no list for the runtime.
    auto& list = clipMicrophones()[&rt];
    for (const ClipMicrophone& c : list)
        if (c.key == clip && c.handle == handle) return false;
    // Frees the clip from a different microphone before the new entry is added, which keeps it to
    // one entry per clip. The list reference stays valid, as detaching does not remove the map
    // entry.
    detachClipMicrophone(rt, clip);
    ClipMicrophone c;
    c.clip = std::make_unique<ScriptRoot>(rt, rt.objectValue(clip));
    c.key = clip;
    c.handle = handle;
    // The transform sent with the attach is also remembered, so the next frame sends one only if
    // it has changed by then.
    c.applied = coreplayer::nodeSoundXform(node);
    s->attachTimeline(handle, clip, c.applied);
    list.push_back(std::move(c));
    return true;
}

bool detachClipMicrophone(ScriptRuntime& rt, const ScriptObject* clip) {
    auto found = clipMicrophones().find(&rt);
    if (found == clipMicrophones().end()) return false;
    auto& list = found->second;
    // The first match is enough, since attachClipMicrophone keeps one entry per clip; returning at
    // once also avoids going on with an index that the erase has shifted.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].key == clip) {
            detachAt(list, i);
            return true;
        }
    return false;
}

int32_t legacyMicrophoneHandle(ScriptAtom microphone) {
    const MicrophoneData* d = microphoneData(microphone);
    return d ? d->handle : 0;
}

ScriptAtom legacyMicrophoneFor(ScriptRuntime& rt, int32_t handle) {
    // The script VM's content is the root movie's.
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    coreplayer::CorePlayer* player = side ? side->corePlayer() : nullptr;
    std::optional<coreplayer::ContentSecurity> root;
    // The root movie's identity is used instead of that of the code running now, so the result
    // does not depend on who triggers the call. Without a player it stays empty and the newest
    // kept object is returned.
    if (player) root = coreplayer::rootContentSecurity(*player);
    return microphoneObject(rt, handle, root);
}

void installMicrophoneNatives(ScriptRuntime& rt) {
    // Registers the per-frame work and the shutdown step; without them clips would keep a stale
    // transform and "onActivity" would not be sent.
    addLegacyExtension({&noInstall, &shutdownClipMicrophones, &frameMicrophones, nullptr});
    const NativeMethod methods[] = {{"setSilenceLevel", SetSilenceLevel},
                                    {"setRate", SetRate},
                                    {"setGain", SetGain},
                                    {"setUseEchoSuppression", SetUseEchoSuppression}};
    ScriptObject* ctor = nullptr;
    ScriptObject* proto = installNativeClass(rt, kMicrophoneNatives, dispatchMicrophone, Ctor, "Microphone", methods, &ctor);
    auto native = [&](int selector) { return rt.objectValue(rt.newNativeFunction(kMicrophoneNatives, selector)); };
    rt.setMember(ctor, "get", native(Get), VarFlags::DontEnum);
    // A getter with a null setter, so "names" lists the devices afresh at each read.
    ctor->addProperty(rt.intern("names"), native(Names), ScriptAtom::null(), VarFlags::DontEnum);
    const struct {
        const char* name;
        // A setter of -1 marks a member that is read-only as a property, though some, such as
        // "rate" and "gain", have a separate method to change them.
        int getter, setter;
    } members[] = {{"index", Index, -1},
                   {"activityLevel", ActivityLevel, -1},
                   {"name", Name, -1},
                   {"silenceLevel", SilenceLevel, -1},
                   {"silenceTimeout", SilenceTimeout, -1},
                   {"rate", Rate, -1},
                   {"gain", Gain, -1},
                   {"useEchoSuppression", UseEchoSuppression, -1},
                   {"muted", Muted, -1},
                   {"codec", Codec, SetCodec},
                   {"framesPerPacket", FramesPerPacket, SetFramesPerPacket},
                   {"encodeQuality", EncodeQuality, SetEncodeQuality}};
    // The codec members came with SWF 10: older content installs without them.
    const bool withCodecs = rt.contentVersion() >= 10;
    // For content of version 9 the nine members from "index" to "muted" are added and the three
    // from "codec" on are left out; "codec" is the lowest selector among those three.
    for (const auto& m : members)
        if (withCodecs || m.getter < Codec)
            proto->addProperty(rt.intern(m.name), native(m.getter),
                               m.setter < 0 ? ScriptAtom::null() : native(m.setter), VarFlags::DontEnum);
}

} // namespace avm1
