#include "media/PlatformVideoPlayer.h"

#include "media/AvLib.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "net/URLStream.h"
#include "net/UrlStrings.h"
#include "player/UrlResolution.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <sys/stat.h>

namespace qelmedia {

namespace {

constexpr double kFramesPerMs = 44.1;
// The worker reads ahead this much sound, and at most this many pictures.
constexpr size_t kMaxPcmFrames = 44100 * 3;
constexpr size_t kMaxPictures = PlatformAvcDecoder::kMaxQueued - 8;
constexpr size_t kMaxPictureBytes = PlatformAvcDecoder::kMaxQueuedBytes / 2;
// Playing starts (and starts again after running dry) with this much.
constexpr size_t kStartPcmFrames = 44100 / 2;
constexpr size_t kStartPictures = 8;

int64_t toMs(int64_t v, AVRational base) {
    return v == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av().av_rescale_q(v, base, AVRational{1, 1000});
}

// The bytes of all the samples of all the tracks, as a movie file's index
// lists them (not its boxes); a live stream's playlist lists none.
double sampleBytes(AVFormatContext* fmt) {
    double total = 0;
    for (unsigned i = 0; i < fmt->nb_streams; i++) {
        AVStream* st = fmt->streams[i];
        const int n = av().avformat_index_get_entries_count(st);
        for (int k = 0; k < n; k++)
            if (const AVIndexEntry* e = av().avformat_index_get_entry(st, k))
                total += double(e->size);
    }
    return total;
}

// The application's folders by name ("app:/" and "app-storage:/", any
// case): the path of the name, decoded, step by step from the folder's
// root; a parent step never leaves the folder. Query and fragment are not
// part of it. False when the name is not of these schemes.
bool sandboxPath(const std::string& name, const coreplayer::NetOptions& options, std::string& path, bool& storage) {
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (name.size() < n)
            return false;
        for (size_t i = 0; i < n; i++)
            if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
                return false;
        return true;
    };
    size_t at;
    if (startsWith("app:/")) {
        at = 4;
        storage = false;
    } else if (startsWith("app-storage:/")) {
        at = 12;
        storage = true;
    } else {
        return false;
    }
    const std::string& root = storage ? options.appStorageRoot : options.appRoot;
    const std::string rest = coreplayer::percentDecode(name.substr(at, name.find_first_of("?#", at) - at));
    std::vector<std::string> kept;
    size_t from = 0;
    while (from <= rest.size()) {
        size_t to = rest.find('/', from);
        if (to == std::string::npos)
            to = rest.size();
        const std::string step = rest.substr(from, to - from);
        if (step == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (!step.empty() && step != ".") {
            kept.push_back(step);
        }
        from = to + 1;
    }
    path.clear();
    if (root.empty())
        return true;
    path = root;
    for (const std::string& step : kept)
        path += "/" + step;
    return true;
}

} // namespace

PlatformVideoPlayer::PlatformVideoPlayer() = default;

PlatformVideoPlayer::~PlatformVideoPlayer() { stop(); }

void PlatformVideoPlayer::post(Event e) { events_.push_back(e); }

void PlatformVideoPlayer::stopThread() {
    {
        // Under the lock: the worker either sees it before it waits or is
        // woken.
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    quit_ = false;
}

PlatformVideoPlayer::Source PlatformVideoPlayer::resolve(const std::string& name, const std::string& base) {
    using coreplayer::UrlResolution;
    Source out;
    UrlResolution from, target;
    const bool hasBase = !base.empty() && from.resolve(base);
    const coreplayer::NetOptions& options = coreplayer::NetOptions::shared();
    std::string path;
    bool storage = false;
    if (sandboxPath(name, options, path, storage)) {
        // Content from the web reads no file of this machine, as no other
        // load of its sandbox does.
        if (hasBase && from.kind() == UrlResolution::kHttp) {
            out.kind = Source::kUnplayable;
            return out;
        }
        return fileSource(path);
    }
    const std::string escaped = coreplayer::escapeUrlForRequest(name);
    // A parent step is refused before resolution could hide it.
    if (name.empty() || coreplayer::hasDotDotSegment(escaped, true) ||
        !target.resolve(escaped, hasBase ? &from : nullptr))
        return out;
    path = coreplayer::percentDecode(target.path());
    if (target.kind() == UrlResolution::kHttp) {
        out.kind = Source::kWeb;
        out.open = target.url();
        return out;
    }
    // Content from the web reads no file of this machine, as no other load
    // of its sandbox does: a file, app or app-storage name from it fails.
    if (hasBase && from.kind() == UrlResolution::kHttp) {
        out.kind = Source::kUnplayable;
        return out;
    }
    switch (target.kind()) {
    case UrlResolution::kFile:
        break;
    case UrlResolution::kApp:
        path = options.appRoot.empty() ? std::string() : options.appRoot + "/" + path;
        break;
    case UrlResolution::kAppStorage:
        path = options.appStorageRoot.empty() ? std::string() : options.appStorageRoot + "/" + path;
        break;
    default:
        // Other schemes name nothing the player reads: it tries and fails.
        out.kind = Source::kUnplayable;
        return out;
    }
    return fileSource(path);
}

PlatformVideoPlayer::Source PlatformVideoPlayer::fileSource(const std::string& path) {
    Source out;
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return out;
    out.kind = Source::kFile;
    out.open = path;
    return out;
}

void PlatformVideoPlayer::play(const std::string& name, const std::string& base) {
    stop();
    const Source source = resolve(name, base);
    {
        std::lock_guard<std::mutex> hold(lock_);
        generation_++;
        events_.clear();
        pcm_.clear();
        pictures_.clear();
        hasAudio_ = hasVideo_ = ready_ = readEnded_ = endPosted_ = paused_ = bufferFull_ = false;
        buffering_ = true;
        seekTo_ = -1;
        baseMs_ = 0;
        framesPlayed_ = 0;
        wallStart_ = -1;
        lastPictureMs_ = -1;
        durationMs_ = 0;
        width_ = height_ = 0;
        bytesTotal_ = 0;
    }
    if (coreplayer::SoundService* mixer = coreplayer::soundService()) {
        coreplayer::ScriptSoundPlay play;
        play.source = this;
        play.xform = xform_;
        channel_ = mixer->playScriptSound(play, nullptr);
    }
    if (source.kind == Source::kNotFound || source.kind == Source::kUnplayable) {
        std::lock_guard<std::mutex> hold(lock_);
        post(source.kind == Source::kNotFound ? Event::kNotFound : Event::kFailed);
        return;
    }
    worker_ = std::thread(&PlatformVideoPlayer::run, this, source, generation_);
}

void PlatformVideoPlayer::stop() {
    if (channel_)
        if (coreplayer::SoundService* mixer = coreplayer::soundService())
            mixer->stopChannel(channel_);
    channel_ = 0;
    stopThread();
}

void PlatformVideoPlayer::pause(bool paused) {
    std::lock_guard<std::mutex> hold(lock_);
    if (paused == paused_)
        return;
    if (paused && wallStart_ >= 0) {
        baseMs_ += std::max(0.0, now_ - wallStart_);
        wallStart_ = -1;
    }
    paused_ = paused;
}

bool PlatformVideoPlayer::seek(double ms) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!ready_ || !(ms >= 0) || !(durationMs_ > ms))
        return false;
    seekTo_ = ms;
    pcm_.clear();
    pictures_.clear();
    baseMs_ = ms;
    framesPlayed_ = 0;
    wallStart_ = -1;
    lastPictureMs_ = -1;
    readEnded_ = endPosted_ = bufferFull_ = false;
    buffering_ = true;
    wake_.notify_all();
    return true;
}

double PlatformVideoPlayer::clock() const {
    if (hasAudio_)
        return baseMs_ + double(framesPlayed_) / kFramesPerMs;
    return baseMs_ + (wallStart_ >= 0 ? std::max(0.0, now_ - wallStart_) : 0);
}

double PlatformVideoPlayer::timeMs() const {
    std::lock_guard<std::mutex> hold(lock_);
    return clock();
}

double PlatformVideoPlayer::durationMs() const {
    std::lock_guard<std::mutex> hold(lock_);
    return durationMs_;
}

int32_t PlatformVideoPlayer::width() const {
    std::lock_guard<std::mutex> hold(lock_);
    return width_;
}

int32_t PlatformVideoPlayer::height() const {
    std::lock_guard<std::mutex> hold(lock_);
    return height_;
}

double PlatformVideoPlayer::bytesTotal() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytesTotal_;
}

bool PlatformVideoPlayer::hasVideo() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hasVideo_;
}

void PlatformVideoPlayer::setSoundTransform(const coreplayer::SoundXform& xform) {
    xform_ = xform;
    if (channel_)
        if (coreplayer::SoundService* mixer = coreplayer::soundService())
            mixer->setChannelTransform(channel_, xform);
}

std::vector<PlatformVideoPlayer::Event> PlatformVideoPlayer::events(double nowMs) {
    std::lock_guard<std::mutex> hold(lock_);
    const double elapsed = std::max(0.0, nowMs - now_);
    now_ = nowMs;
    if (ready_) {
        // Pictures with no sound left to time them (the sound ended first,
        // or a stretch of it is missing while the pictures fill the read
        // ahead): the clock goes on with the wall clock.
        const bool videoFull = hasVideo_ && (pictures_.size() >= kMaxPictures ||
                                             pictures_.bytes() >= kMaxPictureBytes);
        if (hasAudio_ && pcm_.empty() && (readEnded_ || videoFull) && !buffering_ && !paused_ && seekTo_ < 0)
            framesPlayed_ += int64_t(elapsed * kFramesPerMs);
        // Buffering: playing waits for enough sound and pictures (or the
        // end, or a full read ahead).
        const bool full = readEnded_ || videoFull || (hasAudio_ && pcm_.size() / 2 >= kMaxPcmFrames);
        const bool enough = full || ((!hasAudio_ || pcm_.size() / 2 >= kStartPcmFrames) &&
                                     (!hasVideo_ || pictures_.size() >= std::min(kStartPictures, kMaxPictures)));
        if (buffering_ && enough && seekTo_ < 0) {
            buffering_ = false;
            post(Event::kLikelyToKeepUp);
        }
        if (!bufferFull_ && full && seekTo_ < 0) {
            bufferFull_ = true;
            post(Event::kBufferFull);
        }
        if (!buffering_ && !paused_ && !hasAudio_ && wallStart_ < 0)
            wallStart_ = now_;
        // The end: everything read has played.
        const double t = clock();
        const bool drained = (!hasAudio_ || pcm_.empty()) && (!hasVideo_ || pictures_.nextTime() < 0 ||
                                                               double(pictures_.nextTime()) <= t);
        if (readEnded_ && drained && !endPosted_ && !buffering_) {
            endPosted_ = true;
            if (!hasAudio_) {
                baseMs_ = t;
                wallStart_ = -1;
            }
            post(Event::kEnded);
        } else if (!readEnded_ && !videoFull && !buffering_ && hasAudio_ && pcm_.empty()) {
            // Ran dry: wait for the worker again.
            buffering_ = true;
            bufferFull_ = false;
            post(Event::kBufferEmpty);
        }
    }
    std::vector<Event> out;
    out.swap(events_);
    return out;
}

bool PlatformVideoPlayer::takePicture(coreplayer::VideoPicture& out) {
    const double t = timeMs();
    std::lock_guard<std::mutex> hold(lock_);
    int64_t pts = 0;
    if (!pictures_.take(t, out, &pts))
        return false;
    lastPictureMs_ = double(pts);
    wake_.notify_all();
    return true;
}

int32_t PlatformVideoPlayer::pullSamples(float* stereo, int32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    int32_t done = 0;
    if (ready_ && !paused_ && !buffering_ && seekTo_ < 0) {
        while (done < frames && pcm_.size() >= 2) {
            stereo[2 * done] = float(pcm_.front()) / 32768.0f;
            pcm_.pop_front();
            stereo[2 * done + 1] = float(pcm_.front()) / 32768.0f;
            pcm_.pop_front();
            done++;
        }
        framesPlayed_ += done;
        if (done > 0)
            wake_.notify_all();
    }
    std::fill(stereo + 2 * done, stereo + 2 * frames, 0.0f);
    return frames;
}

void PlatformVideoPlayer::run(Source source, uint64_t generation) {
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    av().av_dict_set(&options, "rw_timeout", "15000000", 0);
    // The reader opens what the URL names and nothing else: a playlist of
    // the web reaches only the web, a local one only files.
    const bool web = source.kind == Source::kWeb;
    av().av_dict_set(&options, "protocol_whitelist", web ? "http,https,tcp,tls,crypto" : "file,crypto", 0);
    const std::string url = web ? source.open : "file:" + source.open;
    // Reading stops when the player does.
    AVIOInterruptCB interrupt{[](void* self) { return static_cast<PlatformVideoPlayer*>(self)->quit_ ? 1 : 0; },
                              this};
    fmt = av().avformat_alloc_context();
    if (fmt)
        fmt->interrupt_callback = interrupt;
    const int opened = fmt ? av().avformat_open_input(&fmt, url.c_str(), nullptr, &options) : -1;
    av().av_dict_free(&options);
    if (opened < 0) {
        // Refused, missing on the server, or not a movie: the item fails.
        std::lock_guard<std::mutex> hold(lock_);
        if (generation == generation_ && !quit_)
            post(Event::kFailed);
        return;
    }
    int videoIndex = -1, audioIndex = -1;
    if (av().avformat_find_stream_info(fmt, nullptr) >= 0) {
        for (unsigned i = 0; i < fmt->nb_streams; i++) {
            const AVCodecParameters* par = fmt->streams[i]->codecpar;
            if (par->codec_id == AV_CODEC_ID_H264 && videoIndex < 0)
                videoIndex = int(i);
            else if (par->codec_id == AV_CODEC_ID_AAC && audioIndex < 0)
                audioIndex = int(i);
        }
    }
    // The decoders are the worker's: it decodes without the lock, which
    // the mixer's pull takes, and hands the results over under it.
    PlatformAvcDecoder video;
    PlatformAacDecoder audio;
    bool ok = videoIndex >= 0 || audioIndex >= 0;
    if (ok && videoIndex >= 0) {
        const AVCodecParameters* par = fmt->streams[videoIndex]->codecpar;
        ok = video.configure(par->extradata, size_t(std::max(0, par->extradata_size)));
    }
    if (ok && audioIndex >= 0) {
        const AVCodecParameters* par = fmt->streams[audioIndex]->codecpar;
        ok = audio.configure(par->extradata, size_t(std::max(0, par->extradata_size)));
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!ok) {
            if (!quit_)
                post(Event::kFailed);
            av().avformat_close_input(&fmt);
            return;
        }
        if (videoIndex >= 0) {
            width_ = fmt->streams[videoIndex]->codecpar->width;
            height_ = fmt->streams[videoIndex]->codecpar->height;
        }
        hasVideo_ = videoIndex >= 0;
        hasAudio_ = audioIndex >= 0;
        durationMs_ = fmt->duration > 0 ? double(fmt->duration) / 1000.0 : 0;
        bytesTotal_ = sampleBytes(fmt);
        ready_ = true;
        post(Event::kReady);
    }
    // Times from the start of the whole (a transport stream's clock starts
    // anywhere), the same for sound and pictures.
    const int64_t start = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / 1000 : 0;
    AVPacket* pkt = av().av_packet_alloc();
    std::vector<int16_t> sound;
    int64_t dropBeforeMs = -1;
    while (!quit_ && pkt) {
        int64_t seekTarget = -1;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Read ahead only so far.
            wake_.wait(hold, [&] {
                return quit_ || seekTo_ >= 0 ||
                       ((!hasAudio_ || pcm_.size() / 2 < kMaxPcmFrames) &&
                        (!hasVideo_ || (pictures_.size() < kMaxPictures && pictures_.bytes() < kMaxPictureBytes)) &&
                        !readEnded_);
            });
            if (quit_)
                break;
            if (seekTo_ >= 0) {
                seekTarget = int64_t(seekTo_);
                seekTo_ = -1;
            }
        }
        if (seekTarget >= 0) {
            av().av_seek_frame(fmt, -1, av().av_rescale(seekTarget + start, AV_TIME_BASE, 1000), AVSEEK_FLAG_BACKWARD);
            video.flush();
            audio.flush();
            dropBeforeMs = seekTarget;
            std::lock_guard<std::mutex> hold(lock_);
            pcm_.clear();
            pictures_.clear();
            readEnded_ = false;
            continue;
        }
        const int r = av().av_read_frame(fmt, pkt);
        sound.clear();
        if (r < 0) {
            video.drain();
        } else if (pkt->size > 0 && (pkt->stream_index == videoIndex || pkt->stream_index == audioIndex)) {
            const AVStream* st = fmt->streams[pkt->stream_index];
            const int64_t pts = toMs(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts, st->time_base);
            const int64_t at = pts == AV_NOPTS_VALUE ? 0 : pts - start;
            if (pkt->stream_index == videoIndex) {
                video.decodeUnit(pkt->data, size_t(pkt->size), at);
                if (dropBeforeMs >= 0)
                    video.pictures().dropBefore(dropBeforeMs);
            } else {
                audio.decodeFrame(pkt->data, size_t(pkt->size), sound);
                if (dropBeforeMs >= 0 && at < dropBeforeMs) {
                    const size_t skip = std::min(sound.size() / 2, size_t(double(dropBeforeMs - at) * kFramesPerMs));
                    sound.erase(sound.begin(), sound.begin() + ptrdiff_t(2 * skip));
                }
            }
        }
        if (r >= 0)
            av().av_packet_unref(pkt);
        std::lock_guard<std::mutex> hold(lock_);
        // A seek that came meanwhile makes what was decoded stale.
        if (seekTo_ >= 0) {
            video.pictures().clear();
            continue;
        }
        video.pictures().moveAllTo(pictures_);
        pcm_.insert(pcm_.end(), sound.begin(), sound.end());
        if (r < 0)
            readEnded_ = true;
    }
    av().av_packet_free(&pkt);
    av().avformat_close_input(&fmt);
}

} // namespace qelmedia
