#include "player/VideoDisplay.h"

#include "player/movie/CharacterDef.h"
#include "player/movie/RenderNode.h"
#include "platform/base/PlatformTrace.h"

#include <algorithm>
#include <vector>


namespace coreplayer {

void (*videoRenderStatesDue)(PlayerAvmCore& core) = nullptr;

namespace {
// Every live node state, for the render-state events (main thread only).
std::vector<VideoNodeState*>& liveStates() {
    static std::vector<VideoNodeState*> states;
    return states;
}
} // namespace

VideoNodeState::VideoNodeState(SObject* n) : node(n) { liveStates().push_back(this); }

VideoNodeState::~VideoNodeState() {
    if (feed) feed->removeViewer(node);
    auto& states = liveStates();
    states.erase(std::remove(states.begin(), states.end(), this), states.end());
}

void videoDecodersResumed() {
    for (VideoNodeState* s : liveStates())
        if (s->decoder && s->decodedFrame >= 0) s->awaitingKey = true;
}

VideoNodeState& videoStateOf(SObject& node) {
    if (!node.videoState) {
        auto s = std::make_unique<VideoNodeState>(&node);
        // A timeline video starts with its character's smoothing and deblocking.
        if (node.character && node.character->kind == kCharVideo) s->flags = node.character->kindData.video.flags;
        node.videoState = std::move(s);
    }
    return static_cast<VideoNodeState&>(*node.videoState);
}

void attachVideoFeed(SObject& node, std::shared_ptr<VideoFeed> feed) {
    VideoNodeState& s = videoStateOf(node);
    if (s.feed == feed) return;
    std::shared_ptr<VideoFeed> old = std::move(s.feed);
    if (old) old->removeViewer(&node);
    s.feed = std::move(feed);
    s.cleared = false;
    // The old source's picture goes with it: the next one shown is a first
    // output again and tells its render state, whatever its size.
    s.reportedWidth = s.reportedHeight = 0;
    if (s.feed) s.feed->addViewer(&node);
    node.markChanged(SObject::kChangeGeneral);
    if (!old) return;
    // The old source hears that it lost a viewer once this node's hold is gone.
    std::function<void()> letGo = old->onLetGo();
    old.reset();
    if (letGo) letGo();
}

namespace {

const VideoKindData* videoCharacter(const SObject& node) {
    const CharacterDef* c = node.character;
    return c && c->kind == kCharVideo ? &c->kindData.video : nullptr;
}

bool frameAt(const VideoKindData& v, int32_t n, const uint8_t*& data, size_t& length) {
    if (n < 0 || n >= v.frameCount || !v.frames || !v.frames[n] || v.frameLengths[n] <= 0) return false;
    data = v.frames[n];
    length = size_t(v.frameLengths[n]);
    return true;
}

// Brings the decoder to frame `target` of the character: forward from the
// frame it holds, or from the last key frame at or before the target when
// that is nearer or the target lies behind.
void decodeCharacterFrame(VideoNodeState& s, const VideoKindData& v, int32_t target) {
    if (s.noDecoder || target == s.decodedFrame) return;
    if (!s.decoder) {
        VideoDecoderFactory* factory = videoDecoderFactory();
        // Timeline characters know Sorenson, VP6 and the first screen video
        // only; the second version and H.264 come in streams alone.
        const bool known = v.codec == kVideoCodecSorenson || v.codec == kVideoCodecScreen ||
                           v.codec == kVideoCodecVp6 || v.codec == kVideoCodecVp6Alpha;
        s.decoder = factory && known ? factory->create(v.codec) : nullptr;
        if (!s.decoder) {
            s.noDecoder = true;
            s.lastError = "no decoder for video codec " + std::to_string(v.codec);
            platformTracef(1, "INFO: no decoder for video codec %d: the video shows nothing\r\n", int(v.codec));
            return;
        }
        platformTracef(1, "INFO: SW decoder(%d) has been enabled\r\n", int(v.codec));
        s.decoder->setDeblocking((v.flags >> 1) & 7);
        s.decoder->setDisplaySize(v.width, v.height);
        s.decodedFrame = -1;
    }
    int32_t start = s.decodedFrame < target ? s.decodedFrame + 1 : 0;
    for (int32_t k = target; k >= start; --k) {
        const uint8_t* data;
        size_t length;
        if (frameAt(v, k, data, length) && s.decoder->isKeyFrame(data, length)) {
            start = k;
            break;
        }
    }
    for (int32_t k = start; k <= target; ++k) {
        const uint8_t* data;
        size_t length;
        if (!frameAt(v, k, data, length)) continue;
        if (s.awaitingKey) {
            if (!s.decoder->isKeyFrame(data, length)) continue;
            s.awaitingKey = false;
        }
        if (s.decoder->decode(data, length) == VideoDecodeResult::kDecoded) continue;
        // The first refused frame of a character is logged; the picture before it stays.
        if (s.lastError.empty())
            platformTracef(1, "WARNING: video frame %d refused: %s\r\n", int(k), s.decoder->lastError().c_str());
        s.lastError = s.decoder->lastError();
    }
    s.decodedFrame = target;
}

class VideoDrawer final : public RenderNodeDrawer {
public:
    void draw(SObject& node, RenderNodeContext& ctx) override {
        const VideoPicture* picture = currentVideoPicture(node);
        if (!picture || picture->empty() || !ctx.paint) return;
        SRECT box;
        bounds(node, box);
        if (SRECT::isEmpty(box)) return;
        // The picture changes only when a frame is decoded or a source
        // presents, both outside the paint: it is handed over as it is.
        // Pixels still to be made from the planes are made only when a
        // renderer asks for them (the GPU renderer draws the planes).
        const VideoHandOver shown = videoHandOver(*picture);
        const SurfacePixels& pixels = shown.pixels;
        // The picture fills the object's box whatever its coded size.
        const int64_t sx = int64_t(box.xmax - box.xmin) * MATRIX::kFixedOne / picture->width;
        const int64_t sy = int64_t(box.ymax - box.ymin) * MATRIX::kFixedOne / picture->height;
        const MATRIX toObject{int32_t(sx), 0, 0, int32_t(sy), box.xmin, box.ymin, 0};
        const VideoNodeState* s = static_cast<const VideoNodeState*>(node.videoState.get());
        const bool smooth = s && (s->flags & 1);
        if (shown.planes.valid())
            ctx.addVideoPicture(pixels, shown.planes, toObject, smooth);
        else if (s && s->feed)
            // A source's picture (a camera's raw frames) stays as it is until
            // its next present: a renderer that keeps pixels keeps it.
            ctx.addPicture(pixels, toObject, smooth, s->feed->identity());
        else
            ctx.addPicture(pixels, toObject, smooth);
    }

    void bounds(const SObject& node, SRECT& out) override {
        const VideoNodeState* s = static_cast<const VideoNodeState*>(node.videoState.get());
        if (s && s->width > 0 && s->height > 0 && !videoCharacter(node)) {
            out = SRECT{0, s->width * 20, 0, s->height * 20};
            return;
        }
        RenderNodeDrawer::bounds(node, out);
    }

    uint64_t contentVersion(const SObject& node) override {
        const VideoNodeState* s = static_cast<const VideoNodeState*>(node.videoState.get());
        if (!s) return 0;
        return (s->feed ? s->feed->serial() : uint64_t(s->decodedFrame + 1)) * 2 + (s->cleared ? 1 : 0);
    }
};

} // namespace

const VideoPicture* currentVideoPicture(SObject& node) {
    VideoNodeState& s = videoStateOf(node);
    if (s.feed) {
        if (s.cleared && s.feed->serial() == s.clearedSerial) return nullptr;
        s.cleared = false;
        return s.feed->picture().empty() ? nullptr : &s.feed->picture();
    }
    const VideoKindData* v = videoCharacter(node);
    if (!v || v->frameCount == 0) return nullptr;
    const int32_t target = node.aux().ratio % v->frameCount;
    if (s.cleared) {
        if (uint64_t(target) == s.clearedSerial) return nullptr;
        s.cleared = false;
    }
    decodeCharacterFrame(s, *v, target);
    return s.decoder && !s.decoder->picture().empty() ? &s.decoder->picture() : nullptr;
}

bool takeDueRenderState(const std::function<bool(const SObject&)>& owned, DueRenderState& out) {
    // A copy: showing a timeline's picture decodes, which leaves the list
    // as it is, but nothing here should rely on that.
    const std::vector<VideoNodeState*> states = liveStates();
    for (VideoNodeState* s : states) {
        SObject* n = s->node;
        if (!n || !n->scriptObject || !owned(*n)) continue;
        const VideoPicture* p = currentVideoPicture(*n);
        if (!p || (p->width == s->reportedWidth && p->height == s->reportedHeight)) continue;
        s->reportedWidth = p->width;
        s->reportedHeight = p->height;
        out.node = n;
        out.accelerated = s->feed && s->feed->hardwareDecoded();
        out.codecInfo = s->feed ? s->feed->codecInfo() : s->decoder ? s->decoder->describe() : std::string();
        out.stream = s->feed && s->feed->fromStream();
        return true;
    }
    return false;
}

void clearVideo(SObject& node) {
    VideoNodeState& s = videoStateOf(node);
    s.cleared = true;
    // Until the source's next picture, or the next frame of a timeline's
    // character.
    const VideoKindData* v = s.feed ? nullptr : videoCharacter(node);
    s.clearedSerial = s.feed ? s.feed->serial() : v && v->frameCount ? uint64_t(node.aux().ratio % v->frameCount) : 0;
    node.markChanged(SObject::kChangeGeneral);
}

void installVideoDrawer() {
    static VideoDrawer drawer;
    static const bool installed = [] {
        setRenderDrawer(SObject::kVideo, &drawer);
        return true;
    }();
    (void)installed;
}

} // namespace coreplayer
