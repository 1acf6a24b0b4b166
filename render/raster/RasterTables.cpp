/*
 * Fills the shared reciprocal tables and the slot count under a once-flag, so concurrent callers
 * wait until the values are complete; before that the tables hold zeros and the slot count is 1.
 */
#include "render/raster/RasterTables.h"

#include <mutex>
#include <thread>

namespace coreplayer {

uint32_t reciprocal255Table[256];
uint32_t reciprocal24Table[513];
float reciprocalFloatTable[513];
int32_t rasterThreadSlots = 1;

const uint8_t ditherMatrix[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

// 8v + 7 from v = 1, except entries 12 and 28, which are 95 and 223.
const uint8_t expand5[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
                             135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

void initRasterTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        unsigned cpus = std::thread::hardware_concurrency();
        // hardware_concurrency() may return 0 when the count is unknown, which becomes one slot.
        rasterThreadSlots = static_cast<int32_t>(cpus == 0 ? 1 : (cpus < 15 ? cpus : 15));
        reciprocal255Table[0] = 0;
        // For c = 64 and a = 128 the entry is 510, and 64 * 510 >> 8 gives 127. Entry 0 stays 0,
        // so a zero alpha needs no division.
        for (uint32_t i = 1; i < 256; ++i) reciprocal255Table[i] = 65280u / i;
        reciprocal24Table[0] = 0;
        reciprocalFloatTable[0] = 0.0f;
        for (uint32_t i = 1; i < 513; ++i) {
            reciprocal24Table[i] = (1u << 24) / i;
            reciprocalFloatTable[i] = 1.0f / static_cast<float>(i);
        }
    });
}

} // namespace coreplayer
