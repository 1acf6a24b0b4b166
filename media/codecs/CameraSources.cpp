#include "media/codecs/CameraSources.h"

#include "media/codecs/YuvToRgb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace coreplayer {

// ---- The pattern -------------------------------------------------------------

namespace {

int32_t bandRows(int32_t height) { return std::min(height, std::max(4, height / 8)); }

} // namespace

void drawCameraPattern(uint32_t* argb, int32_t width, int32_t height, int64_t frame) {
    if (!argb || width <= 0 || height <= 0) return;
    const int32_t band = bandRows(height);
    const int32_t barWidth = std::max(2, width / 16);
    const int32_t barX = int32_t((frame * 4) % std::max(1, width));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = argb + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c;
            if (y < band) {
                const int32_t cell = int32_t(int64_t(x) * 16 / width);
                c = (frame >> (15 - cell)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
            } else if (x >= barX && x < barX + barWidth) {
                c = 0xFFFFFFFFu;
            } else {
                const uint32_t r = uint32_t(x * 255 / std::max(1, width - 1));
                const uint32_t g = uint32_t((y - band) * 255 / std::max(1, height - band));
                c = 0xFF000000u | r << 16 | g << 8 | 0x60u;
            }
            row[x] = c;
        }
    }
}

int64_t readCameraPattern(const uint32_t* argb, int32_t width, int32_t height, int32_t rowWords) {
    if (!argb || width < 16 || height <= 0) return -1;
    const int32_t y = bandRows(height) / 2;
    int64_t n = 0;
    for (int cell = 0; cell < 16; ++cell) {
        const int32_t x = int32_t((int64_t(cell) * 2 + 1) * width / 32);
        const uint32_t p = argb[size_t(y) * size_t(rowWords) + size_t(x)];
        const int32_t luma = int32_t(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
        if (luma > 64 && luma < 192) return -1;
        n = n << 1 | (luma >= 192 ? 1 : 0);
    }
    return n;
}

// ---- YUV4MPEG2 files -----------------------------------------------------------

namespace {

// The largest picture a file may declare: 16 megapixels, 8192 on a side.
constexpr int64_t kMaxY4mPixels = 4096 * 4096;
constexpr int32_t kMaxY4mSide = 8192;
// A header line longer than this is not one.
constexpr size_t kMaxHeaderLine = 4096;

// Full-range BT.601 samples (JPEG's), as ffmpeg reads a file that says
// "XCOLORRANGE=FULL": each chroma sample's share of a lane in 16.16 fixed
// point, rounded.
struct FullRangeTable {
    int32_t rv[256], gu[256], gv[256], bu[256];
    FullRangeTable() {
        for (int32_t i = 0; i < 256; ++i) {
            const double c = double(i - 128) * 65536.0;
            rv[i] = int32_t(std::lround(1.402 * c));
            gu[i] = int32_t(std::lround(-0.344136 * c));
            gv[i] = int32_t(std::lround(-0.714136 * c));
            bu[i] = int32_t(std::lround(1.772 * c));
        }
    }
    uint32_t pixel(uint8_t y, uint8_t cb, uint8_t cr) const {
        const int32_t l = int32_t(y) << 16 | 0x8000;
        auto lane = [](int32_t x) { return uint32_t(std::clamp(x >> 16, 0, 255)); };
        return 0xFF000000u | lane(l + rv[cr]) << 16 | lane(l + gu[cb] + gv[cr]) << 8 | lane(l + bu[cb]);
    }
};

bool readLine(std::FILE* f, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        if (c == '\n') return true;
        if (line.size() >= kMaxHeaderLine) return false;
        line += char(c);
    }
}

bool parseSide(const std::string& token, int32_t& out) {
    if (token.size() < 2 || token.size() > 7) return false;
    int64_t v = 0;
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        v = v * 10 + (token[i] - '0');
    }
    if (v < 1 || v > kMaxY4mSide) return false;
    out = int32_t(v);
    return true;
}

} // namespace

Y4mFile::~Y4mFile() {
    if (file_) std::fclose(file_);
}

bool Y4mFile::open(const std::string& path, std::string& error, std::string& warning) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    if (!readLine(file_, line) || line.rfind("YUV4MPEG2 ", 0) != 0) {
        error = path + " is not a YUV4MPEG2 file";
        return false;
    }
    std::string colour = "420jpeg";
    size_t at = 10;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        const std::string token = line.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        if (token[0] == 'W' && !parseSide(token, width_)) {
            error = path + ": bad width " + token;
            return false;
        }
        if (token[0] == 'H' && !parseSide(token, height_)) {
            error = path + ": bad height " + token;
            return false;
        }
        if (token[0] == 'C') colour = token.substr(1);
        if (token == "XCOLORRANGE=FULL") fullRange_ = true;
        if (token == "XCOLORRANGE=LIMITED") fullRange_ = false;
        if (token[0] == 'F') {
            // The rate as n:d, in whole frames a second: 1 to 60, the most a
            // camera delivers (a faster file plays slower).
            const size_t colon = token.find(':');
            const long n = std::strtol(token.c_str() + 1, nullptr, 10);
            const long d = colon == std::string::npos ? 1 : std::strtol(token.c_str() + colon + 1, nullptr, 10);
            if (n <= 0 || d <= 0) {
                error = path + ": bad frame rate " + token;
                return false;
            }
            frameRate_ = int32_t(std::clamp((double(n) / double(d)) + 0.5, 1.0, 60.0));
        }
        if (token[0] == 'I' && token != "Ip" && token != "I?") {
            error = path + ": interlaced pictures (" + token + ") are not read";
            return false;
        }
    }
    if (!width_ || !height_) {
        error = path + ": the header names no picture size";
        return false;
    }
    if (int64_t(width_) * height_ > kMaxY4mPixels) {
        error = path + ": pictures of " + std::to_string(width_) + "x" + std::to_string(height_) + " are too large";
        return false;
    }
    if (colour.rfind("420", 0) == 0 && (colour == "420" || colour == "420jpeg" || colour == "420paldv" ||
                                        colour == "420mpeg2")) {
        chromaWidth_ = (width_ + 1) / 2;
        chromaHeight_ = (height_ + 1) / 2;
    } else if (colour == "422") {
        chromaWidth_ = (width_ + 1) / 2;
        chromaHeight_ = height_;
    } else if (colour == "444") {
        chromaWidth_ = width_;
        chromaHeight_ = height_;
    } else if (colour == "mono") {
        chromaWidth_ = chromaHeight_ = 0;
    } else {
        error = path + ": colour space " + colour + " is not read (8-bit 420, 422, 444 or mono)";
        return false;
    }
    frameBytes_ = size_t(width_) * size_t(height_) + 2 * size_t(chromaWidth_) * size_t(chromaHeight_);
    const long headerEnd = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const uint64_t fileSize = uint64_t(std::max(0L, std::ftell(file_)));
    std::fseek(file_, headerEnd, SEEK_SET);
    // Index the frames: each is a "FRAME" line and the planes.
    for (;;) {
        const long here = std::ftell(file_);
        const int c = std::fgetc(file_);
        if (c == EOF) break;
        std::ungetc(c, file_);
        if (!readLine(file_, line) || line.rfind("FRAME", 0) != 0) {
            warning = path + ": frame " + std::to_string(offsets_.size() + 1) + " has a damaged header at byte " +
                      std::to_string(here) + "; the camera shows the " + std::to_string(offsets_.size()) +
                      " frames before it";
            break;
        }
        const long data = std::ftell(file_);
        if (data < 0) break;
        const uint64_t after = uint64_t(data) + frameBytes_;
        if (after > fileSize) {
            warning = path + ": frame " + std::to_string(offsets_.size() + 1) +
                      " is cut short; the camera shows the " + std::to_string(offsets_.size()) + " frames before it";
            break;
        }
        if (std::fseek(file_, long(after), SEEK_SET) != 0) break;
        offsets_.push_back(uint64_t(data));
    }
    if (offsets_.empty()) {
        error = path + ": no whole frame" + (warning.empty() ? std::string() : " (" + warning + ")");
        warning.clear();
        return false;
    }
    return true;
}

bool Y4mFile::readFrame(size_t index, std::vector<uint32_t>& out) {
    if (!file_ || offsets_.empty()) return false;
    index %= offsets_.size();
    raw_.resize(frameBytes_);
    if (std::fseek(file_, long(offsets_[index]), SEEK_SET) != 0 ||
        std::fread(raw_.data(), 1, frameBytes_, file_) != frameBytes_)
        return false;
    static const YuvToRgbTable table(0, false);
    static const FullRangeTable full;
    out.resize(size_t(width_) * size_t(height_));
    const uint8_t* y = raw_.data();
    if (!chromaWidth_) {
        // Monochrome samples are grey levels as they stand, whatever the
        // range says.
        for (size_t i = 0; i < out.size(); ++i) out[i] = 0xFF000000u | uint32_t(y[i]) * 0x010101u;
        return true;
    }
    const uint8_t* cb = y + size_t(width_) * size_t(height_);
    const uint8_t* cr = cb + size_t(chromaWidth_) * size_t(chromaHeight_);
    if (!fullRange_ && chromaWidth_ == (width_ + 1) / 2 && chromaHeight_ == (height_ + 1) / 2) {
        YuvPlanes planes;
        planes.y = y;
        planes.cb = cb;
        planes.cr = cr;
        planes.yStride = width_;
        planes.cStride = chromaWidth_;
        convertYuvPicture(table, planes, width_, height_, out.data(), width_);
        return true;
    }
    for (int32_t row = 0; row < height_; ++row)
        for (int32_t x = 0; x < width_; ++x) {
            const int32_t cx = chromaWidth_ == width_ ? x : x / 2;
            const int32_t cy = chromaHeight_ == height_ ? row : row / 2;
            const uint8_t u = cb[size_t(cy) * size_t(chromaWidth_) + size_t(cx)];
            const uint8_t v = cr[size_t(cy) * size_t(chromaWidth_) + size_t(cx)];
            const uint8_t l = y[size_t(row) * size_t(width_) + size_t(x)];
            out[size_t(row) * size_t(width_) + size_t(x)] = fullRange_ ? full.pixel(l, u, v) : table.pixel(l, u, v);
        }
    return true;
}

// ---- HostCamera ----------------------------------------------------------------

HostCamera::HostCamera(Kind kind, std::unique_ptr<Y4mFile> file, std::function<double()> clockMs, bool threaded)
    : kind_(kind), file_(std::move(file)), clock_(std::move(clockMs)), threaded_(threaded) {}

HostCamera::~HostCamera() { stop(0); }

std::string HostCamera::getName() { return kind_ == Kind::kPattern ? "Test Pattern" : "Camera File"; }

double HostCamera::rate() { return fps_; }

void HostCamera::offerModes(const CameraMode& request) {
    // The capture presets a device offers (1280 x 720, 640 x 480, the
    // medium 480 x 360 and the low 194 x 144; the host's cameras take each
    // of them), every one at the rate asked: the device is told that rate,
    // and a file's frames keep their own time whatever it is.
    std::vector<CameraMode>& modes = core().nativeModes();
    const int32_t rate = request.frameRate > 1000 ? 1000 : request.frameRate < 0 ? 15 : request.frameRate;
    if (!modes.empty()) {
        for (CameraMode& m : modes) m.frameRate = rate;
        return;
    }
    for (const auto& [w, h] : {std::pair{1280, 720}, {640, 480}, {480, 360}, {194, 144}}) {
        CameraMode m;
        m.width = w;
        m.height = h;
        m.frameRate = rate;
        modes.insert(modes.begin(), m);
    }
}

void HostCamera::start() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (running_ || suspended_) return;
    }
    // One camera captures at a time: the others that run are suspended,
    // and start again when this one stops.
    for (PlatformCamera* other : PlatformCameraManager::shared().listed())
        if (auto* camera = dynamic_cast<HostCamera*>(other); camera && camera != this) camera->suspend();
    std::lock_guard<std::mutex> g(lock_);
    if (running_ || suspended_) return;
    running_ = true;
    updateOrientationFlags();
    // Started under the core lock, after the mode is chosen: the device
    // runs at the mode's rate, the core takes the frames it asked for.
    fps_ = core().haveChosenMode ? core().chosenMode.frameRate : 0;
    frameWidth_ = core().frameWidth;
    frameHeight_ = core().frameHeight;
    // The sensor's pictures come at the preset's size, which covers the
    // frames cut from it.
    modeWidth_ = std::max(frameWidth_, core().haveChosenMode ? core().chosenMode.width : 0);
    modeHeight_ = std::max(frameHeight_, core().haveChosenMode ? core().chosenMode.height : 0);
    startMs_ = clock_();
    lastIndex_ = -1;
    if (threaded_) {
        quit_ = false;
        thread_ = std::make_unique<std::thread>([this] { captureLoop(); });
    }
}

void HostCamera::stop(int) {
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        suspended_ = false;
        wasRunning = running_;
    }
    halt();
    if (!wasRunning) return;
    // The first other camera that this one suspended starts again.
    for (PlatformCamera* other : PlatformCameraManager::shared().listed()) {
        auto* camera = dynamic_cast<HostCamera*>(other);
        if (!camera || camera == this || !camera->suspended()) continue;
        {
            std::lock_guard<std::mutex> g(camera->lock_);
            camera->suspended_ = false;
        }
        camera->start();
        break;
    }
}

void HostCamera::halt() {
    std::unique_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (running_) clearOrientationFlags();
        running_ = false;
        quit_ = true;
        thread = std::move(thread_);
    }
    if (thread && thread->joinable()) thread->join();
}

void HostCamera::suspend() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_) return;
        suspended_ = true;
    }
    halt();
}

bool HostCamera::suspended() {
    std::lock_guard<std::mutex> g(lock_);
    return suspended_;
}

void HostCamera::produce(int64_t index) {
    lastIndex_ = index;
    if (kind_ == Kind::kPattern) {
        // The pattern is drawn at the size the camera delivers, its frame
        // number the delivery's.
        newestWidth_ = std::max(1, frameWidth_);
        newestHeight_ = std::max(1, frameHeight_);
        upright_.resize(size_t(newestWidth_) * size_t(newestHeight_));
        drawCameraPattern(upright_.data(), newestWidth_, newestHeight_, index);
    } else {
        // The file's frame of this moment by its own rate.
        const int64_t rate = int64_t(fps_);
        const int64_t frame = rate > 0 ? index * file_->frameRate() / rate : index;
        if (!file_->readFrame(size_t(frame), fileFrame_)) return;
        // At the preset's size: the file's picture in the middle, cut where
        // it is larger, on black where it is smaller.
        const int32_t W = std::max(1, modeWidth_), H = std::max(1, modeHeight_);
        const int32_t fw = file_->width(), fh = file_->height();
        newestWidth_ = W;
        newestHeight_ = H;
        if (fw == W && fh == H) {
            upright_.swap(fileFrame_);
        } else {
            upright_.assign(size_t(W) * size_t(H), 0xFF000000u);
            const int32_t srcX = fw > W ? (fw - W) / 2 : 0, dstX = fw > W ? 0 : (W - fw) / 2;
            const int32_t srcY = fh > H ? (fh - H) / 2 : 0, dstY = fh > H ? 0 : (H - fh) / 2;
            const int32_t cols = std::min(fw, W), rows = std::min(fh, H);
            for (int32_t r = 0; r < rows; ++r)
                std::copy_n(fileFrame_.data() + size_t(srcY + r) * size_t(fw) + size_t(srcX), cols,
                            upright_.data() + size_t(dstY + r) * size_t(W) + size_t(dstX));
        }
    }
    layOut();
}

void HostCamera::layOut() {
    // The picture as the sensor holds it: the frame copy turns it upright
    // by the device's position and the stage's orientation. A sensor whose
    // rows the copy does not flip gives its bottom row first; one whose
    // pixels it mirrors gives them right to left. The flags are the ones of
    // the last start or copy (both on the main thread).
    layoutFlip_ = flipRows();
    layoutMirror_ = mirrorRows();
    const int32_t W = newestWidth_, H = newestHeight_;
    newest_.resize(size_t(W) * size_t(H));
    for (int32_t r = 0; r < H; ++r) {
        const uint32_t* src = upright_.data() + size_t(layoutFlip_ ? r : H - 1 - r) * size_t(W);
        uint32_t* dst = newest_.data() + size_t(r) * size_t(W);
        if (layoutMirror_) std::reverse_copy(src, src + W, dst);
        else std::copy(src, src + W, dst);
    }
}

void HostCamera::captureLoop() {
    for (;;) {
        const double fps = rate();
        double due;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (quit_) return;
            due = fps > 0 ? startMs_ + double(lastIndex_ + 1) * 1000.0 / fps : clock_() + 50;
        }
        const double wait = due - clock_();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::min(wait, 50.0) * 1000)));
        if (quit_) return;
        if (!(fps > 0) || clock_() < due) continue;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!running_) return;
            produce(lastIndex_ + 1);
        }
        core().onFrameArrived(false, &quit_);
    }
}

void HostCamera::yield() {
    if (threaded_) {
        PlatformCamera::yield();
        return;
    }
    const double fps = rate();
    bool arrived = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_ || !(fps > 0)) return;
        // The newest frame due by now; a millisecond of slack for the
        // whole milliseconds of a host that ticks at its frame times.
        const int64_t index = int64_t(std::floor((clock_() - startMs_ + 1.0) * fps / 1000.0));
        if (index > lastIndex_) {
            produce(index);
            arrived = true;
        }
    }
    if (arrived) core().onFrameArrived(false);
}

void HostCamera::copyFrame(uint8_t* buffer) {
    std::lock_guard<std::mutex> g(lock_);
    if (newest_.empty()) return;
    // A turn of the stage since the frame came: the sensor's picture is
    // the one of the new orientation.
    updateOrientationFlags();
    if (flipRows() != layoutFlip_ || mirrorRows() != layoutMirror_) layOut();
    copyDeviceFrame(reinterpret_cast<const uint8_t*>(newest_.data()), newestWidth_, newestHeight_,
                    newestWidth_ * 4, buffer);
}

bool installHostCameras(const std::string& source, std::function<double()> clockMs, bool threaded, std::string& error,
                        std::string& warning) {
    PlatformCameraManager& manager = PlatformCameraManager::shared();
    manager.reset();
    if (source.empty()) {
        manager.setDeviceSource(nullptr);
        return true;
    }
    std::unique_ptr<Y4mFile> file;
    HostCamera::Kind kind = HostCamera::Kind::kPattern;
    if (source.rfind("y4m:", 0) == 0) {
        file = std::make_unique<Y4mFile>();
        if (!file->open(source.substr(4), error, warning)) {
            manager.setDeviceSource(nullptr);
            return false;
        }
        kind = HostCamera::Kind::kY4m;
    } else if (source != "pattern") {
        error = "unknown camera source " + source;
        return false;
    }
    // The device list is made once: the file goes to its one camera.
    auto held = std::make_shared<std::unique_ptr<Y4mFile>>(std::move(file));
    manager.setDeviceSource([kind, held, clockMs, threaded] {
        std::vector<std::unique_ptr<PlatformCamera>> list;
        if (kind == HostCamera::Kind::kY4m && !*held) return list;
        list.push_back(std::make_unique<HostCamera>(kind, std::move(*held), clockMs, threaded));
        return list;
    });
    return true;
}

} // namespace coreplayer
