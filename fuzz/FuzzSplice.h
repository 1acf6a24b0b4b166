// Helpers of the fuzz targets over legacy network data: a check that
// aborts with its line, and the splice of a sample with the input, so that
// short inputs reach deep states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qelfuzz {

inline void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// An odd first byte: the sample with the rest of the input written over it
// from the position the second byte names (`data` and `size` then point
// into `spliced`); other inputs stay as they are.
inline void spliceSample(const uint8_t*& data, size_t& size, const uint8_t* sample, size_t sampleSize,
                         std::vector<uint8_t>& spliced) {
    if (size < 2 || !(data[0] & 1)) return;
    spliced.assign(sample, sample + sampleSize);
    size_t at = data[1] % sampleSize;
    for (size_t i = 2; i < size; ++i, ++at) {
        if (at < spliced.size()) spliced[at] = data[i];
        else spliced.push_back(data[i]);
    }
    data = spliced.data();
    size = spliced.size();
}

} // namespace qelfuzz

#define check(x) qelfuzz::checkAt((x), __LINE__)
