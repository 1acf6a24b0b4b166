/*
 * Turns device rotations, window resizes and content's orientation calls into interface turns,
 * then reports the outcome to the player and the event log. Until stageShown() creates interface_,
 * the launch image supplies the orientation and content's requests are stored. A device turn
 * finishes inside the call that reports it, while a request from content finishes in a task posted
 * to the run loop; both end in didReorient(). The posted tasks capture this, so the controller has
 * to outlive them.
 */
#include "platform/qel/app/CTStandaloneViewController.h"

#include <utility>

#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/qel/app/CTPlayer.h"
#include "player/PlayerMovie.h"
#include "player/View.h"

namespace qelapp {

using namespace qelhost;

CTStandaloneViewController::CTStandaloneViewController(const OrientationSettings& settings, CTPlayer& player,
                                                       HostRunLoop& runLoop, HostEventLog& events,
                                                       const std::string& deviceOrientation)
    : settings_(settings), player_(player), runLoop_(runLoop), events_(events), launchImage_(settings),
      deviceOrientation_(deviceOrientationFromName(deviceOrientation)) {}

void CTStandaloneViewController::setViewSize(int32_t width, int32_t height) {
    viewWidth_ = width;
    viewHeight_ = height;
    // The first size with unequal sides fixes the starting aspect: 320x480 gives portrait. A
    // square size leaves 0, so a later call can still set it.
    if (!windowAspect_) windowAspect_ = width > height ? kAspectLandscape : height > width ? kAspectPortrait : 0;
}

int CTStandaloneViewController::swfVersion() const {
    const coreplayer::PlayerMovie* movie = player_.rootMovie();
    return movie ? movie->swfVersion() : 0;
}

int32_t CTStandaloneViewController::orientation() const {
    if (interface_) return interface_->orientation();
    int32_t launch = launchImage_.launchOrientation();
    return launch ? launch : kPortrait;
}

void CTStandaloneViewController::deviceDidRotate(const std::string& name) {
    const int32_t o = deviceOrientationFromName(name);
    if (o == kOrientationUnknown) return;
    // Recorded before the interface is asked, so deviceOrientation() reports the turn even when
    // the stage refuses it.
    deviceOrientation_ = o;
    if (!interface_) {
        if (launchImage_.deviceDidRotate(o)) {
            events_.add(std::string("launch image ") + stageOrientationName(o));
            if (launchImageTurn_) launchImageTurn_(o);
        }
        return;
    }
    const int32_t before = interface_->orientation();
    if (o == before) return;
    // Lets content object to the turn: shouldAutorotate() is handed this callback, and a true
    // result means that content prevented the event.
    auto changing = [this](int32_t from, int32_t to) {
        const char* a = stageOrientationName(from);
        const char* b = stageOrientationName(to);
        bool prevented = false;
        player_.enter([&] { prevented = player_.dispatchStageOrientationEvent("orientationChanging", a, b); });
        events_.add(std::string("event orientationChanging ") + a + " " + b + (prevented ? " prevented" : ""));
        return prevented;
    };
    if (interface_->shouldAutorotate(o, swfVersion(), changing)) {
        events_.add(std::string("orientation ") + stageOrientationName(o));
        interface_->rotationBegan();
        didReorient(before, o);
        // The end of a device rotation carries out a full-screen change
        // asked for while the interface turned.
        if (fullScreenChangePending_) {
            // Cleared before the change is applied, since applyFullScreen() can dispatch to
            // content, which may ask for another change. The flag carries no target: the held
            // change is a flip of the present state.
            fullScreenChangePending_ = false;
            applyFullScreen(!statusBarHidden_, true);
        }
    } else {
        events_.add(std::string("orientation ") + stageOrientationName(o) + " refused");
    }
}

void CTStandaloneViewController::windowResized(int32_t width, int32_t height) {
    const int32_t aspect = width > height ? kAspectLandscape : height > width ? kAspectPortrait : 0;
    // A window that takes the stage view's size follows a turn; it turns nothing.
    const bool following = width == viewWidth_ && height == viewHeight_;
    // A turn needs two known, different aspects and a size the view does not already have. With a
    // 320x480 view, a 480x320 window is a turn; if a rotation has already swapped the view to
    // 480x320, the same report is the window catching up.
    const bool turned = aspect && windowAspect_ && aspect != windowAspect_ && !following;
    if (aspect) windowAspect_ = aspect;
    if (turned) {
        // The window already has its new sides: the turn takes them as they are.
        sizeFromWindow_ = true;
        deviceDidRotate(aspect == kAspectLandscape ? "rotatedLeft" : "default");
        sizeFromWindow_ = false;
    }
    // The window is what it is, whether the interface turned or not.
    if (width != viewWidth_ || height != viewHeight_) {
        setViewSize(width, height);
        events_.add("stage view " + std::to_string(width) + "x" + std::to_string(height));
        // The stage follows at once: "noScale" content hears "resize".
        player_.enter([&] { player_.layoutStageView(width, height); });
    }
}

void CTStandaloneViewController::stageShown() {
    if (interface_) return;
    launchImage_.stageLoaded();
    interface_.emplace(settings_, launchImage_.launchOrientation());
    if (aspectRatio_) interface_->setAspectRatio(aspectRatio_);
    // Read before the pending request is applied, so the comparison below can tell whether that
    // request turned the interface.
    const int32_t launched = interface_->orientation();
    if (pendingRequest_ != kOrientationUnknown) interface_->setOrientation(pendingRequest_);
    interface_->stageLoaded();
    events_.add(std::string("stage shown ") + stageOrientationName(launched));
    // A rotation content asked for before the stage showed runs now.
    if (interface_->orientation() != launched) {
        events_.add(std::string("orientation ") + stageOrientationName(interface_->orientation()) + " requested");
        // Both orientations are captured now, because the interface may have turned again by the
        // time the task runs.
        runLoop_.post([this, launched, after = interface_->orientation()] { didReorient(launched, after); });
    }
}

void CTStandaloneViewController::didReorient(int32_t before, int32_t after) {
    interface_->rotationEnded();
    // A quarter turn exchanges the sides, 320x480 becoming 480x320. For a turn that came from
    // windowResized() the swap is skipped, because that method stores the window's actual size
    // afterwards.
    if (turnSwapsSides(before, after) && !sizeFromWindow_) {
        std::swap(viewWidth_, viewHeight_);
        events_.add("stage view " + std::to_string(viewWidth_) + "x" + std::to_string(viewHeight_));
    }
    const char* a = stageOrientationName(before);
    const char* b = stageOrientationName(after);
    events_.add(std::string("event orientationChange ") + a + " " + b);
    player_.enter([&] {
        // Layout goes first, so content's handler runs with the stage already laid out to the
        // stored view size.
        player_.layoutStageView(viewWidth_, viewHeight_);
        player_.dispatchStageOrientationEvent("orientationChange", a, b);
    });
}

void CTStandaloneViewController::setFullScreen(bool on) {
    if (on == statusBarHidden_) return;
    if (interface_ && interface_->reorienting()) {
        // statusBarHidden_ stays as it is, so isFullScreen() reports the old state while the
        // change waits for deviceDidRotate().
        fullScreenChangePending_ = true;
        events_.add("full screen change waits for the rotation");
        return;
    }
    applyFullScreen(on, false);
}

void CTStandaloneViewController::applyFullScreen(bool on, bool announce) {
    // The state is stored even when there is no view to tell; syncViewFullScreen() can hand it
    // over later.
    statusBarHidden_ = on;
    events_.add(on ? "full screen: the status bar is hidden" : "full screen left: the status bar shows");
    coreplayer::View* view = player_.windowHost();
    if (!view) return;
    // A request of content's own call changes the view there (the stage
    // tells content itself); a held-back one comes from the host's side.
    if (!announce) {
        view->hostFullScreenChanged(on);
        return;
    }
    player_.enter([&] {
        if (view->hostFullScreenChanged(on)) player_.dispatchStageFullScreenEvent(on);
    });
}

void CTStandaloneViewController::syncViewFullScreen() {
    // The result is ignored and no event is dispatched here, so the view takes the state without
    // this class announcing it to content.
    if (coreplayer::View* view = player_.windowHost()) player_.enter([&] { view->hostFullScreenChanged(statusBarHidden_); });
}

std::string CTStandaloneViewController::stageOrientation() const { return stageOrientationName(orientation()); }

std::string CTStandaloneViewController::deviceOrientation() const { return deviceOrientationName(deviceOrientation_); }

bool CTStandaloneViewController::autoOrients() const {
    return interface_ ? interface_->autoOrients() : settings_.autoOrients;
}

void CTStandaloneViewController::setAutoOrients(bool on) {
    // Kept in settings_ as well, because stageShown() builds the interface from it; a value set
    // before then would otherwise be lost.
    settings_.autoOrients = on;
    if (interface_) interface_->setAutoOrients(on);
}

void CTStandaloneViewController::requestOrientation(int32_t o) {
    if (!interface_) {
        // A newer request replaces the one waiting, so the last one before stageShown() wins.
        pendingRequest_ = o;
        return;
    }
    // Taken before setOrientation() can change it, as didReorient() needs the old orientation to
    // decide whether the sides swap.
    const int32_t before = interface_->orientation();
    // Content hears "orientationChange" once the turn has ended, on the
    // next turn of the run loop, not inside its own call.
    if (interface_->setOrientation(o)) {
        events_.add(std::string("orientation ") + stageOrientationName(o) + " requested");
        runLoop_.post([this, before, o] { didReorient(before, o); });
    }
}

void CTStandaloneViewController::setStageOrientation(const std::string& name) {
    requestOrientation(orientationFromStageName(name));
}

// A stage at kPortraitUpsideDown that is asked for "portrait" stays put from version 21 on; below
// that, a turn to kPortrait is requested. Before the stage shows, the ratio waits in aspectRatio_
// and the turn in pendingRequest_. A name other than the two handled requests no turn.
void CTStandaloneViewController::setStageAspectRatio(const std::string& name) {
    // Content before SWF 21 also turns to the aspect's first orientation.
    const bool keepsTurn = swfVersion() >= 21;
    const int32_t now = orientation();
    if (name == "portrait") {
        aspectRatio_ = kAspectPortrait;
        if (interface_) interface_->setAspectRatio(aspectRatio_);
        if (!(keepsTurn && (now == kPortrait || now == kPortraitUpsideDown))) requestOrientation(kPortrait);
    } else if (name == "landscape") {
        aspectRatio_ = kAspectLandscape;
        if (interface_) interface_->setAspectRatio(aspectRatio_);
        if (!(keepsTurn && (now == kLandscapeRight || now == kLandscapeLeft))) requestOrientation(kLandscapeRight);
    } else {
        aspectRatio_ = kAspectAny;
        if (interface_) interface_->setAspectRatio(aspectRatio_);
    }
}

int32_t CTStandaloneViewController::stageAspectRatio() const {
    // Before the stage shows: what content asked for, else the descriptor's.
    const int32_t aspect = interface_      ? interface_->aspectRatio()
                           : aspectRatio_  ? aspectRatio_
                           : settings_.wantsPortrait ? kAspectPortrait
                           : settings_.wantsLandscape ? kAspectLandscape
                                                      : kAspectAny;
    // Mapped explicitly, so callers get 0, 1 or 2 whatever values the constants have.
    return aspect == kAspectPortrait ? 1 : aspect == kAspectLandscape ? 2 : 0;
}

} // namespace qelapp
