// Native class 667: Video. The node's video record is kept with its object:
// a settings byte (bit 0 smoothing, bits 1 to 3 the deblocking level) and
// the flag that asks for the shown frame to be cleared. attachVideo takes a
// camera or a stream (an object whose native data is a picture source);
// width and height are those of the picture the node shows.

#include "avm1/VideoNatives.h"

#include <algorithm>
#include <cmath>

#include "avm1/CameraNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/TransformNatives.h"
#include "player/VideoDisplay.h"
#include "player/movie/SObject.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

enum {
    Ctor = 0, AttachVideo = 1, Clear = 2, GetWidth = 32, GetHeight = 34, GetSmoothing = 36, SetSmoothing = 37,
    GetDeblocking = 38, SetDeblocking = 39,
};

DisplayObjectData* videoData(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindVideo::Video) return nullptr;
    auto* d = dynamic_cast<DisplayObjectData*>(o->nativeData.get());
    return d && d->node ? d : nullptr;
}

void dispatchVideo(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Ctor) {
        if (c.constructing)
            if (ScriptObject* self = c.thisValue.object()) self->setKind(ObjectKindVideo::Video);
        return;
    }
    DisplayObjectData* d = videoData(c.thisValue);
    if (!d) return;
    SObject* node = d->node;
    switch (c.selector) {
    case AttachVideo: {
        if (!c.argc()) break;
        ScriptObject* o = c.arg(0).object();
        if (!o) {
            node->setPixelSource(nullptr);
            coreplayer::attachVideoFeed(*node, nullptr);
            break;
        }
        // The camera the object stands for, or the stream whose native
        // data is a picture source (a NetStream); nothing happens for any
        // other object. The same source again changes nothing.
        std::shared_ptr<coreplayer::VideoFeed> feed = legacyCameraFeed(o);
        if (!feed)
            if (auto* source = dynamic_cast<coreplayer::VideoFeedSource*>(o->nativeData.get()))
                feed = source->videoFeed();
        if (feed) {
            coreplayer::installVideoDrawer();
            coreplayer::attachVideoFeed(*node, std::move(feed));
        }
        break;
    }
    case Clear:
        // The picture goes until the source's next one or, for a timeline's
        // character, until another of its frames is due.
        d->videoClearPending = true;
        coreplayer::clearVideo(*node);
        break;
    case GetWidth:
    case GetHeight:
        // The size of the picture shown; nothing without one.
        if (const coreplayer::VideoPicture* p = coreplayer::currentVideoPicture(*node))
            c.result = rt.integer(c.selector == GetWidth ? p->width : p->height);
        break;
    case GetSmoothing: c.result = ScriptAtom::boolean((d->videoSettings & 1) != 0); break;
    case SetSmoothing:
        // Only turning it off is taken; true leaves the bit as it is.
        if (c.argc() && !rt.toBoolean(c.arg(0))) d->videoSettings &= uint8_t(~1u);
        break;
    case GetDeblocking: c.result = rt.integer((d->videoSettings >> 1) & 7); break;
    case SetDeblocking:
        if (c.argc()) {
            const double v = rt.toNumber(c.arg(0));
            const int level = std::isnan(v) ? 0 : int(std::clamp(std::trunc(v), 0.0, 7.0));
            d->videoSettings = uint8_t((d->videoSettings & ~0x0Eu) | unsigned(level) << 1);
        }
        break;
    default: break;
    }
}

} // namespace

void installVideoNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"attachVideo", AttachVideo}, {"clear", Clear}};
    ScriptObject* proto = installNativeClass(rt, kVideoNatives, dispatchVideo, Ctor, "Video", methods);
    addAccessors(rt, proto, kVideoNatives,
                 {{"width", GetWidth}, {"height", GetHeight}, {"smoothing", GetSmoothing}, {"deblocking", GetDeblocking}});
}

} // namespace avm1
