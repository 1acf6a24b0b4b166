// Pointer wrappers for collected references.
#pragma once

#include "gc/GC.h"
#include "gc/GCObject.h"

#include <cstdint>
#include <type_traits>

namespace QzGC {

// A collected pointer field of a collected object. Every store goes through
// the write barrier; when T is reference counted the store also counts the new
// referent and releases the old one, and so does the destructor.
template <typename T>
class GCMember {
public:
    GCMember() : ptr_(nullptr) {}
    GCMember(T* p) : ptr_(nullptr) { set(p); }
    GCMember(const GCMember& o) : ptr_(nullptr) { set(o.ptr_); }
    ~GCMember() {
        if constexpr (std::is_base_of_v<RCObject, T>) {
            if (ptr_)
                RCObject::decrementRefAt(static_cast<void*>(static_cast<RCObject*>(ptr_)));
        }
        ptr_ = nullptr;
    }
    GCMember& operator=(T* p) {
        set(p);
        return *this;
    }
    GCMember& operator=(const GCMember& o) {
        set(o.ptr_);
        return *this;
    }

    T* value() const { return ptr_; }
    operator T*() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    T** address() { return &ptr_; }

    void set(T* p) {
        if constexpr (std::is_base_of_v<RCObject, T>) {
            RCObject* n = p;
            RCObject* o = ptr_;
            if (n)
                RCObject::incrementRefAt(n);
            GC::writeBarrierSlot(&ptr_, p);
            if (o)
                RCObject::decrementRefAt(o);
        } else {
            GC::writeBarrierSlot(&ptr_, p);
        }
    }
    // Releases the referent and stores null without re-greying anything.
    void clear() {
        if constexpr (std::is_base_of_v<RCObject, T>) {
            RCObject* o = ptr_;
            ptr_ = nullptr;
            if (o)
                RCObject::decrementRefAt(o);
        } else {
            ptr_ = nullptr;
        }
    }

private:
    T* ptr_;
};

// A plain pointer to a collected object where no barrier is needed (stack,
// fields written only before the object is reachable).
template <typename T>
class GCRef {
public:
    GCRef() : ptr_(nullptr) {}
    GCRef(T* p) : ptr_(p) {}
    T* value() const { return ptr_; }
    operator T*() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }

private:
    T* ptr_;
};

// Keeps a pointer where the conservative scanner cannot see it: the top bit is
// flipped, which puts the word outside any heap address.
template <typename T>
class GCHiddenPointer {
public:
    static constexpr uintptr_t kHide = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);
    GCHiddenPointer() : bits_(kHide) {}
    GCHiddenPointer(T p) { set(p); }
    GCHiddenPointer& operator=(T p) {
        set(p);
        return *this;
    }
    void set(T p) { bits_ = reinterpret_cast<uintptr_t>(p) ^ kHide; }
    T value() const { return reinterpret_cast<T>(bits_ ^ kHide); }
    operator T() const { return value(); }
    T operator->() const { return value(); }

private:
    uintptr_t bits_;
};

// A counted reference from non-collected memory: counts, no barrier. The
// memory holding it must still be a root for the referent to survive a sweep.
template <typename T>
class RCPtr {
public:
    static_assert(std::is_base_of_v<RCObject, T> || !std::is_class_v<T>, "RCPtr holds reference-counted objects");
    RCPtr() : ptr_(nullptr) {}
    RCPtr(T* p) : ptr_(p) { inc(p); }
    RCPtr(const RCPtr& o) : ptr_(o.ptr_) { inc(ptr_); }
    ~RCPtr() {
        dec(ptr_);
        ptr_ = nullptr;
    }
    RCPtr& operator=(T* p) {
        inc(p);
        T* o = ptr_;
        ptr_ = p;
        dec(o);
        return *this;
    }
    RCPtr& operator=(const RCPtr& o) { return *this = o.ptr_; }
    T* value() const { return ptr_; }
    operator T*() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    void clear() { *this = nullptr; }

private:
    static void inc(T* p) {
        if (p)
            RCObject::incrementRefAt(static_cast<RCObject*>(p));
    }
    static void dec(T* p) {
        if (p)
            RCObject::decrementRefAt(static_cast<RCObject*>(p));
    }
    T* ptr_;
};

} // namespace QzGC
