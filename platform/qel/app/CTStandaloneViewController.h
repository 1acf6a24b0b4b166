// The window's orientation as content sees it: the launch image follows the
// device until the stage shows, the standalone controller from then on. A
// device turn (an input line, or a window whose aspect changed) may turn the
// interface: content hears "orientationChanging" first and may keep its
// orientation, then "orientationChange", and the stage view takes the turned
// size. Rotations content asks for end on the next turn of the run loop,
// where content hears "orientationChange". Full screen is the status bar's
// hidden state (the descriptor's "UIStatusBarHidden" at launch); a change
// asked for while the interface turns waits for the end of the next device
// rotation.
#pragma once

#include <functional>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/OrientationControllers.h"

namespace qelhost {
class HostEventLog;
class HostRunLoop;
} // namespace qelhost

namespace qelapp {

class CTPlayer;

class CTStandaloneViewController {
public:
    CTStandaloneViewController(const qelhost::OrientationSettings& settings, CTPlayer& player,
                               qelhost::HostRunLoop& runLoop, qelhost::HostEventLog& events,
                               const std::string& deviceOrientation);

    // The stage view's size in points in the orientation at launch.
    void setViewSize(int32_t width, int32_t height);
    int32_t viewWidth() const { return viewWidth_; }
    int32_t viewHeight() const { return viewHeight_; }

    // The device turned to the stage's name of its orientation.
    void deviceDidRotate(const std::string& name);
    // Told the device orientation when the launch image follows a turn.
    void setLaunchImageTurn(std::function<void(int32_t)> turn) { launchImageTurn_ = std::move(turn); }
    // The window's drawable took this size: a landscape window is a device
    // turned left, a portrait one a device upright. Nothing happens while
    // the aspect stays.
    void windowResized(int32_t width, int32_t height);
    // The first frame has played: the stage takes over from the launch image.
    void stageShown();

    // What the stage asks (the player's OrientationHost).
    std::string stageOrientation() const;
    std::string deviceOrientation() const;
    bool autoOrients() const;
    void setAutoOrients(bool on);
    void setStageOrientation(const std::string& name);
    void setStageAspectRatio(const std::string& name);
    // The descriptor's or content's aspect ratio: 0 none ("any"), 1 portrait, 2 landscape.
    int32_t stageAspectRatio() const;

    int32_t orientation() const;

    // Full screen: the status bar hidden. The launch state comes from the
    // descriptor; the player's view takes it when the view exists.
    void setLaunchFullScreen(bool hidden) { statusBarHidden_ = hidden; }
    bool isFullScreen() const { return statusBarHidden_; }
    // A change the stage asks for; while a rotation runs it only waits.
    void setFullScreen(bool on);
    // The view's state follows the status bar (after launch).
    void syncViewFullScreen();

private:
    std::function<void(int32_t)> launchImageTurn_;
    int swfVersion() const;
    // A rotation content asked for; carried out on the next turn.
    void requestOrientation(int32_t orientation);
    // After any rotation: the view's sides follow, content hears of it.
    void didReorient(int32_t before, int32_t after);
    // Hides or shows the status bar now; `announce`: content hears
    // "fullScreen" (a change it did not see made in its own call).
    void applyFullScreen(bool on, bool announce);

    qelhost::OrientationSettings settings_;
    CTPlayer& player_;
    qelhost::HostRunLoop& runLoop_;
    qelhost::HostEventLog& events_;
    qelhost::LaunchImageController launchImage_;
    std::optional<qelhost::StandaloneOrientation> interface_;
    int32_t deviceOrientation_;
    // Requests before the stage shows wait for it.
    int32_t pendingRequest_ = qelhost::kOrientationUnknown;
    int32_t aspectRatio_ = 0;
    int32_t viewWidth_ = 0, viewHeight_ = 0;
    int32_t windowAspect_ = 0; // 1 portrait, 2 landscape, 0 not seen yet
    bool sizeFromWindow_ = false;
    bool statusBarHidden_ = false;
    bool fullScreenChangePending_ = false;
};

} // namespace qelapp
