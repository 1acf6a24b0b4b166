#include "api/media/MicrophoneNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/CameraNatives.h"
#include "avm1/AVM1Bridge.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/MicrophoneService.h"
#include "player/PlayerAvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/Multiname.h"
#include "vm/Traits.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cmath>
#include <string>
#include <vector>

using namespace skarvel;


namespace {

using coreplayer::microphoneService;
using coreplayer::MicrophoneService;

// The player whose code runs: its microphone instances are its own.
const coreplayer::MovieHost* playerKey(MethodEnv* env) {
    return static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host;
}

// A script-VM Microphone going into the legacy world is the legacy
// Microphone object kept for its instance (its handle, read through the
// class's player-internal getter); a Camera is the legacy Camera kept
// for its instance. The lookup is set for the whole process,
// so it also sees objects of cores that are no player's (tools, tests):
// those hold no microphone.
bool legacyDevice(avm1::ScriptRuntime& rt, ScriptObject* object, avm1::ScriptAtom& device) {
    if (coreplayer::legacyCameraDevice(rt, object, device))
        return true;
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(object->core());
    if (!core)
        return false;
    ClassClosure* mic = core->findClassOf(nullptr, "tevix.media.Microphone");
    if (!mic || !object->traits()->subtypeof(mic->ivtable()->traits()))
        return false;
    Namespace* internal = core->internNamespace(
        core->newNamespaceForURI(core->internStringLatin1("http://www.vexli.com/vumbre/player"), Namespace::kPublic));
    Multiname handle(internal, core->internStringLatin1("handle"));
    Atom h = object->toplevel()->getProperty(object->toAtom(), &handle, object->vtable.value());
    device = avm1::legacyMicrophoneFor(rt, core->integer(h));
    return true;
}

// The bridge asks here (set before any player runs).
const bool deviceLookupSet = (avm1::AVM1Bridge::deviceObject = &legacyDevice, true);

int32_t clampedInt(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::trunc(v))));
}

} // namespace

bool mic_supported(MethodEnv*) {
    MicrophoneService* s = microphoneService();
    return s && s->isSupported();
}

ScriptObject* mic_names(MethodEnv* env) {
    ScriptObject* out = env->toplevel()->newArray(0);
    if (MicrophoneService* s = microphoneService()) {
        uint32_t i = 0;
        for (const std::string& name : s->names(playerKey(env))) out->setUintProperty(i++, coreplayer::scriptString(env, name));
    }
    return out;
}

int32_t mic_get(MethodEnv* env, int32_t index) {
    MicrophoneService* s = microphoneService();
    return s ? s->getMicrophone(playerKey(env), index, coreplayer::microphonePlayerSettings(playerKey(env))) : 0;
}

ScriptObject* mic_settings(MethodEnv* env, int32_t handle) {
    MicrophoneService* s = microphoneService();
    coreplayer::MicrophoneSettings m;
    if (!s || !s->settings(handle, m)) return nullptr;
    AvmCore* core = env->core();
    ScriptObject* out = env->toplevel()->newArray(0);
    const Atom values[] = {
        core->intToAtom(m.index), coreplayer::scriptString(env, m.name), core->doubleToAtom(m.gain),
        core->intToAtom(m.rate), coreplayer::scriptString(env, m.codec), core->intToAtom(m.framesPerPacket),
        core->intToAtom(m.encodeQuality), core->intToAtom(m.noiseSuppressionLevel),
        m.enableVAD ? trueAtom : falseAtom, core->doubleToAtom(m.silenceLevel), core->intToAtom(m.silenceTimeout),
        m.useEchoSuppression ? trueAtom : falseAtom, core->intToAtom(m.activityLevel),
        core->intToAtom(m.soundTransform.volume), core->intToAtom(m.soundTransform.ll),
        core->intToAtom(m.soundTransform.lr), core->intToAtom(m.soundTransform.rl),
        core->intToAtom(m.soundTransform.rr)};
    uint32_t i = 0;
    for (Atom v : values) out->setUintProperty(i++, v);
    return out;
}

void mic_set(MethodEnv*, int32_t handle, int32_t what, double value) {
    MicrophoneService* s = microphoneService();
    if (!s) return;
    switch (what) {
    case 0: s->setGain(handle, std::isnan(value) ? 0 : value); break;
    case 1: s->setRate(handle, clampedInt(value)); break;
    case 2: s->setFramesPerPacket(handle, clampedInt(value)); break;
    case 3: s->setEncodeQuality(handle, clampedInt(value)); break;
    case 4: s->setNoiseSuppressionLevel(handle, clampedInt(value)); break;
    case 5: s->setEnableVAD(handle, value != 0); break;
    case 6: s->setUseEchoSuppression(handle, value != 0); break;
    default: break;
    }
}

bool mic_setCodec(MethodEnv*, int32_t handle, String* codec) {
    MicrophoneService* s = microphoneService();
    return s && s->setCodec(handle, coreplayer::scriptText(codec));
}

void mic_setSilenceLevel(MethodEnv*, int32_t handle, double level, int32_t timeout) {
    if (MicrophoneService* s = microphoneService()) s->setSilenceLevel(handle, std::isnan(level) ? 0 : level, timeout);
}

void mic_setSoundTransform(MethodEnv*, int32_t handle, double volume, double ll, double lr, double rl, double rr) {
    coreplayer::SoundXform x;
    x.volume = clampedInt(volume * 100);
    x.ll = clampedInt(ll * 100);
    x.lr = clampedInt(lr * 100);
    x.rl = clampedInt(rl * 100);
    x.rr = clampedInt(rr * 100);
    if (MicrophoneService* s = microphoneService()) s->setSoundTransform(handle, x);
}

void mic_setLoopBack(MethodEnv* env, int32_t handle, bool on) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    if (MicrophoneService* s = microphoneService()) s->setLoopBack(handle, core->runningContext(), on);
}

void mic_wantSamples(MethodEnv*, int32_t handle, bool wants) {
    if (MicrophoneService* s = microphoneService()) s->setWantsSampleData(handle, wants);
}

int32_t mic_takeActivity(MethodEnv*, int32_t handle) {
    MicrophoneService* s = microphoneService();
    return s ? s->takeActivity(handle) : -1;
}

double mic_takeSamples(MethodEnv*, int32_t handle, ScriptObject* into) {
    MicrophoneService* s = microphoneService();
    if (!s || !into) return -1;
    std::vector<float> samples;
    const double position = s->takeSamples(handle, samples);
    if (position < 0) return -1;
    auto* bytes = static_cast<ByteArrayObject*>(into);
    bytes->getByteArray().setLength(0);
    bytes->getByteArray().setPosition(0);
    for (float f : samples) bytes->writeFloat(f);
    bytes->getByteArray().setPosition(0);
    return position;
}
