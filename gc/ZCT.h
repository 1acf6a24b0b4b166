// The zero-count table: reference-counted objects whose heap count is zero,
// destroyed by the next reap unless a stack word points into them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;
class RCObject;

class ZeroCountTable {
public:
    // A table block holds 1024 object pointers (two pages with 8-byte
    // pointers), so that the index still splits into 10 + 10 bits.
    static constexpr uint32_t kEntriesPerBlock = 1024;
    static constexpr uint32_t kMaxBlocks = 1024;
    static constexpr uint32_t kMaxEntries = kEntriesPerBlock * kMaxBlocks; // 0x100000
    static constexpr size_t kBlockPages = kEntriesPerBlock * sizeof(void*) / 4096;
    static constexpr size_t kTablePages = kMaxBlocks * sizeof(void*) / 4096;

    explicit ZeroCountTable(GC* gc);
    ~ZeroCountTable();
    ZeroCountTable(const ZeroCountTable&) = delete;
    ZeroCountTable& operator=(const ZeroCountTable&) = delete;

    // Builds the table (a disabled table is permanently full).
    void init(bool disabled);
    void destroy();

    void add(RCObject* object);
    // The object left the table (its count went up): its slot becomes null.
    void remove(RCObject* object);
    // Destroys every queued object that no stack word points to.
    void reap(bool scanStack);
    bool reaping() const { return reaping_; }
    uint32_t count() const { return count_; }
    // The entry at a table index (null once its object left the table).
    RCObject* entryAt(uint32_t index) const { return index < count_ ? *slotAt(index) : nullptr; }
    // An object destroyed while it sits on the pinned list of the running reap.
    void removePinned(RCObject* object);
    // Spare blocks back to the heap (after the final mark of every collection).
    void releaseSpareBlocks();
    // The abort clean-up: drop out of any reap.
    void resetAfterAbort();

    // Statistics of the last reap and over the table's life.
    uint64_t reaps() const { return reaps_; }
    // Objects that the running reap's destructors freed on their own (beside
    // the counted ones it destroys): counted from its start, readable by the
    // observers' afterReap.
    void noteFreedWithReaped() { freedWithReaped_++; }
    uint32_t freedWithReaped() const { return freedWithReaped_; }
    uint64_t objectsReaped() const { return objectsReaped_; }
    uint32_t lastReapObjects() const { return lastReapObjects_; }
    uint32_t blocks() const { return blocks_; }

private:
    RCObject** slotAt(uint32_t index) const { return table_[index >> 10] + (index & 1023); }
    bool addInternal(RCObject* object);
    RCObject** getBlock();
    void putSpare(RCObject** block);
    bool pinnedPush(RCObject* object);

    GC* gc_;
    RCObject*** table_ = nullptr; // block table
    uint32_t blocks_ = 0;         // blocks entered in the block table
    uint32_t count_ = 0;
    bool reaping_ = false;
    bool disabled_ = false;
    int growthAllowance_ = 0;
    void* spare_ = nullptr;       // emptied blocks, linked through their first word

    // Pinned list of the running reap: blocks linked through entry 0.
    RCObject** pinnedHead_ = nullptr;
    RCObject** pinnedCurrent_ = nullptr;
    uint32_t pinnedPos_ = 0;

    uint64_t reaps_ = 0;
    uint32_t freedWithReaped_ = 0;
    uint64_t objectsReaped_ = 0;
    uint32_t lastReapObjects_ = 0;
};

} // namespace QzGC
