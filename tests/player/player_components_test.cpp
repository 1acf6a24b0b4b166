// The component factory: what this host makes for each platform part, what
// it answers "not supported" for, and the order a native window is made in.
#include "player_fixture.h"

#include "player/ComponentFactory.h"
#include "player/PlayerWindow.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"

#include "platform/host/HostClipboard.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Checks which parts the player's component factory builds on this host, which of them answer that
// they are unsupported, and how a native window comes about. The tests make a CorePlayer from the
// fixture's settings and reach the factory through it. An absent feature shows itself in one of
// two ways, as an object whose isSupported() is false or as a null pointer, so callers must be
// ready for both. The window test installs a factory that logs each call and passes it on to the
// base class, which shows the order on real objects.
class Components : public PlayerFixture {};

TEST_F(Components, AbsentFeaturesAnswerNotSupported) {
    CorePlayer player(settings());
    ComponentFactory& f = player.componentFactory();
    // Its address serves purely as an identity: the capture objects hand the same pointer back
    // through owner().
    int owner = 0;
    // Always made, never supported.
    auto worker = f.createWorkerSupport();
    auto domain = f.createWorkerDomainSupport(&owner);
    auto datagram = f.createDatagramSocketSupport(&owner);
    ASSERT_TRUE(worker && domain && datagram);
    EXPECT_FALSE(worker->isSupported());
    EXPECT_FALSE(domain->isSupported());
    EXPECT_FALSE(datagram->isSupported());
    const uint8_t b[1] = {1};
    EXPECT_EQ(datagram->bind("127.0.0.1", 0), 0);
    EXPECT_EQ(datagram->connect("127.0.0.1", 9), 0);
    EXPECT_EQ(datagram->send(b, 1), 0);
    EXPECT_EQ(datagram->receive(), 0);
    // Capture devices: none on this host.
    std::unique_ptr<CaptureSupport> capture[] = {f.createCameraSupport(&owner), f.createMicrophoneSupport(&owner),
                                                 f.createCameraUISupport(&owner)};
    for (auto& c : capture) {
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->isSupported());
        EXPECT_TRUE(c->names().empty());
        EXPECT_EQ(c->device("front"), nullptr);
        EXPECT_EQ(c->owner(), &owner);
    }
    // Certificates have no back end at all.
    EXPECT_EQ(f.createCertificateSupport(), nullptr);
    EXPECT_EQ(f.createDistinguishedNameSupport(), nullptr);
    auto caps = f.createCapabilitiesSupport(&owner);
    EXPECT_FALSE(caps->hasPrinting());
    EXPECT_EQ(caps->touchscreenType(), "finger");
    EXPECT_FALSE(f.createStageSupport()->supportsOrientationChange());
    // Headless: no cursor to change.
    auto mouse = f.createMouseSupport(player);
    EXPECT_FALSE(mouse->supportsCursor());
    // The request succeeds and is remembered by the player even though there is no cursor to hide.
    EXPECT_TRUE(mouse->setCursorVisible(false));
    EXPECT_TRUE(player.cursorHidden());
    EXPECT_EQ(&componentFactoryFor(nullptr, player), &f);
    DragManager& drag = player.dragManager();
    EXPECT_EQ(drag.player, &player);
    EXPECT_EQ(&player.dragManager(), &drag);
}

TEST_F(Components, ClipboardsAreTheGeneralOrAPrivatePasteboard) {
    CorePlayer player(settings());
    auto general = player.componentFactory().createClipboard(0);
    auto own = player.componentFactory().createClipboard(1);
    EXPECT_EQ(general->kind(), qelhost::HostClipboard::Kind::General);
    EXPECT_EQ(own->kind(), qelhost::HostClipboard::Kind::Private);
    own->setText("mine");
    EXPECT_EQ(own->text(), std::optional<std::string>("mine"));
    // The private text must not show up on the general board, whose own content is left open.
    EXPECT_NE(general->text(), std::optional<std::string>("mine"));
}

struct CountingFactory : ComponentFactory {
    // In the base initializer log names the parameter, so the base receives the address of the
    // caller's vector. createWindow() looks for that same address in arg.
    explicit CountingFactory(std::vector<std::string>& log) : ComponentFactory(&log), log(log) {}
    std::vector<std::string>& log;
    std::unique_ptr<PlayerWindow> createWindow(CorePlayer& p, View* v, const void* arg) override {
        // Both conditions must hold, the base's argument coming back and a view already made, or
        // the entry differs and the comparison in the test fails.
        log.push_back(arg == &log && v ? "window" : "window without its view");
        return ComponentFactory::createWindow(p, v, arg);
    }
    std::unique_ptr<View> createView(CorePlayer& p, DisplayList& l) override {
        log.push_back("view");
        return ComponentFactory::createView(p, l);
    }
};

TEST_F(Components, ANativeWindowIsOneViewThenOneWindow) {
    // Declared outside the block because the factory keeps a reference to it, and because it is
    // read once more after the player is gone.
    std::vector<std::string> log;
    {
        CorePlayer player(settings());
        player.setComponentFactory(std::make_unique<CountingFactory>(log));
        DisplayList& list = *player.mainDisplayList();
        PlayerWindow* w = player.makeNativeWindow(list);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"view", "window"}));
        EXPECT_EQ(player.window(), w);
        EXPECT_EQ(w->displayList(), &list);
        EXPECT_EQ(player.windowHost(), w->view());
        EXPECT_EQ(player.windowId(), &list);
        EXPECT_EQ(player.nativeWindowCount(), 1u);
        // Replacing the factory keeps the windows made by the old one.
        player.setComponentFactory(nullptr);
        EXPECT_EQ(player.window(), w);
    }
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
