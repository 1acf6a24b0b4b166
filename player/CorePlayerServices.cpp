// Small services of the player instance: the cursor, pending focus, host
// event nesting, completed sounds, redraw regions and the cached surface of
// device-font text.
#include "player/CorePlayer.h"
#include "player/ComponentFactory.h"
#include "player/PlayerWindow.h"
#include "player/View.h"
#include "player/kit/GradRampHashTable.h"

#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"

#include <algorithm>

namespace coreplayer {

View* CorePlayer::windowHost() const {
    PlayerWindow* w = window();
    return w ? w->view() : nullptr;
}

DisplayList* CorePlayer::windowId() const {
    PlayerWindow* w = window();
    return w && w->view() ? w->displayList() : nullptr;
}

bool CorePlayer::setMouseVisible(bool show) {
    bool wasVisible = !cursorHidden_;
    if (!show && hideDeferred_) {
        pendingHide_ = true;
        return wasVisible;
    }
    pendingHide_ = false;
    cursorHidden_ = !show;
    if (PlayerWindow* w = window()) {
        if (w->wantsCursorUpdates())
            platformSetCursor(w->computeCursor());
    } else {
        platformSetCursor(show ? 1 : 0);
    }
    return wasVisible;
}

static bool inTree(SObject* node, const SObject* wanted) {
    bool found = false;
    walkSubtree(node, [&](SObject* n) {
        found = found || (n != node && n == wanted);
        return !found;
    });
    return found;
}

SObject* CorePlayer::pendingFocus() const {
    // Read as a weak reference: an object no longer on the main list is gone.
    DisplayList* list = mainDisplayList();
    if (!pendingFocus_ || !list || !inTree(list->getRoot(), pendingFocus_))
        return nullptr;
    return pendingFocus_;
}

void CorePlayer::adjustEventNesting(int flag) {
    if (flag != 1)
        eventNesting_++;
    else if (eventNesting_ > 0)
        eventNesting_--;
}

void CorePlayer::addCompletedSound(CompletedSound* channel) {
    if (!channel)
        return;
    std::lock_guard<std::mutex> hold(completedSoundsLock_);
    channel->nextCompleted = completedSounds_;
    completedSounds_ = channel;
}

CorePlayer::CompletedSound* CorePlayer::takeCompletedSound() {
    std::lock_guard<std::mutex> hold(completedSoundsLock_);
    CompletedSound* c = completedSounds_;
    if (c) {
        completedSounds_ = c->nextCompleted;
        c->nextCompleted = nullptr;
    }
    return c;
}

void CorePlayer::setShowRedrawRegions(bool on) {
    showRedrawRegions_ = on;
    // Switched off, every list draws whole once so that no region stays marked.
    if (!on && displayLists_) {
        DisplayListManager::Iterator it(*displayLists_);
        while (DisplayList* list = it.next())
            list->invalidateAll();
    }
}

CorePlayer::TextSurface* CorePlayer::acquireTextSurface(const View* view, int32_t width, int32_t height, int mode) {
    if (textSurfaceInUse_ || width <= 0 || height <= 0)
        return nullptr;
    TextSurface* s = textSurface_.get();
    if (s && (s->view != view || s->width < width || s->height < height || s->mode != mode)) {
        textSurface_.reset();
        s = nullptr;
    }
    if (!s) {
        // Wide enough for most fields so that one surface serves them all.
        int32_t w = std::max<int32_t>(width, 256);
        if (int64_t(w) * height > (int64_t(1) << 26))
            return nullptr; // larger than any text field draws at once
        textSurface_ = std::make_unique<TextSurface>();
        s = textSurface_.get();
        s->view = view;
        s->width = w;
        s->height = height;
        s->mode = mode;
        s->pixels.assign(size_t(w) * size_t(height), 0);
        textSurfacesMade_++;
    } else {
        std::fill(s->pixels.begin(), s->pixels.end(), 0u);
    }
    s->clipWidth = width;
    s->clipHeight = height;
    textSurfaceInUse_ = true;
    return s;
}

bool CorePlayer::purgeTextSurface() {
    if (textSurfaceInUse_ || !textSurface_)
        return false;
    textSurface_.reset();
    return true;
}

} // namespace coreplayer

// ---- Platform parts --------------------------------------------------------------------------

namespace coreplayer {

void CorePlayer::setComponentFactory(std::unique_ptr<ComponentFactory> factory) {
    componentFactory_ = factory ? std::move(factory) : std::make_unique<ComponentFactory>();
}

DragManager& CorePlayer::dragManager() {
    if (!dragManager_)
        dragManager_ = componentFactory_->createDragManager(*this);
    return *dragManager_;
}

DisplayList* CorePlayer::viewList(const View* view) const {
    for (const NativeWindow& w : nativeWindows_)
        if (w.view.get() == view)
            return w.list;
    return nullptr;
}

PlayerWindow* CorePlayer::makeNativeWindow(DisplayList& list) {
    std::unique_ptr<View> view = componentFactory_->createView(*this, list);
    if (!view)
        return nullptr;
    nativeWindows_.push_back({std::move(view), nullptr, &list});
    NativeWindow& w = nativeWindows_.back();
    w.window = componentFactory_->createWindow(*this, w.view.get(), componentFactory_->windowArgument());
    if (!w.window) {
        nativeWindows_.pop_back();
        return nullptr;
    }
    attachNewWindow(w.window.get(), w.view.get(), list);
    return w.window.get();
}

void CorePlayer::attachNewWindow(PlayerWindow* window, View* view, DisplayList& list) {
    for (NativeWindow& w : nativeWindows_)
        if (w.view.get() == view)
            w.list = &list;
    if (!window_)
        window_ = window;
}

GradRampEntry* CorePlayer::acquireGradientRamp(const GradientRampKey& key) { return rampCache_->acquireRamp(key); }

void CorePlayer::releaseGradientRamp(GradRampEntry* entry) { rampCache_->releaseRamp(entry); }

void CorePlayer::closeNativeWindows() {
    window_ = nullptr;
    // Windows first: they point at their views.
    for (NativeWindow& w : nativeWindows_)
        w.window.reset();
    nativeWindows_.clear();
}

} // namespace coreplayer
