/*
 * Holds the constant tables that turn H.263 symbols into bit patterns, plus the small limits and
 * maps needed to index them. A symbol's position in its table is its meaning, so reordering
 * entries changes the bitstream for encoder and decoder alike. The coefficient table is flat: its
 * index is built from the run and level limits below it, which must stay in step with it.
 */
#pragma once
// The variable-length codes of Sorenson H.263 (the baseline H.263 tables),
// shared by the decoder and the encoder: per symbol its code and length.
#include <cstdint>

namespace coreplayer::h263 {

// The code is right-aligned, so its leading zeros exist only through the length: {2, 3} is the
// bits 010.
struct Code {
    uint16_t code;
    uint8_t length;
};

constexpr Code kIntraMcbpc[9] = {{1, 1}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {1, 6}, {2, 6}, {3, 6}, {1, 9}};
// Four chroma patterns per macroblock type, so the index is type * 4 + pattern: type 3 with
// pattern 0 is entry 12, {3, 5}.
constexpr Code kInterMcbpc[21] = {{1, 1}, {3, 4}, {2, 4}, {5, 6}, {3, 3}, {7, 7}, {6, 7}, {5, 9}, {2, 3}, {5, 7}, {4, 7},
                                  {5, 8}, {3, 5}, {4, 8}, {3, 8}, {3, 7}, {4, 6}, {4, 9}, {3, 9}, {2, 9}, {1, 9}};
// Indexed by the intra pattern; inter macroblocks use its complement, 15 - pattern.
constexpr Code kCbpy[16] = {{3, 4}, {5, 5}, {4, 5}, {9, 4}, {3, 5}, {7, 4}, {2, 6}, {11, 4},
                            {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
// Vector difference magnitudes 0..32 in half pixels; a sign bit follows all but 0.
constexpr Code kMvdMagnitude[33] = {{1, 1},   {1, 2},   {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},
                                    {3, 7},   {11, 9},  {10, 9},  {9, 9},   {17, 10}, {16, 10}, {15, 10},
                                    {14, 10}, {13, 10}, {12, 10}, {11, 10}, {10, 10}, {9, 10},  {8, 10},
                                    {7, 10},  {6, 10},  {5, 10},  {4, 10},  {7, 11},  {6, 11},  {5, 11},
                                    {4, 11},  {3, 11},  {2, 11},  {3, 12},  {2, 12}};
constexpr Code kTcoef[103] = {
    {0x2, 2},   {0xf, 4},   {0x15, 6},  {0x17, 7},  {0x1f, 8},  {0x25, 9},  {0x24, 9},  {0x21, 10}, {0x20, 10},
    {0x7, 11},  {0x6, 11},  {0x20, 11}, {0x6, 3},   {0x14, 6},  {0x1e, 8},  {0xf, 10},  {0x21, 11}, {0x50, 12},
    {0xe, 4},   {0x1d, 8},  {0xe, 10},  {0x51, 12}, {0xd, 5},   {0x23, 9},  {0xd, 10},  {0xc, 5},   {0x22, 9},
    {0x52, 12}, {0xb, 5},   {0xc, 10},  {0x53, 12}, {0x13, 6},  {0xb, 10},  {0x54, 12}, {0x12, 6},  {0xa, 10},
    {0x11, 6},  {0x9, 10},  {0x10, 6},  {0x8, 10},  {0x16, 7},  {0x55, 12}, {0x15, 7},  {0x14, 7},  {0x1c, 8},
    {0x1b, 8},  {0x21, 9},  {0x20, 9},  {0x1f, 9},  {0x1e, 9},  {0x1d, 9},  {0x1c, 9},  {0x1b, 9},  {0x1a, 9},
    {0x22, 11}, {0x23, 11}, {0x56, 12}, {0x57, 12}, {0x7, 4},   {0x19, 9},  {0x5, 11},  {0xf, 6},   {0x4, 11},
    {0xe, 6},   {0xd, 6},   {0xc, 6},   {0x13, 7},  {0x12, 7},  {0x11, 7},  {0x10, 7},  {0x1a, 8},  {0x19, 8},
    {0x18, 8},  {0x17, 8},  {0x16, 8},  {0x15, 8},  {0x14, 8},  {0x13, 8},  {0x18, 9},  {0x17, 9},  {0x16, 9},
    {0x15, 9},  {0x14, 9},  {0x13, 9},  {0x12, 9},  {0x11, 9},  {0x7, 10},  {0x6, 10},  {0x5, 10},  {0x4, 10},
    {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12}, {0x59, 12}, {0x5a, 12}, {0x5b, 12}, {0x5c, 12},
    {0x5d, 12}, {0x5e, 12}, {0x5f, 12}, {0x3, 7}};
constexpr int kTcoefEscape = 102;
// The sum of kMaxLevelNotLast: 12 + 6 + 4 + 4 * 3 + 4 * 2 + 16 * 1 = 58. Run 1, level 2 without
// LAST is entry 12 + 1 = 13.
constexpr int kTcoefFirstLast = 58;


// Rows of the coefficient table: for each run the levels 1..max, first
// without LAST (runs 0..26), then with it (runs 0..40).
constexpr uint8_t kMaxLevelNotLast[27] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Runs are not range-checked: with LAST, run 40 lands on entry 101, and run 41 would land on the
// escape at 102.
constexpr int maxLevelLast(int run) { return run == 0 ? 3 : run == 1 ? 2 : 1; }
constexpr int kDquant[4] = {-1, -2, 1, 2};
// Indexed by a remainder of 0..15: 2 gives 0, 3 gives 1, and 14 carries to 2.
constexpr int kChromaRound[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};

} // namespace coreplayer::h263
