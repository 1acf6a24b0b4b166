/*
 * Shares one built colour ramp among callers whose gradient stops and low mode bits match,
 * counting uses and freeing the ramp with the last one. Each entry holds its own key, so the
 * table's key pointer lives exactly as long as its value. A second table, live_, holds the
 * entries' addresses; acquireRamp fills both tables and releaseEntry takes the entry out of live_,
 * so the two must change together.
 */
#include "player/kit/GradRampHashTable.h"

#include <algorithm>
#include <cstring>

#include "gc/SystemAlloc.h"

namespace coreplayer {

namespace {

// Stop counts above the record's capacity are never read past it.
int storedStops(const GradientRecord& r) { return std::min<int>(r.stopCount, GradientRecord::kMaxStops); }

} // namespace

GradRampHashTable::GradRampHashTable(CorePlayer* player, GradientRampBuilder builder)
    : HashTable(kInitialBuckets), player_(player), builder_(builder), live_(kInitialBuckets)
{
}

// live_ must still exist while entries are released, and it does here, as members are destroyed
// after this body.
GradRampHashTable::~GradRampHashTable()
{
    // The base destructor would only run the base releaseEntry.
    removeAll();
}

uint32_t GradRampHashTable::hashDescriptor(const GradientRampKey& d)
{
    uint32_t n = d.record.stopCount;
    uint32_t c = d.record.stopColours[0];
    if (n > 0)
        c ^= d.record.stopColours[storedStops(d.record) - 1];
    // The shift keeps just the low two mode bits, matching descriptorsEqual, so equal keys hash
    // alike. Two stops, 0xFF000000 and 0xFFFFFFFF, in mode 1 give 0x00FFFFFF | (0x08000000 +
    // 0x40000000) = 0x48FFFFFF.
    return (c & 0x3FFFFFFFu) | ((n << 26) + (static_cast<uint32_t>(d.modeByte) << 30));
}

bool GradRampHashTable::descriptorsEqual(const GradientRampKey& a, const GradientRampKey& b)
{
    if ((a.modeByte & 3) != (b.modeByte & 3) || a.record.stopCount != b.record.stopCount)
        return false;
    for (int i = 0; i < storedStops(a.record); ++i)
        if (a.record.stopColours[i] != b.record.stopColours[i] || a.record.stopRatios[i] != b.record.stopRatios[i])
            return false;
    return true;
}

uint32_t GradRampHashTable::hashKey(Word key) { return hashDescriptor(*toKey(key)); }

int GradRampHashTable::keysEqual(Word storedKey, Word probeKey)
{
    return descriptorsEqual(*toKey(storedKey), *toKey(probeKey)) ? 1 : 0;
}

void GradRampHashTable::releaseEntry(Word, Word value)
{
    live_.remove(value);
    QzGC::systemFreeIfNotNull(reinterpret_cast<GradRampEntry*>(value));
}

GradRampEntry* GradRampHashTable::acquireRamp(const GradientRampKey& key)
{
    Word found = 0;
    if (lookup(toWord(&key), &found)) {
        GradRampEntry* e = reinterpret_cast<GradRampEntry*>(found);
        ++e->refCount;
        return e;
    }
    auto* e = static_cast<GradRampEntry*>(
        QzGC::systemAlloc(sizeof(GradRampEntry), QzGC::kSystemAllocZero | QzGC::kSystemAllocCanFail));
    if (!e)
        return nullptr;
    std::memset(e->ramp, 0, sizeof e->ramp);
    e->refCount = 1;
    e->descriptor = key;
    // With a null builder the entry is still cached, its ramp all zero.
    if (builder_)
        builder_(e->descriptor.record, e->ramp, e->descriptor.modeByte & 3);
    Word w = reinterpret_cast<Word>(e);
    // The key must be the entry's own descriptor, since the caller's key may be gone after the
    // call.
    if (!live_.insert(w, 1) || !insert(toWord(&e->descriptor), w)) {
        // Not cached means never found again: give the memory back instead.
        live_.remove(w);
        QzGC::systemFree(e);
        return nullptr;
    }
    return e;
}

void GradRampHashTable::releaseRamp(GradRampEntry* entry)
{
    if (!entry)
        return;
    Word probe = 0;
    if (!live_.lookup(reinterpret_cast<Word>(entry), &probe))
        return;
    Word found = 0;
    if (!lookup(toWord(&entry->descriptor), &found))
        return;
    GradRampEntry* e = reinterpret_cast<GradRampEntry*>(found);
    if (e->refCount <= 0)
        return;
    if (--e->refCount == 0)
        remove(toWord(&e->descriptor)); // frees the entry through releaseEntry
}

} // namespace coreplayer
