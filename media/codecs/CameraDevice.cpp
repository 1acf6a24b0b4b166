#include "media/codecs/CameraDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sched.h>
#include <thread>

namespace coreplayer {

namespace {

std::mutex& clockLock() {
    static std::mutex m;
    return m;
}
std::function<uint32_t()>& tickClock() {
    static std::function<uint32_t()> clock;
    return clock;
}

} // namespace

uint32_t cameraTickMs() {
    std::function<uint32_t()> clock;
    {
        std::lock_guard<std::mutex> g(clockLock());
        clock = tickClock();
    }
    if (clock) return clock();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setCameraTickClock(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> g(clockLock());
    tickClock() = std::move(clock);
}

namespace {

std::function<int32_t()>& orientationSource() {
    static std::function<int32_t()> source;
    return source;
}

} // namespace

int32_t cameraStageOrientation() {
    std::function<int32_t()> source;
    {
        std::lock_guard<std::mutex> g(clockLock());
        source = orientationSource();
    }
    return source ? source() : 0;
}

void setCameraOrientationSource(std::function<int32_t()> source) {
    std::lock_guard<std::mutex> g(clockLock());
    orientationSource() = std::move(source);
}

// ---- RateHistory -----------------------------------------------------------

void RateHistory::clear() {
    entries_.clear();
    lastTime_ = 0;
    haveLast_ = false;
}

void RateHistory::record(uint32_t value, int32_t window) {
    const uint32_t now = cameraTickMs();
    if (haveLast_) entries_.insert(entries_.begin(), Entry{now - lastTime_, value});
    lastTime_ = now;
    haveLast_ = true;
    // Keep the newest `window` entries, more while none of them has a value.
    int32_t withValue = 0;
    for (size_t k = 1; k <= entries_.size(); ++k) {
        if (entries_[k - 1].value) ++withValue;
        if (int64_t(k) >= window && withValue >= 1) {
            entries_.resize(k);
            break;
        }
    }
}

bool RateHistory::isFrameDue(double fps, uint32_t* outTime) {
    const uint32_t now = cameraTickMs();
    // One millisecond less than the interval at the rate: the tick clock
    // counts whole milliseconds, so a device at exactly the rate delivers
    // frames 66 and 67 ms apart for 15 a second, and each of them is on time.
    const double interval = fps > 0 ? std::max(0.0, 1000.0 / fps - 1.0) : 0;
    bool due = !haveLast_;
    if (!due) {
        const double d = double(now - lastTime_);
        double sum = d;
        for (const Entry& e : entries_) sum += e.duration;
        due = d >= interval || sum / double(entries_.size() + 1) >= interval;
    }
    if (!due) return false;
    if (outTime) *outTime = now;
    record(1, std::max(1, int32_t(fps)));
    return true;
}

RateHistory::Stats RateHistory::stats() const {
    uint64_t t = 0, v = 0, n = 0;
    for (const Entry& e : entries_) {
        t += e.duration;
        v += e.value;
        if (e.value) ++n;
    }
    Stats s;
    if (t) s.frameRate = double(n) * 1000.0 / double(t);
    if (t && n) s.dataRate = double(v) * 1000.0 / double(t);
    return s;
}

// ---- PlatformCamera --------------------------------------------------------

PlatformCamera::PlatformCamera() = default;
PlatformCamera::~PlatformCamera() = default;

void PlatformCamera::adoptCore(std::unique_ptr<CoreCamera> core) { core_ = std::move(core); }

void PlatformCamera::yield() { sched_yield(); }

void PlatformCamera::updateOrientationFlags() {
    if (orientationFixed_) return;
    int32_t o = 0;
    if (orientationMode_ == 1) {
        o = cameraStageOrientation();
        if (o == appliedOrientation_ || o < 1 || o > 4) return;
    } else {
        orientationFixed_ = true;
    }
    mirrorRows_ = false;
    flipRows_ = getPosition() == "back";
    if (orientationFixed_) return;
    appliedOrientation_ = o;
    if (o == 2 || o == 4) {
        flipRows_ = !flipRows_;
        mirrorRows_ = !mirrorRows_;
    }
}

void PlatformCamera::clearOrientationFlags() {
    flipRows_ = mirrorRows_ = orientationFixed_ = false;
    appliedOrientation_ = 0;
}

void PlatformCamera::copyDeviceFrame(const uint8_t* base, int32_t W, int32_t H, int32_t rowBytes, uint8_t* buffer) {
    CoreCamera& c = core();
    if (!base || !buffer || c.frameWidth <= 0 || c.frameHeight <= 0 || W <= 0 || H <= 0 || rowBytes < W * 4) return;
    c.bytesPerPixel = 4;
    const int32_t w = c.frameWidth, h = c.frameHeight;
    const int32_t srcX = W > w ? (W - w) / 2 : 0, dstX = W > w ? 0 : (w - W) / 2;
    const int32_t srcY = H > h ? (H - h) / 2 : 0, dstY = H > h ? 0 : (h - H) / 2;
    const int32_t cols = std::min(w - dstX, W - srcX), rows = std::min(h, H);
    updateOrientationFlags();
    const size_t stride = size_t(w) * 4;
    for (int32_t i = 0; i < rows; ++i) {
        // With the rows flipped the copy starts at the last source row and
        // goes upwards.
        const int32_t from = srcY + (flipRows_ ? rows - 1 - i : i);
        const uint8_t* src = base + size_t(from) * size_t(rowBytes) + size_t(srcX) * 4;
        uint8_t* dst = buffer + size_t(dstY + i) * stride + size_t(dstX) * 4;
        if (!mirrorRows_) {
            std::memcpy(dst, src, size_t(cols) * 4);
            continue;
        }
        for (int32_t x = 0; x < cols; ++x) std::memcpy(dst + size_t(x) * 4, src + size_t(cols - 1 - x) * 4, 4);
    }
}

void PlatformCamera::copyFrameToBitmap(const uint8_t* buffer, uint32_t* pixels, int32_t width, int32_t height,
                                       int32_t rowWords) {
    CoreCamera& c = core();
    if (!buffer || !pixels || c.frameWidth <= 0 || c.frameHeight <= 0) return;
    const int32_t n = std::min(c.frameHeight, height);
    const int32_t w = std::min(c.frameWidth, width);
    for (int32_t row = 0; row < n; ++row) {
        const uint8_t* src = buffer + size_t(n - 1 - row) * size_t(c.frameWidth) * 4;
        uint32_t* dst = pixels + size_t(row) * size_t(rowWords);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t word;
            std::memcpy(&word, src + size_t(x) * 4, 4);
            dst[x] = word | 0xFF000000u;
        }
    }
}

void PlatformCamera::copyRectToARGB(const uint8_t* buffer, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    uint32_t* out) {
    CoreCamera& c = core();
    if (!buffer || !out) return;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = buffer + size_t(c.frameHeight - 1 - y) * size_t(c.frameWidth) * 4;
        for (int32_t x = left; x < right; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            uint32_t word;
            if (c.bytesPerPixel == 4) std::memcpy(&word, p, 4);
            else word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            *out++ = word | 0xFF000000u;
        }
    }
}

// ---- CoreCamera ------------------------------------------------------------

CoreCamera::CoreCamera(const std::string& n) : name(n) {}

CoreCamera::~CoreCamera() {
    for (uint8_t*& b : buffers_) {
        delete[] b;
        b = nullptr;
    }
}

void CoreCamera::init(PlatformCamera* p) {
    platform = p;
    setMode(160, 120, 15.0, true);
    setQuality(16384, 0);
    setMotionLevel(50, -1);
    setKeyFrameInterval(15);
    setLoopback(false);
    platform->idle();
}

void CoreCamera::setQuality(int32_t bw, int32_t q) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    q = std::clamp(q, 0, 100);
    if (q != 0 || bw > 0) {
        bandwidth = std::max(bw, 0);
        quality = q;
    }
}

void CoreCamera::setMotionLevel(int32_t level, int32_t timeout) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    motionLevel = std::clamp(level, 0, 100);
    motionTimeout = timeout == -1 ? 2000 : timeout < -1 ? 0 : timeout;
}

void CoreCamera::setKeyFrameInterval(int32_t interval) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    keyFrameInterval = std::clamp(interval, 1, 300);
}

void CoreCamera::setLoopback(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    loopbackRequested = on;
}

void CoreCamera::addUsers(int32_t delta) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    users += delta;
    if (modes_.empty()) return;
    if (users <= 0) stopCapture(0);
    else startCapture();
}

void CoreCamera::startCapture() {
    if (running) return;
    platform->prepare();
    acceptedFrames.clear();
    allocateBuffers();
    platform->start();
    running = true;
}

void CoreCamera::stopCapture(int flag) {
    if (!running) return;
    running = false;
    platform->stop(flag);
    freeBuffers();
    platform->idle();
}

void CoreCamera::allocateBuffers() {
    const size_t bytes = size_t(std::max(frameWidth, 1)) * size_t(std::max(frameHeight, 1)) * 4;
    for (int i = 0; i < 2; ++i) {
        if (buffers_[i]) continue;
        FrameBufferGuard guard(*this, i, true);
        if (guard.ok()) buffers_[i] = new uint8_t[bytes];
    }
    buffersAllocated_ = true;
}

void CoreCamera::freeBuffers() {
    for (int i = 0; i < 2; ++i) {
        // Readers and the capture side hold a buffer for a copy at most:
        // wait for it, a bounded while.
        for (int tries = 0;; ++tries) {
            FrameBufferGuard guard(*this, i, true);
            if (guard.ok() || tries >= 2000) {
                if (buffersAllocated_) {
                    delete[] buffers_[i];
                    buffers_[i] = nullptr;
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    lastFrameTime = 0;
    buffersAllocated_ = false;
}

CoreCamera::FrameBufferGuard::FrameBufferGuard(CoreCamera& camera, int index, bool write)
    : camera_(camera), index_(index & 1), write_(write) {
    std::lock_guard<std::mutex> g(camera_.bufferLocks_[index_]);
    int32_t& uses = camera_.bufferUses_[index_];
    if (uses == 0) {
        uses = write ? -1 : 1;
        ok_ = true;
    } else if (uses > 0 && !write) {
        ++uses;
        ok_ = true;
    }
}

void CoreCamera::FrameBufferGuard::release() {
    if (!ok_) return;
    std::lock_guard<std::mutex> g(camera_.bufferLocks_[index_]);
    int32_t& uses = camera_.bufferUses_[index_];
    if (write_) uses = 0;
    else --uses;
    ok_ = false;
}

void CoreCamera::onFrameArrived(bool adaptive, const std::atomic<bool>* quit) {
    std::unique_lock<std::recursive_mutex> g(lock_, std::defer_lock);
    if (!quit) {
        g.lock();
    } else {
        while (!g.try_lock()) {
            if (quit->load()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    FrameBufferGuard guard(*this, front_ ^ 1, true);
    if (!guard.ok() || !buffers_[front_ ^ 1] || !(currentFrameRate > 0)) return;
    uint32_t at = 0;
    if (acceptedFrames.isFrameDue(currentFrameRate, &at)) {
        lastFrameTime = at;
        ++frameSerial;
    }
    if (adaptive) {
        const int32_t load = platform->loadPercent();
        if (load > 80 && currentFrameRate > 5.0) currentFrameRate -= 0.5;
        else if (load <= 69 && currentFrameRate < targetFrameRate) currentFrameRate += 0.5;
    } else {
        currentFrameRate = targetFrameRate;
    }
}

namespace {

// The mode cropped to the request's aspect ratio.
void cropToAspect(const CameraMode& mode, const CameraMode& request, int32_t& w, int32_t& h) {
    w = mode.width;
    h = mode.height;
    if (mode.height <= 0 || request.height <= 0) return;
    const float modeAspect = float(mode.width) / float(mode.height);
    const float asked = float(request.width) / float(request.height);
    if (modeAspect < asked) h = int32_t(float(mode.width) / asked + 0.5f);
    else if (modeAspect > asked) w = int32_t(float(mode.height) * asked + 0.5f);
}

// The scores are fractions: an area of 133.5 % of the request is past the
// band of 100 to 133 %, one of 74.5 % between the two lower bands.
double areaScore(const CameraMode& mode, const CameraMode& request) {
    int32_t w, h;
    cropToAspect(mode, request, w, h);
    int64_t asked = int64_t(request.width) * request.height;
    if (asked <= 0) asked = 1;
    const double a = double(int64_t(w) * h) * 100.0 / double(asked);
    if (a >= 100 && a <= 133) return a - 100;
    if (a >= 75 && a < 100) return a - 41;
    if (a <= 74) return 133 - a;
    return a - 75;
}

double rateScore(const CameraMode& mode, const CameraMode& request) {
    const double r = double(mode.frameRate) * 100.0 / double(request.frameRate >= 2 ? request.frameRate : 1);
    return r < 100 ? 100 - r : 0;
}

} // namespace

bool chooseCameraMode(std::vector<CameraMode>& modes, const CameraMode& request, CameraMode& chosen,
                      int32_t& frameWidth, int32_t& frameHeight) {
    if (modes.empty()) return false;
    for (CameraMode& m : modes) m.excluded = false;
    const CameraMode* best = nullptr;
    for (int p = 0; p < 4; ++p) {
        const bool area = (request.favourArea && p % 2 == 0) || (!request.favourArea && p % 2 == 1);
        auto score = [&](const CameraMode& m) { return area ? areaScore(m, request) : rateScore(m, request); };
        best = nullptr;
        double bestScore = 0;
        for (const CameraMode& m : modes) {
            if (m.excluded) continue;
            const double s = score(m);
            if (!best || s < bestScore ||
                (s == bestScore && int64_t(m.width) * m.height < int64_t(best->width) * best->height)) {
                best = &m;
                bestScore = s;
            }
        }
        if (!best || p == 3) continue;
        const double threshold = p == 2 ? bestScore : std::max(bestScore, area ? 58.0 : 2.0);
        for (CameraMode& m : modes)
            if (!m.excluded && score(m) > threshold + 0.001) m.excluded = true;
    }
    chosen = best ? *best : modes.front();
    int32_t w, h;
    cropToAspect(chosen, request, w, h);
    if (w > request.width) {
        w = request.width;
        h = request.height;
    }
    frameWidth = w;
    frameHeight = h;
    return true;
}

void CoreCamera::setMode(int32_t width, int32_t height, double fps, bool favour) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    stopCapture(1);
    ++modeGeneration;
    if (!(fps >= 0)) fps = 0;
    fps = std::min(fps, 60.0);
    width = std::clamp(width, 1, 1920);
    height = std::clamp(height, 1, 1920);
    CameraMode request;
    request.width = width;
    request.height = height;
    // Whole frames a second for the device; a rate below a half asks it
    // for one a second (it would otherwise be told none and never deliver),
    // and the rate limit keeps to the fraction asked.
    request.frameRate = int32_t(fps + 0.5);
    if (fps > 0 && request.frameRate < 1) request.frameRate = 1;
    request.favourArea = favour;
    platform->offerModes(request);
    CameraMode chosen;
    int32_t w = 0, h = 0;
    if (!chooseCameraMode(modes_, request, chosen, w, h)) return;
    favourArea = favour;
    targetFrameRate = currentFrameRate = std::min(fps, double(chosen.frameRate));
    chosenMode = chosen;
    haveChosenMode = true;
    frameWidth = w;
    frameHeight = h;
    acceptedFrames.clear();
}

// ---- PlatformCameraManager -------------------------------------------------

PlatformCameraManager& PlatformCameraManager::shared() {
    static PlatformCameraManager manager;
    return manager;
}

void PlatformCameraManager::setDeviceSource(DeviceSource source) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    source_ = std::move(source);
}

void PlatformCameraManager::enumerate() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (enumerated_) return;
    enumerated_ = true;
    if (!source_) return;
    for (std::unique_ptr<PlatformCamera>& camera : source_())
        if (camera) add(std::move(camera));
}

void PlatformCameraManager::add(std::unique_ptr<PlatformCamera> camera) {
    camera->adoptCore(std::make_unique<CoreCamera>(std::to_string(cameras_.size())));
    PlatformCamera* p = camera.get();
    cameras_.push_back(std::move(camera));
    p->core().init(p);
}

CoreCamera* PlatformCameraManager::findByName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    enumerate();
    // A removed camera ("-1") is found by no name.
    if (name == "-1") return nullptr;
    for (auto& c : cameras_)
        if (c->core().name == name) return &c->core();
    return nullptr;
}

std::vector<PlatformCamera*> PlatformCameraManager::cameras() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    enumerate();
    return listed();
}

std::vector<PlatformCamera*> PlatformCameraManager::listed() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<PlatformCamera*> out;
    for (auto& c : cameras_) out.push_back(c.get());
    return out;
}

void PlatformCameraManager::rescan(std::vector<std::unique_ptr<PlatformCamera>>& vanished) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    enumerate();
    std::vector<std::unique_ptr<PlatformCamera>> old = std::move(cameras_);
    cameras_.clear();
    std::vector<std::unique_ptr<PlatformCamera>> found;
    if (source_) found = source_();
    for (std::unique_ptr<PlatformCamera>& camera : found) {
        if (!camera) continue;
        const std::string index = std::to_string(cameras_.size());
        const std::string name = camera->getName();
        auto match = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<PlatformCamera>& o) {
            return o && o->core().name != "-1" && o->getName() == name;
        });
        if (match != old.end()) {
            // The camera in use stays; the new duplicate goes.
            std::unique_ptr<PlatformCamera> kept = std::move(*match);
            old.erase(match);
            {
                std::lock_guard<std::recursive_mutex> c(kept->core().lock());
                kept->core().name = index;
            }
            cameras_.push_back(std::move(kept));
            continue;
        }
        add(std::move(camera));
    }
    for (std::unique_ptr<PlatformCamera>& o : old)
        if (o) vanished.push_back(std::move(o));
}

void PlatformCameraManager::markRemoved(std::unique_ptr<PlatformCamera> camera) {
    if (!camera) return;
    std::lock_guard<std::recursive_mutex> g(lock_);
    {
        std::lock_guard<std::recursive_mutex> c(camera->core().lock());
        camera->core().name = "-1";
    }
    cameras_.push_back(std::move(camera));
}

void PlatformCameraManager::reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto& c : cameras_) c->stop(0);
    cameras_.clear();
    enumerated_ = false;
}

} // namespace coreplayer
