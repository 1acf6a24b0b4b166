#pragma once
// GPU buffers: one GL buffer object holding tessellated vertices or 16-bit
// indices, and the list a render device keeps of its live buffers and of the
// names released buffers gave back. A released name is not deleted but handed
// to the next buffer the device creates.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/GLApi.h"

namespace coreplayer {

class GLBuffer;

// The buffers of one render device.
class GLBufferDevice {
public:
    explicit GLBufferDevice(const GLApi& gl) : gl_(gl) {}
    // Buffers still live are released (their names deleted with the rest).
    ~GLBufferDevice();
    GLBufferDevice(const GLBufferDevice&) = delete;
    GLBufferDevice& operator=(const GLBufferDevice&) = delete;

    const GLApi& gl() const { return gl_; }
    // A new buffer: the most recently returned name, or a new one.
    std::unique_ptr<GLBuffer> createBuffer();
    // Deletes the names kept for reuse (before the context goes).
    void deleteReusableNames();
    // Drops the names kept for reuse without a GL call (a lost context took them).
    void forgetReusableNames() { reusable_.clear(); }

    const std::vector<GLBuffer*>& buffers() const { return buffers_; }
    const std::vector<uint32_t>& reusableNames() const { return reusable_; }

private:
    friend class GLBuffer;
    void forget(GLBuffer* buffer);
    void giveBack(uint32_t name) { reusable_.push_back(name); }

    const GLApi& gl_;
    std::vector<GLBuffer*> buffers_;
    std::vector<uint32_t> reusable_;
};

class GLBuffer {
public:
    enum Kind : int32_t { kVertices = 0, kIndices = 1 };
    virtual ~GLBuffer();
    GLBuffer(const GLBuffer&) = delete;
    GLBuffer& operator=(const GLBuffer&) = delete;

    virtual bool hasStorage() const { return name_ != 0; }
    // Static data for count vertices of `components` components of
    // `componentBytes` bytes each; nothing without a name.
    virtual void uploadVertices(int32_t componentBytes, int32_t components, int32_t count, const void* data);
    // Static data for count 16-bit indices; nothing without a name.
    virtual void uploadIndices(int32_t count, const uint16_t* data);
    virtual void bindBuffer();
    virtual void unbindBuffer();
    virtual int32_t elementCount() const { return count_; }
    virtual int32_t componentCount() const { return components_; }
    // Gives the name back to the device for its next buffer; answers 0.
    virtual int32_t releaseBuffer();

    GLBufferDevice* device() const { return device_; }
    uint32_t name() const { return name_; }
    int32_t componentBytes() const { return componentBytes_; }
    int32_t kind() const { return kind_; }

private:
    friend class GLBufferDevice;
    GLBuffer(GLBufferDevice& device, uint32_t name) : device_(&device), name_(name) {}

    GLBufferDevice* device_;
    uint32_t name_;
    int32_t count_ = 0, components_ = 0, componentBytes_ = 0;
    int32_t kind_ = kVertices;
    const GLApi* gl_ = &device_->gl();
};

} // namespace coreplayer
