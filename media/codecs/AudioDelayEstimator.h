#pragma once
// Watches how late live audio messages arrive against the local clock and
// proposes a buffering delay: short while arrival is steady, longer when it
// is erratic, within fixed limits. Sixteen slots of 10 s of audio each keep
// the spread of lateness seen; the newest complete slots weigh the most.
#include <cstdint>

namespace qelmedia {

class AudioDelayEstimator {
public:
    static constexpr int kSlots = 16;
    // The local clock in ms (the tick clock unless one is given).
    using Clock = int32_t (*)();

    AudioDelayEstimator();
    void setClock(Clock clock) { clock_ = clock; }
    void reset();
    void resetSlot();
    void foldSlot();
    void addMessage(uint32_t timestampMs, int32_t durationMs);
    // As addMessage, at a given local time.
    void addMessageAt(int32_t nowMs, uint32_t timestampMs, int32_t durationMs);
    int32_t estimate() const;
    int32_t maximum() const { return maximum_; }

private:
    struct Slot {
        double first, largest, spread;
    };
    void empty(Slot& s);
    int32_t current_ = 0;
    int32_t accumulated_ = 0;
    int32_t slotLength_ = 10000;
    int32_t estimate_ = 120;
    int32_t minimum_ = 120;
    int32_t maximum_ = 3000;
    Slot slots_[kSlots];
    Clock clock_ = nullptr;
};

} // namespace qelmedia
