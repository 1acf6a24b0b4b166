/*
 * Keeps a byte array's storage in memory outside the collected heap, counted against one
 * process-wide limit. A change first makes borrowed bytes owned, then grows through ensureCapacity
 * and reallocate, the one place that allocates an array. Each such change opens a Grower, and the
 * outermost one decides when a replaced array is freed, so source pointers into the old array
 * outlive the copy. Length, capacity and array live in the counted Buffer, while position,
 * borrowing and subscribers belong to each ByteArray.
 */
#include "vm/builtins/ByteArray.h"
#include "vm/builtins/ByteArrayGrower.h"

#include "gc/FixedMalloc.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/Domain.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace skarvel {

namespace {

// The owned arrays of every ByteArray in the process, and the most they may
// take: "QEL_BYTEARRAY_MEMORY_LIMIT" in megabytes, 1024 by default. Like the
// pixels of bitmaps they lie outside the script heap and its bound; past
// this one a growth fails with Error 1000 as a failed allocation does.
std::atomic<uint64_t> gArrayBytes{0};

// The variable is read once, on first use. "64" gives 64 << 20 = 67108864 bytes; unset, empty,
// non-numeric, zero or negative text gives 1024 megabytes.
uint64_t arrayLimit() {
    static const uint64_t limit = [] {
        const char* v = std::getenv("QEL_BYTEARRAY_MEMORY_LIMIT");
        const long long mb = v && *v ? std::strtoll(v, nullptr, 10) : 0;
        return uint64_t(mb > 0 ? mb : 1024) << 20;
    }();
    return limit;
}

bool reserveArrayBytes(uint64_t bytes) {
    if (gArrayBytes.load(std::memory_order_relaxed) + bytes > arrayLimit()) {
        // Arrays nothing holds any more give theirs back when collected.
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap())
            heap->requestFreeMemory(SIZE_MAX);
        // The total is read again because the collection may have lowered it. A request that lands
        // exactly on the limit is accepted.
        if (gArrayBytes.load(std::memory_order_relaxed) + bytes > arrayLimit())
            return false;
    }
    gArrayBytes.fetch_add(bytes, std::memory_order_relaxed);
    return true;
}

void releaseArrayBytes(uint64_t bytes) { gArrayBytes.fetch_sub(bytes, std::memory_order_relaxed); }

} // namespace

// ---- Buffer ---------------------------------------------------------------------

ByteArray::Buffer::~Buffer() {
    // The release needs the capacity, so it comes before the fields are reset.
    if (array)
        releaseArrayBytes(capacity);
    QzGC::systemFreeIfNotNull(array);
    array = nullptr;
    capacity = 0;
    length = 0;
}

ByteArray::Buffer* ByteArray::Buffer::create() { return ::new (QzGC::fixedPoolAlloc(sizeof(Buffer))) Buffer(); }

void ByteArray::Buffer::decrementRef() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' writes visible before the buffer is
    // destroyed.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~Buffer();
        QzGC::fixedPoolFree(this);
    }
}

// ---- Construction -------------------------------------------------------------------

ByteArray::ByteArray(Toplevel* toplevel)
    : toplevel_(toplevel), gc_(QzGC::GC::GetGC(toplevel)), buffer_(Buffer::create()) {}

ByteArray::~ByteArray() {
    // Nulling the array here keeps the Buffer destructor from releasing the same bytes a second
    // time. A shareable array is left to the last holder's decrementRef.
    if (notShareable_ && buffer_->array && !isBorrowed()) {
        freeOwnedArray(buffer_->array, buffer_->capacity);
        buffer_->array = nullptr;
        buffer_->capacity = 0;
        buffer_->length = 0;
    } else if (isBorrowed()) {
        buffer_->array = nullptr; // the owner's bytes
    }
    buffer_->decrementRef();
    buffer_ = nullptr;
    // In a sweep the borrowed-from object and the subscriber block may be
    // gone already: forget them without touching them.
    bool sweeping = gc_->sweeping() || gc_->destroying();
    if (sweeping)
        *borrowedFrom_.address() = nullptr;
    else
        borrowedFrom_.clear();
    if (hasSubscriberList_ && !sweeping)
        subscribers()->~ListImpl();
    hasSubscriberList_ = false;
}

// Marking the borrowed-from object keeps the bytes that buffer_->array points at alive.
void ByteArray::gcTrace(QzGC::GC* gc) {
    gc->markExact(toplevel_);
    gc->markExact(borrowedFrom_.value());
    if (WeakRefList<DomainEnv>* s = subscribers())
        s->gcTraceStorage(gc);
}

// The capacity must be the size reallocate reserved, since both the process total and the
// collector's external count drop by it.
void ByteArray::freeOwnedArray(uint8_t* array, uint32_t capacity) {
    releaseArrayBytes(capacity);
    QzGC::systemFree(array);
    gc_->reportExternalFree(capacity, 0);
}

// ---- Growing ------------------------------------------------------------------------

void ByteArray::ensureCapacity(uint32_t size) {
    if (size >= kMaxSize)
        toplevel_->throwMemoryError(1000);
    Buffer* b = buffer_;
    // A borrowed array goes on even when it is large enough, because the caller is about to write
    // and needs its own copy.
    if (b->capacity >= size && !isBorrowed())
        return;
    // From a capacity of 4096, a request for 5000 gives 8192 and one for 10000 gives 10000. The
    // product is taken in 64 bits so that doubling 0x80000000 does not wrap to 0.
    uint64_t c = std::max<uint64_t>(uint64_t(b->capacity) * 2, size);
    // Doubling past the limit would refuse a size that fits.
    if (c >= kMaxSize)
        c = size;
    Grower g(this);
    reallocate(uint32_t(std::max<uint64_t>(c, kMinCapacity)));
}

void ByteArray::reallocate(uint32_t newCapacity, bool zeroFill) {
    Grower g(this);
    if (newCapacity >= kMaxSize)
        toplevel_->throwMemoryError(1000);
    Buffer* b = buffer_;
    if (newCapacity == b->capacity && !isBorrowed())
        return;
    // The size never drops below the current length, so the copy below keeps every live byte.
    uint32_t size = std::max(std::max(newCapacity, b->length), kMinCapacity);
    // The budget is reserved before allocating and given back if that fails. Nothing in the buffer
    // has changed by then, so a throw leaves the array as it was.
    if (!reserveArrayBytes(size))
        toplevel_->throwMemoryError(1000);
    auto* fresh = static_cast<uint8_t*>(QzGC::systemAlloc(size, QzGC::kSystemAllocCanFail));
    if (!fresh) {
        releaseArrayBytes(size);
        toplevel_->throwMemoryError(1000);
    }
    gc_->reportExternalAlloc(size, 0);
    uint32_t keep = std::min(b->length, size);
    if (keep && b->array)
        std::memcpy(fresh, b->array, keep);
    else
        keep = 0;
    if (zeroFill)
        std::memset(fresh + keep, 0, size - keep);
    // This must run while b->array and borrowedFrom_ still describe the old array: dropArray uses
    // them to tell an owned array from another object's bytes.
    dropArray();
    b->array = fresh;
    b->capacity = size;
    if (isBorrowed())
        borrowedFrom_ = nullptr;
}

void ByteArray::dropArray() {
    // The array the outermost grower started with is freed when it ends; one
    // made since then goes now.
    Buffer* b = buffer_;
    // If one outer grower sees the array go from A to B to C, B is freed at the second step and A
    // when the grower ends.
    if (b->array && !isBorrowed() && grower_ && !grower_->isOriginal(b->array))
        freeOwnedArray(b->array, b->capacity);
}

void ByteArray::makeOwned() {
    if (!isBorrowed())
        return;
    Grower g(this);
    // Asking for the same capacity still copies, because reallocate returns early only for an
    // owned array.
    reallocate(buffer_->capacity);
}

// The address holds only until the array is next replaced, so fetch it again after anything that
// can grow the array.
uint8_t* ByteArray::getWritableBuffer(uint32_t index) {
    makeOwned();
    ensureLength(index, 1);
    return buffer_->array + index;
}

void ByteArray::ensureLength(uint32_t position, uint32_t count) {
    // Summed in 64 bits: position 0xFFFFFFFF with count 1 gives 0x100000000 and is refused instead
    // of wrapping to 0.
    uint64_t end = uint64_t(position) + count;
    if (end > 0xFFFFFFFFu)
        toplevel_->throwMemoryError(1000);
    if (end > buffer_->length)
        setLength(uint32_t(end), false);
}

// ---- Length ------------------------------------------------------------------------------

void ByteArray::setLength(uint32_t length, bool fromScriptSetter) {
    // Shared buffers change only with the other workers stopped; the worker
    // support that shares buffers supplies that stop.
    setLengthImpl(length, fromScriptSetter);
}

void ByteArray::setLengthImpl(uint32_t n, bool fromScriptSetter) {
    // Checked before anything changes, so a refused shortening leaves domain memory intact.
    if (hasSubscribers() && n < kMinDomainMemory)
        toplevel_->throwRangeError(1506);
    Grower g(this);
    Buffer* b = buffer_;
    if (fromScriptSetter && (n > kLargeStep - 1 || b->length > kLargeStep - 1)) {
        // Rounds up to whole steps of 25165824 bytes: a length of 30000000 asks for a capacity of
        // 50331648.
        uint64_t c = (uint64_t(n) + kLargeStep - 1) / kLargeStep * kLargeStep;
        if (c >= kMaxSize)
            c = n;
        if (c != b->capacity)
            reallocate(uint32_t(c));
    } else if (b->capacity < n) {
        ensureCapacity(n);
    }
    b = buffer_;
    // The bytes past the length of an owned array stay zero, so lengthening
    // again shows zeros.
    if (n < b->length && !isBorrowed() && b->array)
        std::memset(b->array + n, 0, b->length - n);
    b->length = n;
    if (position_ > n)
        position_ = n;
}

// ---- Reading and writing ------------------------------------------------------------

void ByteArray::read(void* buffer, uint32_t count) {
    // A short read throws before copying, so neither the destination nor the position changes.
    if (bytesAvailable() < count)
        toplevel_->throwEOFError(2030);
    if (count)
        std::memmove(buffer, buffer_->array + position_, count);
    position_ += count;
}

// Writing past the end leaves a gap of zeros: with length 10 and position 20, four bytes give
// length 24 and bytes 10 to 19 read as zero.
void ByteArray::write(const void* buffer, uint32_t count) {
    uint64_t end = uint64_t(position_) + count;
    if (end > 0xFFFFFFFFu)
        toplevel_->throwMemoryError(1000);
    // A source inside this array stays valid: the grower frees a replaced
    // array only after the copy.
    Grower g(this);
    makeOwned();
    ensureCapacity(uint32_t(end));
    Buffer* b = buffer_;
    if (count)
        std::memmove(b->array + position_, buffer, count);
    position_ = uint32_t(end);
    // Overwriting inside the array keeps its length; only a write that ends past it lengthens it.
    if (b->length < position_)
        b->length = position_;
}

void ByteArray::setBorrowedBytes(ScriptObject* owner, const uint8_t* bytes, uint32_t count) {
    Grower g(this);
    // clear() lets go of the old array or owner before the fields are overwritten, and throws if
    // there are subscribers.
    clear();
    buffer_->array = const_cast<uint8_t*>(bytes);
    buffer_->capacity = count;
    buffer_->length = count;
    borrowedFrom_ = owner;
}

void ByteArray::clear() {
    if (hasSubscribers())
        toplevel_->throwRangeError(1506);
    Grower g(this);
    dropArray();
    Buffer* b = buffer_;
    b->array = nullptr;
    b->capacity = 0;
    b->length = 0;
    borrowedFrom_ = nullptr;
}

// ---- Subscribers ------------------------------------------------------------------------

bool ByteArray::hasSubscribers() const {
    // Collected subscribers read as null, so a list holding only those counts as empty.
    WeakRefList<DomainEnv>* s = subscribers();
    if (!s)
        return false;
    for (uint32_t i = 0, n = s->length(); i < n; i++)
        if (s->get(i))
            return true;
    return false;
}

bool ByteArray::addSubscriber(DomainEnv* env) {
    if (buffer_->length < kMinDomainMemory)
        return false;
    if (!hasSubscriberList_) {
        ::new (static_cast<void*>(subscriberStorage_)) WeakRefList<DomainEnv>(gc_, 4);
        hasSubscriberList_ = true;
    }
    // Removing first keeps an environment from being listed, and so notified, twice.
    removeSubscriber(env);
    subscribers()->add(env);
    // The new subscriber gets the current address and length at once, without waiting for the next
    // change.
    env->notifyGlobalMemoryChanged(buffer_->array, buffer_->length);
    return true;
}

bool ByteArray::removeSubscriber(DomainEnv* env) {
    WeakRefList<DomainEnv>* s = subscribers();
    if (!s)
        return false;
    int32_t i = s->indexOf(env);
    if (i < 0)
        return false;
    s->removeAt(uint32_t(i));
    return true;
}

void ByteArray::notifySubscribers() {
    WeakRefList<DomainEnv>* s = subscribers();
    if (!s)
        return;
    s->removeCollected();
    for (uint32_t i = 0, n = s->length(); i < n; i++)
        if (DomainEnv* env = s->get(i))
            env->notifyGlobalMemoryChanged(buffer_->array, buffer_->length);
}

// ---- Atomics ------------------------------------------------------------------------------

int32_t ByteArray::compareAndSwapIntAt(uint32_t index, int32_t expected, int32_t replacement) {
    uint32_t len = buffer_->length;
    // The test for fewer than 4 bytes comes first because len - 4 would wrap. With length 16 the
    // accepted indexes are 0, 4, 8 and 12.
    if (len < 4 || index > len - 4 || (index & 3) != 0)
        toplevel_->throwRangeError(1506);
    // This may move the bytes, so it must come before the word's address is taken.
    makeOwned();
    auto* word = reinterpret_cast<int32_t*>(buffer_->array + index);
    int32_t seen = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    int32_t want = expected;
    if (__atomic_compare_exchange_n(word, &want, replacement, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return expected;
    return seen;
}

// Returns the length found on entry whether or not it was changed; the caller compares it with
// expected to learn which happened.
int32_t ByteArray::compareAndSwapLength(uint32_t expected, uint32_t newLength) {
    uint32_t old = buffer_->length;
    if (old != expected)
        return int32_t(old);
    setLength(newLength, true);
    return int32_t(old);
}

} // namespace skarvel
