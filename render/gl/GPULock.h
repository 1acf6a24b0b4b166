#pragma once
// The window's GPU lock as its users take it, and small helpers the GL
// classes share: the scoped lock of the Stage3D side, growable arrays, a
// texture source over a bare texture name.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "player/DisplayContext.h"

namespace coreplayer {

struct GLApi;

// Owner kinds recorded in the lock.
enum GPUOwner : int32_t {
    kGPUOwnerDisplay = 0,       // reconfiguration and release of GPU resources
    kGPUOwnerFrameEnd = 4,      // the display's frame end, the Stage3D window target
    kGPUOwnerStage3DState = 5,  // the Stage3D back end applying its whole state
    kGPUOwnerStage3DCall = 6,   // every other Stage3D back-end call
    kGPUOwnerInitial = 9,       // nobody yet
    kGPUOwnerStage3DOther = 10, // one further Stage3D call
    kGPUOwnerDriverText = 14,   // the display's driver text
    kGPUOwnerScratch = 16,      // the GPU display's scratch texture
    kGPUOwnerNoRecord = 20,     // take the lock without recording
    kGPUOwnerNoExpectation = 21 // expected owner: none
};

struct GPUOwnerRecord {
    int32_t kind = kGPUOwnerInitial;
    const void* owner = nullptr;
    bool operator==(const GPUOwnerRecord&) const = default;
};

// Locks and reports who held the lock before; the record is left alone when
// it equals the expected pair, so a user working in two kinds keeps its own
// record.
GPUOwnerRecord gpuLockAndRecord(DisplayGPULock& lock, int32_t kind, const void* owner, int32_t expectedKind,
                                const void* expectedOwner);
GPUOwnerRecord gpuLockAndRecordUnconditionally(DisplayGPULock& lock, int32_t kind, const void* owner);
void gpuUnlock(DisplayGPULock& lock);

// What a scoped lock takes: a Stage3D window target or back end.
class GPULockTarget {
public:
    virtual ~GPULockTarget() = default;
    virtual bool enter() = 0;
    virtual DisplayGPULock* gpuLock() = 0;
    virtual bool activate(bool stateChanged) = 0;
    virtual void deactivate() = 0;
    virtual void leave() = 0;
};

class DisplayGPULockScope {
public:
    // unchangedFlag: what stateChanged reads when the previous owner was
    // this one.
    DisplayGPULockScope(GPULockTarget& target, int32_t kind, const void* owner, int32_t expectedKind,
                        const void* expectedOwner, bool unchangedFlag);
    ~DisplayGPULockScope();
    DisplayGPULockScope(const DisplayGPULockScope&) = delete;
    DisplayGPULockScope& operator=(const DisplayGPULockScope&) = delete;

    // Set: the caller must issue no GL call.
    bool failed() const { return failed_; }
    // Set: the caller's GL state was changed by someone else.
    bool stateChanged() const { return stateChanged_; }

private:
    GPULockTarget& target_;
    bool failed_ = false, notEntered_ = false, stateChanged_ = false;
    DisplayGPULock* lock_ = nullptr;
};

// {items, capacity, count}: grows to the largest of the need, 16 and twice
// the capacity. For plain records (pointers, numbers).
template <typename T>
class GrowableArray {
public:
    static constexpr int32_t kMaxCapacity = 0x3FFFFFFF;
    GrowableArray() = default;
    ~GrowableArray() { std::free(items_); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;

    void reserve(int32_t additional)
    {
        if (int64_t(count_) + additional >= capacity_) {
            int64_t need = int64_t(count_) + additional;
            int64_t grown = need > 16 ? need : 16;
            if (int64_t(capacity_) * 2 > grown)
                grown = int64_t(capacity_) * 2;
            grow(grown);
        }
    }
    void grow(int64_t capacity)
    {
        if (capacity > kMaxCapacity)
            throw std::bad_alloc(); // an array this large is a fault
        T* block = static_cast<T*>(std::malloc(size_t(capacity) * sizeof(T)));
        if (!block && capacity)
            throw std::bad_alloc();
        for (int32_t i = 0; i < count_; i++)
            block[i] = items_[i];
        std::free(items_);
        items_ = block;
        capacity_ = int32_t(capacity);
    }
    void reset(int32_t capacity)
    {
        std::free(items_);
        items_ = nullptr;
        count_ = capacity_ = 0;
        if (capacity)
            grow(capacity);
    }
    void push(const T& v)
    {
        reserve(1);
        items_[count_++] = v;
    }
    // The last entry takes the removed one's place.
    void removeAt(int32_t i)
    {
        items_[i] = items_[count_ - 1];
        count_--;
    }
    T pop() { return items_[--count_]; }
    T& operator[](int32_t i) { return items_[i]; }
    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    T* items_ = nullptr;
    int32_t capacity_ = 0, count_ = 0;
};

// How the render device samples any GPU texture.
class GPUTextureSource {
public:
    virtual ~GPUTextureSource() = default;
    virtual bool bind(int32_t unit, int32_t filter) = 0;
    virtual void unbind(int32_t unit) = 0;
    virtual void releaseUnlessKept(bool keep) = 0;
    virtual int32_t textureWidth() const = 0;
    virtual int32_t textureHeight() const = 0;
    // 4 alpha channel, 8 two-plane video, 16 video with alpha, 0x40 the
    // image is smaller than the texture.
    virtual int32_t textureFlags() const = 0;
    virtual int32_t imageWidth() const { return textureWidth(); }
    virtual int32_t imageHeight() const { return textureHeight(); }
};

// A texture name this object does not own.
class RawTextureSource final : public GPUTextureSource {
public:
    RawTextureSource(const GLApi& gl, uint32_t texture, int32_t width, int32_t height)
        : gl_(gl), texture_(texture), width_(width), height_(height)
    {
    }
    bool bind(int32_t unit, int32_t filter) override;
    void unbind(int32_t unit) override;
    void releaseUnlessKept(bool) override {}
    int32_t textureWidth() const override { return width_; }
    int32_t textureHeight() const override { return height_; }
    int32_t textureFlags() const override { return 4; }

private:
    const GLApi& gl_;
    uint32_t texture_;
    int32_t width_, height_;
};

void setIdentityMatrix(float m[16]);

} // namespace coreplayer
