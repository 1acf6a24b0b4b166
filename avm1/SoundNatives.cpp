// Native class 500: Sound, over the player's sound mixer.

#include "avm1/SoundNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/PlayerStream.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/Id3Reader.h"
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

// An MP3 file loaded by loadSound: its bytes while they arrive, the tag
// bytes kept for "id3", and, once whole, the sound movie the player's movie
// library makes of it (one event sound, or stream-sound blocks).
struct SoundLoad {
    // The bytes kept of the head of the file for an ID3 version 2 tag.
    static constexpr size_t kMaxHead = size_t(1) << 20;
    static constexpr size_t kMaxBytes = 0x7FFFFFF0;
    bool streaming = false;
    std::vector<uint8_t> bytes; // the whole file until it is built
    std::vector<uint8_t> tags;  // head (at most kMaxHead) and the last 128 bytes
    int64_t received = 0, total = 0;
    bool finished = false, overflow = false, id3Sent = false;
    uint32_t status = 0;
    coreplayer::PlayerStream* stream = nullptr;
    std::unique_ptr<coreplayer::ScriptPlayer> movie;
    // The Sound object while the load runs (it hears onID3 and onLoad).
    std::unique_ptr<ScriptRoot> holder;
    std::string url;        // resolved
    int32_t permission = 0; // the policy verdict (0: no check asked for)
    std::string askedFor;   // the security domain of the movie that loads it
};

struct SoundData final : NativeData {
    std::u16string target;         // empty: the global sound
    int32_t soundId = -1;          // the attached exported sound's character id
    CharacterDef* sound = nullptr; // that character (its movie keeps it)
    double samplePosition = 0;     // in 44.1 kHz samples
    bool policyFlag = false;
    std::shared_ptr<SoundLoad> load; // the last loadSound, or null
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

// The tag bytes of an MP3: its head up to SoundLoad::kMaxHead, then its
// last 128 bytes (an ID3 version 1 block sits there).
void keepTagBytes(SoundLoad& l, const std::vector<uint8_t>& bytes) {
    const size_t head = std::min(bytes.size(), SoundLoad::kMaxHead);
    l.tags.assign(bytes.begin(), bytes.begin() + long(head));
    if (bytes.size() > head) {
        const size_t tail = std::min<size_t>(128, bytes.size() - head);
        l.tags.insert(l.tags.end(), bytes.end() - long(tail), bytes.end());
    }
}

// Whether the bytes begin with a whole ID3 version 2.3 or 2.4 tag.
bool wholeId3v2(const std::vector<uint8_t>& b) {
    coreplayer::Id3Reader reader;
    return reader.readHeader(b.data(), b.size()) > 0 && reader.majorVersion() > 2;
}

void callSoundMethod(ScriptRuntime& rt, ScriptAtom sound, const char* name, std::vector<ScriptAtom> args) {
    ScriptRoot hold(rt, sound);
    rt.callMethod(hold.get(), rt.intern(name), args);
}

// The stream's reports for a sound load.
class SoundLoadTarget final : public coreplayer::StreamTargetMovie {
public:
    SoundLoadTarget(ScriptRuntime& rt, std::shared_ptr<SoundLoad> load) : rt_(rt), load_(std::move(load)) {}
    // A load that goes unfinished (the player stopped it) holds its object no more.
    ~SoundLoadTarget() override {
        load_->stream = nullptr;
        if (!load_->finished) load_->holder.reset();
    }
    void setBytesTotal(int32_t total) override { load_->total = total_ = total; }
    int32_t bytesTotal() const override { return total_; }
    void dataReceived(const uint8_t* bytes, size_t length, bool) override {
        SoundLoad& l = *load_;
        if (l.finished) return;
        if (l.stream) l.status = l.stream->httpStatus;
        l.received += int64_t(length);
        if (l.overflow || length > SoundLoad::kMaxBytes - l.bytes.size()) {
            l.overflow = true;
            std::vector<uint8_t>().swap(l.bytes);
            return;
        }
        l.bytes.insert(l.bytes.end(), bytes, bytes + length);
        // A version 2 tag at the head is known as soon as it is whole.
        if (!l.id3Sent && l.bytes.size() <= SoundLoad::kMaxHead + length && wholeId3v2(l.bytes)) {
            l.id3Sent = true;
            keepTagBytes(l, l.bytes);
            if (l.holder) callSoundMethod(rt_, l.holder->get(), "onID3", {});
        }
    }
    void streamEnded() override {}
    void loadFinished(bool success, int) override;
    void markOpen() override { open_ = true; }
    bool isOpen() const override { return open_; }
    int64_t receivedBytes() const override { return load_->received; }

private:
    ScriptRuntime& rt_;
    std::shared_ptr<SoundLoad> load_;
    int32_t total_ = 0;
    bool open_ = false;
};

// The event sound of a loaded sound movie, or null.
CharacterDef* loadedSound(const SoundLoad& l) {
    CharacterDef* found = nullptr;
    if (l.movie)
        l.movie->forEachCharacter([&](CharacterDef* c) {
            if (!found && c->kind == coreplayer::kCharSound) found = c;
        });
    return found;
}

void finishSoundLoad(ScriptRuntime& rt, SoundLoad& l, bool success) {
    if (l.finished) return;
    l.finished = true;
    if (l.stream) l.status = l.stream->httpStatus;
    l.stream = nullptr;
    bool ok = success && !l.overflow && !l.bytes.empty() && (l.status == 0 || (l.status >= 200 && l.status < 300)) &&
              l.bytes.size() <= size_t(INT32_MAX);
    if (ok) {
        // The movie library makes the sound movie; it plays nothing here.
        l.movie = std::make_unique<coreplayer::ScriptPlayer>(nullptr);
        l.movie->setSoundLoad(l.streaming);
        l.movie->setBytesTotal(int32_t(l.bytes.size()));
        l.movie->dataReceived(l.bytes.data(), int32_t(l.bytes.size()), true);
        l.movie->streamEnded();
        l.movie->loadCompleted(true);
        // Its definitions run without a player (nothing is placed or played).
        if (!l.streaming && l.movie->headerRead()) l.movie->runTagsToFrame(0);
        ok = l.movie->loadStatus() == coreplayer::ScriptPlayer::kStatusOk && l.movie->headerRead() &&
             (l.streaming ? l.movie->frameCount() > 0
                          : loadedSound(l) && loadedSound(l)->kindData.sound.sampleCount > 0);
        if (!ok) l.movie.reset();
        keepTagBytes(l, l.bytes);
    }
    std::vector<uint8_t>().swap(l.bytes);
    std::unique_ptr<ScriptRoot> holder = std::move(l.holder);
    if (!holder) return;
    // An ID3 version 1 block (or a tag not reported while it arrived) is
    // known now.
    const bool v1 = l.tags.size() >= 128 && std::equal(l.tags.end() - 128, l.tags.end() - 125, "TAG");
    if (ok && !l.id3Sent && (v1 || wholeId3v2(l.tags))) {
        l.id3Sent = true;
        callSoundMethod(rt, holder->get(), "onID3", {});
    }
    callSoundMethod(rt, holder->get(), "onLoad", {ScriptAtom::boolean(ok)});
}

void SoundLoadTarget::loadFinished(bool success, int) { finishSoundLoad(rt_, *load_, success); }

// Starts the stream of a sound load.
void streamSound(ScriptRuntime& rt, coreplayer::CorePlayer& player, const std::shared_ptr<SoundLoad>& load,
                 const std::string& url, const coreplayer::UrlRequester& requester) {
    coreplayer::PlayerStreamRequest request;
    ScriptRuntime* runtime = &rt;
    request.makeTarget = [runtime, load] { return std::make_unique<SoundLoadTarget>(*runtime, load); };
    coreplayer::PlayerStream* stream = player.loadUrl(url, std::move(request), &requester);
    if (load->finished) return;
    if (stream)
        load->stream = stream;
    else
        finishSoundLoad(rt, *load, false);
}

// Starts loading an MP3 for the Sound object; a URL that cannot load calls
// its onLoad with false. With checkPolicyFile the stream waits for the
// policy-file check, whatever its verdict (which decides who reads "id3").
void startSoundLoad(NativeCall& c, SoundData& data, PlayerScriptSide& side) {
    ScriptRuntime& rt = c.rt;
    const std::string url = rt.toUtf8(c.arg(0));
    auto load = std::make_shared<SoundLoad>();
    load->streaming = c.argc() == 2 && rt.toBoolean(c.arg(1));
    load->holder = std::make_unique<ScriptRoot>(rt, c.thisValue);
    data.load = load;
    coreplayer::CorePlayer* player = side.corePlayer();
    if (!player || coreplayer::startsWithNoCase(url, "asfunction:")) {
        finishSoundLoad(rt, *load, false);
        return;
    }
    // The movie whose code asks loads as itself: its own domain's tags need
    // no policy file, another's (the root's too) do.
    const coreplayer::ContentSecurity who = side.actingIdentity();
    load->askedFor = coreplayer::securityDomainOf(who);
    coreplayer::UrlRequester requester = coreplayer::urlRequesterFor(who);
    if (coreplayer::checkUrlAccess(url, &requester, *player, 1, false) != coreplayer::kAccessAllowed) {
        finishSoundLoad(rt, *load, false);
        return;
    }
    const coreplayer::UrlResolution resolved = player->resolveUrl(url, &requester);
    load->url = resolved.valid() ? resolved.url() : url;
    if (!data.policyFlag || !side.clipLoads()) {
        streamSound(rt, *player, load, url, requester);
        return;
    }
    // A later loadSound of the object drops this load meanwhile.
    std::weak_ptr<SoundLoad> waiting = load;
    ScriptRuntime* runtime = &rt;
    side.clipLoads()->afterPolicyCheck(url, who, [runtime, player, waiting, url, requester](int32_t verdict) {
        std::shared_ptr<SoundLoad> l = waiting.lock();
        if (!l || l->finished) return;
        l->permission = verdict;
        streamSound(*runtime, *player, l, url, requester);
    });
}

// Legacy code (the acting movie's) changes the sounds of a timeline's
// movie only when it may script that movie; a refusal is told to a
// debugger with both URLs.
bool mayControl(PlayerScriptSide& side, ScriptThread* timeline) {
    coreplayer::CorePlayer* player = side.corePlayer();
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    if (!player || !movie || side.mayScriptMovie(*movie)) return true;
    player->reportDebuggerWarning(movie->url(), side.actingIdentity().url, 0);
    return false;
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
    if ((c.selector == SetPan || c.selector == SetTransform || c.selector == SetVolume || c.selector == Stop) &&
        !mayControl(*side, timeline))
        return;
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
        } else if (timeline) {
            mixer->stopStreamSound(timeline);
            mixer->stopChannelsOfTimeline(timeline);
        } else if (coreplayer::CorePlayer* player = side->corePlayer()) {
            // The global sound stops what the running code may reach of its
            // player's sounds; another domain's play on.
            mixer->stopStreamSound(owner);
            for (const coreplayer::ScriptPlayer* movie : mixer->soundingMovies(player))
                if (side->mayScriptMovie(*movie)) mixer->stopSoundsOfMovie(movie);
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
        if (data->load) {
            // A loaded sound's length once it is whole (0 until then).
            double ms = 0;
            if (CharacterDef* sound = loadedSound(*data->load))
                ms = durationMs(sound);
            else if (data->load->movie)
                ms = std::trunc(data->load->movie->frameCount() * data->load->movie->msPerFrame() + 0.5);
            c.result = rt.number(ms);
        } else if (data->sound) {
            c.result = rt.number(durationMs(data->sound));
        }
        break;
    case GetPosition:
        if (data->sound || data->load) c.result = rt.number(std::trunc(data->samplePosition * 1000 / 44100 + 0.5));
        break;
    case Load: {
        if (!c.argc()) return;
        data->soundId = 1;
        data->sound = nullptr;
        data->samplePosition = 0;
        if (data->load) {
            // The previous load goes: it reports to this object no more.
            data->load->finished = true;
            data->load->holder.reset();
            if (data->load->stream) data->load->stream->close();
            data->load->stream = nullptr;
        }
        installSoundProperties(rt, self);
        startSoundLoad(c, *data, *side);
        break;
    }
    case BytesLoaded:
        if (data->load) {
            const SoundLoad& l = *data->load;
            c.result = rt.number(double(l.finished || l.received > l.total ? std::max(l.total, l.received) : l.received));
        }
        break;
    case BytesTotal:
        if (data->load && data->load->total > 0) c.result = rt.number(double(data->load->total));
        break;
    case GetId3: {
        // The tags of a sound of another domain need a granted policy check.
        coreplayer::CorePlayer* player = side->corePlayer();
        if (data->load && player &&
            !ClipLoads::mayRead(*player, side->actingIdentity(), data->load->url, data->load->permission,
                                data->load->askedFor))
            return;
        // Undefined until a tag was read.
        ScriptObject* out = nullptr;
        const coreplayer::SoundKindData* s = data->sound ? &data->sound->kindData.sound : nullptr;
        if (data->load && !data->load->tags.empty()) out = fillId3Object(rt, out, data->load->tags.data(), data->load->tags.size());
        // Only MP3 sounds carry tags.
        if (s && (s->format >> 4) == 2 && s->data && s->dataLength > 0)
            out = fillId3Object(rt, out, s->data, size_t(s->dataLength));
        if (out) c.result = rt.objectValue(out);
        break;
    }
    case AreSoundsInaccessible: {
        // Any sound of the mixer (of every player) that the running code
        // may not reach.
        bool hidden = false;
        if (coreplayer::CorePlayer* player = side->corePlayer(); player && mixer)
            for (const coreplayer::ScriptPlayer* movie : mixer->soundingMovies(nullptr))
                hidden = hidden || !side->mayScriptMovie(*movie);
        c.result = ScriptAtom::boolean(hidden);
        break;
    }
    case GetPolicyFlag: c.result = ScriptAtom::boolean(data->policyFlag); break;
    case SetPolicyFlag: data->policyFlag = c.argc() && rt.toBoolean(c.arg(0)); break;
    default: break;
    }
}

} // namespace

void installSoundNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {
        {"getPan", GetPan},       {"getTransform", GetTransform}, {"getVolume", GetVolume},
        {"setPan", SetPan},       {"setTransform", SetTransform}, {"setVolume", SetVolume},
        {"stop", Stop},           {"attachSound", Attach},        {"start", Start},
        {"getDuration", GetDuration}, {"getPosition", GetPosition}, {"areSoundsInaccessible", AreSoundsInaccessible},
        {"loadSound", Load},      {"getBytesLoaded", BytesLoaded}, {"getBytesTotal", BytesTotal}};
    ScriptObject* proto = installNativeClass(rt, kSoundNatives, dispatchSound, Ctor, "Sound", methods);
    proto->addProperty(rt.intern("checkPolicyFile"), rt.objectValue(rt.newNativeFunction(kSoundNatives, GetPolicyFlag)),
                       rt.objectValue(rt.newNativeFunction(kSoundNatives, SetPolicyFlag)), VarFlags::DontEnum);
}

} // namespace avm1
