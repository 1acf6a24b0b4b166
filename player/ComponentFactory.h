#pragma once
// The platform parts the core cannot make itself: a native window and its
// view, the clipboard, cameras and microphones, the cursor, workers,
// datagram sockets, dragging. The player owns one factory; the host may
// install its own. A feature this host lacks gets a back end whose queries
// answer "not supported", or no back end at all (null), which callers read
// the same way; nothing pretends to be a device that is not there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelhost {
class HostClipboard;
}

namespace coreplayer {

class CorePlayer;
class DisplayList;
class PlayerToplevel;
class PlayerWindow;
class View;

// Cameras, microphones and the camera interface: this host has no capture
// devices, so the back ends list none.
class CaptureSupport {
public:
    explicit CaptureSupport(const void* owner) : owner_(owner) {}
    virtual ~CaptureSupport() = default;
    virtual bool isSupported() const { return false; }
    virtual std::vector<std::string> names() const { return {}; }
    // A device by name; null: none.
    virtual const void* device(const std::string& /*name*/) const { return nullptr; }
    const void* owner() const { return owner_; }

private:
    const void* owner_;
};

class CapabilitiesSupport {
public:
    CapabilitiesSupport(const void* owner, std::string touchscreenType)
        : owner_(owner), touchscreen_(std::move(touchscreenType)) {}
    virtual ~CapabilitiesSupport() = default;
    // No printer is reachable from the host.
    virtual bool hasPrinting() const { return false; }
    // "finger", "stylus" or "none", from the device profile.
    virtual const std::string& touchscreenType() const { return touchscreen_; }
    const void* owner() const { return owner_; }

private:
    const void* owner_;
    std::string touchscreen_;
};

// The stage's platform part: orientation changes need a device that turns.
class StageSupport {
public:
    explicit StageSupport(bool orients) : orients_(orients) {}
    virtual ~StageSupport() = default;
    virtual bool supportsOrientationChange() const { return orients_; }

private:
    bool orients_;
};

// The Mouse class's cursor: the player's platform cursor while it has a window.
class MouseSupport {
public:
    explicit MouseSupport(CorePlayer& player) : player_(player) {}
    virtual ~MouseSupport() = default;
    virtual bool supportsCursor() const;
    virtual bool setCursorVisible(bool show);

private:
    CorePlayer& player_;
};

// Workers, worker domains and datagram sockets are not supported.
class WorkerSupport {
public:
    virtual ~WorkerSupport() = default;
    virtual bool isSupported() const { return false; }
};

class DatagramSocketSupport {
public:
    virtual ~DatagramSocketSupport() = default;
    virtual bool isSupported() const { return false; }
    virtual int bind(const std::string& /*address*/, int /*port*/) { return 0; }
    virtual int connect(const std::string& /*address*/, int /*port*/) { return 0; }
    virtual int send(const uint8_t* /*bytes*/, size_t /*length*/) { return 0; }
    virtual int receive() { return 0; }
    virtual void close() {}
};

// The drag state of one player (the drag-and-drop of native windows).
struct DragManager {
    CorePlayer* player = nullptr;
    bool dragging = false;
    const void* initiator = nullptr;
};

class ComponentFactory {
public:
    explicit ComponentFactory(const void* windowArgument = nullptr) : windowArgument_(windowArgument) {}
    virtual ~ComponentFactory() = default;
    ComponentFactory(const ComponentFactory&) = delete;
    ComponentFactory& operator=(const ComponentFactory&) = delete;

    // A native window: the view first, then the window around it.
    virtual std::unique_ptr<PlayerWindow> createWindow(CorePlayer& player, View* view, const void* windowArgument);
    virtual std::unique_ptr<View> createView(CorePlayer& player, DisplayList& list);
    virtual std::unique_ptr<StageSupport> createStageSupport();
    virtual std::unique_ptr<StageSupport> createStageClassSupport(CorePlayer& player);
    virtual std::unique_ptr<CaptureSupport> createCameraSupport(const void* owner);
    // Kind 0 the general pasteboard, 1 one of the object's own.
    virtual std::unique_ptr<qelhost::HostClipboard> createClipboard(int kind);
    virtual std::unique_ptr<CapabilitiesSupport> createCapabilitiesSupport(const void* owner);
    // X.509 certificates and distinguished names: no back end on this host.
    virtual std::unique_ptr<CaptureSupport> createCertificateSupport() { return nullptr; }
    virtual std::unique_ptr<CaptureSupport> createDistinguishedNameSupport() { return nullptr; }
    virtual std::unique_ptr<CaptureSupport> createMicrophoneSupport(const void* owner);
    virtual std::unique_ptr<MouseSupport> createMouseSupport(CorePlayer& player);
    virtual std::unique_ptr<WorkerSupport> createWorkerDomainSupport(const void* owner);
    virtual std::unique_ptr<WorkerSupport> createWorkerSupport();
    virtual std::unique_ptr<CaptureSupport> createCameraUISupport(const void* owner);
    virtual std::unique_ptr<DatagramSocketSupport> createDatagramSocketSupport(const void* owner);
    virtual std::unique_ptr<DragManager> createDragManager(CorePlayer& player);

    const void* windowArgument() const { return windowArgument_; }
    // What the device profile says (the host sets it from its profile).
    std::string touchscreenType = "finger";
    bool autoOrients = false;

private:
    const void* windowArgument_;
};

// The factory a script object's toplevel uses: its own when one is set,
// else the player's.
ComponentFactory& componentFactoryFor(const PlayerToplevel* toplevel, CorePlayer& player);

} // namespace coreplayer
