/*
 * Keeps rates over a window that moves only when a transfer is recorded; queries in between
 * compute the fading without changing anything.
 */
#include "net/rtmfp/FlowMeter.h"

namespace coreplayer::rtmfp {

void ThroughputMeter::add(uint64_t bytes, uint32_t now) {
    uint32_t e = elapsed(now);
    if (e > window_) {
        // Widened to 64 bits so that doubling a large window cannot wrap.
        if (uint64_t(e) > 2 * uint64_t(window_)) {
            previousRate_ = 0;
            windowStart_ = now;
        } else {
            // The rate must be taken before the start moves and the bytes are cleared, since it is
            // computed from both.
            previousRate_ = rate(now);
            windowStart_ += window_;
        }
        bytesInWindow_ = 0;
    }
    bytesInWindow_ += bytes;
}

double ThroughputMeter::rate(uint32_t now) const {
    uint32_t e = elapsed(now);
    double w = double(window_);
    double current = double(bytesInWindow_) * 1000.0 / w;
    // With a 5000 ms window, 10000 bytes and a previous rate of 1000, the result at 2500 ms is
    // 2000 + 500.
    if (e <= window_)
        return current + previousRate_ * (1.0 - double(e) / w);
    if (uint64_t(e) <= 2 * uint64_t(window_))
        return current * (2.0 - double(e) / w);
    return 0;
}

void FlowStatistics::recordTransfer(uint64_t bytes, uint64_t delivered, uint64_t abandoned, uint32_t now,
                                    double base) {
    // Must precede meter_.add, which moves the window start this test depends on.
    uint32_t e = meter_.elapsed(now);
    if (e > meter_.window()) {
        deliveryRatio_ = uint64_t(e) > 2 * uint64_t(meter_.window()) ? base : smoothedDeliveryRatio(now, base);
        deliveredInWindow_ = 0;
        abandonedInWindow_ = 0;
    }
    meter_.add(bytes, now);
    totalBytes_ += bytes;
    deliveredInWindow_ += delivered;
    abandonedInWindow_ += abandoned;
}

double FlowStatistics::smoothedDeliveryRatio(uint32_t now, double base) const {
    uint32_t e = meter_.elapsed(now);
    uint64_t window = meter_.window();
    if (uint64_t(e) > 2 * window)
        return base;
    double weight, start;
    if (e <= window) {
        weight = double(e);
        start = deliveryRatio_;
    } else {
        weight = double(2 * window - e);
        start = base;
    }
    uint64_t all = deliveredInWindow_ + abandonedInWindow_;
    // A window without transfers counts as fully delivered, which also avoids dividing by zero.
    double g = all ? double(deliveredInWindow_) / double(all) : 1.0;
    // 80 delivered and 20 abandoned, halfway through the window from a ratio of 1.0, give 0.5 *
    // 0.8 + 0.5 = 0.9.
    double f = weight / double(window);
    return f * g + start * (1.0 - f);
}

} // namespace coreplayer::rtmfp
