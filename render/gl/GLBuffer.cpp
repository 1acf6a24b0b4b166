/*
 * Hands out GL buffer objects, fills them with vertex or index data and recycles their names. A
 * name travels in a circle: createBuffer() pops or generates it, an upload gives it storage, and
 * releaseBuffer() puts it on the device's reuse list. Each upload records the kind of data, and
 * binding picks the GL target from that record.
 */
#include "render/gl/GLBuffer.h"

#include <algorithm>

namespace coreplayer {

GLBufferDevice::~GLBufferDevice()
{
    while (!buffers_.empty())
        buffers_.back()->releaseBuffer();
    // Releasing a buffer pushes its name onto reusable_, so the names can be deleted only after
    // the loop.
    deleteReusableNames();
}

std::unique_ptr<GLBuffer> GLBufferDevice::createBuffer()
{
    GLuint name = 0;
    if (!reusable_.empty()) {
        name = reusable_.back();
        reusable_.pop_back();
    } else {
        gl_.GenBuffers(1, &name);
    }
    // A reused name keeps its former storage until an upload replaces it, while counts and kind
    // start afresh in the new object.
    std::unique_ptr<GLBuffer> buffer(new GLBuffer(*this, name));
    if (std::find(buffers_.begin(), buffers_.end(), buffer.get()) == buffers_.end())
        buffers_.push_back(buffer.get());
    return buffer;
}

void GLBufferDevice::deleteReusableNames()
{
    if (!reusable_.empty())
        gl_.DeleteBuffers(GLsizei(reusable_.size()), reusable_.data());
    reusable_.clear();
}

void GLBufferDevice::forget(GLBuffer* buffer)
{
    auto at = std::find(buffers_.begin(), buffers_.end(), buffer);
    if (at != buffers_.end())
        buffers_.erase(at); // the others keep their order
}

GLBuffer::~GLBuffer() { releaseBuffer(); }

void GLBuffer::uploadVertices(int32_t componentBytes, int32_t components, int32_t count, const void* data)
{
    if (!name_)
        return;
    kind_ = kVertices;
    gl_->BindBuffer(GL_ARRAY_BUFFER, name_);
    // Multiplied in 64 bits so large meshes do not overflow int32_t: 3 vertices of 2 four-byte
    // components give 24 bytes.
    gl_->BufferData(GL_ARRAY_BUFFER, GLsizeiptr(int64_t(componentBytes) * components * count), data, GL_STATIC_DRAW);
    gl_->BindBuffer(GL_ARRAY_BUFFER, 0);
    count_ = count, components_ = components, componentBytes_ = componentBytes;
}

void GLBuffer::uploadIndices(int32_t count, const uint16_t* data)
{
    if (!name_)
        return;
    kind_ = kIndices;
    gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    gl_->BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(int64_t(count) * 2), data, GL_STATIC_DRAW);
    gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    count_ = count, components_ = 1, componentBytes_ = 2;
}

void GLBuffer::bindBuffer()
{
    if (!name_)
        return;
    if (kind_ == kIndices)
        gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    else if (kind_ == kVertices)
        gl_->BindBuffer(GL_ARRAY_BUFFER, name_);
}

// Does not test name_, so a buffer released while bound can still be unbound through its kind_.
void GLBuffer::unbindBuffer()
{
    if (kind_ == kIndices)
        gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    else if (kind_ == kVertices)
        gl_->BindBuffer(GL_ARRAY_BUFFER, 0);
}

int32_t GLBuffer::releaseBuffer()
{
    if (name_) {
        // A released buffer leaves the list of live ones too: the device
        // keeps no pointer to a buffer its owner may delete.
        if (device_) {
            device_->forget(this);
            device_->giveBack(name_);
        }
        // A zero name turns a second release, such as the destructor's, into a no-op, so a name is
        // not given back twice.
        name_ = 0;
        device_ = nullptr;
    }
    return 0;
}

} // namespace coreplayer
