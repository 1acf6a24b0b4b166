#pragma once
// The RTMFP library's object model: reference-counted objects, the handle
// list whose stable integer handles name sessions and flows, and a bit
// array. Everything belongs to one library instance and runs on its one
// thread, so counts are plain integers.
#include <cstdint>
#include <utility>

namespace coreplayer::rtmfp {

class RefObject {
public:
    RefObject() = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;
    int32_t refCount() const { return refCount_; }

    static RefObject* retain(RefObject* o) {
        ++o->refCount_;
        return o;
    }
    static RefObject* retainIfAny(RefObject* o) { return o ? retain(o) : nullptr; }
    // Null once the last reference went and the object was destroyed.
    static RefObject* release(RefObject* o) {
        if (o->refCount_-- == 1) {
            delete o;
            return nullptr;
        }
        return o;
    }
    static RefObject* releaseIfAny(RefObject* o) { return o ? release(o) : nullptr; }

protected:
    virtual ~RefObject() = default;

private:
    int32_t refCount_ = 1;
};

// Owns one reference; the maker's first reference is adopted.
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    static Ref share(T* p) {
        RefObject::retainIfAny(p);
        return adopt(p);
    }
    Ref(const Ref& o) : p_(o.p_) { RefObject::retainIfAny(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { RefObject::releaseIfAny(p_); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> makeRef(A&&... a) {
    return Ref<T>::adopt(new T(std::forward<A>(a)...));
}

// A doubly linked list kept in an array. Slot 0 heads the element chain and
// slot 1 the chain of free slots, so elements have handles from 2 up; a
// handle names its element until that element is removed, and a freed slot
// is reused only after every slot freed or initialised before it.
class HandleList : public RefObject {
public:
    using Callback = void (*)(RefObject*);
    explicit HandleList(bool retaining = false);
    HandleList(Callback retainFn, Callback releaseFn);
    ~HandleList() override;

    // The new handle, or -1 (bad or free handle, growth failed). Handle 0
    // prepends (after) or appends (before).
    virtual int32_t insert(RefObject* value, int32_t handle, bool after);
    virtual bool remove(int32_t handle);

    int32_t insertAfter(RefObject* v, int32_t h) { return insert(v, h, true); }
    int32_t insertBefore(RefObject* v, int32_t h) { return insert(v, h, false); }
    int32_t append(RefObject* v) { return insert(v, 0, false); }
    int32_t prepend(RefObject* v) { return insert(v, 0, true); }
    bool appendAll(const HandleList& other);

    int32_t count() const { return count_; }
    RefObject* first() const { return count_ ? slots_[slots_[0].next].value : nullptr; }
    RefObject* last() const { return count_ ? slots_[slots_[0].prev].value : nullptr; }
    RefObject* valueAt(int32_t handle) const;
    // 0 at the end, -1 for a bad or free handle; handle 0 starts the walk.
    int32_t next(int32_t handle) const;
    int32_t prev(int32_t handle) const;
    int32_t find(const RefObject* value) const;
    void removeFirst() { if (count_) remove(slots_[0].next); }
    void removeLast() { if (count_) remove(slots_[0].prev); }
    void clear();
    bool moveToFront(int32_t handle);
    bool moveToBack(int32_t handle);
    // The head moves right behind handle: handle becomes the last element.
    bool rotateAfter(int32_t handle);

    int32_t capacity() const { return capacity_; }

private:
    struct Slot {
        int32_t next = 0;
        int32_t prev = 0;
        RefObject* value = nullptr;
        uint32_t flags = 0;
    };
    bool validElement(int32_t handle) const;
    void initialiseMoreFree();
    void unlink(int32_t h);
    void linkAfter(int32_t h, int32_t at);

    int32_t capacity_ = 4;
    int32_t slotsInitialised_ = 2;
    int32_t count_ = 0;
    Callback retainFn_;
    Callback releaseFn_;
    Slot inside_[4];
    Slot* slots_ = inside_;
};

// Bit i is bit (i mod 8), least significant first, of byte i / 8.
class BitArray : public RefObject {
public:
    explicit BitArray(int32_t bitCount = 0);
    BitArray(const uint8_t* bytes, int32_t n);
    ~BitArray() override;
    bool setBitCount(int32_t n);
    bool setFromBytes(const uint8_t* bytes, int32_t n);
    int32_t byteCount() const { return (bitCount_ + 7) / 8; }
    int32_t bitCount() const { return bitCount_; }
    const uint8_t* data() const { return bytes_; }
    bool setBit(bool value, int32_t i);
    bool testBit(int32_t i) const;

private:
    uint8_t* bytes_ = nullptr;
    int32_t bitCount_ = 0;
};

} // namespace coreplayer::rtmfp
