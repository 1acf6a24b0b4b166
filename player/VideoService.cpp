/*
 * Carries decoded pictures from their makers to the renderers and the display nodes that show
 * them. A picture may hold ready ARGB words or only its planes, with conversion put off until
 * argb() is asked for the words. VideoFeed copies what a source presents, moves its serial on and
 * marks its viewers changed. videoHandOver passes a picture to a render pass without forcing the
 * conversion, and makeVideoPicturePixels makes the words later under a lock.
 */
#include "player/VideoService.h"

#include "player/VideoDisplay.h"
#include "player/movie/SObject.h"

#include <algorithm>
#include <mutex>

namespace coreplayer {

namespace {
// Held as a plain pointer and not deleted here: whoever installs the factory keeps it alive while
// it is set.
VideoDecoderFactory* gFactory = nullptr;
}

VideoDecoderFactory* videoDecoderFactory() { return gFactory; }
void setVideoDecoderFactory(VideoDecoderFactory* factory) {
    gFactory = factory;
    // Runs on each call, a null factory included, so it relies on the drawer registering just
    // once.
    installVideoDrawer();
}

const char* videoDecodeResultName(VideoDecodeResult r) {
    switch (r) {
    case VideoDecodeResult::kDecoded: return "decoded";
    case VideoDecodeResult::kNeedKeyFrame: return "no key frame yet";
    case VideoDecodeResult::kBadData: return "malformed frame";
    case VideoDecodeResult::kTooLarge: return "picture size out of range";
    case VideoDecodeResult::kUnsupported: return "unsupported codec feature";
    }
    return "?";
}

// Const, yet it fills the mutable pixels on first use. It takes no lock, so renderer bands that
// share a picture must go through makeVideoPicturePixels.
const std::vector<uint32_t>& VideoPicture::argb() const {
    if (pixelsPending) {
        pixelsPending = false;
        pixels.resize(size_t(std::max(0, width)) * size_t(std::max(0, height)));
        // A missing converter, invalid planes or a refused conversion all end in opaque black. The
        // flag is already down, so a failure is not tried again.
        if (!empty() && !(convert && planes.valid() && convert(planes, width, height, pixels.data())))
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
    }
    return pixels;
}

VideoHandOver videoHandOver(const VideoPicture& picture, const uint32_t* (*makePixels)(const void*)) {
    VideoHandOver h;
    // Read before argb() below, which would lower the flag. When it is true argb() is not called
    // at all.
    const bool later = picture.pixelsPending && picture.planes.valid();
    h.pixels = SurfacePixels{later ? nullptr : const_cast<uint32_t*>(picture.argb().data()), picture.width,
                             picture.height, picture.width * 4};
    if (picture.planes.valid()) {
        h.planes = picture.planes;
        if (later) {
            h.planes.makePixels = makePixels ? makePixels : [](const void* p) { return makeVideoPicturePixels(p); };
            // A bare pointer to the caller's picture, so a temporary must not be passed in.
            h.planes.pixelSource = &picture;
        }
    }
    return h;
}

RenderVideoPlanes copyVideoPlanes(const RenderVideoPlanes& from, int32_t width, int32_t height,
                                  std::vector<uint8_t>& bytes, std::vector<int16_t>& terms) {
    // Chroma sides round up so that odd sizes keep their last column and row: 5 x 3 gives 3 x 2
    // chroma, hence 15 + 2 * 6 = 27 bytes, or 42 with alpha.
    const size_t w = size_t(std::max(0, width)), h = size_t(std::max(0, height));
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Sized once before any pointer is taken, since a later resize could move the rows. For the
    // same reason `from` must not point into `bytes` or `terms`.
    bytes.resize(w * h * (from.a ? 2 : 1) + 2 * cw * ch);
    uint8_t* out = bytes.data();
    auto copy = [&](const uint8_t* in, int32_t stride, size_t pw, size_t ph) {
        const uint8_t* start = out;
        // Source rows advance by their stride and copied rows by their width, which drops the
        // padding.
        for (size_t y = 0; y < ph; ++y, out += pw) std::copy_n(in + y * size_t(stride), pw, out);
        return start;
    };
    RenderVideoPlanes to = from;
    to.y = copy(from.y, from.yStride, w, h);
    to.cb = copy(from.cb, from.cStride, cw, ch);
    to.cr = copy(from.cr, from.cStride, cw, ch);
    to.a = from.a ? copy(from.a, from.aStride, w, h) : nullptr;
    to.yStride = int32_t(w);
    to.cStride = int32_t(cw);
    to.aStride = from.a ? int32_t(w) : 0;
    terms.assign(from.terms, from.terms + 5 * 256);
    to.terms = terms.data();
    to.key = to.version = 0;
    // The copies belong to no picture yet, so the link to the source picture is cut; otherwise a
    // renderer could convert through a picture that has since changed.
    to.makePixels = nullptr;
    to.pixelSource = nullptr;
    return to;
}

void VideoPicture::keepPlanes() {
    if (!planes.valid() || empty()) return;
    auto store = std::make_shared<PlaneStore>();
    // The old store is released only by the assignment after this, so a second call can still read
    // the planes it holds.
    planes = copyVideoPlanes(planes, width, height, store->bytes, store->terms);
    planeStore = std::move(store);
}

const uint32_t* makeVideoPicturePixels(const void* picture, std::atomic<uint64_t>* made) {
    // One lock serves all pictures. The band that comes second finds pixelsPending false and gets
    // the words already made.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const auto* p = static_cast<const VideoPicture*>(picture);
    // Counted before argb() lowers the flag, so a picture already converted adds nothing.
    if (made && p->pixelsPending) ++*made;
    return p->argb().data();
}

void VideoFeed::present(int32_t width, int32_t height, const uint32_t* argb, int32_t rowWords, bool hasAlpha) {
    // Bad input empties the feed rather than keeping the previous picture; the serial still moves
    // but the frame count does not.
    if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide || !argb || rowWords < width) {
        clear();
        return;
    }
    hardware_ = false;
    // Planes left from an earlier picture would describe other pixels than the ones copied below.
    picture_.planes = RenderVideoPlanes{};
    picture_.pixelsPending = false;
    picture_.convert = nullptr;
    picture_.width = width;
    picture_.height = height;
    picture_.hasAlpha = hasAlpha;
    // Rows are packed on the way in: with width 4 and rowWords 6, row 1 is read from word 6 and
    // written at word 4.
    picture_.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(argb + size_t(y) * size_t(rowWords), width, picture_.pixels.data() + size_t(y) * size_t(width));
    ++serial_;
    ++frames_;
    touchViewers();
}

void VideoFeed::present(const VideoPicture& picture, bool hardware) {
    const RenderVideoPlanes& from = picture.planes;
    // Pending pixels stay so: the planes are copied and converted when
    // someone asks for the pixels.
    const bool pending = picture.pixelsPending && picture.convert && from.valid() && !picture.empty() &&
                         picture.width <= kMaxVideoSide && picture.height <= kMaxVideoSide;
    // The old words stay in picture_.pixels, stale, until argb() remakes them from the feed's own
    // planes.
    if (pending) {
        hardware_ = false;
        picture_.width = picture.width;
        picture_.height = picture.height;
        picture_.hasAlpha = picture.hasAlpha;
        picture_.pixelsPending = true;
        picture_.convert = picture.convert;
        ++serial_;
        ++frames_;
        touchViewers();
    } else {
        const std::vector<uint32_t>& argb = picture.argb();
        // This overload resets the planes and hardware_, and clears the feed when the size is
        // refused, so both are settled only after it returns.
        present(picture.width, picture.height, argb.data(), picture.width, picture.hasAlpha);
    }
    hardware_ = hardware && !picture_.empty();
    if (picture_.empty() || !from.valid()) return;
    RenderVideoPlanes& to = picture_.planes;
    to = copyVideoPlanes(from, picture.width, picture.height, planeBytes_, terms_);
    to.key = key_.value();
    // Taken after the serial has moved, so the planes carry the same key and version as
    // identity().
    to.version = serial_;
}

void VideoFeed::clear() {
    picture_.width = picture_.height = 0;
    picture_.pixels.clear();
    picture_.planes = RenderVideoPlanes{};
    picture_.pixelsPending = false;
    ++serial_;
    touchViewers();
}

void VideoFeed::addViewer(SObject* node) {
    // A null or repeated node is ignored, so one removeViewer undoes any number of adds.
    if (node && std::find(viewers_.begin(), viewers_.end(), node) == viewers_.end()) viewers_.push_back(node);
}

void VideoFeed::removeViewer(SObject* node) { viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), node), viewers_.end()); }

void VideoFeed::touchViewers() {
    // The nodes are not owned, so each must be removed before it is destroyed.
    for (SObject* node : viewers_) node->markChanged(SObject::kChangeGeneral);
}

} // namespace coreplayer
