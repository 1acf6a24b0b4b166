// The orientation of the application's interface: the launch image's
// controller, which follows one device rotation while the content loads,
// the standalone controller, which decides whether the interface follows
// the device once the stage shows and works out the geometry of a rotation
// that content asks for, and the stage controller's vertical scroll that
// keeps a text field above the soft keyboard. On this host the device turns
// by the input script's rotate lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qelhost {

// Interface orientations.
inline constexpr int32_t kOrientationUnknown = 0, kPortrait = 1, kPortraitUpsideDown = 2, kLandscapeRight = 3,
                         kLandscapeLeft = 4;
// Aspect ratios the content may ask for.
inline constexpr int32_t kAspectPortrait = 1, kAspectLandscape = 2, kAspectAny = 3;

// 0 portrait, 180 upside down, 90 landscape right, 270 landscape left.
int32_t orientationAngle(int32_t orientation);
// The stage's name of an interface orientation ("default", "upsideDown",
// "rotatedRight", "rotatedLeft"; "unknown" for 0).
const char* stageOrientationName(int32_t orientation);
// The device's orientation named as the stage names it, as the interface
// orientation it turns to (0 for an unknown name).
int32_t deviceOrientationFromName(const std::string& name);
// The reverse: the stage's name of the device's orientation for the
// interface orientation it shows ("rotatedLeft" for 3, "rotatedRight" for 4).
const char* deviceOrientationName(int32_t orientation);
// The interface orientation content asks for by the stage's name (0 for a
// name that is none).
int32_t orientationFromStageName(const std::string& name);
// Whether a turn from one orientation to the other swaps the view's sides.
bool turnSwapsSides(int32_t before, int32_t after);

// What the descriptor says of the orientation.
struct OrientationSettings {
    bool hasDefaultOrientation = false;
    bool wantsLandscape = false, wantsPortrait = false;
    bool autoOrients = false;
    bool isPad = false;
};

// The launch image's controller.
class LaunchImageController {
public:
    explicit LaunchImageController(const OrientationSettings& settings);
    // The orientation the launch records (landscape right for a landscape
    // default, else portrait); 0 without a default orientation.
    int32_t launchOrientation() const { return launchOrientation_; }
    // The first device rotation during launch turns the image and the
    // status bar; later ones are ignored. True when this one was followed.
    bool deviceDidRotate(int32_t deviceOrientation);
    bool shouldAutorotate(int32_t orientation, int32_t deviceOrientation);
    void stageLoaded() { launchCompleted_ = true; }
    int32_t orientation() const { return orientation_; }
    bool listening() const { return listening_; }

private:
    OrientationSettings settings_;
    int32_t launchOrientation_ = 0;
    int32_t orientation_ = 0;
    bool listening_ = true;
    bool launchCompleted_ = false;
};

// The geometry of a rotation of the interface.
struct RotationGeometry {
    int32_t delta = 0;       // degrees, after minus before
    double duration = 0;     // seconds
    double rotation = 0;     // degrees turned
    double tx = 0, ty = 0;   // the translation after the turn
    double width = 0, height = 0; // the view's new bounds
};
// `bounds` the view's size; `statusBarBefore` and `statusBarAfter` the
// status bar's height in each orientation; `animation` the status bar's
// animation time for a quarter turn.
RotationGeometry rotationGeometry(int32_t before, int32_t after, double boundsWidth, double boundsHeight,
                                  double statusBarBefore, double statusBarAfter, double animation);

// The standalone controller's rotation decisions.
class StandaloneOrientation {
public:
    StandaloneOrientation(const OrientationSettings& settings, int32_t launchOrientation);
    // Asks content before an auto-rotation ("orientationChanging" with the
    // orientations before and after); true when content prevented it.
    using ChangingHook = std::function<bool(int32_t before, int32_t after)>;
    // Whether the interface may turn to the orientation; `swfVersion` the
    // root content's. Accepting makes it the orientation.
    bool shouldAutorotate(int32_t orientation, int swfVersion, const ChangingHook& changing = {});
    // The aspect-ratio rule of content from SWF 21 on.
    bool allowedByAspectRatio(int32_t orientation, int swfVersion) const;
    // A rotation content asks for: recorded as pending before the stage
    // shows or during a rotation, carried out otherwise (the interface is
    // turning until rotationEnded). True when it turns.
    bool setOrientation(int32_t orientation);
    // The stage shows: a pending request is carried out.
    void stageLoaded();
    // A device rotation the interface follows starts (it ends with
    // rotationEnded, as a rotation content asked for does).
    void rotationBegan() { reorienting_ = true; }
    void rotationEnded() { reorienting_ = false; }

    int32_t orientation() const { return orientation_; }
    int32_t pendingOrientation() const { return pending_; }
    bool stageIsLoaded() const { return stageLoaded_; }
    bool reorienting() const { return reorienting_; }
    void setAspectRatio(int32_t aspect) { aspectRatio_ = aspect; }
    int32_t aspectRatio() const { return aspectRatio_; }
    void setAutoOrients(bool on) { settings_.autoOrients = on; }
    bool autoOrients() const { return settings_.autoOrients; }

private:
    OrientationSettings settings_;
    int32_t orientation_;
    int32_t pending_ = 0;
    int32_t aspectRatio_ = 0;
    bool stageLoaded_ = false;
    bool reorienting_ = false;
};

// How far the stage moves up so that a rectangle (its top and height) shows
// centred in the visible area (its top and height) of a stage of this
// height; 0 when it already shows.
float stageScrollOffset(double rectY, double rectHeight, double visibleY, double visibleHeight, double stageHeight);

} // namespace qelhost
