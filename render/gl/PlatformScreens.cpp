/*
 * Turns the stored main-screen record, a top-down rectangle in points, into ScreenInfo records and
 * tests rectangles against it. mainScreen() scales the numbers and has bottomUp() flip them; both
 * list methods wrap its result, so a list holds one freshly made record or none.
 */
#include "render/gl/PlatformScreens.h"

namespace coreplayer {

// Takes a top-down rectangle already in pixels and measures it from the main screen's bottom edge.
// With 480 points at scale 2 that edge is 960, so a frame at y 40, 920 high, gives ymin 0 and ymax
// 920.
void PlatformScreens::bottomUp(int32_t out[4], double x, double y, double width, double height) const
{
    const double s = main_.scale;
    const double screenTop = (main_.y + main_.height) * s;
    out[0] = int32_t(x);
    out[1] = int32_t(x + width);
    out[2] = int32_t(screenTop - (y + height));
    out[3] = int32_t(screenTop - y);
}

std::unique_ptr<ScreenInfo> PlatformScreens::mainScreen() const
{
    if (!hasMain_)
        return nullptr;
    const double s = main_.scale;
    auto info = std::make_unique<ScreenInfo>();
    bottomUp(info->bounds, main_.x * s, main_.y * s, main_.width * s, main_.height * s);
    bottomUp(info->visibleBounds, main_.frameX * s, main_.frameY * s, main_.frameWidth * s, main_.frameHeight * s);
    info->colorDepth = 32;
    return info;
}

std::vector<std::unique_ptr<ScreenInfo>> PlatformScreens::screens() const
{
    std::vector<std::unique_ptr<ScreenInfo>> list;
    if (auto m = mainScreen())
        list.push_back(std::move(m));
    return list;
}

std::vector<std::unique_ptr<ScreenInfo>> PlatformScreens::screensInRectangle(double xmin, double xmax, double ymin,
                                                                             double ymax) const
{
    std::vector<std::unique_ptr<ScreenInfo>> list;
    if (!hasMain_)
        return list;
    // Back to a top-down rectangle against the screen's bounds, both in
    // device pixels: the rectangle is in the records' coordinates.
    const double s = main_.scale;
    const double sx = main_.x * s, sy = main_.y * s, sw = main_.width * s, sh = main_.height * s;
    // Undoes bottomUp()'s flip: on a 960-pixel screen at y 0, ymax 960 gives y 0.
    const double x = xmin, y = sy + sh - ymax, w = xmax - xmin, h = ymax - ymin;
    // Rectangles meet when they overlap with a positive area.
    const bool meets = w > 0 && h > 0 && sw > 0 && sh > 0 && x < sx + sw && sx < x + w && y < sy + sh && sy < y + h;
    if (meets)
        list.push_back(mainScreen());
    return list;
}

} // namespace coreplayer
