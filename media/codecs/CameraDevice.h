#pragma once
// The cameras of the process. CoreCamera is the device-independent half of
// one camera: the settings script asked for, the choice among the sizes and
// rates the device offers, the two frame buffers through which pictures pass
// from the capture side to the main thread, and the rate limiter.
// PlatformCamera is the device half (the host's sources, CameraSources.h);
// PlatformCameraManager lists the devices, made on first use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace coreplayer {

class CoreCamera;

// The milliseconds of the tick clock the cameras measure rates by (the
// host's player clock; a steady clock until one is set). Any thread.
uint32_t cameraTickMs();
void setCameraTickClock(std::function<uint32_t()> clock);

// The interface orientation of the stage's view (1 portrait, 2 upside down,
// 3 landscape right, 4 landscape left; 0 unknown) that the cameras turn
// their frames by; 0 until the host sets a source. Any thread.
int32_t cameraStageOrientation();
void setCameraOrientationSource(std::function<int32_t()> source);

// Frame-rate and data-rate bookkeeping: events with the time since the one
// before and a value, newest first, cut to a window.
class RateHistory {
public:
    struct Stats {
        double frameRate = 0; // events with a value per second
        double dataRate = 0;  // values per second
    };
    void clear();
    void record(uint32_t value, int32_t window);
    // True (and recorded) when a frame at now keeps the rate at or below fps.
    bool isFrameDue(double fps, uint32_t* outTime);
    Stats stats() const;
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t duration;
        uint32_t value;
    };
    std::vector<Entry> entries_; // newest first
    uint32_t lastTime_ = 0;
    bool haveLast_ = false;
};

// One size and rate a device offers, and the form of a mode request.
struct CameraMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    bool favourArea = true; // in a request only
    bool excluded = false;  // scratch flag of the selection
};

// The device half of a camera. The frame buffers hold 32-bit pixels (BGRA
// bytes: one little-endian 0xAARRGGBB word), rows in the order the device
// copies them: the last row is the top of the picture.
class PlatformCamera {
public:
    PlatformCamera();
    virtual ~PlatformCamera();
    PlatformCamera(const PlatformCamera&) = delete;
    PlatformCamera& operator=(const PlatformCamera&) = delete;

    CoreCamera& core() { return *core_; }
    void adoptCore(std::unique_ptr<CoreCamera> core);

    // The display name (UTF-8).
    virtual std::string getName() = 0;
    // "front", "back" or "unknown".
    virtual std::string getPosition() { return "unknown"; }
    virtual void prepare() {}
    // After init and after every stop.
    virtual void idle() { stop(0); }
    virtual void start() = 0;
    virtual void stop(int flag) = 0;
    // Fills the core's native mode list, or updates its rates.
    virtual void offerModes(const CameraMode& request) = 0;
    // Copies the newest device frame into a frame buffer of the core's size.
    virtual void copyFrame(uint8_t* buffer) = 0;
    // The frame buffer's rows into top-down ARGB words (top row first),
    // as far as both sizes reach.
    virtual void copyFrameToBitmap(const uint8_t* buffer, uint32_t* pixels, int32_t width, int32_t height,
                                   int32_t rowWords);
    // A rectangle of the frame as opaque ARGB words, row by row.
    virtual void copyRectToARGB(const uint8_t* buffer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                uint32_t* out);
    virtual int32_t loadPercent() { return 1; }
    virtual void yield();

    // How frames are turned on their way into the frame buffers. Rows are
    // flipped for a camera at the back; in the two orientations that turn
    // the device over (2 and 4) both the row order and the pixel order are
    // turned once more. With orientation mode 1 the flags follow the stage
    // view's orientation; another mode fixes them (no turn for the stage)
    // until the next stop.
    bool flipRows() const { return flipRows_; }
    bool mirrorRows() const { return mirrorRows_; }
    int32_t appliedOrientation() const { return appliedOrientation_; }
    void setOrientationMode(int32_t mode) { orientationMode_ = mode; }
    // Before each start and each frame copy.
    void updateOrientationFlags();
    // After a stop: the flags and the orientation applied are forgotten.
    void clearOrientationFlags();

protected:
    // Copies a device picture of W x H 32-bit pixels, `rowBytes` a row, top
    // row first as the device holds it, into a frame buffer of the core's
    // frame size: centred (the larger side cropped, the smaller one placed
    // in the middle over what the buffer held), and turned by the flags.
    void copyDeviceFrame(const uint8_t* base, int32_t W, int32_t H, int32_t rowBytes, uint8_t* buffer);

private:
    std::unique_ptr<CoreCamera> core_;
    bool flipRows_ = false;
    bool mirrorRows_ = false;
    bool orientationFixed_ = false;
    int32_t orientationMode_ = 1;
    int32_t appliedOrientation_ = 0;
};

class CoreCamera {
public:
    explicit CoreCamera(const std::string& name);
    ~CoreCamera();
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    // Stores the platform camera and applies the default settings.
    void init(PlatformCamera* platform);

    void setMode(int32_t width, int32_t height, double fps, bool favourArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t level, int32_t timeout);
    void setKeyFrameInterval(int32_t interval);
    void setLoopback(bool on);
    void addUsers(int32_t delta);
    // Called by the device on its capture thread for each new frame. With
    // `quit`, the wait for the core lock ends when it is set (a capture
    // thread that its stop, run under the core lock, is joining).
    void onFrameArrived(bool adaptive, const std::atomic<bool>* quit = nullptr);

    // The native mode list (the device fills it in offerModes).
    std::vector<CameraMode>& nativeModes() { return modes_; }

    // ---- The frame buffers ----------------------------------------------
    // A use of one buffer: fails at once (never blocks) when a writer holds
    // it, or a reader holds it and a writer asks.
    class FrameBufferGuard {
    public:
        FrameBufferGuard(CoreCamera& camera, int index, bool write);
        ~FrameBufferGuard() { release(); }
        bool ok() const { return ok_; }
        void release();

    private:
        CoreCamera& camera_;
        int index_;
        bool write_;
        bool ok_ = false;
    };
    uint8_t* buffer(int index) const { return buffers_[index]; }
    int frontIndex() const { return front_; }
    void setFrontIndex(int index) { front_ = index; }

    // Everything below is read and written under lock().
    std::recursive_mutex& lock() { return lock_; }
    int32_t keyFrameInterval = 15;
    int32_t bandwidth = 16384;
    int32_t motionLevel = 50;
    int32_t motionTimeout = 2000;
    int32_t quality = 0;
    bool loopbackRequested = false;
    bool loopbackApplied = false;
    uint8_t codedCodecId = 2;
    uint8_t rawCodecId = 0;
    int32_t users = 0;
    int32_t modeGeneration = 0;
    std::string name;
    bool running = false;
    CameraMode chosenMode;
    bool haveChosenMode = false;
    int32_t frameWidth = -1;
    int32_t frameHeight = -1;
    double targetFrameRate = -1.0;
    double currentFrameRate = -1.0;
    bool favourArea = true;
    RateHistory acceptedFrames;
    // When the rate limiter last accepted a frame; frameSerial counts them
    // (the time alone repeats on a clock that starts at 0).
    std::atomic<uint32_t> lastFrameTime{0};
    std::atomic<uint32_t> frameSerial{0};
    int32_t bytesPerPixel = 3;
    PlatformCamera* platform = nullptr;

private:
    void startCapture();
    void stopCapture(int flag);
    void allocateBuffers();
    void freeBuffers();

    std::recursive_mutex lock_;
    std::vector<CameraMode> modes_;
    uint8_t* buffers_[2] = {nullptr, nullptr};
    bool buffersAllocated_ = false;
    std::mutex bufferLocks_[2];
    int32_t bufferUses_[2] = {0, 0};
    int front_ = 0;
};

// The mode the selection picks among `modes` for a request (clamped
// already), and the frame size it delivers; false when there is none.
bool chooseCameraMode(std::vector<CameraMode>& modes, const CameraMode& request, CameraMode& chosen,
                      int32_t& frameWidth, int32_t& frameHeight);

// The process's cameras, listed on first use from the host's device source.
class PlatformCameraManager {
public:
    using DeviceSource = std::function<std::vector<std::unique_ptr<PlatformCamera>>()>;
    static PlatformCameraManager& shared();

    // What enumerate() lists (the host sets it before content starts);
    // without one there is no camera.
    void setDeviceSource(DeviceSource source);
    void enumerate();
    // The core of the camera with this index name, or null.
    CoreCamera* findByName(const std::string& name);
    // Cameras in enumeration order.
    std::vector<PlatformCamera*> cameras();
    // The cameras listed so far (no enumeration).
    std::vector<PlatformCamera*> listed();
    // The device model, for isSupported ("iPad1,1" has no camera support).
    void setModel(const std::string& model) { model_ = model; }
    bool isSupported() const { return model_ != "iPad1,1"; }
    // Lists the devices afresh: a device whose display name an earlier one
    // had keeps that camera (with the new index name); the earlier cameras
    // no device matched come out in `vanished`, for the caller to delete or
    // keep as removed ones.
    void rescan(std::vector<std::unique_ptr<PlatformCamera>>& vanished);
    // Puts a vanished camera that is still in use back at the end of the
    // list, with the index name "-1" (no lookup finds it).
    void markRemoved(std::unique_ptr<PlatformCamera> camera);
    // Stops and forgets every camera (the host's end).
    void reset();

private:
    // Lists a camera found now, with the next index name; under lock_.
    void add(std::unique_ptr<PlatformCamera> camera);

    std::recursive_mutex lock_;
    DeviceSource source_;
    std::vector<std::unique_ptr<PlatformCamera>> cameras_;
    bool enumerated_ = false;
    std::string model_;
};

} // namespace coreplayer
