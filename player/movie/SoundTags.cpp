// Timeline sounds: sound characters, event sounds and the stream sound. The
// mixer behind MovieSoundMixer plays them; the timeline tells it what and when.
#include <algorithm>
#include <cstdint>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

void ScriptThread::defineSound(int code) { defineSoundFrom(reader_, code); }

void ScriptThread::defineSoundFrom(SWFStream& reader, int code) {
    const uint16_t id = reader.readU16();
    CharacterDef* c = movie_->createCharacter(id, reader.tagStart());
    if (!c) return;
    c->kind = kCharSound;
    c->tag = static_cast<uint16_t>(code);
    SoundKindData& s = c->kindData.sound;
    s.format = reader.readU8();
    s.sampleCount = static_cast<int32_t>(reader.readU32());
    const int nibble = s.format >> 4;
    if (nibble == 2) s.seekSamples = reader.readU16();
    if (nibble > 11 || nibble == 9 || nibble == 10) {
        movie_->releaseCharacter(id, true);
        return;
    }
    s.variant = code == 1022;
    if (nibble == 11) {
        // Speex is 16 kHz mono whatever the rate bits say; its decoder
        // gives the sound at 44.1 kHz (441 frames for every 160).
        s.format = 0xBE;
        s.sampleCount = static_cast<int32_t>(std::min<int64_t>(int64_t(uint32_t(s.sampleCount)) * 441 / 160, INT32_MAX));
    }
    const int32_t p = reader.position();
    if (p > reader.end()) {
        reader.setError();
        return;
    }
    s.data = movie_->data() + p;
    s.dataLength = reader.end() - p;
    c->data = s.data;
    c->dataLength = s.dataLength;
}

void ScriptThread::startSound(int code) {
    // While the stream plays its feeder starts the event sounds it passes.
    if ((flags_ & kSeeking) || (soundState_ && soundState_->channelOpen)) return;
    startSoundFrom(reader_, code);
}

void ScriptThread::startSoundFrom(SWFStream& r, int code) {
    CharacterDef* sound = nullptr;
    if (code == 89) {
        if (!movie_->isAS3()) return;
        std::unique_ptr<char[]> className = r.readStringCopy();
        MovieScriptHost* script = host_ ? host_->scriptHost() : nullptr;
        if (className && script) sound = script->characterForClass(movie_, className.get());
    } else {
        sound = movie_->findCharacter(r.readU16());
    }
    SoundInfo info;
    r.readSoundInfo(&info);
    if (!sound || sound->kind != kCharSound || movie_->soundsDisabled() || r.error() || !host_) return;
    if (MovieSoundMixer* mixer = host_->soundMixer()) mixer->startEventSound(this, sound, info, movie_->version());
}

void ScriptThread::readSoundStreamHead() {
    TimelineSoundState* s = soundState();
    s->playbackFormat = reader_.readU8();
    s->streamFormat = reader_.readU8();
    s->samplesPerBlock = reader_.readU16();
    s->latencySeek = (s->streamFormat >> 4) == 2 ? reader_.readU16() : 0;
    s->finished = false;
    s->buffering = false;
}

void ScriptThread::startStreamSound() {
    if ((flags_ & kSeeking) || !(flags_ & kPlaying) || movie_->soundsDisabled() || !host_) return;
    TimelineSoundState* s = soundState();
    if (s->channelOpen || (s->streamFormat >> 4) > 6) return;
    MovieSoundMixer* mixer = host_->soundMixer();
    if (!mixer) return;
    // Start positions count 44.1 kHz samples.
    const int shift = 3 - ((s->streamFormat >> 2) & 3);
    StreamSoundStart start;
    start.playbackFormat = static_cast<uint8_t>(s->playbackFormat);
    start.streamFormat = s->streamFormat;
    start.samplesPerBlock = s->samplesPerBlock;
    start.latencySeek = s->latencySeek;
    start.startSample = currentFrame_ > 0 ? currentFrame_ * (s->samplesPerBlock << shift) : 0;
    start.swfVersion = movie_->version();
    s->finished = false;
    s->feedPass = s->timelinePass = 0;
    s->heldSounds.clear();
    s->framesFed = currentFrame_;
    s->feedPosition = reader_.tagStart();
    s->channelOpen = true;
    if (!mixer->startStreamSound(this, start)) s->channelOpen = false;
}

int ScriptThread::feedStreamSound() {
    TimelineSoundState* s = soundState();
    if (s->finished || !s->channelOpen) return 0;
    if (s->buffering) {
        // Wait until a buffer's worth of frames has arrived: the player's
        // stream-sound buffer time.
        const int32_t seconds = host_ ? host_->soundBufferTime() : -1;
        const double bufferMs = seconds >= 0 ? seconds * 1000.0 : 5000;
        const double perFrame = movie_->msPerFrame();
        const int32_t frames = perFrame > 0 ? static_cast<int32_t>(bufferMs / perFrame + 0.5) : 100;
        if (movie_->framesLoaded() < s->framesFed + frames) return 0;
        s->buffering = false;
    }
    SWFStream r;
    r.attachAt(reader_, s->feedPosition, dataEnd());
    MovieSoundMixer* mixer = host_ ? host_->soundMixer() : nullptr;
    bool wrapped = false;
    for (;;) {
        r.setPosition(s->feedPosition);
        const int code = r.readTagHeader(dataEnd());
        if (code == SWFStream::kTagBad) {
            markContentInvalid("a tag header is invalid");
            return 0;
        }
        if (code == SWFStream::kTagIncomplete) {
            s->buffering = true;
            return movie_->allBytesPresent() ? 1 : 0;
        }
        s->feedPosition = r.end();
        switch (code) {
        case 0:
            // A timeline that will loop feeds its next pass on: the decoder
            // keeps what it holds of this pass's last frames and gives it
            // out as the next pass's blocks come (no gap, nothing lost).
            if (!wrapped && (flags_ & kLoop) && (flags_ & kPlaying) && frameCount_ > 1 && s->framesFed > 0) {
                wrapped = true;
                ++s->feedPass;
                s->feedPosition = firstTag_;
                s->framesFed = 0;
                break;
            }
            s->finished = true;
            return 1;
        case 1:
            ++s->framesFed;
            return 1;
        case 14:
        case 1022:
            // A sound defined ahead of the timeline: the StartSound that
            // follows it here must find it (the timeline's own pass over
            // the tag later finds it defined).
            defineSoundFrom(r, code);
            if (r.error()) {
                r.clearError();
                markContentInvalid("a DefineSound tag reads past its end");
            }
            break;
        case 15:
        case 89:
            // The next pass's sounds wait for the timeline to begin it: a
            // timeline that stops on its last frame, or goes back to its
            // first itself, never plays them from here.
            if (s->feedPass > s->timelinePass)
                s->heldSounds.push_back({s->feedPass, code, r.position()});
            else
                startSoundFrom(r, code);
            break;
        case 19: {
            StreamSoundBlock block;
            const int nibble = s->streamFormat >> 4;
            if (nibble == 2) {
                block.mp3 = true;
                block.sampleCount = r.readU16();
                block.seekSamples = r.readS16();
            }
            const int32_t p = r.position();
            block.data = movie_->data() + p;
            block.length = r.end() - p;
            if (block.length < 0) block.length = 0;
            if (nibble >= 4 && nibble <= 6)
                block.sampleCount = block.length * 4;
            else if (nibble != 2)
                block.sampleCount = s->samplesPerBlock;
            block.restart = flags_ & kStreamRestart;
            clearFlags(kStreamRestart);
            if (mixer) mixer->pushStreamBlock(this, block);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace coreplayer
