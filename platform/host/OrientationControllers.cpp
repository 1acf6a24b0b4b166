/*
 * Decides which way the interface faces, in two stages. While content loads, LaunchImageController
 * follows at most one device rotation; StandaloneOrientation starts from a launch orientation,
 * holds requests as pending until stageLoaded, and then weighs device turns against the settings,
 * the aspect ratio and the content's hook. A turn that content asks for sets a reorienting flag,
 * which blocks further turns until rotationEnded. The free functions hold no state: they convert
 * names and angles and compute the geometry of a turn and the stage's scroll.
 */
#include "platform/host/OrientationControllers.h"

namespace qelhost {

namespace {

bool isLandscape(int32_t o) { return o == kLandscapeRight || o == kLandscapeLeft; }
bool isPortrait(int32_t o) { return o == kPortrait || o == kPortraitUpsideDown; }

} // namespace

int32_t orientationAngle(int32_t orientation) {
    switch (orientation) {
    case kPortraitUpsideDown: return 180;
    case kLandscapeRight: return 90;
    case kLandscapeLeft: return 270;
    // Portrait, unknown and values out of range all count as upright.
    default: return 0;
    }
}

const char* stageOrientationName(int32_t orientation) {
    switch (orientation) {
    case kOrientationUnknown: return "unknown";
    case kPortraitUpsideDown: return "upsideDown";
    case kLandscapeRight: return "rotatedRight";
    case kLandscapeLeft: return "rotatedLeft";
    default: return "default";
    }
}

int32_t deviceOrientationFromName(const std::string& name) {
    // A device turned to the left shows its interface in landscape right:
    // the two are numbered the other way round.
    if (name == "default") return kPortrait;
    if (name == "upsideDown") return kPortraitUpsideDown;
    if (name == "rotatedLeft") return kLandscapeRight;
    if (name == "rotatedRight") return kLandscapeLeft;
    return kOrientationUnknown;
}

const char* deviceOrientationName(int32_t orientation) {
    switch (orientation) {
    case kOrientationUnknown: return "unknown";
    case kPortraitUpsideDown: return "upsideDown";
    case kLandscapeRight: return "rotatedLeft";
    case kLandscapeLeft: return "rotatedRight";
    default: return "default";
    }
}

int32_t orientationFromStageName(const std::string& name) {
    if (name == "default") return kPortrait;
    if (name == "rotatedLeft") return kLandscapeLeft;
    if (name == "rotatedRight") return kLandscapeRight;
    if (name == "upsideDown") return kPortraitUpsideDown;
    return kOrientationUnknown;
}

// Unknown is neither landscape nor portrait, so a turn from or to it gives false.
bool turnSwapsSides(int32_t before, int32_t after) {
    return (isLandscape(before) && isPortrait(after)) || (isPortrait(before) && isLandscape(after));
}

// ---- The launch image ------------------------------------------------------------------------

LaunchImageController::LaunchImageController(const OrientationSettings& settings) : settings_(settings) {
    // orientation_ stays 0 here; it is set only by a followed rotation or an accepted
    // shouldAutorotate.
    if (settings_.hasDefaultOrientation) launchOrientation_ = settings_.wantsLandscape ? kLandscapeRight : kPortrait;
}

bool LaunchImageController::deviceDidRotate(int32_t o) {
    if (!listening_ || launchCompleted_) return false;
    if (!settings_.hasDefaultOrientation && !settings_.autoOrients) return false;
    // Face up, face down and unknown are no interface orientation.
    if (o < kPortrait || o > kLandscapeLeft) return false;
    orientation_ = o;
    launchOrientation_ = o;
    // Only the first rotation during launch is followed.
    listening_ = false;
    return true;
}

// The side opposite to the default one passes only when the device itself is held that way: with a
// landscape default, landscape left (4) is accepted for device orientation 4 and refused for 3.
// Accepting also records the orientation, so the question changes state.
bool LaunchImageController::shouldAutorotate(int32_t o, int32_t deviceOrientation) {
    bool yes;
    if (launchCompleted_) yes = false;
    else if (!settings_.hasDefaultOrientation) yes = settings_.autoOrients;
    else if (settings_.wantsLandscape) yes = o == kLandscapeRight || (o == kLandscapeLeft && deviceOrientation == kLandscapeLeft);
    else if (settings_.wantsPortrait) yes = o == kPortrait || (o == kPortraitUpsideDown && deviceOrientation == kPortraitUpsideDown);
    else yes = settings_.autoOrients && settings_.isPad;
    if (yes) orientation_ = o;
    return yes;
}

// ---- Rotations -------------------------------------------------------------------------------

RotationGeometry rotationGeometry(int32_t before, int32_t after, double boundsWidth, double boundsHeight,
                                  double statusBarBefore, double statusBarAfter, double animation) {
    RotationGeometry g;
    // The difference is not brought into one range: landscape left (270) to portrait (0) gives
    // -270, which is the same turn as 90 and is handled with it below.
    g.delta = orientationAngle(after) - orientationAngle(before);
    const int32_t d = g.delta;
    const bool quarter = d == 90 || d == -90 || d == 270 || d == -270;
    // A half turn takes the time of two quarter turns; no turn takes none.
    g.duration = quarter ? animation : (d == 180 || d == -180 ? 2 * animation : 0);
    // A quarter turn swaps the sides, gives back the old status bar and takes off the new one: a
    // 320 by 460 view with bars of 20 becomes 460 + 20 = 480 wide and 320 - 20 = 300 high.
    g.width = quarter ? boundsHeight + statusBarBefore : boundsWidth;
    g.height = quarter ? boundsWidth - statusBarAfter : boundsHeight;
    if (d == 90 || d == -270) {
        g.rotation = 90;
        g.tx = -0.5 * statusBarBefore;
        g.ty = 0.5 * statusBarAfter;
    } else if (d == -90 || d == 270) {
        g.rotation = -90;
        g.tx = 0.5 * statusBarBefore;
        g.ty = 0.5 * statusBarAfter;
    } else if (d == 180 || d == -180) {
        g.rotation = d;
        g.ty = statusBarAfter;
    }
    return g;
}

StandaloneOrientation::StandaloneOrientation(const OrientationSettings& settings, int32_t launchOrientation)
    : settings_(settings), orientation_(launchOrientation ? launchOrientation : kPortrait) {
    // Portrait wins when the settings want both.
    aspectRatio_ = settings_.wantsPortrait ? kAspectPortrait : settings_.wantsLandscape ? kAspectLandscape : kAspectAny;
    // Before the stage shows, the launch orientation waits as a request.
    pending_ = orientation_;
}

bool StandaloneOrientation::allowedByAspectRatio(int32_t o, int swfVersion) const {
    if (swfVersion <= 20) return true;
    if (aspectRatio_ == kAspectPortrait && isLandscape(o)) return false;
    if (aspectRatio_ == kAspectLandscape && isPortrait(o)) return false;
    return true;
}

// Before the stage shows, the settings and the aspect ratio decide; afterwards auto-orientation
// and the content do.
bool StandaloneOrientation::shouldAutorotate(int32_t o, int swfVersion, const ChangingHook& changing) {
    bool yes;
    if (!stageLoaded_) {
        if (!settings_.hasDefaultOrientation) {
            yes = settings_.autoOrients;
        } else {
            yes = true;
            // Without auto-orientation, a device that is no pad refuses the second orientation of
            // each side.
            if (!settings_.isPad && !settings_.autoOrients && (o == kPortraitUpsideDown || o == kLandscapeLeft)) yes = false;
            // Landscape needs the landscape ratio by name, so kAspectAny passes portrait only; an
            // unknown orientation fails both tests.
            if (yes) yes = isLandscape(o) ? aspectRatio_ == kAspectLandscape : isPortrait(o) && aspectRatio_ != kAspectLandscape;
        }
    } else if (!settings_.autoOrients) {
        // Only the orientation already in place is confirmed, such as one setOrientation has just
        // set.
        yes = o == orientation_;
    } else {
        // Content hears of a turn to another orientation first and may keep
        // the one it has.
        yes = !reorienting_ && allowedByAspectRatio(o, swfVersion);
        if (yes && o != orientation_ && changing) yes = !changing(orientation_, o);
    }
    if (yes) orientation_ = o;
    return yes;
}

// orientation_ changes at once, ahead of the rotation itself. A request that cannot turn now
// returns false but is still kept in pending_.
bool StandaloneOrientation::setOrientation(int32_t o) {
    bool turns = stageLoaded_ && !reorienting_ && o != kOrientationUnknown && o != orientation_;
    if (turns) {
        orientation_ = o;
        reorienting_ = true;
    }
    pending_ = o;
    return turns;
}

void StandaloneOrientation::stageLoaded() {
    // Set first, because setOrientation turns nothing until the stage counts as loaded.
    stageLoaded_ = true;
    if (pending_ != kOrientationUnknown && pending_ != orientation_) setOrientation(pending_);
}

// ---- The stage's scroll ----------------------------------------------------------------------

float stageScrollOffset(double rectY, double rectHeight, double visibleY, double visibleHeight, double stageHeight) {
    if (rectY >= visibleY && rectY + rectHeight <= visibleY + visibleHeight) return 0;
    // For a field at 300, 40 high, in a visible area from 0 to 200 of a 480 stage, the offset is
    // 300 - 80 = 220, below the limit of 280. A field at 450 would give 370 and is held to 280.
    float offset = static_cast<float>((rectY - visibleY) - (visibleHeight - rectHeight) * 0.5);
    const float most = static_cast<float>(stageHeight - visibleHeight);
    if (offset > most) offset = most;
    // Comes after the upper limit, which is negative when the visible area is taller than the
    // stage.
    if (offset < 0) offset = 0;
    return offset;
}

} // namespace qelhost
