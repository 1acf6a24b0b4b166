/*
 * Estimates a delay from how unevenly messages arrive. Each slot records how far lateness rose
 * above its first message; once its messages' durations exceed slotLength_, the next slot is
 * emptied and filled. estimate weighs the closed slots, newest heaviest.
 */
#include "media/codecs/AudioDelayEstimator.h"

#include <algorithm>
#include <limits>

#include "platform/base/PlatformClock.h"

namespace qelmedia {

namespace {
constexpr double kEmpty = std::numeric_limits<double>::infinity();
// Oldest to newest: each the sum of the two before.
constexpr int32_t kWeights[AudioDelayEstimator::kSlots - 1] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
constexpr double kWeightTotal = 2582;
} // namespace

AudioDelayEstimator::AudioDelayEstimator() { reset(); }

void AudioDelayEstimator::empty(Slot& s) {
    s.first = kEmpty;
    s.largest = 0;
    s.spread = 0;
}

void AudioDelayEstimator::reset() {
    current_ = 0;
    accumulated_ = 0;
    for (Slot& s : slots_) empty(s);
    estimate_ = minimum_;
}

void AudioDelayEstimator::resetSlot() {
    accumulated_ = 0;
    empty(slots_[current_]);
}

// Banks the rise so far and lets the next message set a new baseline: rises of 40 and then 15 in
// one slot count as 55.
void AudioDelayEstimator::foldSlot() {
    Slot& s = slots_[current_];
    if (s.first != kEmpty) s.spread += s.largest - s.first;
    s.largest = 0;
    s.first = kEmpty;
}

void AudioDelayEstimator::addMessage(uint32_t timestampMs, int32_t durationMs) {
    addMessageAt(clock_ ? clock_() : getTickCountMs(), timestampMs, durationMs);
}

void AudioDelayEstimator::addMessageAt(int32_t nowMs, uint32_t timestampMs, int32_t durationMs) {
    // Only differences between latenesses are used, so the constant and the two clocks' origins
    // cancel out.
    const double lateness = double(nowMs) - double(timestampMs) + 4294967295.0;
    Slot& s = slots_[current_];
    if (s.first == kEmpty) {
        s.first = s.largest = lateness;
    } else {
        s.largest = std::max(s.largest, lateness);
        if (s.largest - s.first + s.spread > 2147483647.0) {
            accumulated_ = 0;
            empty(s);
        }
    }
    accumulated_ += durationMs;
    if (accumulated_ > slotLength_) {
        current_ = (current_ + 1) % kSlots;
        empty(slots_[current_]);
        accumulated_ = 0;
    }
}

// The walk starts at the oldest slot and leaves out the one being filled. With a minimum of 100, a
// newest closed slot of 600 and the others empty, (1595 * 100 + 987 * 600) / 2582 gives 291.
int32_t AudioDelayEstimator::estimate() const {
    double sum = 0;
    for (int i = 0; i < kSlots - 1; ++i) {
        const Slot& s = slots_[(current_ + 1 + i) % kSlots];
        const double v = s.first == kEmpty ? minimum_ : std::max(double(minimum_), s.largest - s.first + s.spread);
        sum += kWeights[i] * v;
    }
    const double mean = std::max(double(minimum_), sum / kWeightTotal);
    return int32_t(std::min(mean, double(maximum_)));
}

} // namespace qelmedia
