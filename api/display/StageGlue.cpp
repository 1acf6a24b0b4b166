// The stage's natives that read or write the player and its view: the frame
// rate, the rendering quality, the focus-rectangle and context-menu flags,
// the background colour and full screen. The owner check runs in script
// before each member that needs it.
#include "api/display/PlayerNatives.h"
#include "api/display/OrientationNatives.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"

#include "vm/ScriptObject.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace skarvel;

namespace {

coreplayer::PlayerAvmCore* stageCore(MethodEnv* env) { return static_cast<coreplayer::PlayerAvmCore*>(env->core()); }

coreplayer::CorePlayer* stagePlayer(MethodEnv* env) {
    return dynamic_cast<coreplayer::CorePlayer*>(stageCore(env)->settings().host);
}

coreplayer::View* stageView(coreplayer::CorePlayer* player) { return player ? player->windowHost() : nullptr; }

// Display states as script names them by code: normal, fullScreen,
// fullScreenInteractive.
enum : int32_t { kNormal = 0, kFullScreen = 1, kFullScreenInteractive = 2 };

// The widest and tallest full-screen source rectangle, in pixels.
constexpr int32_t kMostSourceSide = 2880;

// The running code as the player's permission checks name it.
coreplayer::UrlRequester stageCaller(MethodEnv* env) {
    return coreplayer::urlRequesterFor(stageCore(env)->runningSecurity().identity);
}

} // namespace

void player_stageInvalidate(MethodEnv* env) { stageCore(env)->requestRender(); }

void player_updateAfterEvent(MethodEnv* env) {
    if (coreplayer::CorePlayer* player = stagePlayer(env))
        player->requestUpdateAfterEvent();
}

void player_renderAfterEvent(MethodEnv* env) {
    if (coreplayer::CorePlayer* player = stagePlayer(env))
        player->renderAfterEvent();
}

void player_stageSetFrameRate(MethodEnv* env, double rate) {
    if (coreplayer::CorePlayer* player = stagePlayer(env))
        player->setScriptFrameRate(rate);
}

// The quality word (word >= 0 stores it); -1 without a player.
int32_t player_stageQuality(MethodEnv* env, int32_t word) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    if (!player)
        return -1;
    if (word >= 0)
        player->setStageQuality(word & 0x3f);
    return player->stageQuality();
}

// which 0: the focus rectangle, 1: the default context menu; value < 0
// reads. Answers 0 or 1, -1 without a player.
int32_t player_stageFlag(MethodEnv* env, int32_t which, int32_t value) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    if (!player)
        return -1;
    if (which == 0) {
        coreplayer::DisplayList* list = player->mainDisplayList();
        if (!list)
            return -1;
        if (value >= 0)
            list->focusRectEnabled = value != 0;
        return list->focusRectEnabled ? 1 : 0;
    }
    if (value >= 0)
        player->setShowDefaultContextMenu(value != 0);
    return player->showDefaultContextMenu() ? 1 : 0;
}

// The background colour word; a write stores it opaque, above the movie's
// own colour. -1 without a display list.
double player_stageColor(MethodEnv* env, bool write, double rgb) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    coreplayer::DisplayList* list = player ? player->mainDisplayList() : nullptr;
    if (!list)
        return -1;
    if (write) {
        const uint32_t word = (std::isfinite(rgb) ? uint32_t(int64_t(rgb)) : 0u) | 0xff000000u;
        list->setBackgroundColor(word, -1);
    }
    return double(list->backgroundColor());
}

int32_t player_stageDisplayState(MethodEnv* env) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    coreplayer::View* view = stageView(player);
    if (!view)
        return player && player->hostFullScreen() ? kFullScreen : kNormal;
    if (!view->isFullScreen())
        return kNormal;
    return view->isFullScreenInteractive() ? kFullScreenInteractive : kFullScreen;
}

// Enters or leaves full screen for the running code; 0 when done (a host
// window without a view yet takes the request itself), else the error id
// (2152).
int32_t player_stageSetDisplayState(MethodEnv* env, int32_t code) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    if (!player)
        return 0;
    if (!player->allowsFullScreen())
        return 2152;
    coreplayer::View* view = stageView(player);
    if (code == kNormal) {
        if (view) {
            if (view->isFullScreenInteractive() && player->allowsFullScreenInteractive())
                player->markFullScreenInteractiveUsed();
            view->setFullScreen(false, false);
        } else {
            player->requestHostFullScreen(false);
        }
        return 0;
    }
    const coreplayer::UrlRequester who = stageCaller(env);
    // The embedding's permission for the kind, then the administrator's
    // switch for the caller.
    const bool interactive = code == kFullScreenInteractive;
    if (interactive && !player->allowsFullScreenInteractive())
        return 2152;
    if (player->isFullScreenDisabled(&who, interactive))
        return 2152;
    // Full screen only from trusted code or while the user acts.
    if (!player->isTrustedContext(&who))
        return 2152;
    if (view)
        view->setFullScreen(true, interactive);
    else
        player->requestHostFullScreen(true);
    return 0;
}

// what 0, 1: the screen's width and height in pixels; 2: whether full
// screen is allowed; 3: whether interactive full screen still is (both for
// the running code, which the administrator's switches may keep out).
double player_stageScreenFact(MethodEnv* env, int32_t what) {
    coreplayer::CorePlayer* player = stagePlayer(env);
    if (!player)
        return 0;
    switch (what) {
    case 0:
    case 1: {
        // The screen in device pixels (the contents scale is 1), its sides
        // as the interface stands: the longer one upright in a portrait
        // orientation, across in a landscape one.
        int32_t w = 0, h = 0;
        if (coreplayer::View* view = stageView(player))
            view->screenPixels(w, h);
        if (auto* host = dynamic_cast<coreplayer::OrientationHost*>(stageCore(env)->settings().host)) {
            const std::string o = host->stageOrientation();
            const int32_t small = std::min(w, h), large = std::max(w, h);
            if (o == "default" || o == "upsideDown")
                w = small, h = large;
            else if (o == "rotatedLeft" || o == "rotatedRight")
                w = large, h = small;
        }
        return what == 0 ? w : h;
    }
    case 2: {
        const coreplayer::UrlRequester who = stageCaller(env);
        return player->allowsFullScreen() && !player->isFullScreenDisabled(&who, false) ? 1 : 0;
    }
    case 3: {
        const coreplayer::UrlRequester who = stageCaller(env);
        return player->allowsFullScreenInteractive() && !player->fullScreenInteractiveUsed() &&
                       !player->isFullScreenDisabled(&who, true)
                   ? 1
                   : 0;
    }
    default:
        return 0;
    }
}

// The full-screen source rectangle: a read answers [x, y, width, height] in
// pixels or null when it is empty; a write with a negative size (or none)
// empties it. Content above version 16 cannot set it.
Atom player_stageSourceRect(MethodEnv* env, bool write, bool given, double x, double y, double w, double h) {
    coreplayer::PlayerAvmCore* core = stageCore(env);
    coreplayer::CorePlayer* player = stagePlayer(env);
    if (!player)
        return nullObjectAtom;
    if (write) {
        if (core->runningSecurity().identity.swfVersion > 16)
            return nullObjectAtom;
        using coreplayer::SRECT;
        SRECT r{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
        // Kept to sizes a screen can have, so the edges stay in range.
        const double limit = 1 << 24;
        auto fits = [&](double v) { return std::isfinite(v) && std::fabs(v) <= limit; };
        if (given && fits(x) && fits(y) && fits(w) && fits(h) && w >= 0 && h >= 0) {
            // Each edge to the nearest whole pixel, halves to even; the
            // size at most 2880 either way.
            r.xmin = int32_t(std::nearbyint(x));
            r.ymin = int32_t(std::nearbyint(y));
            r.xmax = std::min(int32_t(std::nearbyint(x + w)), r.xmin + kMostSourceSide);
            r.ymax = std::min(int32_t(std::nearbyint(y + h)), r.ymin + kMostSourceSide);
        }
        player->setFullScreenSourceRect(r);
        return nullObjectAtom;
    }
    const coreplayer::SRECT& r = player->fullScreenSourceRect();
    if (r.xmin == coreplayer::SRECT::kEmpty)
        return nullObjectAtom;
    Atom parts[4] = {core->doubleToAtom(r.xmin), core->doubleToAtom(r.ymin), core->doubleToAtom(double(r.xmax) - r.xmin),
                     core->doubleToAtom(double(r.ymax) - r.ymin)};
    return env->toplevel()->newArray(4, parts)->toAtom();
}
