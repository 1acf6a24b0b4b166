#pragma once
// The 3D side of display objects: the chain of 3D and 2D matrices from an
// object to the stage, the perspective projection in effect, and the maps
// between an object's plane (z = 0) and the stage that drawing and hit
// testing use.
//
// Units: local and stage points are in pixels here. The chain is the
// objects' matrices up to (not including) the display list's root, each 2D
// matrix taken as a 4x4 matrix with z scale 1; the perspective is applied
// once, in stage space: a stage point (x, y, z) shows at
// c + (p - c) * f / (f + z) for the centre c and focal length f, so the
// plane z = 0 keeps its size.
#include "render/raster/Matrix.h"
#include "render/raster/Matrix4x4.h"

namespace coreplayer {

class SObject;

struct StageProjection {
    double focalLength = 0;
    double centreX = 0, centreY = 0;
};

// The row-vector matrix from o's space to stage space, before the
// perspective, translation in pixels.
void concatenatedMatrix3D(const SObject& o, double out[4][4]);

// While a subtree is drawn as a root of its own (into a BitmapData): its
// 3D descendants' matrices stop at `drawn`, whose own matrix (2D or 3D)
// is not applied, and where no projection is in effect one for the draw's clip (width and
// height in pixels, centred on it) stands in for the stage's.
struct DrawRoot3DScope {
    DrawRoot3DScope(const SObject* drawn, double clipWidth, double clipHeight);
    ~DrawRoot3DScope();
    DrawRoot3DScope(const DrawRoot3DScope&) = delete;
    DrawRoot3DScope& operator=(const DrawRoot3DScope&) = delete;
    const SObject* drawn;
    double clipWidth, clipHeight;
    const DrawRoot3DScope* outer;
};

// The projection of the nearest object from o up with its own projection,
// else the stage's: 55 degrees over the stage's visible width (500 pixels
// square off a display list), centred on it.
StageProjection projectionFor(const SObject& o);
// The stage's width and height in pixels as the default projection sees
// them.
void stageViewportPixels(const SObject& o, double& width, double& height);

// o or one of its ancestors is 3D.
bool inside3D(const SObject& o);

// A local point (pixels) on the stage (pixels); false when it lies on or
// behind the camera plane or is not finite.
bool localToStage3D(const SObject& o, double x, double y, double z, double& sx, double& sy);
// The local point (pixels) of o's plane z = 0 that shows at the stage point;
// false when none does (the plane is seen edge-on, or the point would lie
// behind the camera).
bool stageToLocal3D(const SObject& o, double sx, double sy, double& lx, double& ly);

// The plane homography of o: [X Y W] = H [x y 1] maps local pixels of the
// plane z = 0 to stage pixels (X / W, Y / W). Row-major 3x3.
void planeHomography(const SObject& o, double h[9]);
// 3x3 inverse; false when singular or not finite.
bool invert3x3(const double m[9], double out[9]);
// out = a x b (3x3, row-major).
void multiply3x3(const double a[9], const double b[9], double out[9]);

// A rectangle of a plane as it shows through a homography: the part in
// front of the near plane, projected, then cut to a guard band so that no
// coordinate grows without bound. A quad cut by both keeps at most nine
// corners.
struct ProjectedPlanePolygon {
    static constexpr int kMax = 12;
    int count = 0;        // corners of the projected polygon (0: nothing shows)
    double x[kMax], y[kMax];
    // The plane points of the part in front of the near plane, before the
    // guard band cut (for the resolution the plane is drawn at).
    int localCount = 0;
    double lx[kMax], ly[kMax], px[kMax], py[kMax];
};
// h: [X Y W] = h [x y 1]; a plane point shows when W >= nearW. guard: the
// largest |X| and |Y| kept. Returns false when nothing shows.
bool projectPlaneRect(const double h[9], double x0, double y0, double x1, double y1, double nearW, double guard,
                      ProjectedPlanePolygon& out);
// The smallest w of a shown point under o's projection: a point nearer the
// camera than a twentieth of the focal length is cut away.
double nearPlaneW(const SObject& o);
// The bounds of the polygon; false when it is empty.
bool polygonBounds(const ProjectedPlanePolygon& p, double& x0, double& y0, double& x1, double& y1);

// The bounds (twips of the stage) of o's subtree as it shows on the stage,
// each node's content projected through its plane; false when nothing
// shows. strokes: content bounds with strokes.
bool stageBounds3D(const SObject& o, bool strokes, double& x0, double& y0, double& x1, double& y1);
// o or one of its descendants is 3D.
bool has3DInTree(const SObject& o);

// o's 3D record from the rotations and scales cached in it: the matrix is
// rebuilt keeping its translation.
void recompose3D(SObject& o);
// Fills the record's cached rotations (degrees) and scales from its matrix;
// false (cache left invalid) when the matrix cannot be split.
bool refresh3DCache(SObject& o);

} // namespace coreplayer
