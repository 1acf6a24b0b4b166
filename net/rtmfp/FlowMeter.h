#pragma once
// Statistics every flow keeps: a sliding-window throughput meter in bytes
// per second, a smoothed delivery ratio and a byte count. Times are the
// instance's milliseconds (they wrap).
#include <cstdint>

namespace coreplayer::rtmfp {

class ThroughputMeter {
public:
    static constexpr uint32_t kDefaultWindowMs = 5000;
    explicit ThroughputMeter(uint32_t now = 0, uint32_t windowMs = kDefaultWindowMs)
        : window_(windowMs ? windowMs : 1), windowStart_(now) {}

    // 0 becomes 1.
    void setWindow(uint32_t ms) { window_ = ms ? ms : 1; }
    uint32_t window() const { return window_; }
    uint32_t windowStart() const { return windowStart_; }
    uint64_t bytesInWindow() const { return bytesInWindow_; }

    // Time since the window started, at least 1 (a clock seen going back
    // counts as the window's first millisecond).
    uint32_t elapsed(uint32_t now) const {
        int32_t e = int32_t(now - windowStart_);
        return e > 0 ? uint32_t(e) : 1;
    }
    void add(uint64_t bytes, uint32_t now);
    // Bytes per second: this window's bytes spread over the whole window,
    // plus what is left of the previous window's rate; after the window has
    // run out that fades to 0 over one more window.
    double rate(uint32_t now) const;

private:
    uint32_t window_;
    uint32_t windowStart_;
    uint64_t bytesInWindow_ = 0;
    double previousRate_ = 0;
};

class FlowStatistics {
public:
    explicit FlowStatistics(uint32_t now = 0) : meter_(now) {}

    void setMeterWindow(uint32_t ms) { meter_.setWindow(ms); }
    uint32_t meterWindow() const { return meter_.window(); }
    // `base` is the flow's ratio when nothing says otherwise (a receive
    // flow: 1; a send flow: 0 while it holds data none of which was
    // acknowledged in this window).
    void recordTransfer(uint64_t bytes, uint64_t delivered, uint64_t abandoned, uint32_t now, double base);
    double throughput(uint32_t now) const { return meter_.rate(now); }
    double smoothedDeliveryRatio(uint32_t now, double base) const;
    uint64_t totalBytes() const { return totalBytes_; }
    uint64_t deliveredInWindow() const { return deliveredInWindow_; }
    uint64_t abandonedInWindow() const { return abandonedInWindow_; }

private:
    ThroughputMeter meter_;
    uint64_t deliveredInWindow_ = 0, abandonedInWindow_ = 0;
    double deliveryRatio_ = 1.0;
    uint64_t totalBytes_ = 0;
};

} // namespace coreplayer::rtmfp
