/*
 * Decodes H.264 and AAC through libavcodec, and other FLV video through the installed software
 * decoders, into timed pictures and 44.1 kHz stereo samples. A configuration opens the codec,
 * coded units are sent in, and finished frames are read out at once: pictures are converted and
 * put in a PictureQueue ordered by time, samples are appended to the caller's vector. The queue
 * hands out the picture due at a given time and gives passed-over ones to a PictureRecycler, whose
 * storage the next pictures reuse. The recycler locks its lists; the decoders and the queue take
 * no lock here, so calls to one decoder must not overlap.
 */
#include "media/PlatformDecoders.h"

#include "media/AvLib.h"
#include "media/codecs/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qelmedia {

namespace {

// A megabyte more than any picture of the largest size could code to is
// still refused; a message past it is damaged.
constexpr size_t kMaxUnitBytes = size_t(64) << 20;

// The log level is one setting for the whole process, so the first decoder made sets it for all.
// Damaged input is then reported only through the return values and error_.
void quietLibraries() {
    static bool done = false;
    if (!done) {
        av().av_log_set_level(AV_LOG_QUIET);
        done = true;
    }
}

// Owns one libavcodec context. ctx is null until open() gets as far as allocating it;
// avcodec_free_context accepts null and resets the pointer, so freeing twice does no harm.
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() { av().avcodec_free_context(&ctx); }
    // Opens the decoder of the codec with this configuration.
    bool open(AVCodecID id, const uint8_t* config, size_t length) {
        // Reopening starts from a new context: nothing of the earlier configuration, reference
        // pictures or delayed frames carries over.
        av().avcodec_free_context(&ctx);
        const AVCodec* codec = av().avcodec_find_decoder(id);
        if (!codec)
            return false;
        ctx = av().avcodec_alloc_context3(codec);
        if (!ctx)
            return false;
        // One thread keeps frame threading out, which would hold back a frame for each extra
        // thread before giving the first.
        ctx->thread_count = 1;
        // A picture past the largest size is refused before its frames are
        // allocated (a damaged or hostile parameter set claims any size).
        ctx->max_pixels = PlatformAvcDecoder::kMaxPixels;
        if (length > 0) {
            // The context takes ownership of extradata and frees it itself, so it must come from
            // the library's allocator. The zeroed padding is required because the bitstream
            // readers may read past the end of the data.
            ctx->extradata = static_cast<uint8_t*>(av().av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata)
                return false;
            std::memcpy(ctx->extradata, config, length);
            ctx->extradata_size = int(length);
        }
        if (av().avcodec_open2(ctx, codec, nullptr) < 0) {
            av().avcodec_free_context(&ctx);
            return false;
        }
        return true;
    }
};

// Owns a packet for the length of one decode call. A failed allocation leaves p null, which fill()
// reports as out of memory.
struct Packet {
    AVPacket* p = av().av_packet_alloc();
    ~Packet() { av().av_packet_free(&p); }
    // A copy of one coded unit; false (with the reason) when it is empty,
    // past the limit or cannot be held.
    bool fill(const uint8_t* data, size_t length, std::string& error) {
        if (length == 0 || length > kMaxUnitBytes) {
            error = "empty or oversized coded unit";
            return false;
        }
        // The limit checked above also keeps the cast to int in range. av_new_packet adds the
        // padding the decoder needs, which the caller's buffer can't be relied on to have; this is
        // why the unit is copied.
        if (!p || av().av_new_packet(p, int(length)) < 0) {
            error = "out of memory";
            return false;
        }
        std::memcpy(p->data, data, length);
        return true;
    }
};

struct Frame {
    AVFrame* f = av().av_frame_alloc();
    ~Frame() { av().av_frame_free(&f); }
};

} // namespace

// ---- H.264 ----------------------------------------------------------------

struct PlatformAvcDecoder::Impl {
    CodecContext codec;
    bool configured = false;
    SwsContext* sws = nullptr;
    // What the present converter was made for. toPicture() makes a new one when one of these
    // differs from the frame, as a stream may change size or colour in the middle.
    int swsW = 0, swsH = 0, swsFormat = -1, swsSpace = -1, swsRange = -1;
    std::vector<uint32_t> scratch;
    Frame frame;
    // Borrowed from the owning PlatformAvcDecoder, which sets it in its constructor; toPicture()
    // uses it without a check.
    PictureRecycler* recycler = nullptr;
    ~Impl() { av().sws_freeContext(sws); }

    // Converts one decoded frame to opaque BGRA of the same size. False means the size is out of
    // range or the converter failed, and out must then not be shown. Nothing in out refers to the
    // frame afterwards, so the caller may release it.
    bool toPicture(const AVFrame* f, coreplayer::VideoPicture& out) {
        const int w = f->width, h = f->height;
        if (w <= 0 || h <= 0 || w > coreplayer::kMaxVideoSide || h > coreplayer::kMaxVideoSide ||
            int64_t(w) * h > PlatformAvcDecoder::kMaxPixels)
            return false;
        // The colour matrix the stream names (BT.709, SMPTE 240M, FCC;
        // BT.601 for any other or none) and its range.
        const int space = f->colorspace == AVCOL_SPC_BT709       ? SWS_CS_ITU709
                          : f->colorspace == AVCOL_SPC_SMPTE240M ? SWS_CS_SMPTE240M
                          : f->colorspace == AVCOL_SPC_FCC       ? SWS_CS_FCC
                                                                 : SWS_CS_ITU601;
        // The YUVJ formats mean full range by themselves, even where the frame's range field is
        // not set. Treating them as limited range would stretch the contrast.
        const int full = f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P ||
                         f->format == AV_PIX_FMT_YUVJ422P || f->format == AV_PIX_FMT_YUVJ444P;
        // Colour space and range belong to the comparison because they are applied only when the
        // converter is made. After a failure sws is null, so the next frame tries again.
        if (!sws || swsW != w || swsH != h || swsFormat != f->format || swsSpace != space || swsRange != full) {
            av().sws_freeContext(sws);
            // Bilinear, as a plain conversion of the same size picks no
            // scaling at all: the conversion alone.
            sws = av().sws_getContext(w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
            swsW = w;
            swsH = h;
            swsFormat = f->format;
            swsSpace = space;
            swsRange = full;
            if (!sws)
                return false;
            // The output is full-range RGB; brightness 0, contrast and
            // saturation 1 (16.16).
            av().sws_setColorspaceDetails(sws, av().sws_getCoefficients(space), full, av().sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     0, 1 << 16, 1 << 16);
        }
        out.width = w;
        out.height = h;
        out.hasAlpha = false;
        // Every pixel is written below: storage of a picture shown before
        // needs no clearing.
        out.pixels = recycler->takePixels(size_t(w) * size_t(h));
        // Recycled storage may come with another length, and new storage comes empty; only after
        // this does the vector hold exactly w * h pixels.
        out.pixels.resize(size_t(w) * size_t(h));
        // The converter writes whole groups of pixels: a width that is no
        // multiple of 16 goes through rows of a rounded-up stride (and a
        // spare row), of which the picture's columns are kept.
        const int padded = (w + 15) & ~15;
        // A width of 854 gives padded = 869 & ~15 = 864, so rows go to scratch with a stride of
        // 3456 bytes and 854 pixels of each are copied out. A width of 1920 stays 1920 and is
        // written straight into the picture.
        uint32_t* rows = out.pixels.data();
        if (padded != w) {
            scratch.assign(size_t(padded) * size_t(h + 1), 0);
            rows = scratch.data();
        }
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rows), nullptr, nullptr, nullptr};
        int dstStride[4] = {padded * 4, 0, 0, 0};
        if (av().sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride) != h)
            return false;
        if (padded != w)
            for (int y = 0; y < h; y++)
                std::memcpy(out.pixels.data() + size_t(y) * size_t(w), rows + size_t(y) * size_t(padded),
                            size_t(w) * 4);
        // BGRA bytes are 0xAARRGGBB words on this host; alpha is opaque.
        for (uint32_t& px : out.pixels)
            px |= 0xff000000u;
        return true;
    }
};

PlatformAvcDecoder::PlatformAvcDecoder() : impl_(std::make_unique<Impl>()) {
    quietLibraries();
    impl_->recycler = &recycler_;
    queue_.setRecycler(&recycler_);
}
PlatformAvcDecoder::~PlatformAvcDecoder() = default;

// Starts a new sequence: waiting pictures are dropped and the codec is reopened. configured turns
// true only after the open succeeds, so after a refusal decode() rejects NAL units until a good
// configuration comes. A length of 0 is allowed and opens the decoder without parameter sets;
// config is not read then and may be null.
bool PlatformAvcDecoder::configure(const uint8_t* config, size_t length) {
    impl_->configured = false;
    queue_.clear();
    if (length > kMaxUnitBytes) {
        error_ = "configuration too large";
        return false;
    }
    // An AVCDecoderConfigurationRecord, or parameter sets in Annex B form.
    const bool annexB = length >= 4 && config[0] == 0 && config[1] == 0 &&
                        (config[2] == 1 || (config[2] == 0 && config[3] == 1));
    if (length > 0 && !annexB && (length < 7 || config[0] != 1)) {
        error_ = "not an AVC decoder configuration";
        return false;
    }
    if (!impl_->codec.open(AV_CODEC_ID_H264, config, length)) {
        error_ = "the decoder refused the configuration";
        return false;
    }
    impl_->configured = true;
    error_.clear();
    return true;
}

// Sends one access unit and queues whatever pictures come out, which may be none or belong to
// earlier units, since the decoder reorders. On false, pictures finished before the damage are
// still queued.
bool PlatformAvcDecoder::decodeUnit(const uint8_t* data, size_t length, int64_t ptsMs) {
    if (!impl_->configured) {
        // An Annex B stream needs no configuration: its parameter sets come
        // in line.
        if (!configure(nullptr, 0))
            return false;
    }
    Packet pkt;
    if (!pkt.fill(data, length, error_))
        return false;
    pkt.p->pts = ptsMs;
    // Only the presentation time is known here. The decoder carries it through its reordering to
    // the frame it belongs to.
    pkt.p->dts = AV_NOPTS_VALUE;
    int r = av().avcodec_send_packet(impl_->codec.ctx, pkt.p);
    // EAGAIN means the decoder takes no input until its finished frames are read. They are read
    // and the same packet is sent once more, as it was not consumed the first time.
    if (r == AVERROR(EAGAIN)) {
        receive();
        r = av().avcodec_send_packet(impl_->codec.ctx, pkt.p);
    }
    receive();
    if (r < 0 && r != AVERROR(EAGAIN)) {
        error_ = "damaged access unit";
        return false;
    }
    error_.clear();
    return true;
}

// Takes an FLV video message: the low four bits of byte 0 are the codec, byte 1 is the packet
// type, bytes 2 to 4 are the composition time. That time is skipped, and ptsMs is used as given. A
// first byte of 0x17, for example, is a key frame (1) of codec 7, AVC.
bool PlatformAvcDecoder::decode(const uint8_t* data, size_t length, int64_t ptsMs) {
    if (length < 5 || (data[0] & 15) != coreplayer::kVideoCodecH264) {
        error_ = "short or not an AVC message";
        return false;
    }
    switch (data[1]) {
    case 0:
        return configure(data + 5, length - 5);
    case 1:
        // A message with a header and no NAL units is accepted as nothing to do; decodeUnit()
        // would refuse it as an empty unit.
        if (length == 5)
            return true;
        // Checked here although decodeUnit() can open the decoder by itself: that path is for
        // Annex B data, while the units in FLV carry length prefixes whose size only the
        // configuration tells.
        if (!impl_->configured) {
            error_ = "NAL units before the decoder configuration";
            return false;
        }
        return decodeUnit(data + 5, length - 5, ptsMs);
    case 2:
        drain();
        return true;
    default:
        error_ = "unknown AVC packet type";
        return false;
    }
}

// Reads frames until the decoder has no more to give, and queues them by time. A frame that can't
// be converted is left out and not counted, and the ones after it still go through.
void PlatformAvcDecoder::receive() {
    AVCodecContext* ctx = impl_->codec.ctx;
    if (!ctx)
        return;
    while (av().avcodec_receive_frame(ctx, impl_->frame.f) >= 0) {
        AVFrame* f = impl_->frame.f;
        // The library's estimate comes first, as it fills in missing or inconsistent timestamps;
        // the frame's own value is the fallback.
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        coreplayer::VideoPicture picture;
        const bool ok = impl_->toPicture(f, picture);
        av().av_frame_unref(f);
        if (!ok)
            continue;
        decoded_++;
        queue_.push(pts, std::move(picture));
    }
}

// At the end of a sequence, the null packet makes the decoder release the frames it held back for
// reordering. They join the queue, whereas flush() throws them away.
void PlatformAvcDecoder::drain() {
    if (!impl_->codec.ctx)
        return;
    av().avcodec_send_packet(impl_->codec.ctx, nullptr);
    receive();
    // The decoder takes data again after its drain.
    av().avcodec_flush_buffers(impl_->codec.ctx);
}

// ---- waiting pictures -------------------------------------------------------

namespace {
// One switch for all recyclers in the process, atomic because it is read before the recycler's
// lock is taken.
std::atomic<bool> gRecycling{true};
}

void PictureRecycler::setEnabled(bool on) { gRecycling.store(on); }
bool PictureRecycler::enabled() { return gRecycling.load(); }

// Takes the storage out of a picture that is no longer needed. With recycling off the picture is
// left untouched, and its owner frees it as usual.
void PictureRecycler::give(coreplayer::VideoPicture&& picture) {
    if (!enabled())
        return;
    std::vector<uint32_t> pixels = std::move(picture.pixels);
    std::shared_ptr<const PlaneStore> planes = std::move(picture.planeStore);
    // Resetting the picture lets go of what else it holds before the use count is read below. A
    // count of 1 then means that no other copy of the picture still draws from these planes;
    // shared ones are not kept, since the next picture would overwrite them.
    picture = coreplayer::VideoPicture();
    std::lock_guard<std::mutex> hold(lock_);
    // Only storage that fits the pictures being made now is worth keeping.
    if (pixelWords_ > 0 && pixels.capacity() >= pixelWords_ && pixels_.size() < kKept)
        pixels_.push_back(std::move(pixels));
    if (planes && planes.use_count() == 1 && planes_.size() < kKept)
        planes_.push_back(std::const_pointer_cast<PlaneStore>(planes));
}

// Returns storage with capacity for at least the asked number of words, or an empty vector when
// none waits. Its length and contents are left over from earlier use, so the caller must set the
// size and write all of it.
std::vector<uint32_t> PictureRecycler::takePixels(size_t words) {
    std::lock_guard<std::mutex> hold(lock_);
    if (words != pixelWords_) {
        // A new size: what waits was for the old one.
        pixelWords_ = words;
        // Going to a larger size drops the buffers that are too small. Going to a smaller one
        // keeps them, as they still fit.
        pixels_.erase(std::remove_if(pixels_.begin(), pixels_.end(),
                                     [&](const std::vector<uint32_t>& v) { return v.capacity() < words; }),
                      pixels_.end());
    }
    if (!pixels_.empty()) {
        std::vector<uint32_t> v = std::move(pixels_.back());
        pixels_.pop_back();
        reused_++;
        return v;
    }
    made_++;
    return {};
}

// The contents are those of an earlier picture, or empty when newly made; the caller fills them.
std::shared_ptr<PictureRecycler::PlaneStore> PictureRecycler::takePlanes() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!planes_.empty()) {
        std::shared_ptr<PlaneStore> s = std::move(planes_.back());
        planes_.pop_back();
        reused_++;
        return s;
    }
    made_++;
    return std::make_shared<PlaneStore>();
}

uint64_t PictureRecycler::reused() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reused_;
}

uint64_t PictureRecycler::made() const {
    std::lock_guard<std::mutex> hold(lock_);
    return made_;
}

void PictureQueue::recycle(coreplayer::VideoPicture&& picture) {
    if (recycler_)
        recycler_->give(std::move(picture));
}

// Pictures with equal times keep the order they came in. Past the count or byte limit the earliest
// are dropped, but one picture stays even if it alone exceeds the byte limit.
void PictureQueue::push(int64_t pts, coreplayer::VideoPicture&& picture) {
    // In time order (the decoder gives them so; a damaged stream may not).
    auto at = std::upper_bound(queue_.begin(), queue_.end(), pts,
                               [](int64_t v, const auto& e) { return v < e.first; });
    bytes_ += picture.heldBytes();
    queue_.insert(at, {pts, std::move(picture)});
    while (queue_.size() > kMaxQueued || (queue_.size() > 1 && bytes_ > kMaxQueuedBytes))
        popFront();
}

// The queue must not be empty. The subtraction is capped so that the byte sum can't go below zero
// if a picture's size has changed since it was added.
void PictureQueue::popFront() {
    bytes_ -= std::min(bytes_, queue_.front().second.heldBytes());
    recycle(std::move(queue_.front().second));
    queue_.pop_front();
}

// Keeps the picture that is showing at ms, not just later ones. With pictures at 0, 40 and 80 and
// ms = 50, the one at 0 goes; 40 stays because the next, 80, is not due yet.
void PictureQueue::dropBefore(int64_t ms) {
    while (queue_.size() > 1 && queue_[1].first <= ms)
        popFront();
}

// Each picture is placed by its time among those already in the target, whose limits apply. The
// entries left here are emptied shells, and clear() removes them and resets the byte sum.
void PictureQueue::moveAllTo(PictureQueue& to) {
    for (auto& [pts, picture] : queue_)
        to.push(pts, std::move(picture));
    clear();
}

void PictureQueue::clear() {
    for (auto& entry : queue_)
        recycle(std::move(entry.second));
    queue_.clear();
    bytes_ = 0;
}

// Gives the latest picture due at t and drops the earlier ones, so a late caller skips ahead. With
// pictures at 0, 40 and 80 and t = 50, n is 2: 0 is recycled, 40 is returned and 80 waits. When
// none is due, out and ptsOut are left alone.
bool PictureQueue::take(double t, coreplayer::VideoPicture& out, int64_t* ptsOut) {
    size_t n = 0;
    while (n < queue_.size() && double(queue_[n].first) <= t)
        n++;
    if (n == 0)
        return false;
    if (ptsOut)
        *ptsOut = queue_[n - 1].first;
    for (size_t i = 0; i + 1 < n; i++)
        popFront();
    bytes_ -= std::min(bytes_, queue_.front().second.heldBytes());
    out = std::move(queue_.front().second);
    queue_.pop_front();
    return true;
}

// For a jump in the stream: waiting pictures, held-back frames and reference pictures go, while
// the configuration stays. Decoding should go on from a key frame, since later frames would refer
// to pictures that are gone.
void PlatformAvcDecoder::flush() {
    queue_.clear();
    if (impl_->codec.ctx)
        av().avcodec_flush_buffers(impl_->codec.ctx);
}

// ---- AAC ------------------------------------------------------------------

struct PlatformAacDecoder::Impl {
    CodecContext codec;
    bool configured = false;
    SwrContext* swr = nullptr;
    // The input format the resampler was made for, together with swrLayout; a frame that differs
    // gets a new resampler.
    int swrRate = 0, swrFormat = -1;
    bool mono = false;
    AVChannelLayout swrLayout{};
    Frame frame;
    std::vector<int16_t> scratch;
    ~Impl() {
        av().swr_free(&swr);
        av().av_channel_layout_uninit(&swrLayout);
    }

    // Appends the frame to out as interleaved 16-bit stereo at 44100 Hz. The resampler keeps a few
    // samples between calls for its filter, so the output length varies slightly from frame to
    // frame.
    bool resample(const AVFrame* f, std::vector<int16_t>& out) {
        if (f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || f->nb_samples <= 0)
            return false;
        if (!swr || swrRate != f->sample_rate || swrFormat != f->format ||
            av().av_channel_layout_compare(&swrLayout, &f->ch_layout) != 0) {
            av().swr_free(&swr);
            // Mono sound plays at its full level on both sides: it comes
            // out as one channel, doubled below (a mix down to stereo
            // would lower it by 3 dB).
            mono = f->ch_layout.nb_channels == 1;
            AVChannelLayout outLayout = mono ? AVChannelLayout(AV_CHANNEL_LAYOUT_MONO)
                                             : AVChannelLayout(AV_CHANNEL_LAYOUT_STEREO);
            AVChannelLayout in{};
            if (av().av_channel_layout_copy(&in, &f->ch_layout) < 0)
                return false;
            const bool made = av().swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, 44100, &in,
                                                  AVSampleFormat(f->format), f->sample_rate, 0, nullptr) >= 0 &&
                              av().swr_init(swr) >= 0;
            av().av_channel_layout_uninit(&in);
            if (!made) {
                av().swr_free(&swr);
                return false;
            }
            // Recorded only after success. A failed attempt leaves swr null, which makes the next
            // frame try again.
            swrRate = f->sample_rate;
            swrFormat = f->format;
            av().av_channel_layout_uninit(&swrLayout);
            av().av_channel_layout_copy(&swrLayout, &f->ch_layout);
        }
        // An upper bound per channel that includes samples held from earlier frames. Twice that is
        // room for stereo; mono output fills only the first half.
        const int room = av().swr_get_out_samples(swr, f->nb_samples);
        if (room <= 0)
            return true;
        scratch.resize(size_t(room) * 2);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
        const int got = av().swr_convert(swr, dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        // Each mono sample is written twice: 5, -3 becomes 5, 5, -3, -3.
        if (got > 0 && mono) {
            for (int i = 0; i < got; i++)
                out.insert(out.end(), 2, scratch[size_t(i)]);
        } else if (got > 0) {
            out.insert(out.end(), scratch.begin(), scratch.begin() + 2 * size_t(got));
        }
        return got >= 0;
    }
};

PlatformAacDecoder::PlatformAacDecoder() : impl_(std::make_unique<Impl>()) { quietLibraries(); }
PlatformAacDecoder::~PlatformAacDecoder() = default;

// A length of 0 opens the decoder without a configuration, for frames that bring their own ADTS
// headers. The resampler is left as it is, since resample() compares the format of each frame
// anyway.
bool PlatformAacDecoder::configure(const uint8_t* config, size_t length) {
    impl_->configured = false;
    if (length > 64) {
        error_ = "not an AudioSpecificConfig";
        return false;
    }
    if (!impl_->codec.open(AV_CODEC_ID_AAC, config, length)) {
        error_ = "the decoder refused the configuration";
        return false;
    }
    impl_->configured = true;
    error_.clear();
    return true;
}

// Decodes one frame and appends its sound to out, which is not cleared. On false, out may still
// have gained samples from frames that came through. All output is read after each send, so the
// decoder has room for the next packet.
bool PlatformAacDecoder::decodeFrame(const uint8_t* data, size_t length, std::vector<int16_t>& out) {
    if (!impl_->configured && !configure(nullptr, 0))
        return false;
    Packet pkt;
    if (!pkt.fill(data, length, error_))
        return false;
    const int r = av().avcodec_send_packet(impl_->codec.ctx, pkt.p);
    bool ok = r >= 0;
    while (av().avcodec_receive_frame(impl_->codec.ctx, impl_->frame.f) >= 0) {
        // resample() stands first so that it runs even when ok is already false; the other way
        // round, a failure would discard good sound that follows.
        ok = impl_->resample(impl_->frame.f, out) && ok;
        av().av_frame_unref(impl_->frame.f);
    }
    if (!ok)
        error_ = "damaged frame";
    else
        error_.clear();
    return ok;
}

// Takes an FLV audio message: the high four bits of byte 0 are the format, 10 for AAC (0xAF >> 4 =
// 10), and byte 1 tells a configuration (0) from a raw frame (1).
bool PlatformAacDecoder::decode(const uint8_t* data, size_t length, std::vector<int16_t>& out) {
    if (length < 2 || (data[0] >> 4) != 10) {
        error_ = "short or not an AAC message";
        return false;
    }
    if (data[1] == 0)
        return configure(data + 2, length - 2);
    if (data[1] != 1) {
        error_ = "unknown AAC packet type";
        return false;
    }
    // Raw frames have no header to tell rate and channels, so decodeFrame() must not be left to
    // open the decoder without a configuration here.
    if (!impl_->configured) {
        error_ = "a frame before the AudioSpecificConfig";
        return false;
    }
    return decodeFrame(data + 2, length - 2, out);
}

void PlatformAacDecoder::flush() {
    if (impl_->codec.ctx)
        av().avcodec_flush_buffers(impl_->codec.ctx);
    // Initialising again empties the resampler's filter, so no sound from before a jump runs into
    // what follows.
    if (impl_->swr)
        av().swr_init(impl_->swr);
}

// With no factory installed, or none of its decoders for this codec, decoder_ stays empty and
// decode() returns false for each message.
SoftwarePictureDecoder::SoftwarePictureDecoder(int32_t codec) {
    if (coreplayer::VideoDecoderFactory* factory = coreplayer::videoDecoderFactory())
        decoder_ = factory->create(codec);
    // The pixels are made when a renderer asks for them: the GPU renderer
    // draws the planes.
    if (decoder_)
        decoder_->setPixelsOnDemand(true);
    queue_.setRecycler(&recycler_);
}

bool SoftwarePictureDecoder::decode(const uint8_t* data, size_t length, int64_t ptsMs) {
    if (!decoder_)
        return false;
    // On failure, a picture the decoder still has stays on show. If it has none, one empty picture
    // is queued at this time to blank the display; showing_ keeps further failures from queueing
    // more.
    if (coreplayer::decodeFlvVideoMessage(*decoder_, data, length) != coreplayer::VideoDecodeResult::kDecoded) {
        // A picture too large to show leaves none: nothing is shown from then.
        if (decoder_->picture().empty() && showing_) {
            showing_ = false;
            queue_.push(ptsMs, coreplayer::VideoPicture());
        }
        return false;
    }
    // The decoder keeps its picture, which later frames may build on, so the contents are copied
    // and not moved out.
    const coreplayer::VideoPicture& made = decoder_->picture();
    coreplayer::VideoPicture picture;
    picture.width = made.width;
    picture.height = made.height;
    picture.hasAlpha = made.hasAlpha;
    if (made.pixelsPending && made.convert && made.planes.valid()) {
        // The planes are copied and the pixels left to be made: a picture
        // only the GPU renderer shows is never converted on the CPU.
        // The copies go to storage of a picture shown before when one waits.
        picture.convert = made.convert;
        picture.pixelsPending = true;
        if (!picture.empty()) {
            std::shared_ptr<PictureRecycler::PlaneStore> store = recycler_.takePlanes();
            picture.planes = coreplayer::copyVideoPlanes(made.planes, made.width, made.height, store->bytes, store->terms);
            // The picture shares ownership of the plane storage. It goes back into use only when
            // give() finds no other holder.
            picture.planeStore = std::move(store);
        }
    } else {
        const std::vector<uint32_t>& argb = made.argb();
        picture.pixels = recycler_.takePixels(argb.size());
        picture.pixels.assign(argb.begin(), argb.end());
    }
    decoded_++;
    // Must be read before the push, which moves the picture away.
    showing_ = !picture.empty();
    queue_.push(ptsMs, std::move(picture));
    return true;
}

} // namespace qelmedia
