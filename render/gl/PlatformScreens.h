#pragma once
// The screens of the device as the script API's screen class asks for them:
// the main screen alone, in device pixels with y measured upwards from the
// bottom of the main screen.
#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

struct ScreenInfo {
    int32_t bounds[4] = {0, 0, 0, 0};        // xmin, xmax, ymin, ymax
    int32_t visibleBounds[4] = {0, 0, 0, 0}; // the screen without the status bar
    int32_t colorDepth = 32;
};

// What the platform knows of its main screen, in points (y downwards).
struct MainScreen {
    double x = 0, y = 0, width = 0, height = 0;                     // bounds
    double frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0; // application frame
    double scale = 1;
};

class PlatformScreens {
public:
    // No main screen: the main-screen query answers null, the lists are empty.
    explicit PlatformScreens(const MainScreen* main) : hasMain_(main != nullptr), main_(main ? *main : MainScreen{}) {}
    virtual ~PlatformScreens() = default;

    virtual std::vector<std::unique_ptr<ScreenInfo>> screens() const;
    virtual std::unique_ptr<ScreenInfo> mainScreen() const;
    // Bottom-up rectangle in device pixels, as the records are: the main
    // screen when its bounds meet it.
    virtual std::vector<std::unique_ptr<ScreenInfo>> screensInRectangle(double xmin, double xmax, double ymin,
                                                                        double ymax) const;

private:
    void bottomUp(int32_t out[4], double x, double y, double width, double height) const;
    bool hasMain_;
    MainScreen main_;
};

} // namespace coreplayer
