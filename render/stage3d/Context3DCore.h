#pragma once
// The Context3D core: the render state that script sets, the resources it
// created and their limits, the back buffer and render target bookkeeping,
// and the validation that decides whether a draw may run and which error
// explains a failure. A back end supplies the GPU work through the virtual
// operations (the GL one over the window, or NullContext3D, which does
// nothing, when there is no GPU context or after dispose).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/stage3d/Resource3D.h"

namespace coreplayer {

class BackgroundThreadManager;
class TelemetryConnection;

// An error a Stage3D operation raises: the id, whether it is a RangeError
// (else an Error), and the %1..%3 arguments.
struct Stage3DError {
    int32_t id = 0;
    bool rangeError = false;
    std::string args[4]; // shader operand errors name a fourth (the value)
    int32_t argc = 0;
};

struct ResourceCounters {
    uint32_t words[40] = {};
    uint32_t& memoryLimit(int k) { return words[k]; }
    uint32_t& countLimit(int k) { return words[8 + k]; }
    uint32_t& memory(int k) { return words[16 + k]; }
    uint32_t& count(int k) { return words[24 + k]; }
    uint32_t& drawCallLimit() { return words[32]; }
    uint32_t& drawCalls() { return words[33]; }
    // Compressed textures (kind 1) and cube textures (kind 2).
    uint32_t& compressedCount(int k) { return words[k == kCubeKind ? 37 : 34]; }
    uint32_t& compressedMemory(int k) { return words[k == kCubeKind ? 38 : 35]; }
    static constexpr int kCubeKind = 2;
};

struct StencilSet {
    int32_t compare = 0, bothPass = 0, depthFail = 0, depthPassStencilFail = 0;
    bool operator==(const StencilSet&) const = default;
    bool isDefault() const { return !compare && !bothPass && !depthFail && !depthPassStencilFail; }
};

struct VertexStream {
    int32_t offset = 0; // bytes
    Ref3D<VertexBufferResource> buffer;
    int32_t format = 0;
};

struct RenderState3D {
    enum Command : int32_t { kDraw = 0, kClear = 1 };
    int32_t command = kDraw;
    Ref3D<IndexBufferResource> indexBuffer;
    int32_t firstIndex = 0, triangles = 0;
    float clearColor[4] = {0, 0, 0, 0};
    float clearDepth = 1;
    uint8_t clearStencil = 0, clearMask = 0;
    // The framebuffer drawn into: the render target when set, else the back
    // buffer.
    int32_t fbWidth = 0, fbHeight = 0;
    bool fbDepthStencil = false;
    Ref3D<TextureResource> renderTarget;
    int32_t targetFace = 0, targetWidth = 0, targetHeight = 0;
    bool targetDepthStencil = false;
    int32_t bbWidth = 0, bbHeight = 0;
    bool bbDepthStencil = false;
    int32_t bbAntialias = 0;
    float bbScale = 1;
    int32_t scissor[4] = {0, 0, 0, 0};
    Ref3D<TextureResource> textures[8];
    VertexStream streams[8];
    Ref3D<ProgramResource> program;
    int32_t blendSource = 1, blendDestination = 0;
    uint8_t writeMask = 0x1F; // bits 0-3 colour r g b a, bit 4 depth
    int32_t depthCompare = 2;
    int32_t culling = 0;
    uint32_t stencilReference = 0, stencilWriteMask = 255, stencilReadMask = 255;
    StencilSet backFace, frontFace;
    float fragmentConstants[28][4] = {};
    float vertexConstants[128][4] = {};
};

// Vertex stream formats: 16 x components + kind (1 bytes).
inline int32_t vertexFormatBytes(int32_t format)
{
    switch (format) {
    case 16:
    case 65: return 4;
    case 32: return 8;
    case 48: return 12;
    case 64: return 16;
    default: return 0;
    }
}

class CompressedTextureReader;

// A compressed container's decoding, apart from its texture: the facts of
// the texture it needs, taken when the upload starts, and what it found.
struct CompressedDecodeJob {
    CompressedDecodeJob();
    ~CompressedDecodeJob();
    std::vector<uint8_t> copy; // the container, when the job owns it
    const uint8_t* container = nullptr;
    size_t length = 0;
    bool chosen = false; // the texture's encoding was chosen before
    int32_t mode = 0, format = 0;
    bool cube = false, square = false, checkFormats = false;
    uint32_t capabilities = 0;
    // Found: the error (0 none), the encoding and sampler format to set on
    // the texture (-1: leave it), the decoded levels.
    int32_t errorId = 0;
    int32_t chosenMode = -1, samplerFormat = -1;
    std::unique_ptr<CompressedTextureReader> reader;
};

// Told of the steps of a compressed container's upload into a texture,
// once its checks have passed: the begin, every level uploaded (its pixels,
// format 1, or its blocks in the texture's format) and the end (not told
// when a level past the texture's stops the upload).
class CompressedUploadObserver {
public:
    virtual void beginUpload() = 0;
    virtual void levelUploaded(const uint8_t* data, size_t length, int32_t rowBytes, int32_t format, int32_t width,
                               int32_t height, int32_t level, int32_t side) = 0;
    virtual void endUpload() = 0;

protected:
    ~CompressedUploadObserver() = default;
};

class Context3DCore {
public:
    // Profiles: 0 baseline, 1 constrained, 2 extended.
    explicit Context3DCore(int32_t profile);
    virtual ~Context3DCore();
    Context3DCore(const Context3DCore&) = delete;
    Context3DCore& operator=(const Context3DCore&) = delete;

    // Back-end operations.
    virtual bool backendInitialise() { return true; }
    virtual void backendPresent() {}
    virtual bool backendExecute() { return true; }
    virtual TextureResource* backendCreateTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                                  int32_t streamingLevels) = 0;
    virtual TextureResource* backendCreateCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels) = 0;
    virtual ProgramResource* backendCreateProgram() = 0;
    virtual IndexBufferResource* backendCreateIndexBuffer(uint32_t count) = 0;
    virtual VertexBufferResource* backendCreateVertexBuffer(uint32_t vertices, uint32_t words) = 0;
    virtual bool backendPresentToDisplay() { return false; }
    // Reads the back buffer, top row first, as 0xAARRGGBB words.
    virtual bool backendDrawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowWords) = 0;
    // The last presented frame as a texture the window's display can sample
    // where it is (row 0 the top, opaque), with its size; 0 when the frame
    // must be read back instead.
    virtual uint32_t backendPresentedTexture(int32_t& width, int32_t& height) const
    {
        width = height = 0;
        return 0;
    }
    virtual int32_t backendRenderModeCode() const { return 23; }
    virtual std::string backendDriverText() const = 0;
    virtual bool backendDeviceLost() const { return false; }
    virtual int32_t backendMaxTextureSize() const { return 2048; }
    virtual int32_t backendCapabilities() const { return 0; }

    // Setters: false for a rejected argument; an index out of range is
    // RangeError 2006 in *error when one is given.
    bool configureBackBuffer(int32_t width, int32_t height, int32_t antialias, bool depthStencil, float scale);
    bool setRenderToTexture(TextureResource* texture, bool depthStencil, int32_t face, int32_t antialias, int32_t colorOutput);
    bool setProgramConstants(int32_t stage, int32_t first, int32_t count, const float* values, Stage3DError* error);
    bool setProgramConstants(int32_t stage, int32_t first, int32_t count, const double* values, Stage3DError* error);
    bool setVertexStream(int32_t index, VertexBufferResource* buffer, int32_t offsetWords, int32_t format, Stage3DError* error);
    bool setTexture(int32_t sampler, TextureResource* texture, Stage3DError* error);
    void setProgram(ProgramResource* program) { state_.program.reset(program); }
    void setBlendFactors(int32_t source, int32_t destination) { state_.blendSource = source, state_.blendDestination = destination; }
    void setColorMask(bool r, bool g, bool b, bool a)
    {
        state_.writeMask = uint8_t((state_.writeMask & 0x10) | r | g << 1 | b << 2 | a << 3);
    }
    void setDepthTest(bool write, int32_t compare)
    {
        state_.writeMask = uint8_t((state_.writeMask & 15) | write << 4);
        state_.depthCompare = compare;
    }
    void setCulling(int32_t face) { state_.culling = face; }
    void setScissor(int32_t x, int32_t y, int32_t w, int32_t h) { state_.scissor[0] = x, state_.scissor[1] = y, state_.scissor[2] = w, state_.scissor[3] = h; }
    void setStencilReference(uint32_t reference, uint32_t readMask, uint32_t writeMask)
    {
        state_.stencilReadMask = readMask & 255, state_.stencilWriteMask = writeMask & 255;
        state_.stencilReference = reference & readMask;
    }
    bool setStencilActions(int32_t face, int32_t compare, int32_t bothPass, int32_t depthFail, int32_t depthPassStencilFail);

    bool issueClear(float r, float g, float b, float a, float depth, uint8_t stencil, uint8_t mask);
    bool issueDraw(IndexBufferResource* indices, int32_t firstIndex, int32_t triangles);
    // error checking: a present without a colour clear is Error 3692 in
    // *error and presents nothing. firstClean: this present is the first
    // clean one since the context began or since one without a clear.
    bool presentFrame(bool errorChecking, bool& firstClean, Stage3DError* error);
    // The full check of the pending command: 0 errors found (valid), else
    // the first error.
    bool validateDraw(Stage3DError* error) const;
    // What a read-back needs: a configured back buffer, no compressed
    // target, and the current framebuffer cleared since the last present.
    bool validateForReadback(Stage3DError* error) const;
    bool commandHasNoEffect(const RenderState3D& s) const;
    // 0 no stencil, 1 the back-face set, 2 the front-face set, 3 both.
    int32_t stencilMode(const RenderState3D& s) const;

    // Creation with the checks and charges of the script methods (null and
    // the error when refused). Textures: format code of the table; sizes
    // powers of two up to 2048; streaming levels below the level count.
    IndexBufferResource* createIndexBuffer(int32_t count, Stage3DError* error);
    VertexBufferResource* createVertexBuffer(int32_t vertices, int32_t words, Stage3DError* error);
    TextureResource* createTexture(int32_t width, int32_t height, int32_t format, bool renderTarget, int32_t streamingLevels,
                                   Stage3DError* error);
    // Cube textures: sizes powers of two up to 1024, six faces charged.
    TextureResource* createCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels, Stage3DError* error);
    ProgramResource* createProgram(Stage3DError* error);

    // The synchronous upload of a compressed texture container found at the
    // offset of the bytes (which run to the end of the storage): false with
    // the error when refused or when decoding or the checks of the decoded
    // levels fail.
    bool uploadCompressedTexture(TextureResource* texture, const uint8_t* bytes, size_t length, int64_t offset,
                                 Stage3DError* error,
                                 CompressedUploadObserver* observer = nullptr);
    // The whole length of the container at the offset of the bytes after the
    // checks of its header (signature, length within the bytes); 0 with the
    // error when they fail.
    static size_t compressedContainerLength(const uint8_t* bytes, size_t length, int64_t offset, Stage3DError* error);

    // The asynchronous upload in its two steps: the decoding of a job made
    // on the main thread (its container copied, the texture's facts taken)
    // runs on any thread and touches only the job; the finish step, on the
    // main thread, applies the encoding chosen and uploads the levels.
    // Both fail with the error of the upload.
    std::unique_ptr<CompressedDecodeJob> makeCompressedDecodeJob(TextureResource* texture, const uint8_t* container,
                                                                 size_t length) const;
    static void decodeCompressed(CompressedDecodeJob& job);
    bool finishCompressedUpload(TextureResource* texture, CompressedDecodeJob& job, Stage3DError* error,
                                CompressedUploadObserver* observer = nullptr);

    // Resources.
    void registerResource(Resource3D* r) { live_.push_back(r); }
    void unregisterResource(Resource3D* r);
    void deferDeletion(Resource3D* r) { waiting_.push_back(r); }
    uint32_t nextResourceId();
    bool admitResource(int32_t kind, uint32_t bytes);
    void addCompressed(int32_t kind, uint32_t bytes);
    void removeCompressed(int32_t kind, uint32_t bytes);
    void releaseResource(int32_t kind, uint32_t bytes);
    bool admitDrawCall();
    void resetDrawCalls() { counters_.drawCalls() = 0; }
    static uint32_t textureBytes(int32_t width, int32_t height, int32_t format);
    void markCleared();

    const RenderState3D& state() const { return state_; }
    // The state a back end executes (only while a command runs).
    const RenderState3D* executing() const { return executing_; }
    ResourceCounters& counters() { return counters_; }
    int32_t profile() const { return profile_; }
    uint32_t frame() const { return frame_; }
    bool backBufferCleared(uint8_t bits) const { return (backBufferCleared_ & bits) == bits; }
    bool lastPresentClean() const { return clearedAtLastPresent_; }
    void setWorkerPool(BackgroundThreadManager* pool) { pool_ = pool; }
    // The pool given, else the process's own (made at first use): the S3TC
    // encoding of pixel uploads runs on it.
    BackgroundThreadManager* workerPool();
    void setCheckFlags(bool textureFormats, bool mipLevels) { checkTextureFormats_ = textureFormats, checkMipLevels_ = mipLevels; }
    bool checksTextureFormats() const { return checkTextureFormats_; }
    bool checksMipLevels() const { return checkMipLevels_; }
    void setLastResourceId(uint32_t id) { lastId_ = id; }

protected:
    // Releases the state's references, destroys the waiting resources and
    // detaches the live ones: the end of the core.
    void shutDown();

private:
    bool execute();
    void destroyWaiting(bool force);
    // The back buffer configured and no compressed target (3698, 3746);
    // the current framebuffer cleared in colour, and in depth and stencil
    // when it has them (3692).
    bool validateFramebuffer(Stage3DError* error) const;
    bool validateCleared(Stage3DError* error) const;

    RenderState3D state_;
    const RenderState3D* executing_ = nullptr;
    ResourceCounters counters_;
    std::vector<Resource3D*> live_, waiting_;
    uint32_t frame_ = 0, lastId_ = 1;
    uint8_t backBufferCleared_ = 0, targetCleared_ = 0;
    bool clearedAtLastPresent_ = false, everPresented_ = false;
    int32_t profile_;
    BackgroundThreadManager* pool_ = nullptr;
    bool checkTextureFormats_ = true, checkMipLevels_ = true;
    bool shut_ = false;
};

// The resource gauges of a present: the draw calls since the last one, then
// count and memory of each kind, as change-only metrics of the connection.
void sendResourceMetrics(Context3DCore& core, TelemetryConnection& telemetry);

} // namespace coreplayer
