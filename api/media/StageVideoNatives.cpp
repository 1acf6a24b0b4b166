/*
 * Composes video pictures underneath a stage's display list. sv_showPlane stores the source,
 * viewport, pan and zoom in a Plane kept under its stage and number, and invalidates the stage
 * when the layout, order or picture differs from what was last noted. The Planes object is
 * registered as the stage underlay: changed() compares the serial of each plane's feed with the
 * noted one, and file() sorts the planes that have a feed and hands their current pictures to the
 * RenderPaint. Both sides write drawnSerial, so a picture noted by one is not reported again by
 * the other.
 */
#include "api/media/StageVideoNatives.h"

#include "api/media/NetStreamNatives.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/VideoService.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "render/bitmap/SurfacePixels.h"

#include "vm/MethodEnv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

struct Plane {
    std::shared_ptr<VideoFeed> feed;
    int32_t position = 0, depth = 0;
    double x = 0, y = 0, width = 0, height = 0;
    double panX = 0, panY = 0, zoomX = 1, zoomY = 1;
    // What the stage last drew of it: a change redraws the stage.
    uint64_t drawnSerial = 0;
    // In the order x, y, width, height, panX, panY, zoomX, zoomY, which must match `layout` in
    // sv_showPlane. The initial values equal the defaults of the fields above, so a new plane
    // given just those does not count as moved.
    double drawn[8] = {0, 0, 0, 0, 0, 0, 1, 1};
};

class Planes final : public StageUnderlay {
public:
    // By stage, then by plane number.
    std::map<DisplayList*, std::map<int32_t, Plane>> planes;

    // The planes of the stage from the back: by depth, then list position.
    void file(DisplayList& list, RenderPaint& paint, const MATRIX& m) override {
        auto it = planes.find(&list);
        if (it == planes.end())
            return;
        std::vector<const Plane*> order;
        for (const auto& [number, plane] : it->second)
            if (plane.feed)
                order.push_back(&plane);
        // Ascending order files the lowest depth first: depths 2, 0, 1 come out as 0, 1, 2. Planes
        // equal in both depth and position keep the order of their numbers, since the map iterates
        // by number and the sort is stable.
        std::stable_sort(order.begin(), order.end(), [](const Plane* a, const Plane* b) {
            return a->depth != b->depth ? a->depth < b->depth : a->position < b->position;
        });
        for (const Plane* p : order)
            filePlane(*p, paint, m);
    }

    // Asking also records: each serial is noted as it is compared, so a second call answers false
    // until a feed's serial moves again. The loop does not stop at the first difference, or the
    // remaining planes would report theirs on later calls.
    bool changed(DisplayList& list) override {
        auto it = planes.find(&list);
        if (it == planes.end())
            return false;
        bool any = false;
        for (auto& [number, plane] : it->second) {
            const uint64_t serial = plane.feed ? plane.feed->serial() : 0;
            if (serial != plane.drawnSerial) {
                plane.drawnSerial = serial;
                any = true;
            }
        }
        return any;
    }

    static void filePlane(const Plane& p, RenderPaint& paint, const MATRIX& m) {
        const VideoPicture& picture = p.feed->picture();
        // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
        if (picture.empty() || !(p.width > 0) || !(p.height > 0))
            return;
        // Pixels still to be made are made only for a renderer that asks
        // (the software one): the GPU renderer draws the planes.
        const VideoHandOver shown = videoHandOver(picture, &makePlanePixels);
        // The part of the picture shown: zoomed in around its centre,
        // moved by the pan towards an edge.
        const int32_t vw = picture.width, vh = picture.height;
        // For a picture 640 wide at zoom 2, w is 320 and ox 160; pan -1, 0 and 1 then give x0 = 0,
        // 160 and 320, the left, middle and right parts. At zoom 1 ox is 0 and the pan has no
        // effect. The minimum of 1 keeps the divisions by w and h below valid.
        const int32_t w = std::max(1, int32_t(vw / p.zoomX)), h = std::max(1, int32_t(vh / p.zoomY));
        const int32_t ox = (vw - w) / 2, oy = (vh - h) / 2;
        const int32_t x0 = ox + int32_t(ox * p.panX), y0 = oy + int32_t(oy * p.panY);
        // Picture pixels to stage twips (that part onto the viewport), then
        // to device units.
        const double sx = 20 * p.width / w, sy = 20 * p.height / h;
        const double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), d = MATRIX::getD(m);
        // Chosen so that picture pixel (x0, y0) lands on the viewport's top left corner: x20 + x0
        // * sx is 20 * p.x.
        const double x20 = 20 * p.x - x0 * sx, y20 = 20 * p.y - y0 * sy;
        const double toDevice[6] = {a * sx, b * sx, c * sy, d * sy, a * x20 + c * y20 + m.tx, b * x20 + d * y20 + m.ty};
        // The viewport's corners in device pixels: nothing shows outside.
        const double k = 1.0 / paint.aaFactor();
        // The corners go through the same matrix as the picture but are divided by the
        // anti-aliasing factor, which toDevice is not.
        double px[4], py[4];
        const double cx[4] = {p.x, p.x + p.width, p.x + p.width, p.x}, cy[4] = {p.y, p.y, p.y + p.height, p.y + p.height};
        for (int i = 0; i < 4; i++) {
            px[i] = (a * 20 * cx[i] + c * 20 * cy[i] + m.tx) * k;
            py[i] = (b * 20 * cx[i] + d * 20 * cy[i] + m.ty) * k;
        }
        const ColorTransform none{0, 256, 0, 256, 0, 256, 0, 256, 0};
        if (shown.planes.valid())
            paint.fileVideoPicture(shown.pixels, shown.planes, toDevice, true, none, px, py, 4);
        else
            // The feed's identity: a renderer that keeps pixels uploads a
            // picture once, not at every frame that shows it.
            paint.filePicture(shown.pixels, toDevice, true, none, px, py, 4, p.feed->identity());
    }

    // Passed to videoHandOver as a callback, so that the conversion, and its count in pixelsMade,
    // can wait until pixels are asked for.
    static const uint32_t* makePlanePixels(const void* picture) { return makeVideoPicturePixels(picture, &pixelsMade); }

    static inline std::atomic<uint64_t> pixelsMade{0};
};

// The first call creates the object and registers it as the underlay; it is never deleted, so the
// registered pointer stays valid until the program ends.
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

uint64_t sv_picturesConverted() { return coreplayer::Planes::pixelsMade.load(); }

void sv_showPlane(MethodEnv* env, int32_t plane, int32_t position, int32_t depth, Atom source, double x,
                  double y, double width, double height, double panX, double panY, double zoomX, double zoomY) {
    using namespace coreplayer;
    DisplayList* list = stageOf(env);
    if (!list)
        return;
    Plane& p = planes().planes[list][plane];
    ScriptObject* object = AvmCore::atomToScriptObject(source);
    auto* feedSource = dynamic_cast<VideoFeedSource*>(object);
    // A source that is not a VideoFeedSource clears the feed: the plane keeps its layout, but
    // file() passes over it and sv_pictureSize answers 0.
    p.feed = feedSource ? feedSource->videoFeed() : nullptr;
    if (p.position != position || p.depth != depth) {
        p.position = position;
        p.depth = depth;
        list->invalidateAll();
    }
    // The script object checked these; the zoom is 1 to 16, the pan -1 to 1.
    const double given[8] = {x, y, width, height, panX, panY, zoomX, zoomY};
    // One non-finite number leaves the whole previous viewport, pan and zoom in place; the feed,
    // position and depth have already been taken over by then.
    for (double v : given)
        if (!isFinite(v))
            return;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.panX = std::clamp(panX, -1.0, 1.0);
    p.panY = std::clamp(panY, -1.0, 1.0);
    p.zoomX = std::clamp(zoomX, 1.0, 16.0);
    p.zoomY = std::clamp(zoomY, 1.0, 16.0);
    // No feed counts as serial 0, as in changed(), so the two comparisons agree.
    const uint64_t serial = p.feed ? p.feed->serial() : 0;
    const double layout[8] = {p.x, p.y, p.width, p.height, p.panX, p.panY, p.zoomX, p.zoomY};
    bool moved = false;
    for (int i = 0; i < 8; i++)
        moved = moved || layout[i] != p.drawn[i];
    if (serial != p.drawnSerial || moved) {
        p.drawnSerial = serial;
        for (int i = 0; i < 8; i++)
            p.drawn[i] = layout[i];
        list->invalidateAll();
    }
}

int32_t sv_pictureSize(MethodEnv* env, int32_t plane, bool height) {
    using namespace coreplayer;
    DisplayList* list = stageOf(env);
    auto it = list ? planes().planes.find(list) : planes().planes.end();
    if (it == planes().planes.end())
        return 0;
    auto p = it->second.find(plane);
    if (p == it->second.end() || !p->second.feed)
        return 0;
    // The size of the whole picture, whatever part of it the zoom shows.
    const VideoPicture& picture = p->second.feed->picture();
    return picture.empty() ? 0 : (height ? picture.height : picture.width);
}

int32_t sv_planeCount(MethodEnv* env) {
    return std::clamp(static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().device.stageVideoPlanes, 0, 8);
}
