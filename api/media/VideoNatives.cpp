#include "api/media/VideoNatives.h"

#include "api/media/CameraNatives.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerMovie.h"
#include "player/TelemetrySpan.h"
#include "player/VideoDisplay.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "render/bitmap/BitmapDataImpl.h"

#include "vm/String.h"
#include "vm/Toplevel.h"

#include <algorithm>

using namespace skarvel;

namespace coreplayer {

namespace {

SObject* makeVideoNode(PlayerAvmCore&, DisplayObjectObject*) {
    auto* node = new SObject();
    node->flags |= SObject::kVisible;
    node->characterKind = SObject::kVideo;
    installVideoDrawer();
    videoStateOf(*node);
    return node;
}

// The flags byte of a video: bit 0 smoothing, bits 1-3 deblocking.
uint8_t& videoFlags(SObject& node) { return videoStateOf(node).flags; }

// Before a render: a "renderState" VideoEvent to each Video object of this
// core that shows its first picture, or a picture of another size than the
// one it told last. The decoder's codec line goes only to content whose
// root movie comes from the maker's domain, and to content of SWF 13 on; a
// stream's is also written to telemetry then.
void dispatchRenderStates(PlayerAvmCore& core) {
    auto owned = [&core](const SObject& n) {
        return static_cast<DisplayObjectObject*>(n.scriptObject)->core() == &core;
    };
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    DueRenderState due;
    while (takeDueRenderState(owned, due)) {
        // Kept on the stack while the handlers run.
        Atom video = static_cast<DisplayObjectObject*>(due.node->scriptObject)->toAtom();
        Atom codecInfo = nullStringAtom;
        // A decoder without a codec line (screen video) tells none.
        if (player && !due.codecInfo.empty() && player->isRootFromVendorSite()) {
            if (due.stream && player->telemetryActive()) {
                player->telemetry()->writeMetricText(".rend.video.codec", due.codecInfo.c_str());
                player->telemetry()->writeMetric(".rend.video.hwrender", due.accelerated ? 1 : 0);
            }
            if (player->givesCodecInfo())
                codecInfo = core.newStringUTF8(due.codecInfo.data(), int32_t(due.codecInfo.size()))->toAtom();
        }
        Atom argv[3] = {video, core.internStringUTF8(due.accelerated ? "accelerated" : "software")->toAtom(),
                        codecInfo};
        core.guarded([&] { core.callGlueMethod("videoRenderState", 3, argv); });
    }
}

} // namespace

VideoClass::VideoClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<VideoObject>;
    createDefaultPrototype();
    registerScriptNodeMaker("tevix.media.Video", makeVideoNode);
    videoRenderStatesDue = dispatchRenderStates;
}

VideoObject::VideoObject(VTable* ivtable, ScriptObject* delegate) : DisplayObjectObject(ivtable, delegate) {}

void VideoObject::ctor(int32_t width, int32_t height) {
    // The size rule of the content that makes the video (its SWF version).
    const int32_t version = static_cast<PlayerAvmCore*>(core())->runningSecurity().identity.swfVersion;
    if (width < 0 || height < 0 || !isBitmapSizeAllowed(version, width, height)) toplevel()->throwRangeError(2006);
    SObject* n = node();
    if (!n) return;
    // A class bound to a character of another kind (placed by a timeline,
    // or made from the library) cannot be a Video.
    PlayerAvmCore& player = *static_cast<PlayerAvmCore*>(core());
    const CharacterDef* c = n->character;
    CharacterDef* library = c ? nullptr : player.characterOfClass(traits());
    const CharacterDef* bound = c ? c : library ? library->resolved() : nullptr;
    if (bound && bound->kind != kCharVideo) {
        ClassClosure* cls = player.findClassOf(nullptr, "tevix.errors.InvalidSWFError");
        if (!cls) toplevel()->throwTypeError(1034);
        const std::string url = bound->player ? bound->player->url() : std::string();
        String* text[1] = {player.internStringUTF8(url.c_str())};
        Atom argv[3] = {cls->toAtom(), player.formatErrorMessageArgs(2136, text, 1)->toAtom(), player.intToAtom(2136)};
        player.throwAtom(cls->construct(2, argv));
    }
    installVideoDrawer();
    VideoNodeState& s = videoStateOf(*n);
    const bool timeline = c != nullptr;
    if (width != 0 && height != 0) {
        s.width = width;
        s.height = height;
    } else if (timeline) {
        s.width = c->bounds.xmax / 20;
        s.height = c->bounds.ymax / 20;
    } else {
        if (s.width == 0) s.width = 320;
        if (s.height == 0) s.height = 240;
    }
    if (!timeline) {
        // A made node's bounds are its size (a timeline's are its character's).
        const SRECT r{0, s.width * 20, 0, s.height * 20};
        n->shapeBounds = r;
        n->edgeBounds = r;
    }
    n->markChanged(SObject::kChangeGeneral);
}

int32_t VideoObject::get_deblocking() {
    SObject* n = node();
    return n ? (videoFlags(*n) >> 1) & 7 : 0;
}

void VideoObject::set_deblocking(int32_t value) {
    SObject* n = node();
    if (!n) return;
    uint8_t& f = videoFlags(*n);
    f = uint8_t((f & ~0x0E) | (std::clamp(value, 0, 7) << 1));
    if (VideoNodeState* s = &videoStateOf(*n); s->decoder) s->decoder->setDeblocking(std::clamp(value, 0, 7));
}

bool VideoObject::get_smoothing() {
    SObject* n = node();
    return n && (videoFlags(*n) & 1);
}

void VideoObject::set_smoothing(bool value) {
    SObject* n = node();
    if (!n) return;
    uint8_t& f = videoFlags(*n);
    const uint8_t before = f;
    f = uint8_t(value ? f | 1 : f & ~1);
    if (f != before) n->markChanged(SObject::kChangeGeneral);
}

int32_t VideoObject::get_videoWidth() {
    SObject* n = node();
    const VideoPicture* p = n ? currentVideoPicture(*n) : nullptr;
    return p ? p->width : 0;
}

int32_t VideoObject::get_videoHeight() {
    SObject* n = node();
    const VideoPicture* p = n ? currentVideoPicture(*n) : nullptr;
    return p ? p->height : 0;
}

void VideoObject::clear() {
    if (SObject* n = node()) clearVideo(*n);
}

void VideoObject::attachSource(Atom source) {
    SObject* n = node();
    if (!n) return;
    ScriptObject* o = AvmCore::atomToScriptObject(source);
    VideoFeedSource* feedSource = o ? dynamic_cast<VideoFeedSource*>(o) : nullptr;
    // A source that cannot feed pictures (a Camera script made) leaves the
    // current one attached.
    std::shared_ptr<VideoFeed> feed = feedSource ? feedSource->videoFeed() : nullptr;
    if (o && (!feedSource || (!feed && dynamic_cast<CameraObject*>(o)))) return;
    attachVideoFeed(*n, std::move(feed));
}

} // namespace coreplayer
