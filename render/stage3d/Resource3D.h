#pragma once
// The GPU objects a Context3D creates (textures, programs, index and vertex
// buffers): reference counted, owned by the core that made them, with the
// bookkeeping its draw validation reads (upload coverage of buffers, the
// index range, mip-level completeness, the programs' descriptions). The GL
// work is the back end's, in subclasses.
#include <cstdint>
#include <vector>

#include "render/stage3d/VGALProgram.h"

namespace coreplayer {

class Context3DCore;

enum Resource3DKind : int32_t { kResourceTexture = 1, kResourceCubeTexture = 2, kResourceProgram = 4, kResourceIndexBuffer = 5, kResourceVertexBuffer = 6 };

// The ranges of a buffer not uploaded yet.
class UploadRanges {
public:
    void reset(uint32_t size)
    {
        size_ = size;
        ranges_.assign(1, {0, size});
        if (!size)
            ranges_.clear();
    }
    // False when [start, start + count) does not lie within the size.
    bool markUploaded(uint32_t start, uint32_t count);
    bool complete() const { return ranges_.empty(); }
    struct Range {
        uint32_t start, end;
    };
    const std::vector<Range>& pending() const { return ranges_; }

private:
    uint32_t size_ = 0;
    std::vector<Range> ranges_;
};

class Resource3D {
public:
    explicit Resource3D(Context3DCore* core);
    virtual ~Resource3D();
    Resource3D(const Resource3D&) = delete;
    Resource3D& operator=(const Resource3D&) = delete;

    virtual int32_t kind() const = 0;
    virtual bool isValid() const = 0;
    // The core shut down: the resource no longer reports to it.
    virtual void detach() { core_ = nullptr; }

    void retain() { refs_++; }
    // The last release deletes the resource, later when a pending command
    // still reads it.
    void release();
    void markInUse() { inUse_++; }
    void markNotInUse() { inUse_--; }
    int32_t inUse() const { return inUse_; }
    void renumber();
    uint32_t id() const { return id_; }
    Context3DCore* core() const { return core_; }

protected:
    Context3DCore* core_;

private:
    uint32_t id_;
    int32_t refs_ = 1;
    int32_t inUse_ = 0;
};

// A counted reference as the render state keeps it.
template <typename T>
class Ref3D {
public:
    Ref3D() = default;
    Ref3D(const Ref3D& o) : p_(o.p_)
    {
        if (p_)
            p_->retain();
    }
    Ref3D& operator=(const Ref3D& o)
    {
        reset(o.p_);
        return *this;
    }
    ~Ref3D()
    {
        if (p_)
            p_->release();
    }
    void reset(T* p = nullptr)
    {
        if (p)
            p->retain();
        if (p_)
            p_->release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Texture format codes.
enum Texture3DFormat : int32_t { kFormatBGRA = 1, kFormatBGRAFloat16 = 2, kFormatRGBA = 7, kFormatCompressed = 6, kFormatCompressedAlpha = 8 };

class TextureResource : public Resource3D {
public:
    TextureResource(Context3DCore* core, int32_t width, int32_t height, int32_t format, bool renderTarget, int32_t streamingLevels);
    ~TextureResource() override;
    int32_t kind() const override { return kResourceTexture; }
    bool isValid() const override { return width_ && height_ && format_ >= 1 && format_ <= 8; }
    // baseLevelOnly: only level 0 must be there.
    bool isComplete(bool baseLevelOnly) const;
    void markLevelUploaded(int32_t level, int32_t face = 0);
    // Rendered into: every level (of the face) counts as there.
    void markRendered(int32_t face = 0);
    bool isCube() const { return cube_; }
    virtual bool canBeRenderTarget() const { return renderTarget_; }
    // One level of BGRA rows, top row first, of the level's size (of a
    // cube texture: of one face, 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z).
    virtual bool uploadLevel(int32_t level, const uint8_t* bgra, int32_t rowBytes, int32_t width, int32_t height,
                             int32_t face = 0) = 0;
    // One level of blocks of a device encoding by the data kind of the
    // container reader's header (32 DXT1, 36 DXT5, 25 PVRTC, 54 ETC1).
    virtual bool uploadBlocks(int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, uint32_t) { return false; }
    static bool acceptsSize(int32_t w, int32_t h, int32_t format) { return w >= 1 && w <= 2048 && h >= 1 && h <= 2048 && format >= 1 && format <= 8; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t format() const { return format_; }
    int32_t streamingLevels() const { return streamingLevels_; }
    int32_t streamingState() const { return streamingState_; }
    uint32_t missingLevels() const { return missing_; }
    int32_t requiredSamplerFormat() const { return requiredSamplerFormat_; }
    void setRequiredSamplerFormat(int32_t f) { requiredSamplerFormat_ = f; }
    // The block encoding of compressed uploads (the capability bit that chose
    // it; 0 decoded pixels, which makes the texture "bgra"), chosen by the
    // first compressed upload.
    int32_t compressionMode() const { return compressionMode_; }
    bool compressionChosen() const { return compressionChosen_; }
    void setCompressionMode(int32_t mode)
    {
        compressionMode_ = mode;
        compressionChosen_ = true;
        if (mode == 0)
            format_ = kFormatBGRA;
    }
    void setCountedMemory(uint32_t bytes, bool compressed = false) { counted_ = bytes, countedCompressed_ = compressed; }
    // Gives the counted memory back to the core.
    void releaseTextureMemory();

protected:
    void updateStreamingState();
    bool cube_ = false;
    uint32_t faces_[6] = {}; // a cube texture's missing levels by face; missing_ is their union
    int32_t width_, height_, format_;
    bool renderTarget_;
    int32_t streamingLevels_, streamingState_ = -1;
    int32_t requiredSamplerFormat_ = 0;
    int32_t compressionMode_ = 0;
    bool compressionChosen_ = false;
    uint32_t missing_;
    uint32_t counted_ = 0;
    bool countedCompressed_ = false;
};

// A cube texture: six faces of size x size, each with its own mip levels.
class CubeTextureResource : public TextureResource {
public:
    CubeTextureResource(Context3DCore* core, int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels);
    int32_t kind() const override { return kResourceCubeTexture; }
    int32_t size() const { return width_; }
    static bool acceptsSize(int32_t size, int32_t format) { return size >= 1 && size <= 1024 && format >= 1 && format <= 8; }
};

class ProgramResource : public Resource3D {
public:
    explicit ProgramResource(Context3DCore* core) : Resource3D(core) {}
    ~ProgramResource() override;
    int32_t kind() const override { return kResourceProgram; }
    const vgal::Source& samplerField(int32_t sampler) const { return fragment_.samplers[sampler & 7]; }
    const VGALProgramInfo& fragmentInfo() const { return fragment_; }
    const VGALProgramInfo& vertexInfo() const { return vertex_; }
    // Validates, describes and links the pair; the error goes to report.
    bool checkProgramPair(const uint8_t* fragment, int32_t fragmentLength, const uint8_t* vertex, int32_t vertexLength,
                          ShaderErrorReport& report);
    // The back end's upload; the recorded error is thrown by the caller
    // after this returns.
    virtual bool backendUpload(const uint8_t* vertex, int32_t vertexLength, const uint8_t* fragment, int32_t fragmentLength,
                               ShaderErrorReport& report) = 0;
    void releaseProgramCount();

protected:
    VGALProgramInfo fragment_, vertex_;
    bool counted_ = true;
};

class IndexBufferResource : public Resource3D {
public:
    IndexBufferResource(Context3DCore* core, uint32_t count) : Resource3D(core), count_(count) { ranges.reset(count); }
    ~IndexBufferResource() override;
    int32_t kind() const override { return kResourceIndexBuffer; }
    bool isValid() const override { return count_ != 0; }
    uint32_t count() const { return count_; }
    uint16_t smallest() const { return smallest_; }
    uint16_t largest() const { return largest_; }
    // Tracks the range of indices; stores them when a destination is given.
    bool copyIndices(const uint16_t* source16, const uint32_t* source32, uint16_t* destination, uint32_t count);
    // Uploads count indices at start (false: outside the buffer): the
    // coverage, the index range and the id follow.
    bool upload(const uint16_t* indices, uint32_t start, uint32_t count)
    {
        if (!ranges.markUploaded(start, count) || !copyIndices(indices, nullptr, nullptr, count))
            return false;
        store(indices, start, count);
        renumber();
        return true;
    }
    UploadRanges ranges;

protected:
    virtual void store(const uint16_t* indices, uint32_t start, uint32_t count) = 0;
    uint32_t count_;
    uint16_t smallest_ = 0xFFFF, largest_ = 0;
};

class VertexBufferResource : public Resource3D {
public:
    VertexBufferResource(Context3DCore* core, uint32_t vertices, uint32_t words)
        : Resource3D(core), vertices_(vertices), words_(words)
    {
        ranges.reset(vertices);
    }
    ~VertexBufferResource() override;
    int32_t kind() const override { return kResourceVertexBuffer; }
    bool isValid() const override { return vertices_ && words_; }
    uint32_t vertices() const { return vertices_; }
    uint32_t wordsPerVertex() const { return words_; }
    bool upload(const void* data, uint32_t startVertex, uint32_t count)
    {
        if (!ranges.markUploaded(startVertex, count))
            return false;
        store(data, startVertex, count);
        renumber();
        return true;
    }
    UploadRanges ranges;

protected:
    virtual void store(const void* data, uint32_t startVertex, uint32_t count) = 0;
    uint32_t vertices_, words_;
};

int32_t mipLevelCount(uint32_t a, uint32_t b = 0, uint32_t c = 0); // bit length of a | b | c

} // namespace coreplayer
