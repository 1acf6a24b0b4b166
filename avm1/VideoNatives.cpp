// Native class 667: Video. The node's video record is kept with its object:
// a settings byte (bit 0 smoothing, bits 1 to 3 the deblocking level) and
// the flag that asks for the shown frame to be cleared. This runtime has no
// stream or camera objects in old content and no video decoder, so there is
// never a source to attach nor a decoded frame to measure: attachVideo only
// lets a source go, and width and height answer nothing.

#include "avm1/VideoNatives.h"

#include <algorithm>
#include <cmath>

#include "avm1/PlayerScriptSide.h"
#include "avm1/TransformNatives.h"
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

// The source a script object stands for: a stream's video or a camera.
// Old content here makes neither.
coreplayer::SObjectPixelSource* videoSourceOf(ScriptObject*) { return nullptr; }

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
            break;
        }
        // The same source again changes nothing; a new one replaces the old.
        if (coreplayer::SObjectPixelSource* source = videoSourceOf(o)) node->setPixelSource(source);
        break;
    }
    case Clear:
        d->videoClearPending = true;
        node->markChanged(SObject::kChangeGeneral);
        break;
    case GetWidth:
    case GetHeight: break; // no stream and no decoded frame to measure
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
