// The VM's growable arrays: one template over a data block whose rules for
// storing, releasing and tracing come from the element kind. Data kinds live
// in fixed-size (non-collected) memory; pointer, counted, weak and atom kinds
// in an exactly traced collected block, traced in chunks of 500 entries.
#pragma once

#include "gc/FixedMalloc.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "gc/GCWeakRef.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace skarvel {

using Atom = uintptr_t;

namespace listdetail {

constexpr uint32_t kMaxLength = 0x7FFFFFF;
constexpr uint32_t kMinCapacity = 4;
constexpr uint32_t kTraceChunk = 500;

[[noreturn]] inline void tooLarge() { QzGC::GCHeap::getHeap()->abortObjectTooLarge(); }

// Counted atoms: object, string and namespace kinds with a non-null pointer.
inline QzGC::RCObject* countedOf(Atom a) {
    uint32_t tag = uint32_t(a & 7);
    return (tag >= 1 && tag <= 3 && a > 7) ? reinterpret_cast<QzGC::RCObject*>(a & ~Atom(7)) : nullptr;
}

// Header of a traced block; the entries follow it.
template <typename T>
struct TracedListData : public QzGC::GCTraceableBase {
    using MarkFn = void (*)(QzGC::GC*, T);
    TracedListData(MarkFn m) : mark(m) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override {
        uint64_t start = uint64_t(cursor) * kTraceChunk;
        if (start >= len)
            return false;
        uint64_t end = start + kTraceChunk < len ? start + kTraceChunk : len;
        for (uint64_t i = start; i < end; i++)
            mark(gc, entries()[i]);
        return end < len;
    }
    T* entries() { return reinterpret_cast<T*>(this + 1); }
    MarkFn mark;
    uint32_t len = 0;
};

// Header of a data block.
struct DataHeader {
    uint32_t len;
    QzGC::GC* gc; // owning collector for external-memory accounting, or null
};

} // namespace listdetail

// Element kinds.
struct DataKind {};
struct GCKind {};
struct RCKind {};
struct WeakRefKind {};
struct AtomKind {};

template <typename T, typename Kind>
class ListImpl {
    static constexpr bool kTraced = !std::is_same_v<Kind, DataKind>;
    // The stored word: weak lists store the GCWeakRef, the others T itself.
    using Slot = std::conditional_t<std::is_same_v<Kind, WeakRefKind>, QzGC::GCWeakRef*, T>;
    using Traced = listdetail::TracedListData<Slot>;

public:
    ListImpl(QzGC::GC* gc, uint32_t capacity, const T* source = nullptr, uint32_t count = 0) : gc_(gc) {
        data_ = nullptr;
        allocate(capacity > count ? capacity : count);
        for (uint32_t i = 0; i < count; i++)
            store(i, source[i]);
        setLen(count);
    }
    ~ListImpl() {
        if (!data_)
            return;
        releaseRange(0, length());
        freeBlock(data_);
        data_ = nullptr;
    }
    ListImpl(const ListImpl&) = delete;
    // Forgets the storage without releasing anything: for an owner finalized
    // by a sweep, which reclaims the block (collected memory) and may already
    // have finalized what it refers to.
    void abandon() { data_ = nullptr; }
    ListImpl& operator=(const ListImpl&) = delete;

    // The block exists from construction to destruction.
    uint32_t length() const { return lenRef(); }
    bool isEmpty() const { return data_ == nullptr || length() == 0; }
    uint32_t capacity() const {
        size_t size = kTraced ? QzGC::GC::Size(data_) : QzGC::FixedPoolMalloc::getFixedMalloc()->size(data_);
        return uint32_t((size - headerSize()) / sizeof(Slot));
    }

    T get(uint32_t i) const { return load(slots()[i]); }
    void set(uint32_t i, T v) { store(i, v); }

    void add(T v) {
        ensureCapacity(uint64_t(length()) + 1);
        uint32_t n = length();
        store(n, v);
        setLen(n + 1);
    }
    void insert(uint32_t index, T v, uint32_t count = 1) {
        uint32_t n = length();
        ensureCapacity(uint64_t(n) + count);
        if (index > n)
            index = n;
        moveSlots(index + count, index, n - index);
        std::memset(static_cast<void*>(slots() + index), 0, size_t(count) * sizeof(Slot));
        for (uint32_t i = 0; i < count; i++)
            store(index + i, v);
        setLen(n + count);
    }
    T removeAt(uint32_t index) {
        uint32_t n = length();
        T v = get(index);
        releaseRange(index, index + 1);
        moveSlots(index, index + 1, n - index - 1);
        std::memset(static_cast<void*>(slots() + n - 1), 0, sizeof(Slot));
        clearSlotValue(n - 1);
        setLen(n - 1);
        return v;
    }
    T removeLast() { return removeAt(length() - 1); }
    int32_t indexOf(T v) const {
        for (uint32_t i = 0; i < length(); i++)
            if (get(i) == v)
                return int32_t(i);
        return -1;
    }
    int32_t lastIndexOf(T v) const {
        for (uint32_t i = length(); i > 0; i--)
            if (get(i - 1) == v)
                return int32_t(i - 1);
        return -1;
    }
    void reverse() {
        uint32_t n = length();
        for (uint32_t i = 0; i < n / 2; i++) {
            Slot t = slots()[i];
            slots()[i] = slots()[n - 1 - i];
            slots()[n - 1 - i] = t;
        }
        if constexpr (kTraced)
            gc_->writeBarrierForAddress(data_);
    }
    void clear() {
        uint32_t n = length();
        releaseRange(0, n);
        for (uint32_t i = 0; i < n; i++)
            clearSlotValue(i);
        setLen(0);
        if (capacity() >= 5) {
            void* old = data_;
            data_ = nullptr;
            allocate(listdetail::kMinCapacity);
            freeBlock(old);
        }
    }
    // Filling length change: new slots are zero (the null object atom for atoms).
    void setLength(uint32_t n) {
        if (n > listdetail::kMaxLength)
            listdetail::tooLarge();
        uint32_t old = length();
        if (n > old) {
            ensureCapacity(n);
            for (uint32_t i = old; i < n; i++)
                clearSlotValue(i);
        } else {
            releaseRange(n, old);
            for (uint32_t i = n; i < old; i++)
                clearSlotValue(i);
        }
        setLen(n);
    }
    void ensureCapacity(uint64_t required) {
        if (required > 0xFFFFFFFFull)
            required = 0xFFFFFFFFull;
        if (capacity() >= required)
            return;
        uint64_t grown = required + required / 4;
        if (grown > 0xFFFFFFFFull)
            listdetail::tooLarge();
        resize(uint32_t(grown));
    }
    // The exact capacity max(n, 4); the length is cut to it.
    void setCapacity(uint32_t n) {
        if (n < length()) {
            releaseRange(n, length());
            setLen(n);
        }
        resize(n);
    }
    // Weak lists: drops the entries whose objects were collected.
    uint32_t removeCollected() {
        static_assert(std::is_same_v<Kind, WeakRefKind>);
        uint32_t n = length(), w = 0;
        for (uint32_t i = 0; i < n; i++) {
            T obj = get(i);
            if (obj)
                store(w++, obj);
        }
        for (uint32_t i = w; i < n; i++)
            slots()[i] = nullptr;
        setLen(w);
        return n - w;
    }
    // The block, for the owner's tracer.
    void gcTraceStorage(QzGC::GC* gc) const {
        if constexpr (kTraced)
            gc->markExact(data_);
        else
            (void)gc;
    }
    const void* block() const { return data_; }

private:
    static size_t headerSize() {
        if constexpr (kTraced)
            return sizeof(Traced);
        else
            return (sizeof(listdetail::DataHeader) + 7) & ~size_t(7);
    }
    uint32_t& lenRef() const {
        if constexpr (kTraced)
            return static_cast<Traced*>(data_)->len;
        else
            return static_cast<listdetail::DataHeader*>(data_)->len;
    }
    void setLen(uint32_t n) {
        if (n > listdetail::kMaxLength)
            listdetail::tooLarge();
        lenRef() = n;
    }
    Slot* slots() const { return reinterpret_cast<Slot*>(static_cast<char*>(data_) + headerSize()); }

    static void markSlot(QzGC::GC* gc, Slot s) {
        if constexpr (std::is_same_v<Kind, AtomKind>)
            gc->markAtom(s);
        else
            gc->markExact(s);
    }

    void* newBlock(uint32_t capacity) {
        if (capacity < listdetail::kMinCapacity)
            capacity = listdetail::kMinCapacity;
        uint32_t limit = sizeof(Slot) == 8 && !kTraced ? 0x20000000u : 0x40000000u;
        if (capacity > limit)
            listdetail::tooLarge();
        size_t bytes = headerSize() + size_t(capacity) * sizeof(Slot);
        if constexpr (kTraced) {
            void* mem = gc_->alloc(bytes, QzGC::GC::kZero | QzGC::GC::kContainsPointers | QzGC::GC::kExact);
            return new (mem) Traced(&markSlot);
        } else {
            void* mem = QzGC::fixedPoolAlloc(bytes);
            std::memset(mem, 0, bytes);
            auto* h = static_cast<listdetail::DataHeader*>(mem);
            h->gc = gc_;
            if (gc_)
                gc_->reportExternalAlloc(QzGC::FixedPoolMalloc::getFixedMalloc()->size(mem), 1);
            return mem;
        }
    }
    void freeBlock(void* block) {
        if constexpr (kTraced) {
            QzGC::GC::Free(block);
        } else {
            if (gc_)
                gc_->reportExternalFree(QzGC::FixedPoolMalloc::getFixedMalloc()->size(block), 1);
            QzGC::fixedPoolFree(block);
        }
    }
    void allocate(uint32_t capacity) { setData(newBlock(capacity)); }
    void setData(void* block) {
        if constexpr (kTraced)
            QzGC::GC::writeBarrierSlot(&data_, block);
        else
            data_ = block;
    }
    void resize(uint32_t capacity) {
        uint32_t n = length();
        // The old block stays referenced from this list until the copy is done.
        void* fresh = newBlock(capacity);
        if (n)
            std::memcpy(static_cast<char*>(fresh) + headerSize(), slots(), size_t(n) * sizeof(Slot));
        if constexpr (kTraced)
            static_cast<Traced*>(fresh)->len = n;
        else
            static_cast<listdetail::DataHeader*>(fresh)->len = n;
        void* old = data_;
        setData(fresh);
        if constexpr (kTraced)
            gc_->writeBarrierForAddress(fresh);
        // Plain copies moved the references without counting: the old block
        // must not release them.
        if (old) {
            if constexpr (kTraced)
                std::memset(static_cast<void*>(reinterpret_cast<Slot*>(static_cast<char*>(old) + headerSize())), 0,
                            size_t(n) * sizeof(Slot));
            freeBlock(old);
        }
    }
    void moveSlots(uint32_t dst, uint32_t src, uint32_t count) {
        if (!count)
            return;
        std::memmove(static_cast<void*>(slots() + dst), static_cast<const void*>(slots() + src),
                     size_t(count) * sizeof(Slot));
        if constexpr (kTraced)
            gc_->writeBarrierForAddress(data_);
    }

    T load(Slot s) const {
        if constexpr (std::is_same_v<Kind, WeakRefKind>)
            return s ? static_cast<T>(s->get()) : nullptr;
        else
            return s;
    }
    // Stores through the kind's rule: barrier, count, weak reference.
    void store(uint32_t i, T v) {
        Slot* s = slots() + i;
        if constexpr (std::is_same_v<Kind, DataKind>) {
            *s = v;
        } else if constexpr (std::is_same_v<Kind, GCKind>) {
            gc_->writeBarrier(data_, s, v);
        } else if constexpr (std::is_same_v<Kind, RCKind>) {
            gc_->writeBarrierRC(data_, s, v);
        } else if constexpr (std::is_same_v<Kind, WeakRefKind>) {
            gc_->writeBarrier(data_, s, v ? gc_->getWeakRef(v) : nullptr);
        } else {
            Atom old = *s;
            if (QzGC::RCObject* n = listdetail::countedOf(v))
                n->incrementRef();
            gc_->writeBarrier(data_, s, reinterpret_cast<const void*>(v));
            if (QzGC::RCObject* o = listdetail::countedOf(old))
                o->decrementRef();
        }
    }
    // Drops the counts held by slots [from, to).
    void releaseRange(uint32_t from, uint32_t to) {
        if constexpr (std::is_same_v<Kind, RCKind>) {
            for (uint32_t i = from; i < to; i++)
                QzGC::GC::clearSlotRC(slots() + i);
        } else if constexpr (std::is_same_v<Kind, AtomKind>) {
            for (uint32_t i = from; i < to; i++) {
                Atom old = slots()[i];
                slots()[i] = 1;
                if (QzGC::RCObject* o = listdetail::countedOf(old))
                    o->decrementRef();
            }
        }
    }
    // The value of a released or new slot.
    void clearSlotValue(uint32_t i) {
        if constexpr (std::is_same_v<Kind, AtomKind>)
            slots()[i] = 1; // the null object atom
        else
            slots()[i] = Slot();
    }

    // The block first: an owner's hot fields can end beside it.
    void* data_;
    QzGC::GC* gc_;
};

template <typename T>
using GCList = ListImpl<T*, GCKind>;
template <typename T>
using RCList = ListImpl<T*, RCKind>;
template <typename T>
using WeakRefList = ListImpl<T*, WeakRefKind>;
using AtomList = ListImpl<Atom, AtomKind>;
template <typename T>
using DataList = ListImpl<T, DataKind>;
template <typename T>
using UnmanagedPointerList = ListImpl<T, DataKind>;
using IntList = ListImpl<int32_t, DataKind>;
using UIntList = ListImpl<uint32_t, DataKind>;
using DoubleList = ListImpl<double, DataKind>;

} // namespace skarvel
