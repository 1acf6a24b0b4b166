// The mixer: channels by kind (timeline event sounds, timeline stream
// sounds, script sounds over data or over a sample source), each mixed into
// one buffer at a time with the conversions and transforms a sound needs.
#include "media/codecs/SoundMix.h"

#include "media/codecs/AudioSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "player/TimelineSoundTransform.h"

namespace qelmedia {

using coreplayer::SoundXform;

struct SoundMix::Channel {
    enum Kind { Event, Stream, Script, Dynamic };
    Kind kind = Event;
    int32_t id = 0;
    coreplayer::ScriptThread* timeline = nullptr;
    const coreplayer::ScriptPlayer* movie = nullptr;
    int32_t context = -1; // the code context of the movie whose sound it is (-1: the root's)
    const void* player = nullptr; // the MovieHost of the player it plays for
    int32_t accessVerdict = 0;    // its own verdict (SoundOwner), with its URL
    std::string accessUrl;
    coreplayer::CharacterDef* sound = nullptr;
    coreplayer::ScriptSoundListener* listener = nullptr;
    coreplayer::ScriptSampleSource* source = nullptr;
    SoundInput input;
    std::unique_ptr<SoundDecoder> decoder;
    coreplayer::SoundInfo info;
    int32_t syncFlags = 0;
    int32_t loops = 1;
    int64_t inPoint = 0, outPoint = 0x7fffffff; // 44100 Hz frames
    int64_t position = 0, end = 0;               // the sound's own frames
    int64_t envelopePosition = 0;
    int32_t swfVersion = 0;
    bool finished = false;
    bool completionPending = false;
    bool fadeIn = true;
    bool ownOutput = false; // a live stream's own output (ScriptSoundPlay::ownOutput)
    bool netStream = false; // a NetStream's sound: fades in and is muted as a stream is
    SoundWidening widening;
    bool hasXform = false;
    SoundXform xform;
    // Stream blocks.
    int32_t blockLeft = 0;
    bool silentBlock = false;
    bool starving = false;
    // The output played a buffer the starving stream put nothing into: it
    // paces no frames until its feed supplies data again.
    bool waitingForData = false;
    bool streamStarted = false;
    bool silenceOwed = false; // the fed frame's silent block, after a flush
    // What the output has taken of this channel (44100 Hz frames): whole
    // buffers, and the newest buffer's share; when it last took some; the
    // timeline frame a stream started at.
    int64_t heard = 0;
    int32_t bufferCount = 0;
    // Through an output queue: what it put into each of the two mixer buffers.
    int32_t queuedCount[2] = {};
    double lastHeardMs = 0;
    int32_t startFrame = 0;
    // The samples a frame the stream head gives: a head of 0 paces nothing.
    int32_t headBlock = 0;
    // An MP3 stream's frames fed since it started and the samples its
    // blocks carried: a frame without a block whose time the blocks before
    // it already cover adds no silence (the MP3 frames run across it).
    int64_t streamFed = 0, streamCovered = 0;
    double peakLeft = 0, peakRight = 0;

    // The format the decoder writes: codecs other than raw PCM give 16-bit.
    int32_t decodedFormat() const {
        const int32_t codec = soundCodec(input.format);
        return codec == kCodecRawNative || codec == kCodecRawLittle ? input.format : (input.format | 2);
    }
};

namespace {

int16_t saturate(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

} // namespace

SoundMix::SoundMix()
    : scratch_(kBufferFrames * 4), left_(kBufferFrames), right_(kBufferFrames), converted_(kBufferFrames * 2),
      sum_(kBufferFrames * 2), floats_(kBufferFrames * 2), pending_(kBufferFrames * 2) {
    channels_.reserve(kMaxChannels + 1);
    // The output is open from here: the process's session with it.
    AudioSession::shared().init();
}

SoundMix::~SoundMix() = default;

int SoundMix::liveChannels() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    int n = 0;
    for (const auto& c : channels_) n += !c->finished;
    return n;
}

SoundMix::Channel* SoundMix::find(int32_t id) {
    for (auto& c : channels_)
        if (c->id == id) return c.get();
    return nullptr;
}

bool SoundMix::addChannel(std::unique_ptr<Channel> channel) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel& c = *channel;
    c.inPoint = std::max<int64_t>(0, c.inPoint);
    c.outPoint = std::max<int64_t>(0, c.outPoint);
    int live = 0, old = 0;
    for (const auto& other : channels_) {
        if (other->finished) continue;
        ++live;
        old += other->swfVersion < 8;
    }
    if (!((old < 8 || c.swfVersion >= 8) && live < kMaxChannels)) {
        if (c.kind == Channel::Event && (c.syncFlags & 2)) stopChannelsOfSound(c.sound);
        return false;
    }
    if (!startChannel(c)) return false;
    soundAdded_ = true;
    c.widening.reset();
    retireFinished();
    channels_.push_back(std::move(channel));
    return true;
}

bool SoundMix::startChannel(Channel& c) {
    // A dynamic sound counts its start offset as played.
    if (c.kind == Channel::Dynamic) {
        c.position = c.inPoint;
        return true;
    }
    if (!c.decoder) c.decoder = createSoundDecoder(soundCodec(c.input.format));
    if (!c.decoder) return false;
    if (c.kind == Channel::Stream) return true;
    if (c.syncFlags & 2) {
        stopChannelsOfSound(c.sound);
        return false;
    }
    if ((c.syncFlags & 1) && c.sound) {
        for (const auto& other : channels_)
            if (!other->finished && other->sound == c.sound) return false;
    }
    const int shift = soundRateShift(c.input.format);
    c.position = c.inPoint >> shift;
    c.end = std::min<int64_t>(c.outPoint >> shift, c.input.sampleCount);
    c.envelopePosition = 0;
    if (c.position >= c.end) return false;
    c.decoder->attach(&c.input, true, false);
    if (c.position > 0) c.decoder->decode(nullptr, int32_t(std::min<int64_t>(c.position, INT32_MAX)));
    return true;
}

bool SoundMix::startEventSound(coreplayer::ScriptThread* timeline, coreplayer::CharacterDef* sound,
                               const coreplayer::SoundInfo& info, int swfVersion) {
    if (!sound || sound->kind != coreplayer::kCharSound) return false;
    const coreplayer::SoundKindData& s = sound->kindData.sound;
    auto c = std::make_unique<Channel>();
    c->kind = Channel::Event;
    c->timeline = timeline;
    c->movie = timeline ? timeline->movie() : nullptr;
    c->context = c->movie ? c->movie->scriptContext() : -1;
    c->player = timeline ? timeline->host() : nullptr;
    c->sound = sound;
    c->input.format = s.format;
    c->input.sampleCount = s.sampleCount;
    c->input.data = s.data;
    c->input.length = s.dataLength;
    c->input.leadingFrames = soundCodec(s.format) == kCodecMp3 ? s.seekSamples : 0;
    c->input.validateSampleCount();
    c->info = info;
    c->syncFlags = int32_t(info.syncFlags);
    c->loops = info.loopCount > 0 ? info.loopCount : 1;
    c->inPoint = info.inPoint;
    c->outPoint = info.outPoint ? int64_t(info.outPoint) : 0x7fffffff;
    c->swfVersion = swfVersion;
    c->fadeIn = false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    c->id = nextId_++;
    return addChannel(std::move(c));
}

bool SoundMix::startStreamSound(coreplayer::ScriptThread* timeline, const coreplayer::StreamSoundStart& start) {
    if (!timeline) return false;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_)
        if (c->kind == Channel::Stream && c->timeline == timeline) c->finished = true;
    auto c = std::make_unique<Channel>();
    c->kind = Channel::Stream;
    c->timeline = timeline;
    c->movie = timeline->movie();
    c->context = c->movie ? c->movie->scriptContext() : -1;
    c->player = timeline->host();
    c->input.format = start.streamFormat;
    c->input.sampleCount = start.samplesPerBlock;
    c->input.framesPerTimelineFrame = std::max(1, int(start.samplesPerBlock));
    c->headBlock = start.samplesPerBlock;
    c->input.complete = false;
    c->input.leadingFrames = soundCodec(start.streamFormat) == kCodecMp3 ? start.latencySeek : 0;
    c->swfVersion = start.swfVersion;
    const int32_t block44 = start.samplesPerBlock << soundRateShift(start.streamFormat);
    c->startFrame = block44 > 0 ? start.startSample / block44 : 0;
    // Its first frames go into the next mix, heard once what the output
    // holds has played.
    c->lastHeardMs = output_ ? output_->queuedEndMs() : outputMs_;
    c->id = nextId_++;
    return addChannel(std::move(c));
}

int32_t SoundMix::streamFrameReached(const coreplayer::ScriptThread* timeline, double nowMs) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (const auto& c : channels_) {
        if (c->kind != Channel::Stream || c->timeline != timeline || c->finished) continue;
        // A head without samples per frame says nothing of the frames'
        // pace: its timeline follows the timer.
        const int32_t d = c->headBlock;
        if (d <= 0) return kStreamNone;
        if (c->waitingForData) return kStreamWaiting;
        // The sound heard by now: what the output took, and since it last
        // took some (at most 63 ms, nothing while the stream starves) the
        // time passed, in 44 frames a millisecond.
        // Through an output queue the buffers played count from their
        // stamps, which hold the queue's latency.
        int64_t frames = c->heard + (output_ ? 0 : std::min(c->bufferCount, pendingRead_));
        if (!c->starving) {
            const double ms = nowMs - c->lastHeardMs;
            frames += ms > 63 ? 2772 : ms > 0 ? int64_t(ms * 44) : 0;
        }
        if (!output_) frames = std::max<int64_t>(0, frames - latencyFrames_);
        const int64_t own = frames >> soundRateShift(c->input.format);
        return c->startFrame + int32_t((own + d / 2) / d);
    }
    return kStreamNone;
}

void SoundMix::pushStreamBlock(coreplayer::ScriptThread* timeline, const coreplayer::StreamSoundBlock& block) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_) {
        if (c->kind != Channel::Stream || c->timeline != timeline || c->finished) continue;
        c->input.data = block.data;
        c->input.length = block.length;
        c->input.sampleCount = std::max(0, block.sampleCount);
        // A stream's decoder carries its state from block to block (MP3
        // frames run on, Nellymoser's transform overlaps the blocks); it
        // starts afresh with the stream or when the timeline restarts it.
        if (!c->streamStarted || block.restart) c->streamFed = c->streamCovered = 0;
        c->streamCovered += c->input.sampleCount;
        c->decoder->attach(&c->input, !c->streamStarted || block.restart, false);
        c->streamStarted = true;
        c->blockLeft = c->input.sampleCount;
        c->silentBlock = false;
        c->input.streamEnded = false;
        return;
    }
}

void SoundMix::stopStreamSound(coreplayer::ScriptThread* timeline) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_)
        if (c->kind == Channel::Stream && c->timeline == timeline) c->finished = true;
    retireFinished();
}

bool SoundMix::loopStreamSound(coreplayer::ScriptThread* timeline, int32_t passFrames) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_) {
        if (c->kind != Channel::Stream || c->timeline != timeline || c->finished) continue;
        // The sound plays on; the frames it has reached count from the
        // timeline's first frame again.
        c->startFrame -= passFrames;
        return true;
    }
    return false;
}

void SoundMix::stopChannelsOfSound(coreplayer::CharacterDef* sound) {
    if (!sound) return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_)
        if (c->sound == sound) c->finished = true;
    retireFinished();
}

void SoundMix::removeTimeline(coreplayer::ScriptThread* timeline) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A removed timeline's stream ends with it; its other sounds play on
    // under the main timeline of their movie (unbound when that is the one
    // removed). The movie outlives them: it stops them when it goes.
    for (auto& c : channels_) {
        if (c->timeline != timeline) continue;
        if (c->kind == Channel::Stream) {
            c->finished = true;
            c->timeline = nullptr;
            continue;
        }
        coreplayer::ScriptThread* root = timeline->movie();
        c->timeline = root != timeline ? root : nullptr;
    }
    retireFinished();
}

void SoundMix::stopChannelsOfTimeline(coreplayer::ScriptThread* timeline) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_)
        if (c->timeline == timeline) c->finished = true;
    retireFinished();
}

std::vector<const coreplayer::ScriptPlayer*> SoundMix::soundingMovies(const coreplayer::MovieHost* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<const coreplayer::ScriptPlayer*> out;
    for (const auto& c : channels_) {
        if (c->finished || !c->movie || (player && c->player != player)) continue;
        if (std::find(out.begin(), out.end(), c->movie) == out.end()) out.push_back(c->movie);
    }
    return out;
}

void SoundMix::stopSoundsOfMovie(const coreplayer::ScriptPlayer* movie) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Script sounds go with the movie whose code played them.
    const int32_t context = movie ? movie->scriptContext() : -1;
    for (auto& c : channels_)
        if (c->movie == movie || (context >= 0 && c->context == context)) c->finished = true;
    retireFinished();
}

int32_t SoundMix::playScriptSound(const coreplayer::ScriptSoundPlay& play, coreplayer::ScriptSoundListener* listener) {
    auto c = std::make_unique<Channel>();
    c->kind = play.source ? Channel::Dynamic : Channel::Script;
    c->listener = listener;
    c->source = play.source;
    c->context = play.context;
    c->player = play.player;
    c->netStream = play.stream;
    c->ownOutput = play.ownOutput;
    c->input.format = play.source ? (kCodecDynamic | 0xf) : play.format;
    c->input.data = play.data;
    c->input.length = play.length;
    c->input.sampleCount = play.sampleCount;
    c->input.complete = play.complete;
    c->input.buffering = play.buffering && !play.complete;
    if (!play.source && play.complete) c->input.validateSampleCount();
    c->loops = std::max(1, play.loops + 0);
    c->inPoint = play.startMs > 0 ? int64_t(play.startMs * 44.1) : 0;
    c->swfVersion = play.swfVersion;
    c->fadeIn = false;
    if (!play.xform.isIdentity()) {
        c->hasXform = true;
        c->xform = play.xform;
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    c->id = nextId_++;
    const int32_t id = c->id;
    return addChannel(std::move(c)) ? id : 0;
}

void SoundMix::stopChannel(int32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Channel* c = find(id)) {
        c->finished = true;
        c->completionPending = false;
        c->listener = nullptr;
    }
    retireFinished();
}

double SoundMix::channelPosition(int32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel* c = find(id);
    if (!c) {
        // A finished channel answers where it ended.
        auto it = endedAt_.find(id);
        return it != endedAt_.end() ? it->second : 0;
    }
    return positionMs(*c);
}

void SoundMix::setChannelTransform(int32_t id, const SoundXform& xform) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Channel* c = find(id)) {
        c->hasXform = true;
        c->xform = xform;
    }
}

void SoundMix::updateScriptSound(int32_t id, const uint8_t* data, int32_t length, int32_t sampleCount, bool complete) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel* c = find(id);
    if (!c || c->kind != Channel::Script) return;
    c->input.data = data;
    c->input.length = std::max(0, length);
    c->input.complete = complete;
    if (sampleCount > 0 && sampleCount != 0x7fffffff) {
        c->input.sampleCount = sampleCount;
        c->end = std::min<int64_t>(c->outPoint >> soundRateShift(c->input.format), sampleCount);
    }
}

bool SoundMix::scriptSoundBuffering(int32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel* c = find(id);
    return c && c->kind == Channel::Script && c->input.buffering && !c->input.complete;
}

void SoundMix::setScriptSoundBuffering(int32_t id, bool buffering) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Channel* c = find(id); c && c->kind == Channel::Script) c->input.buffering = buffering;
}

void SoundMix::channelPeaks(int32_t id, double& left, double& right) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel* c = find(id);
    left = c ? c->peakLeft : 0;
    right = c ? c->peakRight : 0;
}

void SoundMix::stopAll() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_) {
        c->finished = true;
        c->completionPending = false;
    }
    retireFinished();
}

std::vector<coreplayer::SoundOwner> SoundMix::liveSounds() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<coreplayer::SoundOwner> out;
    for (const auto& c : channels_) {
        if (c->finished) continue;
        coreplayer::SoundOwner o;
        o.id = c->id;
        o.context = c->context;
        o.script = c->kind == Channel::Script || c->kind == Channel::Dynamic;
        o.verdict = c->accessVerdict;
        o.url = c->accessUrl;
        o.ownOutput = c->ownOutput;
        out.push_back(o);
    }
    return out;
}

void SoundMix::setChannelAccess(int32_t id, int32_t verdict, const std::string& url) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Channel* c = find(id)) {
        c->accessVerdict = verdict;
        c->accessUrl = url;
    }
}

void SoundMix::stopSounds(const std::vector<int32_t>& ids) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (int32_t id : ids)
        if (Channel* c = find(id)) {
            c->finished = true;
            c->completionPending = false;
            c->listener = nullptr;
        }
    retireFinished();
}

void SoundMix::pausePlayer(const coreplayer::MovieHost* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (std::find(pausedPlayers_.begin(), pausedPlayers_.end(), player) != pausedPlayers_.end()) return;
    pausedPlayers_.push_back(player);
    // While only this player sounds, pausing it closes the output: what is
    // queued and not yet played is cut off, so its channels hold at what
    // had been played (the buffer being read is cut off too).
    for (const auto& c : channels_)
        if (!c->finished && c->player != player) return;
    for (auto& c : channels_) {
        if (c->kind != Channel::Script && c->kind != Channel::Dynamic) continue;
        c->queuedCount[0] = c->queuedCount[1] = c->bufferCount = 0;
    }
}

void SoundMix::resumePlayer(const coreplayer::MovieHost* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = std::find(pausedPlayers_.begin(), pausedPlayers_.end(), player);
    if (it == pausedPlayers_.end()) return;
    pausedPlayers_.erase(it);
    // The output comes back with a fade on the player's first channel.
    for (auto& c : channels_)
        if (!c->finished && c->player == player) {
            c->fadeIn = true;
            break;
        }
}

void SoundMix::setPlayerMuted(const coreplayer::MovieHost* player, bool muted) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = std::find(mutedPlayers_.begin(), mutedPlayers_.end(), player);
    if (muted && it == mutedPlayers_.end()) mutedPlayers_.push_back(player);
    if (!muted && it != mutedPlayers_.end()) mutedPlayers_.erase(it);
}

void SoundMix::stopChannelsOfPlayer(const coreplayer::MovieHost* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& c : channels_)
        if (c->player == player) {
            c->finished = true;
            c->completionPending = false;
            c->listener = nullptr;
        }
    retireFinished();
}

void SoundMix::setGlobalTransform(const SoundXform& xform) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    global_ = xform;
}

SoundXform SoundMix::globalTransform() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return global_;
}

void SoundMix::deliverFinished() {
    std::vector<coreplayer::ScriptSoundListener*> done;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        done.swap(completed_);
    }
    for (coreplayer::ScriptSoundListener* l : done) l->soundComplete();
}

void SoundMix::forgetListener(coreplayer::ScriptSoundListener* listener) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    completed_.erase(std::remove(completed_.begin(), completed_.end(), listener), completed_.end());
    for (auto& c : channels_)
        if (c->listener == listener) c->listener = nullptr;
}

void SoundMix::setAudioPlaybackMode(int32_t mode) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (mode == playbackMode_) return;
    playbackMode_ = mode;
    applyAudioSessionCategory();
}

void SoundMix::setUseSpeakerphoneForVoice(bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    useSpeakerphone_ = on;
    AudioSession::shared().setUseSpeakerphone(on);
}

bool SoundMix::useSpeakerphoneForVoice() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return useSpeakerphone_;
}

int32_t SoundMix::audioPlaybackMode() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return playbackMode_;
}

void SoundMix::applyAudioSessionCategory() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Another mode leaves the category as it was.
    static const uint32_t kCategories[] = {0x6D656469, 0x706C6172, 0x616D6269}; // 'medi', 'plar', 'ambi'
    if (playbackMode_ < 0 || playbackMode_ > 2) return;
    sessionCategory_ = kCategories[playbackMode_];
    ++categoryChanges_;
    AudioSession::shared().applyPlaybackMode(playbackMode_, useSpeakerphone_);
}

uint32_t SoundMix::audioSessionCategory() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return sessionCategory_;
}

int32_t SoundMix::audioSessionCategoryChanges() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return categoryChanges_;
}

bool SoundMix::spectrum(float* left512, float* right512) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!soundAdded_) return false;
    for (int i = 0; i < 512; ++i) {
        left512[i] = spectrum_[0][i] / 32768.0f;
        right512[i] = spectrum_[1][i] / 32768.0f;
    }
    return true;
}

int32_t SoundMix::extract(const coreplayer::ScriptSoundPlay& sound, int64_t startFrame, int32_t frames, float* out) {
    if (frames <= 0 || startFrame < 0) return 0;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Channel c;
    c.input.format = sound.format;
    c.input.data = sound.data;
    c.input.length = sound.length;
    c.input.sampleCount = sound.sampleCount;
    c.input.validateSampleCount();
    c.decoder = createSoundDecoder(soundCodec(sound.format));
    if (!c.decoder) return 0;
    const int shift = soundRateShift(sound.format);
    c.decoder->attach(&c.input, true, false);
    const int32_t fmt = c.decodedFormat();
    // A decoder whose output rate is not the format word's (MP3 below 44.1
    // kHz) is made 44100 Hz as the mixer makes it.
    if (soundRateShift(fmt) != shift) return extractConverted(c, startFrame, frames, out);
    // The start counts the sound's own frames; each own frame is written
    // 2^shift times (44100 Hz frames), and a request takes whole own frames.
    if (startFrame >= c.input.sampleCount) return 0;
    if (startFrame > 0) c.decoder->decode(nullptr, int32_t(std::min<int64_t>(startFrame, INT32_MAX)));
    const bool stereo = soundStereo(fmt), wide = sound16Bit(fmt);
    const int32_t wanted = frames >> shift;
    int64_t position = startFrame;
    std::vector<uint8_t> own(kBufferFrames * 4);
    int32_t produced = 0;
    while (produced < wanted && position < c.input.sampleCount) {
        const int32_t want = int32_t(std::min<int64_t>({kBufferFrames, wanted - produced, c.input.sampleCount - position}));
        const int32_t got = std::clamp(c.decoder->decode(own.data(), want), 0, want);
        if (got == 0) break;
        position += got;
        for (int32_t i = 0; i < got; ++i) {
            int32_t l, r;
            if (wide) {
                int16_t v[2];
                std::memcpy(v, own.data() + size_t(i) * (stereo ? 4 : 2), stereo ? 4 : 2);
                l = v[0];
                r = stereo ? v[1] : v[0];
            } else {
                l = own[size_t(i) * (stereo ? 2 : 1)] * 256 - 32768;
                r = stereo ? own[size_t(i) * 2 + 1] * 256 - 32768 : l;
            }
            for (int k = 0; k < (1 << shift); ++k) {
                const size_t at = (size_t(produced + i) << shift) + size_t(k);
                out[2 * at] = float(l) / 32768.0f;
                out[2 * at + 1] = float(r) / 32768.0f;
            }
        }
        produced += got;
    }
    return produced << shift;
}

int32_t SoundMix::extractConverted(Channel& c, int64_t startFrame, int32_t frames, float* out) {
    const int shift = soundRateShift(c.decodedFormat());
    const int64_t ownStart = startFrame >> shift;
    if (ownStart >= c.input.sampleCount) return 0;
    if (ownStart > 0) c.decoder->decode(nullptr, int32_t(std::min<int64_t>(ownStart, INT32_MAX)));
    c.position = ownStart;
    c.end = c.input.sampleCount;
    std::vector<uint8_t> own(kBufferFrames * 4);
    std::vector<int16_t> wide(kBufferFrames * 2);
    int64_t skip = startFrame - (ownStart << shift);
    int32_t written = 0;
    while (written < frames && c.position < c.end) {
        const int32_t want = int32_t(std::min<int64_t>(kBufferFrames >> shift, c.end - c.position));
        const int32_t got = std::clamp(c.decoder->decode(own.data(), want), 0, want);
        if (got == 0) break;
        c.position += got;
        convert(c, own.data(), got, wide.data());
        const int32_t made = got << shift;
        for (int32_t f = int32_t(skip); f < made && written < frames; ++f, ++written) {
            out[2 * written] = wide[2 * f] / 32768.0f;
            out[2 * written + 1] = wide[2 * f + 1] / 32768.0f;
        }
        skip = 0;
    }
    return written;
}

double SoundMix::positionMs(const Channel& c) const {
    // Where the sound started and what of it has been played: the buffers
    // that came back from the output queue (or, pulled without one, the
    // buffers the output took whole). The buffer being read counts once it
    // has played, as a returned buffer does.
    return double(c.inPoint + c.heard) / 44.1;
}

void SoundMix::retireFinished() {
    // A listener that runs inside the mix (a dynamic sound's) may stop
    // channels: they go when the buffer is done, not under the mixing loop.
    if (mixing_) return;
    auto it = std::remove_if(channels_.begin(), channels_.end(), [&](std::unique_ptr<Channel>& c) {
        if (!c->finished) return false;
        if (c->kind == Channel::Script || c->kind == Channel::Dynamic) {
            // Kept for the script's last look; the oldest go first.
            if (endedAt_.size() >= 256) endedAt_.erase(endedAt_.begin());
            // Content of SWF 10 on counts what is still queued as played;
            // older content ends at what had come back.
            if (c->swfVersion >= 10) {
                c->heard += int64_t(c->queuedCount[0]) + c->queuedCount[1] + c->bufferCount;
                c->queuedCount[0] = c->queuedCount[1] = c->bufferCount = 0;
            }
            endedAt_[c->id] = double(c->inPoint + c->heard) / 44.1;
        }
        if (c->completionPending && c->listener) completed_.push_back(c->listener);
        return true;
    });
    // The last mix heard a sound that is gone: its samples go with it.
    if (it != channels_.end()) std::memset(spectrum_, 0, sizeof spectrum_);
    channels_.erase(it, channels_.end());
}

SoundXform SoundMix::combine(const SoundXform& a, const SoundXform& b) { return coreplayer::combineSoundXforms(a, b); }

SoundXform SoundMix::timelineTransform(const coreplayer::ScriptThread& timeline) {
    return coreplayer::timelineSoundXform(timeline);
}

SoundXform SoundMix::soundTransformOf(const coreplayer::ScriptThread& timeline) {
    return coreplayer::ownSoundXform(timeline);
}

SoundXform SoundMix::xformOf(const coreplayer::TimelineSoundMix& m) { return coreplayer::soundXformOf(m); }

void SoundMix::applyXform(int16_t* s, int32_t frames, const SoundXform& x) {
    if (x.isIdentity()) return;
    for (int32_t i = 0; i < frames; ++i) {
        const int64_t l = s[2 * i], r = s[2 * i + 1];
        s[2 * i] = saturate(x.volume * (x.ll * l + x.lr * r) / 10000);
        s[2 * i + 1] = saturate(x.volume * (x.rl * l + x.rr * r) / 10000);
    }
}

void SoundMix::produceEvent(Channel& c, uint8_t* out, int32_t wanted) {
    const int32_t fmt = c.decodedFormat();
    const int bpf = soundBytesPerFrame(fmt);
    const uint8_t silence = sound16Bit(fmt) ? 0 : 128;
    const int shift = soundRateShift(c.input.format);
    // A loop that gives nothing ends the sound (its data is gone).
    bool progress = true;
    while (wanted > 0) {
        const int64_t n = std::min<int64_t>(wanted, c.end - c.position);
        if (n < 0) break;
        if (n == 0) {
            if (c.loops <= 1 && progress) {
                // The last play's data has ended: what the decoder still
                // holds back plays before the sound ends.
                const int32_t held = std::clamp(c.decoder->drain(out, wanted), 0, wanted);
                if (held > 0) {
                    c.bufferCount += held << shift;
                    out += size_t(held) * bpf;
                    wanted -= held;
                    continue;
                }
            }
            if (--c.loops <= 0 || !progress) {
                std::memset(out, silence, size_t(wanted) * bpf);
                c.finished = true;
                c.completionPending = true;
                return;
            }
            progress = false;
            // Content of SWF 10 on counts each loop's position from its start.
            if (c.kind == Channel::Script && c.swfVersion >= 10) {
                c.heard = 0;
                c.queuedCount[0] = c.queuedCount[1] = c.bufferCount = 0;
            }
            c.position = c.inPoint >> shift;
            c.decoder->attach(&c.input, true, false);
            if (c.position > 0) c.decoder->decode(nullptr, int32_t(std::min<int64_t>(c.position, INT32_MAX)));
            continue;
        }
        // A loading sound that is buffering waits (in silence) for data.
        const bool waits = c.input.buffering && !c.input.complete;
        const int32_t got = waits ? 0 : std::clamp(c.decoder->decode(out, int32_t(n)), 0, int32_t(n));
        if (got < n && !c.input.complete) {
            // A sound still loading plays silence where its data has not
            // come yet, and goes on from there when it has.
            c.input.buffering = true;
            std::memset(out + size_t(got) * bpf, silence, size_t(n - got) * bpf);
            c.position += got;
            c.bufferCount += got << shift;
            out += size_t(n) * bpf;
            wanted -= int32_t(n);
            continue;
        }
        // Data that ends before its count said ends the sound there.
        if (got < n) c.end = c.position + got;
        if (got > 0) progress = true;
        c.position += got;
        c.bufferCount += got << shift;
        out += size_t(got) * bpf;
        wanted -= got;
    }
}

void SoundMix::produceStream(Channel& c, uint8_t* out, int32_t wanted) {
    const int32_t fmt = c.decodedFormat();
    const int bpf = soundBytesPerFrame(fmt);
    const uint8_t silence = sound16Bit(fmt) ? 0 : 128;
    int budget = 8;
    while (wanted > 0) {
        const int32_t n = std::min(wanted, c.blockLeft);
        if (n > 0) {
            int32_t got = n;
            if (c.silentBlock || !c.decoder) {
                std::memset(out, silence, size_t(n) * bpf);
            } else {
                got = c.decoder->decode(out, n);
                if (got <= 0) {
                    // The block held fewer frames than it said.
                    c.blockLeft = 0;
                    continue;
                }
            }
            c.position += got;
            c.bufferCount += got << soundRateShift(c.input.format);
            out += size_t(got) * bpf;
            c.blockLeft -= got;
            wanted -= got;
            continue;
        }
        if (c.silenceOwed) {
            c.silenceOwed = false;
            c.silentBlock = true;
            c.blockLeft = c.input.framesPerTimelineFrame;
            c.streamCovered += c.blockLeft;
            continue;
        }
        if (budget-- <= 0 || !c.timeline) break;
        const int fed = c.timeline->feedStreamSound();
        c.starving = fed != 1;
        if (!c.starving) c.waitingForData = false;
        if (c.starving) break;
        const bool mp3 = soundCodec(c.input.format) == kCodecMp3;
        coreplayer::TimelineSoundState* fedState = c.timeline->soundState();
        const bool tagsEnded = fedState && fedState->finished;
        if (mp3) ++c.streamFed;
        if (mp3 && !tagsEnded && c.blockLeft <= 0 && !c.silentBlock && c.streamStarted && !c.input.streamEnded &&
            c.headBlock > 0 && c.streamCovered >= c.streamFed * c.headBlock)
            continue;
        if (c.blockLeft <= 0 && !c.silentBlock && c.streamStarted && !c.input.streamEnded && c.decoder && mp3) {
            // The first frame without a block after data: the MP3 frame
            // the decoder holds (it waits for the next frame's start)
            // comes out first; at the end of the tags it is the stream's
            // last, and the stream ends once it is out.
            c.input.streamEnded = true;
            c.blockLeft = 1152;
            c.silenceOwed = !tagsEnded;
            continue;
        }
        if (c.blockLeft <= 0) {
            // A frame without a block plays a block of silence.
            c.silentBlock = true;
            c.blockLeft = c.input.framesPerTimelineFrame;
            c.streamCovered += c.blockLeft;
        }
        coreplayer::TimelineSoundState* state = c.timeline->soundState();
        if (state && state->finished && c.blockLeft <= 0) break;
    }
    if (wanted > 0) std::memset(out, silence, size_t(wanted) * bpf);
    if (c.timeline) {
        coreplayer::TimelineSoundState* state = c.timeline->soundState();
        if (state && state->finished && c.blockLeft <= 0) {
            c.finished = true;
            c.completionPending = true;
        }
    }
}

void SoundMix::produceDynamic(Channel& c, int16_t* out) {
    // A source that keeps 16-bit frames hands them over as they are.
    int32_t got = c.source ? c.source->readMixFrames(out, kBufferFrames) : 0;
    if (got < 0) {
        got = std::clamp(c.source->pullSamples(floats_.data(), kBufferFrames), 0, kBufferFrames);
        for (int32_t i = 0; i < got * 2; ++i) {
            const float v = floats_[i];
            out[i] = saturate(std::isfinite(v) ? int64_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)) : 0);
        }
    }
    got = std::clamp(got, 0, kBufferFrames);
    std::fill(out + got * 2, out + kBufferFrames * 2, int16_t(0));
    c.position += got;
    c.bufferCount += got;
    if (got == 0) {
        c.finished = true;
        c.completionPending = true;
    }
}

void SoundMix::convert(Channel& c, const uint8_t* in, int32_t frames, int16_t* out) {
    widenSoundFrames(c.widening, in, frames, c.decodedFormat(), left_.data(), right_.data(), kBufferFrames, out);
}

void SoundMix::applyEnvelope(Channel& c, int16_t* out) {
    const int count = std::min(c.info.envelopeCount, int(coreplayer::SoundInfo::kMaxEnvelope));
    if (count <= 0) return;
    const auto* p = c.info.envelope;
    for (int32_t i = 0; i < kBufferFrames; ++i) {
        const int64_t x = c.envelopePosition + i;
        int64_t level[2];
        if (x <= int64_t(p[0].position44)) {
            level[0] = p[0].leftLevel;
            level[1] = p[0].rightLevel;
        } else if (x >= int64_t(p[count - 1].position44)) {
            level[0] = p[count - 1].leftLevel;
            level[1] = p[count - 1].rightLevel;
        } else {
            int k = 0;
            while (k + 1 < count && int64_t(p[k + 1].position44) < x) ++k;
            const int64_t x0 = p[k].position44, x1 = p[k + 1].position44;
            const int64_t span = std::max<int64_t>(1, x1 - x0);
            level[0] = p[k].leftLevel + (int64_t(p[k + 1].leftLevel) - p[k].leftLevel) * (x - x0) / span;
            level[1] = p[k].rightLevel + (int64_t(p[k + 1].rightLevel) - p[k].rightLevel) * (x - x0) / span;
        }
        out[2 * i] = int16_t((level[0] * out[2 * i]) >> 15);
        out[2 * i + 1] = int16_t((level[1] * out[2 * i + 1]) >> 15);
    }
}

void SoundMix::mixBuffer(int16_t* out) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The buffer before this one was taken whole.
    for (auto& c : channels_) {
        if (c->kind == Channel::Stream && c->starving && c->bufferCount == 0) c->waitingForData = true;
        c->heard += c->bufferCount;
        c->bufferCount = 0;
    }
    pendingRead_ = kBufferFrames;
    mixChannels(out);
}

void SoundMix::attachOutput(SoundMixOutput* output, std::function<double()> clockMs) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    output_ = output;
    outputClock_ = std::move(clockMs);
    for (auto& r : records_) r.assign(size_t(kBufferFrames) * 2, 0);
    stamped_[0] = stamped_[1] = false;
}

void SoundMix::stampBuffer(int32_t index, int32_t latencyMs) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index < 0 || index > 1) return;
    stamps_[index] = (outputClock_ ? outputClock_() : 0) + latencyMs;
    stamped_[index] = true;
}

void SoundMix::fillBuffer(int32_t index, bool silenceOnly) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index < 0 || index > 1 || records_[index].empty()) return;
    // The buffer has played since its stamp: what each channel put into it
    // is heard, and the time since its start counts on top. A stream's
    // count so runs a buffer ahead of what is heard: its timeline's frames,
    // which bring the blocks, keep ahead of the mix, made a buffer before
    // it plays.
    if (stamped_[index]) {
        for (auto& c : channels_) {
            const int32_t n = c->queuedCount[index];
            c->heard += n;
            if (c->kind == Channel::Stream && c->starving && n == 0) c->waitingForData = true;
            if (n > 0) c->lastHeardMs = stamps_[index];
            c->queuedCount[index] = 0;
        }
        stamped_[index] = false;
    }
    int16_t* out = records_[index].data();
    if (silenceOnly) {
        std::fill(records_[index].begin(), records_[index].end(), int16_t(0));
    } else {
        for (auto& c : channels_) c->bufferCount = 0;
        mixChannels(out);
        for (auto& c : channels_) {
            c->queuedCount[index] += c->bufferCount;
            c->bufferCount = 0;
        }
    }
    if (output_) output_->enqueueBuffer(index, out, kBufferFrames * 4);
}

void SoundMix::mixChannels(int16_t* out) {
    int contributing = 0;
    std::fill(sum_.begin(), sum_.end(), 0);
    // Channels started while mixing (a stream feeding an event sound) wait
    // for the next buffer.
    const size_t count = channels_.size();
    mixing_ = true;
    for (size_t i = 0; i < count && i < channels_.size(); ++i) {
        Channel& c = *channels_[i];
        if (c.finished) continue;
        // A paused player's channels neither advance nor sound.
        if (!pausedPlayers_.empty() &&
            std::find(pausedPlayers_.begin(), pausedPlayers_.end(), c.player) != pausedPlayers_.end())
            continue;
        const bool output = contributing < kMaxChannels;
        int16_t* conv = converted_.data();
        if (c.kind == Channel::Dynamic) {
            produceDynamic(c, conv);
            // A stream's sound fades in wherever it begins again (its
            // channel lives through the play's seeks, pauses and runs dry).
            if (c.netStream && c.source && c.source->soundBegins()) c.fadeIn = true;
        } else {
            const int shift = soundRateShift(c.input.format);
            const int32_t wanted = kBufferFrames >> shift;
            if (c.kind == Channel::Stream) produceStream(c, scratch_.data(), wanted);
            else produceEvent(c, scratch_.data(), wanted);
            convert(c, scratch_.data(), wanted, conv);
        }
        // A muted player's timeline sounds and streams go on silently.
        if (!mutedPlayers_.empty() && (c.kind == Channel::Event || c.kind == Channel::Stream || c.netStream) &&
            std::find(mutedPlayers_.begin(), mutedPlayers_.end(), c.player) != mutedPlayers_.end())
            std::fill(conv, conv + kBufferFrames * 2, int16_t(0));
        applyEnvelope(c, conv);
        c.envelopePosition += kBufferFrames;
        if (c.fadeIn && (c.kind == Channel::Stream || c.netStream)) {
            c.fadeIn = false;
            const int32_t span = std::min(kBufferFrames, 11025);
            for (int32_t f = 0; f < span; ++f) {
                const int64_t level = int64_t(32768) * f / span;
                conv[2 * f] = int16_t((level * conv[2 * f]) >> 15);
                conv[2 * f + 1] = int16_t((level * conv[2 * f + 1]) >> 15);
            }
        }
        SoundXform x = global_;
        if (c.hasXform) {
            x = combine(c.xform, global_);
        } else if (c.timeline) {
            x = combine(global_, timelineTransform(*c.timeline));
        }
        applyXform(conv, kBufferFrames, x);
        int32_t lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
        for (int32_t f = 0; f < kBufferFrames; ++f)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min<int32_t>(lo[k], conv[2 * f + k]);
                hi[k] = std::max<int32_t>(hi[k], conv[2 * f + k]);
            }
        c.peakLeft = std::min(1.0, (hi[0] - lo[0]) / 65535.0);
        c.peakRight = std::min(1.0, (hi[1] - lo[1]) / 65535.0);
        if (!output) continue;
        ++contributing;
        for (int32_t s = 0; s < kBufferFrames * 2; ++s) sum_[s] += conv[s];
    }
    mixing_ = false;
    for (int32_t s = 0; s < kBufferFrames * 2; ++s) out[s] = saturate(sum_[s]);
    for (int i = 0; i < 512; ++i) {
        spectrum_[0][i] = out[2 * i];
        spectrum_[1][i] = out[2 * i + 1];
    }
    retireFinished();
}

void SoundMix::render(int16_t* out, int32_t frames, double nowMs) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    render(out, frames);
    outputMs_ = nowMs;
    for (auto& c : channels_)
        if (c->kind == Channel::Stream && c->bufferCount > 0 && !c->starving) c->lastHeardMs = nowMs;
}

void SoundMix::render(int16_t* out, int32_t frames) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    while (frames > 0) {
        if (pendingRead_ >= kBufferFrames) {
            mixBuffer(pending_.data());
            pendingRead_ = 0;
        }
        const int32_t n = std::min(frames, kBufferFrames - pendingRead_);
        std::memcpy(out, pending_.data() + pendingRead_ * 2, size_t(n) * 4);
        out += n * 2;
        pendingRead_ += n;
        frames -= n;
    }
}

} // namespace qelmedia
