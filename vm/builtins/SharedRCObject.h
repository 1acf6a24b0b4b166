// What workers share lives outside every collector: byte-array buffers, the
// state of a Mutex or a Condition, each worker's state record. Such objects
// are counted atomically; the last holder to let go destroys them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace skarvel {

class SharedRCObject {
public:
    SharedRCObject(const SharedRCObject&) = delete;
    SharedRCObject& operator=(const SharedRCObject&) = delete;

    // Run when the count drops to 0.
    virtual void destroy() = 0;
    virtual ~SharedRCObject();

    void addRef() { count_.fetch_add(1, std::memory_order_seq_cst); }
    // The new count; at 0 the object is destroyed.
    int32_t release();
    // A plain read: 2 or more means another holder exists.
    int32_t refCount() const { return count_.load(std::memory_order_relaxed); }

    // Deleting destructors free through the system allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

protected:
    SharedRCObject() = default;

private:
    std::atomic<int32_t> count_{0};
};

// A counted holder: assigning adds a reference to the new object first, then
// releases the old one; destroying releases.
template <typename T>
class SharedRCPtr {
public:
    SharedRCPtr() = default;
    explicit SharedRCPtr(T* p) { *this = p; }
    SharedRCPtr(const SharedRCPtr& o) { *this = o.get(); }
    ~SharedRCPtr() { clear(); }
    SharedRCPtr& operator=(const SharedRCPtr& o) { return *this = o.get(); }
    SharedRCPtr& operator=(T* p) {
        if (p)
            p->addRef();
        T* old = ptr_;
        ptr_ = p;
        if (old)
            old->release();
        return *this;
    }
    void clear() { *this = static_cast<T*>(nullptr); }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

} // namespace skarvel
