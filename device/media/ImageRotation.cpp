#include "device/media/ImageRotation.h"

#include <cmath>

namespace qeldevice {

namespace {

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // This transform applied after `first`.
    Affine after(const Affine& first) const {
        return {a * first.a + c * first.b,          b * first.a + d * first.b,
                a * first.c + c * first.d,          b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx,   b * first.tx + d * first.ty + ty};
    }
};

Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
Affine scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
Affine rotate(float angle) {
    double s = std::sin(double(angle)), co = std::cos(double(angle));
    return {co, s, -s, co, 0, 0};
}

} // namespace

std::shared_ptr<const OrientedImage> imageRotatedToOrientation(const std::shared_ptr<const OrientedImage>& image,
                                                               int orientation) {
    if (orientation == 0) return image;
    if (!image || orientation < 0 || orientation > 7) return nullptr;
    const double w = image->width, h = image->height;
    const float halfPi = 1.5707964f;
    const bool turned = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    // The drawing context's transform is built as a drawing context's is:
    // each step added applies to coordinates before the ones added earlier.
    Affine ctm;
    auto add = [&](const Affine& step) { ctm = ctm.after(step); };
    // The flip to image coordinates (y up), then the orientation's own steps.
    if (turned) {
        add(scale(-1, 1));
        add(translate(-h, 0));
    } else {
        add(scale(1, -1));
        add(translate(0, -h));
    }
    switch (orientation) {
    case 1: add(translate(w, h)); add(rotate(float(M_PI))); break;
    case 2: add(translate(0, w)); add(rotate(-halfPi)); break;
    case 3: add(translate(h, 0)); add(rotate(halfPi)); break;
    case 4: add(translate(w, 0)); add(scale(-1, 1)); break;
    case 5: add(translate(0, h)); add(scale(1, -1)); break;
    case 6: add(translate(h, w)); add(scale(-1, 1)); add(rotate(-halfPi)); break;
    case 7: add(scale(-1, 1)); add(rotate(halfPi)); break;
    }
    auto out = std::make_shared<OrientedImage>();
    out->width = turned ? image->height : image->width;
    out->height = turned ? image->width : image->height;
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0); // not opaque: clear
    // Each pixel's centre drawn into the rectangle (0, 0, w, h), whose
    // first row lies at the top (y = h in image coordinates).
    for (int32_t v = 0; v < image->height; ++v)
        for (int32_t u = 0; u < image->width; ++u) {
            double x = u + 0.5, y = h - (v + 0.5);
            double rx = ctm.a * x + ctm.c * y + ctm.tx, ry = ctm.b * x + ctm.d * y + ctm.ty;
            long px = std::lround(std::floor(rx)), py = std::lround(std::floor(ry));
            if (px < 0 || py < 0 || px >= out->width || py >= out->height) continue;
            out->pixels[size_t(py) * size_t(out->width) + size_t(px)] = image->pixels[size_t(v) * size_t(image->width) + size_t(u)];
        }
    return out;
}

} // namespace qeldevice
