#pragma once
// A window of the last 8 samples; the first sample fills the whole window.
#include <cstdint>

namespace coreplayer {

struct RunningAverage {
    int32_t sum = 0;
    int index = 8; // 8: the window is empty
    int32_t samples[8] = {};

    // Samples above a non-zero limit are ignored.
    void add(int32_t s, int32_t limit) {
        if (limit != 0 && s > limit)
            return;
        if (index == 8) {
            for (int32_t& v : samples)
                v = s;
            sum = 8 * s;
            index = 0;
            return;
        }
        sum += s - samples[index];
        samples[index] = s;
        index = (index + 1) & 7;
    }
    int32_t average() const { return sum / 8; }
    void clear() { *this = RunningAverage(); }
};

} // namespace coreplayer
