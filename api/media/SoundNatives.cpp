// The script sound classes' natives. Sound data lives in records the Sound
// objects name by handle (a copy of an embedded character's data, or bytes
// handed over or loaded), so a channel never outlives its bytes; channels
// are the installed mixer's, with a pinned completion function each.
#include "api/media/SoundNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <vector>

#include "api/display/BitmapNatives.h"
#include "api/display/LoaderNatives.h"
#include "api/display/ScriptText.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/PlayerAvmCore.h"
#include "player/SoundService.h"
#include "player/movie/MovieHost.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/Id3Reader.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SyntheticMovie.h"
#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/builtins/ByteArrayObject.h"

using namespace skarvel;
using coreplayer::PlayerAvmCore;

namespace {

// A Sound object's data. The bytes are shared: by the Sounds of one
// embedded character, and by the channels playing them, so that a record
// goes with its Sound while a channel still plays its bytes. Its owner is
// held weakly; a record whose owner was collected is dropped at the next
// sweep.
using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct Record {
    SoundBytes data;
    int32_t format = 0;
    int32_t sampleCount = 0;
    // A load's data grows as it arrives: the MP3 frames start after any
    // ID3 tag (offset, -1 until the first frame header is found), and the
    // frames scanned so far give the length while it loads.
    std::shared_ptr<std::vector<uint8_t>> growing;
    bool complete = true;
    // A load buffers from its start until script finds its buffer time of
    // data in; a channel that runs short sets it again.
    bool buffering = false;
    int64_t offset = -1, scanAt = 0;
    double scannedFrames = 0;
    // The frames scanned at the stream's own rate (its first frame's).
    double scannedOwn = 0;
    int32_t streamRate = 0;
    bool scanEnded = false; // a frame of another rate ended the sound
    QzGC::GCWeakRef* owner = nullptr;
    std::unique_ptr<QzGC::GCRoot> pin; // keeps the weak reference itself
    // Where a loaded sound's data came from and what its policy files
    // answered (1 granted, 3 not asked, 4 refused); empty: the data is the
    // creating movie's own.
    std::string mediaUrl;
    int32_t permission = 1;
    int64_t extractCursor = 0; // where the last extract of no position ended

    bool ownerGone() const { return !owner || !owner->get(); }
    // Data to play: a load's once its first MP3 frame header has come; MP3
    // bytes with a frame; samples; an embedded sound's.
    bool hasData() const { return growing ? offset >= 0 : hasFrames; }
    bool hasFrames = true;
};

std::map<int32_t, std::unique_ptr<Record>>& records() {
    static std::map<int32_t, std::unique_ptr<Record>> all;
    return all;
}

// The bytes of each embedded character while a record uses them.
std::map<std::pair<const void*, uint16_t>, std::weak_ptr<const std::vector<uint8_t>>>& characterBytes() {
    static std::map<std::pair<const void*, uint16_t>, std::weak_ptr<const std::vector<uint8_t>>> all;
    return all;
}

// How many times a sound's own frames go into 44.1 kHz frames, as a shift
// (the format word's rate bits: 5.5, 11, 22 or 44 kHz).
int rateShiftOf(int32_t format) { return 3 - ((format >> 2) & 3); }

Record* recordOf(int32_t handle) {
    auto it = records().find(handle);
    return it != records().end() ? it->second.get() : nullptr;
}

// Records of collected Sounds, and the character bytes no record uses.
void sweepRecords() {
    for (auto it = records().begin(); it != records().end();)
        it = it->second->ownerGone() ? records().erase(it) : std::next(it);
    for (auto it = characterBytes().begin(); it != characterBytes().end();)
        it = it->second.expired() ? characterBytes().erase(it) : std::next(it);
}

// A new record for the Sound; the one it held before goes (a channel still
// playing it keeps its bytes). Handles are never reused.
int32_t addRecord(MethodEnv* env, Atom owner, std::unique_ptr<Record> r) {
    static int32_t next = 0;
    sweepRecords();
    ScriptObject* o = AvmCore::atomToScriptObject(owner);
    if (!o) return 0;
    for (auto it = records().begin(); it != records().end();)
        it = it->second->owner && it->second->owner->peek() == o ? records().erase(it) : std::next(it);
    QzGC::GC* gc = env->core()->gc;
    r->owner = gc->getWeakRef(o);
    r->pin = std::make_unique<QzGC::GCRoot>(gc, &r->owner, sizeof(r->owner));
    if (!r->data) r->data = std::make_shared<const std::vector<uint8_t>>();
    if (next == INT32_MAX) return 0;
    records()[++next] = std::move(r);
    return next;
}

// The size of a whole ID3 version 2 tag at the start of the data (its
// frames are no MP3 frames), 0 without one, -1 while the tag is still
// incomplete (no frame is looked for in what has come of it). Fewer than
// 13 bytes are not looked at.
int64_t id3TagSize(const std::vector<uint8_t>& data) {
    if (data.size() < 13) return 0;
    coreplayer::Id3Reader reader;
    const int64_t size = reader.readHeader(data.data(), data.size());
    return size == 0 ? -1 : std::max<int64_t>(size, 0);
}

coreplayer::ScriptSoundPlay playOf(const Record& r) {
    coreplayer::ScriptSoundPlay p;
    p.format = r.format;
    p.data = r.data->data();
    p.length = int32_t(r.data->size());
    p.sampleCount = r.sampleCount;
    if (r.growing) {
        const int64_t from = std::max<int64_t>(0, r.offset);
        p.data += r.offset >= 0 ? from : 0;
        p.length = r.offset >= 0 ? int32_t(int64_t(r.growing->size()) - from) : 0;
        p.complete = r.complete;
        p.buffering = r.buffering;
    }
    return p;
}

ByteArray* byteArrayOf(Atom a) {
    ScriptObject* o = AvmCore::atomToScriptObject(a);
    return o ? &static_cast<ByteArrayObject*>(o)->getByteArray() : nullptr;
}

std::vector<uint8_t> bytesOf(ByteArray& b, uint32_t from = 0) {
    std::vector<uint8_t> out;
    const uint32_t saved = b.getPosition(), n = b.getLength();
    if (from < n) {
        out.resize(n - from);
        b.setPosition(from);
        b.read(out.data(), uint32_t(out.size()));
    }
    b.setPosition(saved);
    return out;
}

// The script's terms in hundredths: leftToRight (lr here) is how much of the
// left input goes to the right output, the mixer's rl; rightToLeft (rl
// here) is its lr.
coreplayer::SoundXform xformOf(int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl) {
    coreplayer::SoundXform x;
    x.volume = volume;
    x.ll = ll;
    x.lr = rl;
    x.rl = lr;
    x.rr = rr;
    return x;
}

// Script runs inside the mix (a "sampleData" or "soundComplete" listener)
// and may stop channels there, the one being served among them: channels
// forgotten meanwhile are kept until no listener runs.
int gListenersRunning = 0;
struct ListenerRunning {
    ListenerRunning() { ++gListenersRunning; }
    ~ListenerRunning() { --gListenersRunning; }
    ListenerRunning(const ListenerRunning&) = delete;
    ListenerRunning& operator=(const ListenerRunning&) = delete;
};

// A playing script channel: its SoundChannel object (and for a dynamic
// sound the Sound that is asked for samples), pinned while it plays.
class ScriptChannel final : public coreplayer::ScriptSoundListener, public coreplayer::ScriptSampleSource {
public:
    ScriptChannel(PlayerAvmCore* core, ScriptObject* channel, ScriptObject* sound, SoundBytes bytes)
        : core_(core), channel_(channel), sound_(sound), pinChannel_(core->gc, &channel_, sizeof(channel_)),
          pinSound_(core->gc, &sound_, sizeof(sound_)), pinData_(core->gc, &data_, sizeof(data_)),
          bytes_(std::move(bytes)) {
        // The roots keep them from the collector, the counts from the
        // zero-count reap, which no root holds back: a channel the script
        // dropped still plays and completes.
        if (channel_) channel_->incrementRef();
        if (sound_) sound_->incrementRef();
        if (sound_) ring_ = std::make_unique<int16_t[]>(size_t(kRingFrames) * 2);
    }
    // Released through their addresses: a channel that outlives its core
    // (the process ends) may find them finalized, which the count word
    // shows.
    ~ScriptChannel() override {
        for (ScriptObject* o : {channel_, sound_, data_})
            if (o) QzGC::RCObject::decrementRefAt(o);
    }
    ScriptChannel(const ScriptChannel&) = delete;
    ScriptChannel& operator=(const ScriptChannel&) = delete;
    int32_t id = 0;
    std::string mediaUrl; // the record's, for the mixer's access checks
    int32_t permission = 1;
    bool stopped = false; // forgotten: no more events

    void soundComplete() override;
    // The mix's frames from the ring, under its lock: what it holds, up to
    // the frames asked for. Nothing held: silence that counts as played
    // while script may still give more, 0 once the source has ended.
    int32_t readMixFrames(int16_t* stereo, int32_t frames) override {
        std::lock_guard<std::mutex> hold(ringLock_);
        const int32_t held = availableLocked();
        if (finished_ && held == 0) return 0;
        int32_t n = std::min(held, frames);
        if (n == 0) {
            std::fill(stereo, stereo + size_t(frames) * 2, int16_t(0));
            n = frames;
        } else {
            const int32_t first = std::min(n, ringSize_ - readAt_);
            std::memcpy(stereo, ring_.get() + size_t(readAt_) * 2, size_t(first) * 4);
            std::memcpy(stereo + size_t(first) * 2, ring_.get(), size_t(n - first) * 4);
            readAt_ = (readAt_ + n) % ringSize_;
        }
        consumed_ += n;
        return n;
    }
    int32_t pullSamples(float* stereo, int32_t frames) override {
        std::vector<int16_t> own(size_t(std::max(frames, 0)) * 2);
        const int32_t n = readMixFrames(own.data(), frames);
        for (size_t i = 0; i < size_t(std::max(n, 0)) * 2; ++i) stereo[i] = own[i] / 32768.0f;
        return n;
    }
    void finish() { finished_ = true; }
    // The Sound's own array (one for all its channels), given by its play.
    void useSampleArray(ScriptObject* array) {
        if (!array || data_) return;
        data_ = array;
        data_->incrementRef();
    }
    bool dynamic() const { return sound_ != nullptr; }
    // The player it plays for, kept as it starts: the core may be gone when
    // another player's tick looks.
    coreplayer::MovieHost* host() const { return host_; }
    int32_t context = -1; // the code context of the movie that played it

    // The request loop, once a tick and when the channel starts: while the
    // ring has room for another block as large as the largest yet, a
    // "sampleData" event on the Sound with its array (little-endian, at
    // position 0) and the position the block will play at. A block of
    // fewer than 2048 frames is the last; none ends the sound at once; one
    // that is not whole frames, or an array grown past 65536 bytes, ends it
    // with RangeError 2004. A listener's error ends only this tick's loop.
    void fillSampleData() {
        if (!sound_ || stopped || finished_) return;
        ListenerRunning running;
        core_->guardedIn(context, [&] {
            ClassClosure* bytes = core_->findClassOf(nullptr, "tevix.utils.ByteArray");
            ClassClosure* event = core_->findClassOf(nullptr, "tevix.events.SampleDataEvent");
            if (!bytes || !event) return;
            if (!data_) {
                Atom none[1] = {bytes->toAtom()};
                data_ = AvmCore::atomToScriptObject(bytes->construct(0, none));
                if (!data_) return;
                data_->incrementRef();
                static_cast<ByteArrayObject*>(data_)->set_endian(core_->internStringUTF8("littleEndian"));
            }
            ByteArray& b = static_cast<ByteArrayObject*>(data_)->getByteArray();
            for (;;) {
                {
                    std::lock_guard<std::mutex> hold(ringLock_);
                    if (availableLocked() >= ringSize_ - largest_) return;
                }
                b.setPosition(0);
                Atom args[6] = {event->toAtom(), core_->internStringUTF8("sampleData")->toAtom(), falseAtom, falseAtom,
                                core_->doubleToAtom(double(nextPosition())), data_->toAtom()};
                Atom e = event->construct(5, args);
                const uint64_t failures = core_->uncaughtReports();
                core_->callPublicMethod(sound_, "dispatchEvent", 1, &e);
                // A listener that failed (its dispatcher reported it) ends
                // this tick's requests; the next tick asks again.
                if (stopped || core_->uncaughtReports() != failures) return;
                const uint32_t written = b.getPosition();
                if (written % 8 != 0 || b.getLength() > 65536) {
                    finished_ = true;
                    ClassClosure* range = core_->findClassOf(nullptr, "RangeError");
                    if (!range) return;
                    Atom argv[3] = {range->toAtom(), core_->formatErrorMessageArgs(2004, nullptr, 0)->toAtom(),
                                    core_->intToAtom(2004)};
                    core_->throwAtom(range->construct(2, argv));
                }
                if (written == 0) {
                    finished_ = true;
                    return;
                }
                append(b, int32_t(written / 8));
                if (written < 16384) {
                    finished_ = true;
                    return;
                }
            }
        });
    }

    bool playsSound(const ScriptObject* sound) const { return sound_ == sound; }
    bool hadSamples() const { return hadSamples_; }
    // The start offset: frames counted as played without a read.
    void skipTo(int64_t frames) {
        std::lock_guard<std::mutex> hold(ringLock_);
        consumed_ += frames;
    }

private:
    // Frames held: from the read index to the write index.
    int32_t availableLocked() const {
        const int32_t n = writeAt_ - readAt_;
        return n < 0 ? n + ringSize_ : n;
    }
    int64_t nextPosition() {
        std::lock_guard<std::mutex> hold(ringLock_);
        return consumed_ + availableLocked();
    }
    // The block's floats (the array's byte order) into the ring as 16-bit
    // frames; the ring's size in use grows with the largest block (twice it,
    // and more for large ones, at least the output's two buffers of 1024
    // frames, at most the 44100 frames it has), so small blocks play with
    // little delay and large ones with a deeper buffer.
    void append(ByteArray& b, int32_t frames) {
        hadSamples_ = true;
        block_.resize(size_t(frames) * 8);
        b.setPosition(0);
        b.read(block_.data(), uint32_t(block_.size()));
        const bool little = static_cast<ByteArrayObject*>(data_)->get_endian() == core_->internStringUTF8("littleEndian");
        std::lock_guard<std::mutex> hold(ringLock_);
        largest_ = std::max(largest_, frames);
        double target = 2.0 * largest_ + std::nearbyint(std::pow(double(std::max(largest_ - 2048, 0)), 1.1727));
        target = std::clamp(std::max(target, double(kOutputBuffering)), 0.0, double(kRingFrames));
        const int32_t size = int32_t(target);
        if (!sized_) {
            sized_ = true;
            ringSize_ = size;
            readAt_ = writeAt_ = 0;
        } else if (size > ringSize_) {
            // What wrapped round the old end moves after it, so that the
            // frames held stay in order in the larger ring.
            if (writeAt_ < readAt_) {
                for (int32_t i = 0; i < writeAt_; ++i) {
                    const int32_t to = (ringSize_ + i) % size;
                    ring_[size_t(to) * 2] = ring_[size_t(i) * 2];
                    ring_[size_t(to) * 2 + 1] = ring_[size_t(i) * 2 + 1];
                }
                writeAt_ = (ringSize_ + writeAt_) % size;
            }
            ringSize_ = size;
        }
        for (int32_t f = 0; f < frames; ++f) {
            for (int k = 0; k < 2; ++k) {
                const uint8_t* at = block_.data() + size_t(f) * 8 + size_t(k) * 4;
                const uint32_t v = little ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24
                                          : uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[0]) << 24;
                float x;
                std::memcpy(&x, &v, 4);
                const double s = std::isnan(x) ? 0.0 : std::nearbyint(double(x) * 32768);
                ring_[size_t(writeAt_) * 2 + size_t(k)] = int16_t(std::clamp(s, -32768.0, 32767.0));
            }
            writeAt_ = (writeAt_ + 1) % ringSize_;
        }
    }

    static constexpr int32_t kRingFrames = 44100;
    static constexpr int32_t kOutputBuffering = 2048;
    PlayerAvmCore* core_;
    coreplayer::MovieHost* host_ = core_->settings().host;
    ScriptObject* channel_;
    ScriptObject* sound_;
    ScriptObject* data_ = nullptr; // the sample array, counted
public:
    const SoundBytes& bytes() const { return bytes_; }

private:
    QzGC::GCRoot pinChannel_, pinSound_, pinData_;
    SoundBytes bytes_; // what the mixer's channel reads, while it plays
    // The ring of a dynamic sound: one second of frames, allocated once;
    // the mix reads it, the request loop writes it, both under its lock.
    std::mutex ringLock_;
    std::unique_ptr<int16_t[]> ring_;
    int32_t readAt_ = 0, writeAt_ = 0;
    int32_t ringSize_ = kRingFrames * 2; // no block yet
    bool sized_ = false;
    int32_t largest_ = 0;
    int64_t consumed_ = 0; // frames the mix has taken, silence included
    bool hadSamples_ = false; // a listener gave samples
    std::atomic<bool> finished_{false};
    std::vector<uint8_t> block_;
};

std::map<int32_t, std::unique_ptr<ScriptChannel>>& channels() {
    static std::map<int32_t, std::unique_ptr<ScriptChannel>> all;
    return all;
}

// Channels forgotten while a listener ran inside the mix.
std::vector<std::unique_ptr<ScriptChannel>>& retiredChannels() {
    static std::vector<std::unique_ptr<ScriptChannel>> all;
    return all;
}

// Freed from script's own calls only: the mixer's loop that delivers
// completions may still hold channels that a listener stopped.
void flushRetired() {
    if (gListenersRunning == 0) retiredChannels().clear();
}

void forgetChannel(int32_t id) {
    auto it = channels().find(id);
    if (it == channels().end()) return;
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->forgetListener(it->second.get());
    std::unique_ptr<ScriptChannel> gone = std::move(it->second);
    gone->stopped = true;
    gone->finish();
    channels().erase(it);
    retiredChannels().push_back(std::move(gone));
    flushRetired();
}

// The player's tick: each of its dynamic sounds fills its ring. Listeners
// may start and stop channels meanwhile: those stopped are passed over.
void requestSamples(coreplayer::MovieHost* player) {
    std::vector<int32_t> due;
    for (auto& [id, channel] : channels())
        if (channel->dynamic() && channel->host() == player) due.push_back(id);
    for (int32_t id : due) {
        auto it = channels().find(id);
        if (it != channels().end()) it->second->fillSampleData();
    }
}

void ScriptChannel::soundComplete() {
    // A channel stopped by an earlier listener of the same buffer hears
    // nothing more.
    auto it = channels().find(id);
    if (stopped || it == channels().end() || it->second.get() != this) return;
    std::unique_ptr<ScriptChannel> self = std::move(it->second);
    channels().erase(it);
    stopped = true;
    {
        ListenerRunning running;
        core_->guardedIn(-1, [&] {
            ClassClosure* event = core_->findClassOf(nullptr, "tevix.events.Event");
            if (!event) return;
            Atom args[2] = {event->toAtom(), core_->internStringUTF8("soundComplete")->toAtom()};
            Atom e = event->construct(1, args);
            core_->callPublicMethod(channel_, "dispatchEvent", 1, &e);
        });
    }
    retiredChannels().push_back(std::move(self));
}

int32_t startChannel(PlayerAvmCore* core, coreplayer::ScriptSoundPlay& play, Atom channelAtom, Atom soundAtom,
                     SoundBytes bytes = nullptr, ScriptObject* samples = nullptr) {
    flushRetired();
    coreplayer::SoundService* service = coreplayer::soundService();
    ScriptObject* channelObject = AvmCore::atomToScriptObject(channelAtom);
    ScriptObject* soundObject = AvmCore::atomToScriptObject(soundAtom);
    if (!service || !channelObject) return 0;
    if (play.sampleCount == 0 && !soundObject) return 0;
    auto channel = std::make_unique<ScriptChannel>(core, channelObject, soundObject, std::move(bytes));
    if (soundObject) {
        play.source = channel.get();
        channel->useSampleArray(samples);
    }
    play.context = core->runningContext();
    play.player = core->settings().host;
    channel->context = play.context;
    const int32_t id = service->playScriptSound(play, channel.get());
    if (id == 0) return 0;
    channel->id = id;
    ScriptChannel* started = channel.get();
    channels()[id] = std::move(channel);
    // A dynamic sound asks for its first samples as it starts, and then on
    // every tick of its player.
    if (soundObject) {
        coreplayer::setSampleRequestPump(requestSamples);
        started->fillSampleData();
        // Then it skips to its start: the positions of later requests count
        // from there.
        if (play.startMs > 0) started->skipTo(int64_t(play.startMs * 44.1));
    }
    return id;
}

} // namespace

int32_t player_soundOfClass(MethodEnv* env, Atom sound) {
    ScriptObject* object = AvmCore::atomToScriptObject(sound);
    Traits* t = object ? object->traits() : nullptr;
    if (!t || !t->getBase() || !t->getBase()->getBase()) return 0;
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(env->core());
    coreplayer::CharacterDef* c = core.characterOfClass(t);
    if (!c) return 0;
    coreplayer::CharacterDef* r = c->resolved();
    if (!r || r->kind != coreplayer::kCharSound) {
        ClassClosure* cls = core.findClassOf(nullptr, "tevix.errors.InvalidSWFError");
        if (!cls) env->toplevel()->throwTypeError(1034);
        std::string url = c->player ? c->player->url() : std::string();
        String* text[1] = {core.internStringUTF8(url.c_str())};
        Atom argv[3] = {cls->toAtom(), core.formatErrorMessageArgs(2136, text, 1)->toAtom(), core.intToAtom(2136)};
        core.throwAtom(cls->construct(2, argv));
    }
    const auto key = std::make_pair(static_cast<const void*>(r->player), r->id);
    const coreplayer::SoundKindData& s = r->kindData.sound;
    auto rec = std::make_unique<Record>();
    rec->format = s.format;
    rec->sampleCount = s.sampleCount;
    rec->data = characterBytes()[key].lock();
    if (!rec->data) {
        rec->data = s.data && s.dataLength > 0 ? std::make_shared<const std::vector<uint8_t>>(s.data, s.data + s.dataLength)
                                               : std::make_shared<const std::vector<uint8_t>>();
        characterBytes()[key] = rec->data;
    }
    return addRecord(env, sound, std::move(rec));
}

int32_t player_soundOfMp3(MethodEnv* env, Atom owner, Atom bytes) {
    ByteArray* b = byteArrayOf(bytes);
    if (!b) return 0;
    std::vector<uint8_t> all = bytesOf(*b);
    // The data from the first frame header on; its length at 44.1 kHz.
    coreplayer::Mp3FrameInfo f;
    const int64_t tag = id3TagSize(all);
    size_t first = tag < 0 ? all.size() : size_t(tag);
    while (first + 4 <= all.size() && !coreplayer::parseMp3FrameHeader(all.data() + first, int32_t(all.size() - first), f))
        ++first;
    auto rec = std::make_unique<Record>();
    rec->format = 0x2F;
    std::vector<uint8_t> data;
    if (first + 4 <= all.size()) data.assign(all.begin() + long(first), all.end());
    rec->hasFrames = !data.empty();
    double frames = 0;
    int32_t rate = 0;
    for (size_t at = 0; at + 4 <= data.size();) {
        if (!coreplayer::parseMp3FrameHeader(data.data() + at, int32_t(data.size() - at), f)) {
            ++at;
            continue;
        }
        // The sound ends at a frame of another rate.
        if (rate && f.sampleRate != rate) break;
        rate = f.sampleRate;
        frames += double(f.samples) * 44100.0 / f.sampleRate;
        at += size_t(f.bytes);
    }
    rec->sampleCount = int32_t(std::min(std::ceil(frames), 2147483647.0));
    rec->data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    return addRecord(env, owner, std::move(rec));
}

namespace {

// The interpolation filter of a PCM rate conversion to 44100 Hz: P phases
// (4 for the rates that are 44100 Hz halved or doubled, 64 for the rest)
// and a last row equal to the first, 32 taps a row. Tap i of the row for
// the fraction f is a sinc (its cut-off at the lower of the two rates)
// under a Kaiser window of beta 16, each row scaled to a sum of 1.
std::vector<float> pcmFilterRows(double rate, int phases) {
    std::vector<float> rows(size_t(phases + 1) * 32);
    const double c = std::min(44100.0 / rate, 1.0);
    for (int p = 0; p < phases; ++p) {
        const double f = double(p) / phases;
        float* row = rows.data() + size_t(p) * 32;
        float sum = 0;
        for (int i = 0; i < 32; ++i) {
            const double x = i - 15 - f;
            const double a = x * c * 3.14159265;
            const double sinc = std::fabs(a) < 1.8e-8 ? 1.0 : std::sin(a) / a;
            // I0(2y) as the sum of (y^k / k!)^2.
            const double y = 8 * std::sqrt(std::max(0.0, 1 - (x / 16) * (x / 16)));
            double window = 0, term = 1;
            for (int k = 0; k < 500; ++k) {
                if (k > 0) term *= y / k;
                const double squared = term * term;
                window += squared;
                if (squared <= 1e-21 * window) break;
            }
            row[i] = float(sinc * window);
            sum += row[i];
        }
        for (int i = 0; i < 32; ++i) row[i] /= sum;
    }
    std::copy_n(rows.data(), 32, rows.data() + size_t(phases) * 32);
    return rows;
}

int16_t roundedSample(double v) {
    if (std::isnan(v)) return 0;
    return int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

} // namespace

int32_t player_soundOfPcm(MethodEnv* env, Atom owner, Atom bytes, uint32_t samples, bool float32, bool stereo,
                          double rate) {
    ByteArray* b = byteArrayOf(bytes);
    if (!b) return 0;
    const int valueBytes = float32 ? 4 : 2, channelCount = stereo ? 2 : 1;
    const uint32_t position = b->getPosition();
    const std::vector<uint8_t> in = bytesOf(*b, position);
    // The values are read as the array's readFloat and readShort would:
    // "float" scaled by 32767, "short" as it is; a mono value is both
    // channels. The check before counts 2 bytes a value whatever the
    // format, so floats may run out: the array's end-of-file error then.
    const bool little = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(bytes))->get_endian() ==
                        env->core()->internStringUTF8("littleEndian");
    const size_t values = in.size() / size_t(valueBytes);
    size_t readValues = 0;
    auto value = [&]() -> double {
        const size_t at = readValues++ * size_t(valueBytes);
        uint32_t v = 0;
        for (int k = 0; k < valueBytes; ++k)
            v |= uint32_t(in[at + size_t(k)]) << (little ? 8 * k : 8 * (valueBytes - 1 - k));
        if (!float32) return double(int16_t(v));
        float f;
        std::memcpy(&f, &v, 4);
        return double(f) * 32767;
    };
    if (!(rate > 0) || !std::isfinite(rate)) rate = 44100;
    const size_t out = size_t(std::floor(double(samples) * 44100.0 / rate));
    std::vector<uint8_t> data(out * 4);
    // A history of 32 frames, silent at first: the output runs 31 frames
    // behind the input, and at other rates each output frame is the
    // filter row of its phase over the history (oldest first).
    const bool direct = rate == 44100;
    const int phases = rate == 11025 || rate == 22050 || rate == 88200 ? 4 : 64;
    const std::vector<float> rows = direct ? std::vector<float>() : pcmFilterRows(rate, phases);
    double history[32][2] = {};
    uint64_t h = 0, framesRead = 0;
    double phase = 0;
    bool ranOut = false;
    for (size_t i = 0; i < out; ++i) {
        while (phase >= 0 && framesRead < samples) {
            if (readValues + size_t(channelCount) > values) {
                // A value past the end: the error of the array's read.
                readValues = values;
                ranOut = true;
                break;
            }
            double* slot = history[h % 32];
            slot[0] = value();
            slot[1] = stereo ? value() : slot[0];
            ++h;
            ++framesRead;
            phase -= 44100;
        }
        if (ranOut) break;
        // The input is exhausted: the rest stays silent.
        if (phase >= 0) break;
        double l, r;
        if (direct) {
            l = history[h % 32][0];
            r = history[h % 32][1];
        } else {
            const int p = int(std::nearbyint((phase + 44100) * phases / 44100));
            const float* row = rows.data() + size_t(std::clamp(p, 0, phases)) * 32;
            l = r = 0;
            for (int j = 0; j < 32; ++j) {
                const double* slot = history[(h + uint64_t(j)) % 32];
                l += double(row[j]) * slot[0];
                r += double(row[j]) * slot[1];
            }
        }
        const int16_t lv = roundedSample(l), rv = roundedSample(r);
        std::memcpy(data.data() + i * 4, &lv, 2);
        std::memcpy(data.data() + i * 4 + 2, &rv, 2);
        phase += rate;
    }
    b->setPosition(uint32_t(position + readValues * size_t(valueBytes)));
    if (ranOut) return -1;
    auto rec = std::make_unique<Record>();
    rec->format = 0x3F;
    rec->sampleCount = int32_t(out);
    rec->data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    return addRecord(env, owner, std::move(rec));
}

int32_t player_soundStreamStart(MethodEnv* env, Atom owner) {
    auto rec = std::make_unique<Record>();
    rec->format = 0x2F;
    rec->sampleCount = 0x7FFFFFFF;
    rec->growing = std::make_shared<std::vector<uint8_t>>();
    rec->data = rec->growing;
    rec->complete = false;
    rec->buffering = true;
    return addRecord(env, owner, std::move(rec));
}

void player_soundStreamAppend(MethodEnv*, int32_t handle, Atom bytes, bool complete) {
    Record* r = recordOf(handle);
    ByteArray* b = byteArrayOf(bytes);
    if (!r || !r->growing || r->complete) return;
    std::vector<uint8_t>& data = *r->growing;
    if (b) {
        const std::vector<uint8_t> part = bytesOf(*b);
        data.insert(data.end(), part.begin(), part.end());
    }
    // The frames start after an ID3 version 2 tag, at the first header.
    if (r->offset < 0) {
        const int64_t from = id3TagSize(data);
        coreplayer::Mp3FrameInfo f;
        for (int64_t at = from; from >= 0 && at + 4 <= int64_t(data.size()); ++at)
            if (coreplayer::parseMp3FrameHeader(data.data() + at, int32_t(data.size() - size_t(at)), f)) {
                r->offset = at;
                r->scanAt = at;
                r->streamRate = f.sampleRate;
                break;
            }
    }
    if (r->offset >= 0) {
        coreplayer::Mp3FrameInfo f;
        while (!r->scanEnded && r->scanAt + 4 <= int64_t(data.size())) {
            if (!coreplayer::parseMp3FrameHeader(data.data() + r->scanAt, int32_t(data.size() - size_t(r->scanAt)), f)) {
                ++r->scanAt;
                continue;
            }
            // The sound ends at a frame of another rate.
            if (f.sampleRate != r->streamRate) {
                r->scanEnded = true;
                break;
            }
            r->scannedFrames += double(f.samples) * 44100.0 / f.sampleRate;
            r->scannedOwn += f.samples;
            r->scanAt += f.bytes;
        }
    }
    r->complete = complete;
    if (complete) r->buffering = false;
    if (complete) r->sampleCount = int32_t(std::min(std::ceil(r->scannedFrames), 2147483647.0));
    // The channels playing it read from where the bytes are now.
    coreplayer::SoundService* service = coreplayer::soundService();
    if (!service) return;
    const coreplayer::ScriptSoundPlay now = playOf(*r);
    for (auto& [id, channel] : channels())
        if (channel->bytes().get() == r->data.get())
            service->updateScriptSound(id, now.data, now.length, complete ? r->sampleCount : 0x7FFFFFFF, complete);
}

bool player_soundBuffering(MethodEnv*, int32_t handle, int32_t state) {
    Record* r = recordOf(handle);
    if (!r || !r->growing) return false;
    coreplayer::SoundService* service = coreplayer::soundService();
    auto playing = [&](auto each) {
        if (!service) return;
        for (auto& [id, channel] : channels())
            if (channel->bytes().get() == r->data.get()) each(id);
    };
    if (state < 0) {
        // A channel that ran short of the data buffers the sound again.
        playing([&](int32_t id) { r->buffering = r->buffering || service->scriptSoundBuffering(id); });
    } else {
        r->buffering = state != 0 && !r->complete;
        playing([&](int32_t id) { service->setScriptSoundBuffering(id, r->buffering); });
    }
    return r->buffering;
}

void player_soundMixerBufferTime(MethodEnv* env, int32_t seconds) {
    if (coreplayer::MovieHost* host = static_cast<PlayerAvmCore*>(env->core())->settings().host)
        host->setSoundBufferTime(seconds);
}

double player_soundDataLength(MethodEnv*, int32_t handle) {
    const Record* r = recordOf(handle);
    return r && r->data ? double(r->data->size()) : 0;
}

double player_soundLength(MethodEnv* env, int32_t handle) {
    const Record* r = recordOf(handle);
    if (r && r->growing && !r->complete) {
        // While it loads: the frames scanned so far, at their own rate for
        // content below SWF 10, else as if they were 44.1 kHz frames.
        if (r->offset < 0 || r->streamRate <= 0) return 0;
        return coreplayer::contentSwfVersion(env->core()) < 10 ? r->scannedOwn * 1000 / r->streamRate
                                                               : r->scannedOwn / 44.1;
    }
    if (!r || r->sampleCount <= 0 || r->sampleCount == 0x7FFFFFFF) return 0;
    const int shift = rateShiftOf(r->format);
    return double(int64_t(r->sampleCount) << shift) / 44.1;
}

int32_t player_soundPlay(MethodEnv* env, int32_t handle, Atom channel, double startTime, int32_t loops, int32_t volume,
                         int32_t ll, int32_t lr, int32_t rr, int32_t rl) {
    const Record* r = recordOf(handle);
    if (!r) return 0;
    coreplayer::ScriptSoundPlay play = playOf(*r);
    play.startMs = std::isfinite(startTime) && startTime > 0 ? startTime : 0;
    play.swfVersion = coreplayer::contentSwfVersion(env->core());
    play.loops = std::max(0, loops);
    play.xform = xformOf(volume, ll, lr, rr, rl);
    const int32_t id = startChannel(static_cast<PlayerAvmCore*>(env->core()), play, channel, undefinedAtom, r->data);
    if (id != 0) {
        channels()[id]->mediaUrl = r->mediaUrl;
        channels()[id]->permission = r->permission;
    }
    return id;
}

void player_soundSetMedia(MethodEnv*, int32_t handle, String* url, int32_t permission) {
    Record* r = recordOf(handle);
    if (!r) return;
    r->mediaUrl = coreplayer::scriptText(url);
    r->permission = permission;
    for (auto& [id, channel] : channels())
        if (channel->bytes().get() == r->data.get()) {
            channel->mediaUrl = r->mediaUrl;
            channel->permission = permission;
        }
}

int32_t player_soundMediaVerdict(MethodEnv* env, String* url, int32_t permission) {
    return loader_mediaVerdict(env, url, permission);
}

namespace {

// Whether the running code may reach a live sound of the mixer: the code
// context it belongs to must be one the running code may script, and a
// loaded script sound's data one it may read. Answers the verdict (1
// allowed, 2 the context refused, else the media verdict) and the URL
// refused.
int32_t soundVerdict(PlayerAvmCore& core, const coreplayer::SoundOwner& o, std::string& url) {
    // A server stream's sound is of its server's context, never the running
    // code's: its server's sample access decides.
    if (o.verdict != 0) {
        if (o.verdict != 1) url = o.url;
        return o.verdict;
    }
    const int32_t running = core.runningContext();
    if (o.context != running) {
        PlayerAvmCore::ViolationReportsOff quiet(core);
        if (!core.canAccessContexts(running, o.context)) {
            url = core.securityAt(o.context).identity.url;
            return 2;
        }
    }
    if (!o.script) return 1;
    auto it = channels().find(o.id);
    if (it == channels().end()) return 1;
    const int32_t verdict = coreplayer::pixelAccessVerdict(&core, it->second->mediaUrl, it->second->permission);
    if (verdict != 1) url = it->second->mediaUrl;
    return verdict;
}

} // namespace

ScriptObject* player_soundInaccessible(MethodEnv* env) {
    coreplayer::SoundService* service = coreplayer::soundService();
    if (!service) return nullptr;
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(env->core());
    for (const coreplayer::SoundOwner& o : service->liveSounds()) {
        std::string url;
        const int32_t verdict = soundVerdict(core, o, url);
        if (verdict == 1) continue;
        Atom parts[2] = {env->core()->intToAtom(verdict), coreplayer::scriptString(env, url)};
        return env->toplevel()->newArray(2, parts);
    }
    return nullptr;
}

int32_t player_soundPolicyCheck(MethodEnv* env, String* url) { return loader_policyCheck(env, url); }
int32_t player_soundPolicyAnswer(MethodEnv* env, int32_t id) { return loader_policyAnswer(env, id); }
int32_t player_soundDataPermission(MethodEnv* env, String* url) { return loader_dataPermission(env, url); }

int32_t player_soundPlayDynamic(MethodEnv* env, Atom sound, Atom channel, ScriptObject* samples, double startTime,
                                int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl) {
    coreplayer::ScriptSoundPlay play;
    play.startMs = std::isfinite(startTime) && startTime > 0 ? startTime : 0;
    play.format = 0x10F;
    play.sampleCount = 0x7FFFFFFF;
    play.xform = xformOf(volume, ll, lr, rr, rl);
    return startChannel(static_cast<PlayerAvmCore*>(env->core()), play, channel, sound, nullptr, samples);
}

int32_t player_soundDynamicBuffering(MethodEnv*, Atom sound) {
    ScriptObject* object = AvmCore::atomToScriptObject(sound);
    int32_t answer = -1;
    for (const auto& [id, c] : channels()) {
        if (!object || !c->playsSound(object)) continue;
        if (c->hadSamples()) return 0;
        answer = 1;
    }
    return answer;
}

double player_soundExtract(MethodEnv*, int32_t handle, Atom target, double frames, double start) {
    Record* r = recordOf(handle);
    ByteArray* b = byteArrayOf(target);
    coreplayer::SoundService* service = coreplayer::soundService();
    if (!r || !b || !service || !(frames > 0)) return 0;
    int64_t& cursor = r->extractCursor;
    int64_t from = start >= 0 && std::isfinite(start) ? int64_t(start) : cursor;
    // Decoded a million frames at a time (a multiple of every rate's
    // frames), until the length asked for or the end of the sound.
    const int64_t total = int64_t(std::min(frames, 2147483647.0));
    constexpr int32_t kChunk = 1048576;
    ScriptObject* o = AvmCore::atomToScriptObject(target);
    const bool little = static_cast<ByteArrayObject*>(o)->get_endian() == o->core()->internStringUTF8("littleEndian");
    std::vector<float> out;
    std::vector<uint8_t> bytes;
    int64_t done = 0;
    while (done < total) {
        const int32_t want = int32_t(std::min<int64_t>(total - done, kChunk));
        out.resize(size_t(want) * 2);
        const int32_t got = service->extract(playOf(*r), from, want, out.data());
        // The cursor counts the sound's own frames, as the start does.
        cursor = from + (got >> rateShiftOf(r->format));
        from = cursor;
        // Written in the array's byte order, float by float.
        bytes.resize(size_t(got) * 8);
        for (size_t i = 0; i < size_t(got) * 2; ++i) {
            uint32_t v;
            std::memcpy(&v, &out[i], 4);
            for (int k = 0; k < 4; ++k) bytes[i * 4 + size_t(k)] = uint8_t(v >> (little ? 8 * k : 24 - 8 * k));
        }
        if (!bytes.empty()) b->write(bytes.data(), uint32_t(bytes.size()));
        done += got;
        if (got < want) break;
    }
    return double(done);
}

double player_soundChannelPosition(MethodEnv*, int32_t id) {
    coreplayer::SoundService* s = coreplayer::soundService();
    return s ? s->channelPosition(id) : 0;
}

void player_soundChannelStop(MethodEnv*, int32_t id) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->stopChannel(id);
    forgetChannel(id);
}

void player_soundChannelTransform(MethodEnv*, int32_t id, int32_t volume, int32_t ll, int32_t lr, int32_t rr,
                                  int32_t rl) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->setChannelTransform(id, xformOf(volume, ll, lr, rr, rl));
}

double player_soundChannelPeak(MethodEnv*, int32_t id, bool right) {
    double l = 0, r = 0;
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->channelPeaks(id, l, r);
    return right ? r : l;
}

void player_soundMixerStopAll(MethodEnv* env) {
    // Only the sounds the running code may reach stop; those of content it
    // may not script play on.
    coreplayer::SoundService* service = coreplayer::soundService();
    if (!service) return;
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(env->core());
    std::vector<int32_t> stopped;
    for (const coreplayer::SoundOwner& o : service->liveSounds()) {
        // A live stream plays on an output of its own, which the mix only
        // carries here: it is not one of the mixer's sounds.
        if (o.ownOutput) continue;
        std::string url;
        if (soundVerdict(core, o, url) == 1) stopped.push_back(o.id);
    }
    service->stopSounds(stopped);
    for (int32_t id : stopped) forgetChannel(id);
}

void player_soundMixerTransform(MethodEnv*, int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->setGlobalTransform(xformOf(volume, ll, lr, rr, rl));
}

double player_soundMixerSample(MethodEnv*, int32_t index) {
    coreplayer::SoundService* s = coreplayer::soundService();
    if (!s || index < 0 || index >= 1024) return NAN;
    float left[512], right[512];
    // Before any sound has played there is no mix to show.
    if (!s->spectrum(left, right)) return NAN;
    return index < 512 ? left[index] : right[index - 512];
}

bool player_soundHasData(MethodEnv*, int32_t handle) {
    const Record* r = recordOf(handle);
    return r && r->hasData();
}

bool player_soundBytesShared(MethodEnv*, Atom bytes) {
    ByteArray* b = byteArrayOf(bytes);
    return b && b->isShared();
}

int32_t player_soundMixerMode(MethodEnv*) {
    coreplayer::SoundService* s = coreplayer::soundService();
    return s ? s->audioPlaybackMode() : 0;
}

void player_soundMixerSetMode(MethodEnv* env, int32_t mode) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->setAudioPlaybackMode(mode);
    // The player's platform side hears of it.
    if (coreplayer::MovieHost* host = static_cast<PlayerAvmCore*>(env->core())->settings().host)
        host->audioPlaybackModeChanged(mode);
}

bool player_soundMixerSpeakerphone(MethodEnv*) {
    coreplayer::SoundService* s = coreplayer::soundService();
    return s && s->useSpeakerphoneForVoice();
}

void player_soundMixerSetSpeakerphone(MethodEnv*, bool on) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) s->setUseSpeakerphoneForVoice(on);
}

int32_t player_apiVersion(MethodEnv* env) {
    coreplayer::MovieHost* host = static_cast<PlayerAvmCore*>(env->core())->settings().host;
    return host ? host->apiVersion() : 24;
}

ScriptObject* player_soundId3(MethodEnv* env, Atom bytes, bool whole) {
    ByteArray* b = byteArrayOf(bytes);
    Toplevel* top = env->toplevel();
    auto text = [&](const std::string& s) { return env->core()->newStringUTF8(s.data(), int32_t(s.size()))->toAtom(); };
    Atom head[2] = {env->core()->intToAtom(0), nullObjectAtom};
    ScriptObject* out = top->newArray(2, head);
    if (!b) return out;
    // Only the bytes of the tags are copied: a load asks at every part.
    const uint32_t saved = b->getPosition(), n = b->getLength();
    auto range = [&](uint32_t from, uint32_t count) {
        std::vector<uint8_t> v(count);
        b->setPosition(from);
        if (count) b->read(v.data(), count);
        b->setPosition(saved);
        return v;
    };
    // The version 1 tag only once all the data is there: the end of a part
    // is not the end of the sound.
    coreplayer::Id3V1 v1;
    const std::vector<uint8_t> last = whole && n >= 128 ? range(n - 128, 128) : std::vector<uint8_t>();
    if (coreplayer::readId3V1(last.data(), last.size(), v1)) {
        Atom f[7] = {text(v1.title), text(v1.artist),  text(v1.album), text(v1.year),
                     text(v1.comment), v1.track.empty() ? nullObjectAtom : text(v1.track), text(v1.genre)};
        out->setUintProperty(1, top->newArray(7, f)->toAtom());
    }
    coreplayer::Id3Reader reader;
    const std::vector<uint8_t> start = range(0, std::min<uint32_t>(n, 10));
    const int64_t size = coreplayer::Id3Reader::declaredSize(start.data(), start.size());
    if (size < 0 || size > int64_t(n)) return out;
    const std::vector<uint8_t> data = range(0, uint32_t(size));
    if (reader.readHeader(data.data(), data.size()) <= 0) return out;
    out->setUintProperty(0, env->core()->intToAtom(reader.majorVersion()));
    std::string id, value;
    for (uint32_t at = 2; reader.nextFrame(id, value); at += 2) {
        out->setUintProperty(at, text(id));
        out->setUintProperty(at + 1, text(value));
    }
    return out;
}
