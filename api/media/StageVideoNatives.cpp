#include "api/media/StageVideoNatives.h"

#include "api/media/NetStreamNatives.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/VideoService.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "render/bitmap/SurfacePixels.h"

#include "vm/MethodEnv.h"

#include <cmath>
#include <map>
#include <memory>

using namespace skarvel;

namespace coreplayer {

namespace {

struct Plane {
    std::shared_ptr<VideoFeed> feed;
    double x = 0, y = 0, width = 0, height = 0;
    // What the stage last drew of it: a change redraws the stage.
    uint64_t drawnSerial = 0;
    double drawn[4] = {0, 0, 0, 0};
};

class Planes final : public StageUnderlay {
public:
    std::map<DisplayList*, Plane> planes;

    void file(DisplayList& list, RenderPaint& paint, const MATRIX& m) override {
        auto it = planes.find(&list);
        if (it == planes.end() || !it->second.feed)
            return;
        const Plane& p = it->second;
        const VideoPicture& picture = p.feed->picture();
        if (picture.empty() || !(p.width > 0) || !(p.height > 0))
            return;
        SurfacePixels pixels{const_cast<uint32_t*>(picture.pixels.data()), picture.width, picture.height,
                             picture.width * 4};
        // Picture pixels to stage twips, then to device units.
        const double sx = 20 * p.width / picture.width, sy = 20 * p.height / picture.height;
        const double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), d = MATRIX::getD(m);
        const double x20 = 20 * p.x, y20 = 20 * p.y;
        const double toDevice[6] = {a * sx, b * sx, c * sy, d * sy, a * x20 + c * y20 + m.tx, b * x20 + d * y20 + m.ty};
        const ColorTransform none{0, 256, 0, 256, 0, 256, 0, 256, 0};
        paint.filePicture(pixels, toDevice, true, none);
    }
};

Planes& planes() {
    static Planes* all = [] {
        auto* p = new Planes();
        setStageUnderlay(p);
        return p;
    }();
    return *all;
}

DisplayList* stageOf(MethodEnv* env) {
    auto* core = static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core->settings().host);
    return player ? player->mainDisplayList() : nullptr;
}

bool isFinite(double v) { return std::isfinite(v); }

} // namespace

} // namespace coreplayer

void sv_showPlane(MethodEnv* env, ScriptObject* stream, double x, double y, double width, double height) {
    using namespace coreplayer;
    DisplayList* list = stageOf(env);
    if (!list)
        return;
    Plane& p = planes().planes[list];
    auto* source = dynamic_cast<NetStreamObject*>(stream);
    p.feed = source ? source->videoFeed() : nullptr;
    if (isFinite(x) && isFinite(y) && isFinite(width) && isFinite(height)) {
        p.x = x;
        p.y = y;
        p.width = width;
        p.height = height;
    }
    const uint64_t serial = p.feed ? p.feed->serial() : 0;
    const double rect[4] = {p.x, p.y, p.width, p.height};
    bool moved = false;
    for (int i = 0; i < 4; i++)
        moved = moved || rect[i] != p.drawn[i];
    if (serial != p.drawnSerial || moved) {
        p.drawnSerial = serial;
        for (int i = 0; i < 4; i++)
            p.drawn[i] = rect[i];
        list->invalidateAll();
    }
}
