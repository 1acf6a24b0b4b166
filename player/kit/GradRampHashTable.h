#pragma once
// The per-player cache of gradient colour ramps, shared by every fill colour
// that draws the same gradient and reference-counted by them. Keys are the
// gradient stops and the interpolation mode; the ramp itself is built by the
// rasteriser's ramp builder, handed in at construction.

#include <cstdint>

#include "player/kit/GradientRecord.h"
#include "player/kit/HashTable.h"

namespace coreplayer {

class CorePlayer;

// The parts of a gradient fill's data that identify its ramp.
struct GradientRampKey {
    GradientRecord record;
    uint8_t modeByte; // only the low two bits (interpolation mode) take part
};

struct GradRampEntry {
    static constexpr int kRampSize = 257;

    uint32_t ramp[kRampSize]; // premultiplied, 0xAARRGGBB
    GradientRampKey descriptor; // the table's key points here
    int32_t refCount;
};

// Fills out[257] from the stops with the given interpolation mode (0..3).
using GradientRampBuilder = void (*)(const GradientRecord& record, uint32_t* out, int interpolationMode);

class GradRampHashTable : public HashTable {
public:
    static constexpr int32_t kInitialBuckets = 15;

    GradRampHashTable(CorePlayer* player, GradientRampBuilder builder);
    ~GradRampHashTable() override;

    uint32_t hashKey(Word key) override;
    int keysEqual(Word storedKey, Word probeKey) override;
    void releaseEntry(Word key, Word value) override;

    // The shared entry for the key (one more use), or null when no memory.
    GradRampEntry* acquireRamp(const GradientRampKey& key);
    // One use fewer; the entry is freed with its last use. An entry that is
    // no longer in the cache is ignored.
    void releaseRamp(GradRampEntry* entry);

    CorePlayer* player() const { return player_; }

    static uint32_t hashDescriptor(const GradientRampKey& key);
    static bool descriptorsEqual(const GradientRampKey& a, const GradientRampKey& b);

private:
    static Word toWord(const GradientRampKey* key) { return reinterpret_cast<Word>(key); }
    static const GradientRampKey* toKey(Word w) { return reinterpret_cast<const GradientRampKey*>(w); }

    CorePlayer* player_;
    GradientRampBuilder builder_;
    // Addresses of the entries handed out and not yet freed, so that a stale
    // release is recognised without reading freed memory.
    HashTable live_;
};

} // namespace coreplayer
