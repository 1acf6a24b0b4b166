/*
 * Builds the default platform parts that the player asks its factory for. Each create method hands
 * a new object to the caller, and a host can override any of them because they are virtual.
 * Settings such as the touchscreen type are read when a part is made, so they must be set on the
 * factory beforehand. componentFactoryFor() decides which factory serves a script object.
 */
#include "player/ComponentFactory.h"

#include "player/CorePlayer.h"
#include "player/PlayerToplevel.h"
#include "player/PlayerWindow.h"
#include "player/View.h"

#include "platform/host/HostClipboard.h"

namespace coreplayer {

namespace {

// A native window of this host: the view that draws it and the list it shows.
class HostWindow : public PlayerWindow {
public:
    // The pointers are borrowed: the window deletes neither the view nor the list, and both must
    // outlive its use of them.
    HostWindow(View* view, DisplayList* list, const void* argument) : view_(view), list_(list), argument_(argument) {}
    View* view() const override { return view_; }
    DisplayList* displayList() const override { return list_; }
    const void* argument() const { return argument_; }

private:
    View* view_;
    DisplayList* list_;
    const void* argument_;
};

} // namespace

// Asked afresh on each call, so the answer follows the player gaining or losing its window.
bool MouseSupport::supportsCursor() const { return player_.window() != nullptr; }

bool MouseSupport::setCursorVisible(bool show) { return player_.setMouseVisible(show); }

// The view's list is looked up once, here, and kept. The argument is the caller's, not the one
// stored in the factory.
std::unique_ptr<PlayerWindow> ComponentFactory::createWindow(CorePlayer& player, View* view, const void* argument) {
    return std::make_unique<HostWindow>(view, player.viewList(view), argument);
}

std::unique_ptr<View> ComponentFactory::createView(CorePlayer& player, DisplayList& list) {
    return std::make_unique<View>(player, list);
}

// Takes the value of `autoOrients` as it is now; changing it later does not reach parts already
// made.
std::unique_ptr<StageSupport> ComponentFactory::createStageSupport() {
    return std::make_unique<StageSupport>(autoOrients);
}

std::unique_ptr<StageSupport> ComponentFactory::createStageClassSupport(CorePlayer&) {
    return std::make_unique<StageSupport>(autoOrients);
}

std::unique_ptr<CaptureSupport> ComponentFactory::createCameraSupport(const void* owner) {
    return std::make_unique<CaptureSupport>(owner);
}

// Kind 0 gives the general clipboard and every other value a private one, not just 1.
std::unique_ptr<qelhost::HostClipboard> ComponentFactory::createClipboard(int kind) {
    return qelhost::HostClipboard::create(kind == 0 ? qelhost::HostClipboard::Kind::General
                                                    : qelhost::HostClipboard::Kind::Private);
}

std::unique_ptr<CapabilitiesSupport> ComponentFactory::createCapabilitiesSupport(const void* owner) {
    return std::make_unique<CapabilitiesSupport>(owner, touchscreenType);
}

std::unique_ptr<CaptureSupport> ComponentFactory::createMicrophoneSupport(const void* owner) {
    return std::make_unique<CaptureSupport>(owner);
}

std::unique_ptr<MouseSupport> ComponentFactory::createMouseSupport(CorePlayer& player) {
    return std::make_unique<MouseSupport>(player);
}

std::unique_ptr<WorkerSupport> ComponentFactory::createWorkerDomainSupport(const void*) {
    return std::make_unique<WorkerSupport>();
}

std::unique_ptr<WorkerSupport> ComponentFactory::createWorkerSupport() { return std::make_unique<WorkerSupport>(); }

std::unique_ptr<CaptureSupport> ComponentFactory::createCameraUISupport(const void* owner) {
    return std::make_unique<CaptureSupport>(owner);
}

std::unique_ptr<DatagramSocketSupport> ComponentFactory::createDatagramSocketSupport(const void*) {
    return std::make_unique<DatagramSocketSupport>();
}

std::unique_ptr<DragManager> ComponentFactory::createDragManager(CorePlayer& player) {
    auto d = std::make_unique<DragManager>();
    // Only the player is filled in; the drag starts out inactive with no initiator.
    d->player = &player;
    return d;
}

// A null toplevel is allowed and falls through to the player's factory. The reference is borrowed
// from whichever owner supplied it.
ComponentFactory& componentFactoryFor(const PlayerToplevel* toplevel, CorePlayer& player) {
    if (toplevel && toplevel->componentFactory)
        return *toplevel->componentFactory;
    return player.componentFactory();
}

} // namespace coreplayer
