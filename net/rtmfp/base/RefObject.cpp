/*
 * Implements a handle-based list and a growable bit array. The list threads two circular chains
 * through one slot array: insert takes a slot from the front of the free chain, and remove puts it
 * back at the end. Links are indices, not pointers, so handles survive when the array moves to a
 * larger block. The retain and release callbacks run once the chains and the count are up to date.
 */
#include "net/rtmfp/base/RefObject.h"

#include <cstdlib>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {
void nothing(RefObject*) {}
void retainAny(RefObject* o) { RefObject::retainIfAny(o); }
void releaseAny(RefObject* o) { RefObject::releaseIfAny(o); }
constexpr uint32_t kFree = 1;
} // namespace

HandleList::HandleList(bool retaining)
    : HandleList(retaining ? retainAny : nothing, retaining ? releaseAny : nothing) {}

HandleList::HandleList(Callback retainFn, Callback releaseFn)
    : retainFn_(retainFn ? retainFn : nothing), releaseFn_(releaseFn ? releaseFn : nothing) {
    slots_[0] = Slot{0, 0, nullptr, 0};
    slots_[1] = Slot{1, 1, nullptr, kFree};
    initialiseMoreFree();
}

// clear() reaches the virtual remove, but during destruction that resolves to this class's
// version, so a derived override does not see these removals.
HandleList::~HandleList() {
    clear();
    if (slots_ != inside_)
        std::free(slots_);
}

void HandleList::initialiseMoreFree() {
    int32_t end = slotsInitialised_ + 16;
    if (end > capacity_)
        end = capacity_;
    for (int32_t h = slotsInitialised_; h < end; ++h) {
        slots_[h] = Slot{};
        slots_[h].flags = kFree;
        linkAfter(h, slots_[1].prev); // the end of the free chain
    }
    slotsInitialised_ = end;
}

void HandleList::unlink(int32_t h) {
    slots_[slots_[h].prev].next = slots_[h].next;
    slots_[slots_[h].next].prev = slots_[h].prev;
}

void HandleList::linkAfter(int32_t h, int32_t at) {
    int32_t after = slots_[at].next;
    slots_[h].prev = at;
    slots_[h].next = after;
    slots_[at].next = h;
    slots_[after].prev = h;
}

// Rejects the two chain heads, slots not yet initialised and slots on the free chain.
bool HandleList::validElement(int32_t handle) const {
    return handle >= 2 && handle < slotsInitialised_ && !(slots_[handle].flags & kFree);
}

int32_t HandleList::insert(RefObject* value, int32_t handle, bool after) {
    if (handle != 0 && !validElement(handle))
        return -1;
    // The free chain is empty when its head points to itself. Memory grows only if each slot has
    // been initialised: capacity goes from 4 to 16 (8 raised to the minimum), then to 26. A failed
    // growth returns before the list has changed.
    if (slots_[1].next == 1) {
        if (slotsInitialised_ == capacity_) {
            int32_t grown = capacity_ * 3 / 2 + 2;
            if (grown < 16)
                grown = 16;
            Slot* bigger;
            // The first block lives inside the object and cannot be passed to realloc, hence the
            // copy.
            if (slots_ == inside_) {
                bigger = static_cast<Slot*>(std::malloc(sizeof(Slot) * size_t(grown)));
                if (bigger)
                    std::memcpy(bigger, inside_, sizeof inside_);
            } else {
                bigger = static_cast<Slot*>(std::realloc(slots_, sizeof(Slot) * size_t(grown)));
            }
            if (!bigger)
                return -1;
            slots_ = bigger;
            capacity_ = grown;
        }
        initialiseMoreFree();
    }
    int32_t h = slots_[1].next;
    unlink(h);
    slots_[h].flags = 0;
    slots_[h].value = value;
    // With handle 0, "before" resolves to the predecessor of the head, which is the last element.
    linkAfter(h, after ? handle : slots_[handle].prev);
    ++count_;
    retainFn_(value);
    return h;
}

bool HandleList::remove(int32_t handle) {
    if (!validElement(handle))
        return false;
    unlink(handle);
    --count_;
    RefObject* value = slots_[handle].value;
    slots_[handle].value = nullptr;
    slots_[handle].flags = kFree;
    linkAfter(handle, slots_[1].prev);
    // Released last, because this may destroy the object and its destructor may call back into the
    // list, which by now no longer holds it.
    releaseFn_(value);
    return true;
}

// On failure the elements already appended stay in the list.
bool HandleList::appendAll(const HandleList& other) {
    for (int32_t h = other.next(0); h > 0; h = other.next(h))
        if (append(other.valueAt(h)) < 0)
            return false;
    return true;
}

RefObject* HandleList::valueAt(int32_t handle) const {
    return validElement(handle) ? slots_[handle].value : nullptr;
}

int32_t HandleList::next(int32_t handle) const {
    if (handle != 0 && !validElement(handle))
        return -1;
    return slots_[handle].next;
}

int32_t HandleList::prev(int32_t handle) const {
    if (handle != 0 && !validElement(handle))
        return -1;
    return slots_[handle].prev;
}

// Searches linearly by pointer identity and returns the first match.
int32_t HandleList::find(const RefObject* value) const {
    for (int32_t h = next(0); h > 0; h = next(h))
        if (slots_[h].value == value)
            return h;
    return -1;
}

void HandleList::clear() {
    while (count_)
        remove(slots_[0].next);
}

bool HandleList::moveToFront(int32_t handle) {
    if (handle == 0)
        return true;
    if (!validElement(handle))
        return false;
    unlink(handle);
    linkAfter(handle, 0);
    return true;
}

bool HandleList::moveToBack(int32_t handle) {
    if (handle == 0)
        return true;
    if (!validElement(handle))
        return false;
    unlink(handle);
    // The tail is read after the unlink; if handle was itself the last element, the earlier value
    // would link the slot to itself.
    linkAfter(handle, slots_[0].prev);
    return true;
}

// Moves only the head slot, so the elements keep their handles and values. For A B C D, rotating
// after B gives C D A B.
bool HandleList::rotateAfter(int32_t handle) {
    if (handle == 0)
        return true;
    if (!validElement(handle))
        return false;
    unlink(0);
    linkAfter(0, handle);
    return true;
}

// --- BitArray ---------------------------------------------------------------

BitArray::BitArray(int32_t bitCount) {
    // A constructor cannot report failure, so a failed allocation for a positive size aborts; a
    // negative size makes an empty array.
    if (!setBitCount(bitCount < 0 ? 0 : bitCount) && bitCount > 0)
        std::abort();
}

BitArray::BitArray(const uint8_t* bytes, int32_t n) {
    if (!setFromBytes(bytes, n) && n > 0)
        std::abort();
}

BitArray::~BitArray() { std::free(bytes_); }

// Keeps the bits that still fit and zeroes new ones. If realloc fails, the old block and size
// remain in force.
bool BitArray::setBitCount(int32_t n) {
    if (n < 0)
        return false;
    int32_t oldBytes = byteCount();
    int32_t newBytes = (n + 7) / 8;
    if (newBytes != oldBytes || !bytes_) {
        uint8_t* b = static_cast<uint8_t*>(std::realloc(bytes_, size_t(newBytes ? newBytes : 1)));
        if (!b)
            return false;
        if (newBytes > oldBytes)
            std::memset(b + oldBytes, 0, size_t(newBytes - oldBytes));
        bytes_ = b;
    }
    bitCount_ = n;
    if (n > 0) {
        // Clears the unused high bits of the last byte: 12 bits take 2 bytes and the second is
        // masked with 0x0F. Growing later within the same byte relies on those bits being zero, as
        // no memset runs then.
        static const uint8_t masks[8] = {0xFF, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
        bytes_[newBytes - 1] &= masks[n % 8];
    }
    return true;
}

bool BitArray::setFromBytes(const uint8_t* bytes, int32_t n) {
    if (n < 0 || (n > 0 && !bytes) || !setBitCount(n * 8))
        return false;
    if (n)
        std::memcpy(bytes_, bytes, size_t(n));
    return true;
}

bool BitArray::setBit(bool value, int32_t i) {
    if (i < 0 || i >= bitCount_)
        return false;
    if (value)
        bytes_[i / 8] |= uint8_t(1u << (i % 8));
    else
        bytes_[i / 8] &= uint8_t(~(1u << (i % 8)));
    return true;
}

// An index out of range reads as false.
bool BitArray::testBit(int32_t i) const {
    return i >= 0 && i < bitCount_ && (bytes_[i / 8] >> (i % 8)) & 1;
}

} // namespace coreplayer::rtmfp
