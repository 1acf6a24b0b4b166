// Native class 500: Sound, over the player's sound mixer.

#include "avm1/SoundNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/MovieSoundMixer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

using coreplayer::CharacterDef;
using coreplayer::ScriptThread;

namespace {

enum {
    GetPan = 0, GetTransform = 1, GetVolume = 2, SetPan = 3, SetTransform = 4, SetVolume = 5, Stop = 6, Attach = 7,
    Start = 8, GetDuration = 9, SetDuration = 10, GetPosition = 11, SetPosition = 12, Load = 13, BytesLoaded = 14,
    BytesTotal = 15, AreSoundsInaccessible = 16, Ctor = 17, GetPolicyFlag = 18, SetPolicyFlag = 19, GetId3 = 32,
    SetId3 = 33,
};

struct SoundData final : NativeData {
    std::u16string target;         // empty: the global sound
    int32_t soundId = -1;          // the attached exported sound's character id
    CharacterDef* sound = nullptr; // that character (its movie keeps it)
    double samplePosition = 0;     // in 44.1 kHz samples
    bool policyFlag = false;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

SoundData* soundData(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindSound::Sound) return nullptr;
    return dynamic_cast<SoundData*>(o->nativeData.get());
}

int32_t truncatedInt(double x) {
    if (!std::isfinite(x)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// The duration of a sound character in milliseconds.
double durationMs(const CharacterDef* sound) {
    const coreplayer::SoundKindData& s = sound->kindData.sound;
    const int rateShift = 3 - ((s.format >> 2) & 3);
    return std::trunc(double(int64_t(s.sampleCount) << rateShift) * 1000 / 44100 + 0.5);
}

void installSoundProperties(ScriptRuntime& rt, ScriptObject* self) {
    ScriptObject* proto = self->getPrototype();
    if (!proto || proto->findVariable(rt.intern("duration"))) return;
    proto->addProperty(rt.intern("duration"), rt.objectValue(rt.newNativeFunction(kSoundNatives, GetDuration)),
                       rt.objectValue(rt.newNativeFunction(kSoundNatives, SetDuration)), VarFlags::DontEnum);
    proto->addProperty(rt.intern("position"), rt.objectValue(rt.newNativeFunction(kSoundNatives, GetPosition)),
                       rt.objectValue(rt.newNativeFunction(kSoundNatives, SetPosition)), VarFlags::DontEnum);
    proto->addProperty(rt.intern("id3"), rt.objectValue(rt.newNativeFunction(kSoundNatives, GetId3)),
                       rt.objectValue(rt.newNativeFunction(kSoundNatives, SetId3)), VarFlags::DontEnum);
}

void dispatchSound(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (c.selector == Ctor) {
        if (!c.constructing || !self) return;
        auto data = std::make_unique<SoundData>();
        if (c.argc() && !c.arg(0).isUndefinedOrNull()) {
            // A clip value stands for its path.
            data->target = rt.toString16(c.arg(0));
        }
        self->setKind(ObjectKindSound::Sound);
        self->nativeData = std::move(data);
        return;
    }
    SoundData* data = soundData(c.thisValue);
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    if (!data || !side) return;
    // The timeline whose sounds the object controls; null for the global sound.
    ScriptThread* timeline = nullptr;
    if (!data->target.empty()) {
        coreplayer::SObject* node = side->resolveTarget(nullptr, data->target);
        timeline = node ? side->timelineOf(node) : nullptr;
        if (!timeline) return;
    }
    SoundMixState& state = side->soundState(timeline);
    ScriptThread* owner = timeline ? timeline : side->timelineOf(side->levelRoot(0));
    coreplayer::MovieSoundMixer* mixer = side->soundMixer();
    const double h = c.argc() ? rt.toNumber(c.arg(0)) : 0;
    switch (c.selector) {
    case GetPan:
        c.result = rt.integer(state.ll != 100 ? 100 - std::abs(state.ll) : state.rr != 100 ? std::abs(state.rr) - 100 : 0);
        break;
    case GetTransform: {
        ScriptObject* o = rt.newObject();
        rt.setMember(o, "ll", rt.integer(state.ll));
        rt.setMember(o, "lr", rt.integer(state.lr));
        rt.setMember(o, "rr", rt.integer(state.rr));
        rt.setMember(o, "rl", rt.integer(state.rl));
        c.result = rt.objectValue(o);
        break;
    }
    case GetVolume: c.result = rt.integer(state.volume); break;
    case SetPan: {
        state.ll = 100, state.lr = 0, state.rl = 0, state.rr = 100;
        const int32_t p = truncatedInt(h);
        if (p > 0) state.ll = 100 - p;
        if (p < 0) state.rr = p + 100;
        break;
    }
    case SetTransform: {
        ScriptObject* o = c.arg(0).object();
        if (!o) return;
        auto member = [&](const char* name, int32_t& field) {
            ScriptAtom v = rt.getMember(o, name);
            if (!v.isUndefined()) field = rt.toInt32(v);
        };
        member("ll", state.ll);
        member("lr", state.lr);
        member("rr", state.rr);
        member("rl", state.rl);
        break;
    }
    case SetVolume: state.volume = truncatedInt(h); break;
    case Stop: {
        if (!mixer) return;
        if (c.argc() && !c.arg(0).isUndefined()) {
            coreplayer::ScriptPlayer* movie = owner ? owner->movie() : nullptr;
            CharacterDef* sound = movie ? movie->findExport(rt.toUtf8(c.arg(0)).c_str()) : nullptr;
            if (sound && sound->kind == coreplayer::kCharSound) mixer->stopChannelsOfSound(sound);
        } else if (owner) {
            mixer->stopStreamSound(owner);
            mixer->removeTimeline(owner);
        }
        break;
    }
    case Attach: {
        coreplayer::ScriptPlayer* movie = owner ? owner->movie() : nullptr;
        if (!movie || !c.argc()) return;
        CharacterDef* sound = movie->findExport(rt.toUtf8(c.arg(0)).c_str());
        if (sound) sound = sound->resolved();
        if (!sound || sound->kind != coreplayer::kCharSound) return;
        data->soundId = sound->id;
        data->sound = sound;
        data->samplePosition = 0;
        installSoundProperties(rt, self);
        break;
    }
    case Start: {
        if (!data->sound || !mixer || !owner || !owner->movie()) return;
        coreplayer::SoundInfo info;
        const double offset = std::isfinite(h) && h > 0 ? h : 0;
        info.inPoint = static_cast<uint32_t>(std::min(offset * 44100, 4294967295.0));
        info.loopCount = c.argc() >= 2 ? std::max(rt.toInt32(c.arg(1)), 0) : 0;
        data->samplePosition = info.inPoint;
        mixer->startEventSound(owner, data->sound, info, owner->movie()->getSWFVersion());
        break;
    }
    case GetDuration:
        if (data->sound) c.result = rt.number(durationMs(data->sound));
        break;
    case GetPosition:
        if (data->sound) c.result = rt.number(std::trunc(data->samplePosition * 1000 / 44100 + 0.5));
        break;
    case GetId3: {
        ScriptObject* out = rt.newObject();
        c.result = rt.objectValue(out);
        const coreplayer::SoundKindData* s = data->sound ? &data->sound->kindData.sound : nullptr;
        // Only MP3 sounds carry tags.
        if (s && (s->format >> 4) == 2 && s->data && s->dataLength > 0)
            fillId3Object(rt, out, s->data, size_t(s->dataLength));
        break;
    }
    case AreSoundsInaccessible: c.result = ScriptAtom::boolean(false); break;
    case GetPolicyFlag: c.result = ScriptAtom::boolean(data->policyFlag); break;
    case SetPolicyFlag: data->policyFlag = c.argc() && rt.toBoolean(c.arg(0)); break;
    default: break; // loading sounds waits for the sound stream loads
    }
}

} // namespace

void installSoundNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {
        {"getPan", GetPan},       {"getTransform", GetTransform}, {"getVolume", GetVolume},
        {"setPan", SetPan},       {"setTransform", SetTransform}, {"setVolume", SetVolume},
        {"stop", Stop},           {"attachSound", Attach},        {"start", Start},
        {"getDuration", GetDuration}, {"getPosition", GetPosition}, {"areSoundsInaccessible", AreSoundsInaccessible}};
    ScriptObject* proto = installNativeClass(rt, kSoundNatives, dispatchSound, Ctor, "Sound", methods);
    proto->addProperty(rt.intern("checkPolicyFile"), rt.objectValue(rt.newNativeFunction(kSoundNatives, GetPolicyFlag)),
                       rt.objectValue(rt.newNativeFunction(kSoundNatives, SetPolicyFlag)), VarFlags::DontEnum);
}

} // namespace avm1
