#include "api/display/Context3DNatives.h"
#include "api/display/BitmapNatives.h"
#include "render/bitmap/BitmapDataImpl.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/TelemetrySpan.h"
#include "render/stage3d/Context3DCore.h"
#include "render/stage3d/NullContext3D.h"
#include "render/stage3d/Stage3DCallRecords.h"
#include "render/stage3d/Stage3DLayers.h"
#include "render/stage3d/Stage3DService.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/builtins/ByteArrayObject.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace skarvel;
using namespace coreplayer;

namespace {

// A compressed container decoding on a thread of its own (the thread
// touches only the job); waited for when it goes.
struct PendingDecode {
    std::unique_ptr<CompressedDecodeJob> job;
    std::thread thread;
    ~PendingDecode()
    {
        if (thread.joinable())
            thread.join();
    }
};

// One live context and the resources script made on it (each holds the
// creation's reference until script disposes it or the context goes).
struct ScriptContext {
    const AvmCore* owner = nullptr;
    std::unique_ptr<Stage3DContextHost> host;
    std::map<int32_t, Resource3D*> resources;
    int32_t nextResource = 1;
    int32_t width = 0, height = 0;
    int32_t slot = -1; // of stage.stage3Ds, once its Stage3D placed it
    // The asynchronous uploads of textures (by handle) still decoding or
    // waiting for their finish; gone first when the context goes.
    std::map<int32_t, std::unique_ptr<PendingDecode>> decoding;
    Context3DCore& core() { return host->core(); }
};

std::map<int32_t, std::unique_ptr<ScriptContext>> g_contexts;
int32_t g_nextContext = 1;
Stage3DError g_lastError;

// A context of the calling player's script (the handles of another
// player's contexts name nothing here).
ScriptContext* contextOf(MethodEnv* env, int32_t handle)
{
    auto it = g_contexts.find(handle);
    return it == g_contexts.end() || it->second->owner != env->core() ? nullptr : it->second.get();
}

void releaseContext(std::map<int32_t, std::unique_ptr<ScriptContext>>::iterator it)
{
    stage3DLayers().forget(it->first);
    it->second->decoding.clear();
    for (auto& entry : it->second->resources)
        entry.second->release();
    it->second->resources.clear();
    g_contexts.erase(it);
}

template <typename T>
T* resourceOf(ScriptContext* c, int32_t handle)
{
    if (!c)
        return nullptr;
    auto it = c->resources.find(handle);
    return it == c->resources.end() ? nullptr : dynamic_cast<T*>(it->second);
}

// The error class script throws for the last failure: 0 Error, 1
// RangeError, 2 ArgumentError (the sizes and formats a resource cannot
// take).
int32_t g_lastClass = 0;

int32_t failed(const Stage3DError& e, int32_t errorClass = -1)
{
    g_lastError = e;
    g_lastClass = errorClass >= 0 ? errorClass : e.rangeError ? 1 : 0;
    return e.id;
}

int32_t failedWith(int32_t id, int32_t errorClass = 0)
{
    Stage3DError e;
    e.id = id;
    return failed(e, errorClass);
}

struct Bytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

Bytes bytesOf(ScriptObject* o)
{
    Bytes b;
    if (auto* array = dynamic_cast<ByteArrayObject*>(o)) {
        b.data = array->getByteArray().getArray();
        b.length = array->getByteArray().getLength();
    }
    return b;
}

// The first n elements of T in the byte array (in this machine's
// little-endian order), or false when it holds fewer.
template <typename T>
bool elementsOf(ScriptObject* data, int64_t n, std::vector<T>& out)
{
    const Bytes b = bytesOf(data);
    if (n < 0 || uint64_t(n) * sizeof(T) > b.length)
        return false;
    out.resize(size_t(n));
    std::copy_n(b.data, out.size() * sizeof(T), reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

int32_t rangeFailure(int32_t id) { return failedWith(id, 1); }

double unit(double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0); }

// The player's telemetry connection while it is up, else null.
TelemetryConnection* telemetryOf(MethodEnv* env)
{
    auto* core = static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core->settings().host);
    TelemetryConnection* t = player ? player->telemetry() : nullptr;
    return t && t->isConnected() ? t : nullptr;
}

// What the call records name an object by: its context's handle and its
// own, the same in every record (0 for none).
uint64_t identityOf(int32_t context, int32_t resource)
{
    return resource > 0 ? uint64_t(uint32_t(context)) << 32 | uint32_t(resource) : 0;
}

template <typename Fill>
void record(MethodEnv* env, Stage3DCall call, Fill&& fill)
{
    recordStage3DCall(telemetryOf(env), call, fill);
}

// What the slot and register setters of a disposed context reach: a back
// end that keeps nothing of use but still refuses slots and registers out
// of range (it never sees a resource: a disposed context's handles name
// none).
NullContext3D& disposedCore()
{
    static NullContext3D* core = new NullContext3D(true, 0); // kept to the end: the stand-ins below live in it
    return *core;
}

// What script binds in place of a resource of another context (it passes
// kForeign for one): a stand-in of no live context, which the draw checks
// refuse as the resource of another context it stands for, where looking
// the handle up here would find this context's resource of that number.
constexpr int32_t kForeign = -1;
struct ForeignStandIns {
    TextureResource* texture;
    ProgramResource* program;
    IndexBufferResource* indices;
    VertexBufferResource* vertices;
};
const ForeignStandIns& foreignStandIns()
{
    static const ForeignStandIns s{disposedCore().backendCreateTexture(1, 1, kFormatBGRA, false, 0),
                                   disposedCore().backendCreateProgram(), disposedCore().backendCreateIndexBuffer(3),
                                   disposedCore().backendCreateVertexBuffer(1, 1)};
    return s;
}
template <typename T>
T* standInFor();
template <>
TextureResource* standInFor<TextureResource>() { return foreignStandIns().texture; }
template <>
ProgramResource* standInFor<ProgramResource>() { return foreignStandIns().program; }
template <>
IndexBufferResource* standInFor<IndexBufferResource>() { return foreignStandIns().indices; }
template <>
VertexBufferResource* standInFor<VertexBufferResource>() { return foreignStandIns().vertices; }

// The resource a state setter or a draw binds by handle.
template <typename T>
T* boundResource(ScriptContext* c, int32_t handle)
{
    return handle == kForeign && c ? standInFor<T>() : resourceOf<T>(c, handle);
}

std::string driverTextOf(ScriptContext& c)
{
    // Contexts are made only for views that draw through the GPU, where the
    // text names the profile beyond the baseline.
    const int32_t profile = c.core().profile();
    return c.core().backendDriverText() + (profile == 2 ? " (Baseline Extended)" : profile == 1 ? " (Baseline Constrained)" : "");
}

} // namespace

int32_t stage3d_requestChecks(MethodEnv* env)
{
    auto* flags = dynamic_cast<const PlayerCompatibilityFlags*>(env->core()->currentCompatibilityFlags());
    if (!flags)
        return 3;
    return ((flags->playerByte & PlayerCompatibilityFlags::kStage3DTextureFormatChecks) ? 1 : 0) |
           ((flags->playerByte & PlayerCompatibilityFlags::kStage3DMipLevelChecks) ? 2 : 0);
}

String* stage3d_errorText(MethodEnv* env, int32_t id) { return env->core()->formatErrorMessageV(id); }

bool stage3d_depthAndStencilAllowed(MethodEnv* env, bool requested)
{
    auto* core = static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core->settings().host);
    return !player || player->checkDepthAndStencil(requested);
}

int32_t stage3d_createContext(MethodEnv* env, int32_t profile, int32_t checks)
{
    Stage3DService* service = stage3DService();
    if (!service)
        return 0;
    std::unique_ptr<Stage3DContextHost> host = service->createContext(profile);
    if (!host)
        return 0;
    auto c = std::make_unique<ScriptContext>();
    c->owner = env->core();
    c->host = std::move(host);
    c->core().setCheckFlags((checks & 1) != 0, (checks & 2) != 0);
    const int32_t handle = g_nextContext++;
    if (TelemetryConnection* t = telemetryOf(env))
        t->writeMetricText(".platform.3d.driverinfo", driverTextOf(*c).c_str());
    g_contexts[handle] = std::move(c);
    return handle;
}

void stage3d_recordRequest(MethodEnv* env, int32_t mode, int32_t profile)
{
    record(env, Stage3DCall::RequestContext3D, [&](Stage3DCallRecord& r) { r.unsignedInt(uint32_t(mode)).unsignedInt(uint32_t(profile)); });
}

String* stage3d_driverInfo(MethodEnv* env, int32_t context)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return env->core()->newStringUTF8("Disposed", 8);
    const std::string text = driverTextOf(*c);
    return env->core()->newStringUTF8(text.data(), int32_t(text.size()));
}

void stage3d_dispose(MethodEnv* env, int32_t context)
{
    if (contextOf(env, context))
        releaseContext(g_contexts.find(context));
}

namespace coreplayer {

void closeContext3DsOf(const AvmCore* core)
{
    for (auto it = g_contexts.begin(); it != g_contexts.end();) {
        auto next = std::next(it);
        if (it->second->owner == core)
            releaseContext(it);
        it = next;
    }
}

} // namespace coreplayer

int32_t stage3d_configureBackBuffer(MethodEnv* env, int32_t context, int32_t width, int32_t height, int32_t antiAlias,
                                    bool depthAndStencil)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return failedWith(3694);
    antiAlias = std::clamp(antiAlias, 0, 8);
    const bool configured = c->core().configureBackBuffer(width, height, antiAlias, depthAndStencil, 1);
    record(env, Stage3DCall::ConfigureBackBuffer,
           [&](Stage3DCallRecord& r) { r.integer(width).integer(height).integer(antiAlias).flag(depthAndStencil); });
    if (!configured) {
        // The core dropped the back buffer: nothing is read back or shown.
        c->width = c->height = 0;
        return failedWith(3669);
    }
    c->width = width, c->height = height;
    return 0;
}

int32_t stage3d_clear(MethodEnv* env, int32_t context, double r, double g, double b, double a, double depth,
                      uint32_t stencil, uint32_t mask, bool errorChecking)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return errorChecking ? failedWith(3694) : 0;
    r = unit(r), g = unit(g), b = unit(b), a = unit(a), depth = unit(depth);
    stencil = std::min(stencil, 255u);
    record(env, Stage3DCall::Clear, [&](Stage3DCallRecord& v) {
        v.real(r).real(g).real(b).real(a).real(depth).unsignedInt(stencil).unsignedInt(mask);
    });
    if (c->core().issueClear(float(r), float(g), float(b), float(a), float(depth), uint8_t(stencil), uint8_t(mask)) ||
        !errorChecking)
        return 0;
    Stage3DError e;
    return c->core().validateDraw(&e) ? failedWith(3710) : failed(e);
}

int32_t stage3d_createResource(MethodEnv* env, int32_t context, int32_t kind, int32_t a, int32_t b, int32_t c3, bool d,
                               int32_t streamingLevels)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return -failedWith(3694);
    Stage3DError e;
    Resource3D* r = nullptr;
    switch (kind) {
    case kResourceTexture: r = c->core().createTexture(a, b, c3, d, streamingLevels, &e); break;
    case kResourceCubeTexture: r = c->core().createCubeTexture(a, c3, d, streamingLevels, &e); break;
    case kResourceProgram: r = c->core().createProgram(&e); break;
    case kResourceIndexBuffer: r = c->core().createIndexBuffer(a, &e); break;
    case kResourceVertexBuffer: r = c->core().createVertexBuffer(a, b, &e); break;
    default: e.id = 2008; break;
    }
    if (!r) {
        if (!e.id)
            e.id = 3691;
        // Parameters, limits, disposal and a texture the device could not
        // make are errors; what the device cannot take is an argument error.
        const bool argument = !e.rangeError && e.id != 2004 && e.id != 3691 && e.id != 3694 && e.id != 3684;
        return -failed(e, argument ? 2 : -1);
    }
    const int32_t handle = c->nextResource++;
    c->resources[handle] = r;
    const uint64_t id = identityOf(context, handle);
    // A texture of streaming levels is made without the render-target wish.
    const bool target = d && streamingLevels == 0;
    const uint32_t levels = uint32_t(streamingLevels);
    switch (kind) {
    case kResourceTexture:
        record(env, Stage3DCall::CreateTexture,
               [&](Stage3DCallRecord& v) { v.integer(a).integer(b).integer(c3).flag(target).unsignedInt(levels).id(id); });
        break;
    case kResourceCubeTexture:
        record(env, Stage3DCall::CreateCubeTexture,
               [&](Stage3DCallRecord& v) { v.integer(a).integer(c3).flag(target).unsignedInt(levels).id(id); });
        break;
    case kResourceProgram: record(env, Stage3DCall::CreateProgram, [&](Stage3DCallRecord& v) { v.id(id); }); break;
    case kResourceIndexBuffer:
        record(env, Stage3DCall::CreateIndexBuffer, [&](Stage3DCallRecord& v) { v.integer(a).id(id); });
        break;
    default:
        record(env, Stage3DCall::CreateVertexBuffer, [&](Stage3DCallRecord& v) { v.integer(a).integer(b).id(id); });
        break;
    }
    return handle;
}

void stage3d_releaseResource(MethodEnv* env, int32_t context, int32_t resource, bool collected)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    c->decoding.erase(resource);
    auto it = c->resources.find(resource);
    if (it == c->resources.end())
        return;
    const uint64_t id = identityOf(context, resource);
    Stage3DCall call = Stage3DCall::VertexBufferDispose;
    if (dynamic_cast<IndexBufferResource*>(it->second))
        call = Stage3DCall::IndexBufferDispose;
    else if (dynamic_cast<ProgramResource*>(it->second))
        call = Stage3DCall::ProgramDispose;
    else if (auto* t = dynamic_cast<TextureResource*>(it->second))
        call = t->isCube() ? Stage3DCall::CubeTextureDispose : Stage3DCall::TextureDispose;
    record(env, call, [&](Stage3DCallRecord& v) { v.id(id).flag(collected); });
    it->second->release();
    c->resources.erase(it);
}

double stage3d_collections(MethodEnv* env) { return double(env->core()->GetGC()->policy().collections()); }

int32_t stage3d_uploadProgram(MethodEnv* env, int32_t context, int32_t program, ScriptObject* vertex, ScriptObject* fragment)
{
    ScriptContext* c = contextOf(env, context);
    auto* p = resourceOf<ProgramResource>(c, program);
    if (!p)
        return failedWith(3694);
    const Bytes vx = bytesOf(vertex), fr = bytesOf(fragment);
    record(env, Stage3DCall::ProgramUpload, [&](Stage3DCallRecord& v) {
        v.id(identityOf(context, program)).bytes(vx.data, vx.length).bytes(fr.data, fr.length);
    });
    Stage3DError e;
    ShaderErrorReport report(
        [&](int32_t id, const std::string* args, int32_t argc) {
            e.id = id;
            e.argc = std::min(argc, 4);
            for (int32_t i = 0; i < e.argc; i++)
                e.args[i] = args[i];
        },
        true);
    p->backendUpload(vx.data, int32_t(vx.length), fr.data, int32_t(fr.length), report);
    report.throwShaderError();
    return e.id ? failed(e) : 0;
}

namespace {

// An upload of count elements of `perElement` values of T from the byte
// array into a buffer at start (RangeError 3669 for too few bytes or a
// range outside the buffer), the values turned into what the buffer holds
// (U) first.
template <typename Buffer, typename T, typename U = T>
int32_t uploadElements(Buffer* target, ScriptObject* data, int32_t start, int32_t count, int64_t perElement)
{
    std::vector<T> values;
    if (start < 0 || count < 0 || !elementsOf(data, int64_t(count) * perElement, values))
        return rangeFailure(3669);
    std::vector<U> converted(values.begin(), values.end());
    if (converted.empty())
        converted.resize(1); // an empty upload still passes the range check; the copy needs a source
    return target->upload(converted.data(), uint32_t(start), uint32_t(count)) ? 0 : rangeFailure(3669);
}

} // namespace

int32_t stage3d_uploadVertices(MethodEnv* env, int32_t context, int32_t buffer, ScriptObject* data, int32_t start,
                               int32_t count, bool doubles)
{
    auto* v = resourceOf<VertexBufferResource>(contextOf(env, context), buffer);
    if (!v)
        return failedWith(3694);
    const int64_t words = v->wordsPerVertex();
    const int32_t failure = doubles ? uploadElements<VertexBufferResource, double, float>(v, data, start, count, words)
                                    : uploadElements<VertexBufferResource, float>(v, data, start, count, words);
    if (failure)
        return failure;
    const Bytes b = bytesOf(data);
    const uint64_t id = identityOf(context, buffer);
    if (doubles)
        record(env, Stage3DCall::VertexBufferUploadDouble, [&](Stage3DCallRecord& r) {
            r.id(id).bytes(b.data, size_t(count) * size_t(words) * 8).integer(start).integer(count);
        });
    else
        record(env, Stage3DCall::VertexBufferUpload, [&](Stage3DCallRecord& r) {
            r.id(id)
                .bytes(b.data, size_t(count) * size_t(words) * 4)
                .unsignedInt(uint32_t(words * 4))
                .unsignedInt(uint32_t(start))
                .unsignedInt(uint32_t(count));
        });
    return 0;
}

int32_t stage3d_uploadIndices(MethodEnv* env, int32_t context, int32_t buffer, ScriptObject* data, int32_t start,
                              int32_t count, bool shorts)
{
    auto* ib = resourceOf<IndexBufferResource>(contextOf(env, context), buffer);
    if (!ib)
        return failedWith(3694);
    // 16-bit indices (from bytes) go in as they are; 32-bit ones (from a
    // vector) are cut to the buffer's 16 bits.
    if (const int32_t failure = shorts ? uploadElements<IndexBufferResource, uint16_t>(ib, data, start, count, 1)
                                       : uploadElements<IndexBufferResource, uint32_t, uint16_t>(ib, data, start, count, 1))
        return failure;
    const Bytes b = bytesOf(data);
    record(env, shorts ? Stage3DCall::IndexBufferUpload16 : Stage3DCall::IndexBufferUpload32, [&](Stage3DCallRecord& r) {
        r.id(identityOf(context, buffer)).bytes(b.data, size_t(count) * (shorts ? 2 : 4)).integer(start).integer(count);
    });
    return 0;
}

namespace {
// A level's upload: its pixels (BGRA, format 1) or blocks (the texture's
// compressed format) as the texture took them.
void recordTextureUpload(MethodEnv* env, uint64_t id, bool cube, const uint8_t* data, size_t length, int32_t rowBytes,
                         int32_t format, int32_t w, int32_t h, int32_t level, int32_t side)
{
    record(env, cube ? Stage3DCall::CubeTextureUpload : Stage3DCall::TextureUpload, [&](Stage3DCallRecord& r) {
        r.id(id).bytes(data, length).integer(rowBytes).integer(format).integer(w).integer(h).flag(false).unsignedInt(
            uint32_t(level));
        if (cube)
            r.unsignedInt(uint32_t(side));
    });
}

// The steps of a compressed container's upload as the call records.
class CompressedUploadRecords final : public CompressedUploadObserver {
public:
    CompressedUploadRecords(MethodEnv* env, uint64_t id, bool cube) : env_(env), id_(id), cube_(cube) {}
    void beginUpload() override
    {
        record(env_, cube_ ? Stage3DCall::CubeTextureBeginFullUpload : Stage3DCall::TextureBeginFullUpload,
               [&](Stage3DCallRecord& r) { r.id(id_); });
    }
    void levelUploaded(const uint8_t* data, size_t length, int32_t rowBytes, int32_t format, int32_t width,
                       int32_t height, int32_t level, int32_t side) override
    {
        recordTextureUpload(env_, id_, cube_, data, length, rowBytes, format, width, height, level, side);
    }
    void endUpload() override
    {
        record(env_, cube_ ? Stage3DCall::CubeTextureEndFullUpload : Stage3DCall::TextureEndFullUpload,
               [&](Stage3DCallRecord& r) { r.id(id_); });
    }

private:
    MethodEnv* env_;
    uint64_t id_;
    bool cube_;
};

// The texture of an upload to `level`, or none with the error reported
// (3694 for a disposed context, 3675 for pixels into a compressed texture
// of code that does not check formats, 3674 for a level past the chain).
// Code that does not check mip levels may name the level count itself,
// a level of nothing to upload (`past`).
TextureResource* textureLevel(MethodEnv* env, int32_t context, int32_t texture, int32_t level, int32_t* error,
                              bool* past)
{
    ScriptContext* c = contextOf(env, context);
    auto* t = resourceOf<TextureResource>(c, texture);
    if (!t)
        return *error = failedWith(3694), nullptr;
    const bool compressed = t->format() == kFormatCompressed || t->format() == kFormatCompressedAlpha;
    if (compressed && !c->core().checksTextureFormats())
        return *error = failedWith(3675, 2), nullptr;
    const int32_t count = mipLevelCount(uint32_t(t->width()), uint32_t(t->height()));
    if (level < 0 || level > count || (level == count && c->core().checksMipLevels()))
        return *error = failedWith(3674, 2), nullptr;
    *past = level == count;
    return t;
}

// A level's size: cube faces halve to 0 past their chain, 2D levels stay
// at least 1 by 1.
int32_t levelSide(const TextureResource* t, int32_t side, int32_t level)
{
    return t->isCube() ? side >> level : std::max(1, side >> level);
}

// A level the device refused: "Texture format mismatch." with the format
// check on; without it the failure still shows, as the generic 3710.
int32_t uploadFailure(MethodEnv* env, int32_t context)
{
    ScriptContext* c = contextOf(env, context);
    return c && c->core().checksTextureFormats() ? failedWith(3675, 2) : failedWith(3710);
}
} // namespace

namespace {
// A half float (sign, 5 exponent bits, 10 mantissa bits) as a byte of the
// range 0 to 1: negative values and NaN give 0, values above 1 give 255.
uint8_t unitByteOfHalf(uint16_t h)
{
    const int32_t exponent = (h >> 10) & 31, mantissa = h & 1023;
    if ((h & 0x8000) || (exponent == 31 && mantissa))
        return 0;
    const double v = exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(double(mantissa | 1024), exponent - 25);
    return uint8_t(std::lround(std::min(v, 1.0) * 255));
}
} // namespace

int32_t stage3d_uploadTexture(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* data, int32_t level,
                              int32_t face)
{
    int32_t error = 0;
    bool past = false;
    TextureResource* t = textureLevel(env, context, texture, level, &error, &past);
    if (!t)
        return error;
    const int32_t w = levelSide(t, t->width(), level), h = levelSide(t, t->height(), level);
    const Bytes b = bytesOf(data);
    // Half-float texels (B, G, R, A, little-endian) are stored as bytes.
    const bool halves = t->format() == kFormatBGRAFloat16;
    if (uint64_t(w) * h * (halves ? 8 : 4) > b.length)
        return rangeFailure(3669);
    std::vector<uint8_t> converted;
    if (halves) {
        converted.resize(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < converted.size(); i++)
            converted[i] = unitByteOfHalf(uint16_t(b.data[2 * i] | b.data[2 * i + 1] << 8));
    }
    const bool uploaded = past || t->uploadLevel(level, halves ? converted.data() : b.data, w * 4, w, h, face);
    const int32_t pixelBytes = halves ? 8 : 4;
    recordTextureUpload(env, identityOf(context, texture), t->isCube(), b.data, size_t(w) * size_t(h) * pixelBytes,
                        w * pixelBytes, halves ? kFormatBGRAFloat16 : kFormatBGRA, w, h, level, face);
    return uploaded ? 0 : uploadFailure(env, context);
}

int32_t stage3d_uploadBitmap(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* source, int32_t level,
                             int32_t face)
{
    int32_t error = 0;
    bool past = false;
    TextureResource* t = textureLevel(env, context, texture, level, &error, &past);
    if (!t)
        return error;
    auto* bitmap = dynamic_cast<BitmapDataObject*>(source);
    if (!bitmap)
        return failedWith(2015, 2);
    BitmapDataImpl& b = bitmap->checkValid(true); // ArgumentError 2015
    const int32_t w = levelSide(t, t->width(), level), h = levelSide(t, t->height(), level);
    const int32_t sw = std::min(w, b.surfaceWidth()), sh = std::min(h, b.surfaceHeight());
    const bool opaque = b.surfaceFormat() == 1;
    // Words 0xAARRGGBB in memory are the bytes B, G, R, A.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
    for (int32_t y = 0; y < sh; y++) {
        const uint32_t* row = b.row(y);
        uint32_t* d = pixels.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < sw; x++)
            d[x] = opaque ? row[x] | 0xFF000000u : row[x];
    }
    const bool uploaded =
        past || t->uploadLevel(level, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4, w, h, face);
    recordTextureUpload(env, identityOf(context, texture), t->isCube(), reinterpret_cast<const uint8_t*>(pixels.data()),
                        pixels.size() * 4, w * 4, 1, w, h, level, face);
    return uploaded ? 0 : uploadFailure(env, context);
}

// The header's faults are range errors (sizes) and argument errors; what
// the decoded container does not fit is an argument error.
static int32_t compressedFailure(const Stage3DError& e) { return failed(e, e.id == 3694 ? 0 : e.rangeError ? 1 : 2); }

int32_t stage3d_compressedLength(MethodEnv*, ScriptObject* data, int32_t offset)
{
    const Bytes b = bytesOf(data);
    Stage3DError e;
    const size_t length = Context3DCore::compressedContainerLength(b.data, b.length, offset, &e);
    return length ? int32_t(length) : -compressedFailure(e);
}

int32_t stage3d_uploadCompressed(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* data, int32_t offset)
{
    ScriptContext* c = contextOf(env, context);
    auto* t = resourceOf<TextureResource>(c, texture);
    if (!t)
        return failedWith(3694);
    const Bytes b = bytesOf(data);
    Stage3DError e;
    // The records are built only while Stage3D's detailed metrics run.
    TelemetryConnection* telemetry = telemetryOf(env);
    CompressedUploadRecords records(env, identityOf(context, texture), t->isCube());
    CompressedUploadObserver* observer = telemetry && telemetry->stage3DStarted() ? &records : nullptr;
    return c->core().uploadCompressedTexture(t, b.data, b.length, offset, &e, observer) ? 0 : compressedFailure(e);
}

int32_t stage3d_decodeCompressed(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* data, int32_t offset,
                                 int32_t length)
{
    ScriptContext* c = contextOf(env, context);
    auto* t = resourceOf<TextureResource>(c, texture);
    if (!t)
        return failedWith(3694);
    const Bytes b = bytesOf(data);
    // The header was checked (compressedLength): these are its own bounds.
    if (offset < 0 || length < 7 || uint64_t(offset) + uint64_t(length) > b.length)
        return failedWith(3669, 1);
    c->decoding.erase(texture); // a decoding still running is waited for and dropped
    auto pending = std::make_unique<PendingDecode>();
    pending->job = c->core().makeCompressedDecodeJob(t, nullptr, size_t(length));
    CompressedDecodeJob* job = pending->job.get();
    job->copy.assign(b.data + offset, b.data + offset + length);
    job->container = job->copy.data();
    try {
        pending->thread = std::thread([job] { Context3DCore::decodeCompressed(*job); });
    } catch (const std::system_error&) {
        Context3DCore::decodeCompressed(*job); // no thread to be had: decoded here
    }
    c->decoding[texture] = std::move(pending);
    return 0;
}

int32_t stage3d_finishCompressed(MethodEnv* env, int32_t context, int32_t texture)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 3694;
    auto it = c->decoding.find(texture);
    if (it == c->decoding.end())
        return 0;
    std::unique_ptr<PendingDecode> pending = std::move(it->second);
    c->decoding.erase(it);
    if (pending->thread.joinable())
        pending->thread.join();
    auto* t = resourceOf<TextureResource>(c, texture);
    if (!t)
        return 3694;
    Stage3DError e;
    TelemetryConnection* telemetry = telemetryOf(env);
    CompressedUploadRecords records(env, identityOf(context, texture), t->isCube());
    CompressedUploadObserver* observer = telemetry && telemetry->stage3DStarted() ? &records : nullptr;
    return c->core().finishCompressedUpload(t, *pending->job, &e, observer) ? 0 : compressedFailure(e);
}

void stage3d_cancelCompressed(MethodEnv* env, int32_t context, int32_t texture)
{
    if (ScriptContext* c = contextOf(env, context))
        c->decoding.erase(texture);
}

int32_t stage3d_setProgram(MethodEnv* env, int32_t context, int32_t program)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 0;
    auto* p = boundResource<ProgramResource>(c, program);
    c->core().setProgram(p);
    record(env, Stage3DCall::SetProgram, [&](Stage3DCallRecord& r) { r.id(p ? identityOf(context, program) : 0); });
    return 0;
}

int32_t stage3d_setVertexStream(MethodEnv* env, int32_t context, int32_t index, int32_t buffer, int32_t offset,
                                int32_t format)
{
    ScriptContext* c = contextOf(env, context);
    Stage3DError e;
    auto* vb = boundResource<VertexBufferResource>(c, buffer);
    if (!(c ? c->core() : disposedCore()).setVertexStream(index, vb, offset, format, &e))
        return e.id ? failed(e) : rangeFailure(2006);
    if (!c)
        return 0;
    // A stream cleared (no buffer, or a disposed one) reports zeros.
    record(env, Stage3DCall::SetVertexBufferAt, [&](Stage3DCallRecord& r) {
        r.integer(index).id(vb ? identityOf(context, buffer) : 0).integer(vb ? offset : 0).integer(vb ? format : 0);
    });
    return 0;
}

int32_t stage3d_setTexture(MethodEnv* env, int32_t context, int32_t sampler, int32_t texture)
{
    ScriptContext* c = contextOf(env, context);
    Stage3DError e;
    auto* t = boundResource<TextureResource>(c, texture);
    if (!(c ? c->core() : disposedCore()).setTexture(sampler, t, &e))
        return e.id ? failed(e) : rangeFailure(2006);
    if (!c)
        return 0;
    record(env, Stage3DCall::SetTextureAt,
           [&](Stage3DCallRecord& r) { r.integer(sampler).id(t ? identityOf(context, texture) : 0); });
    return 0;
}

int32_t stage3d_setConstants(MethodEnv* env, int32_t context, int32_t stage, int32_t first, ScriptObject* data,
                             int32_t registers, bool doubles)
{
    ScriptContext* c = contextOf(env, context);
    std::vector<float> values;
    if (doubles) {
        std::vector<double> given;
        if (registers < 0 || !elementsOf(data, int64_t(registers) * 4, given))
            return rangeFailure(2006);
        values.assign(given.begin(), given.end());
    } else if (registers < 0 || !elementsOf(data, int64_t(registers) * 4, values)) {
        return rangeFailure(2006);
    }
    Stage3DError e;
    if (!(c ? c->core() : disposedCore()).setProgramConstants(stage, first, registers, values.data(), &e))
        return e.id ? failed(e) : rangeFailure(2006);
    if (!c)
        return 0;
    const Bytes b = bytesOf(data);
    record(env, doubles ? Stage3DCall::SetProgramConstantsDouble : Stage3DCall::SetProgramConstants,
           [&](Stage3DCallRecord& r) {
               r.integer(stage)
                   .unsignedInt(uint32_t(first))
                   .bytes(b.data, size_t(registers) * (doubles ? 32 : 16))
                   .unsignedInt(uint32_t(registers));
           });
    return 0;
}

void stage3d_setState(MethodEnv* env, int32_t context, int32_t what, int32_t a, int32_t b, int32_t c3, int32_t d)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    Context3DCore& core = c->core();
    switch (what) {
    case 0:
        core.setBlendFactors(a, b);
        record(env, Stage3DCall::SetBlendFactors, [&](Stage3DCallRecord& r) { r.integer(a).integer(b); });
        break;
    case 1:
        core.setColorMask(a, b, c3, d);
        record(env, Stage3DCall::SetColorMask,
               [&](Stage3DCallRecord& r) { r.flag(a != 0).flag(b != 0).flag(c3 != 0).flag(d != 0); });
        break;
    case 2:
        core.setDepthTest(a, b);
        record(env, Stage3DCall::SetDepthTest, [&](Stage3DCallRecord& r) { r.flag(a != 0).integer(b); });
        break;
    case 3:
        core.setCulling(a);
        record(env, Stage3DCall::SetCulling, [&](Stage3DCallRecord& r) { r.unsignedInt(uint32_t(a)); });
        break;
    case 4:
        core.setScissor(a, b, c3, d);
        record(env, Stage3DCall::SetScissorRectangle,
               [&](Stage3DCallRecord& r) { r.integer(a).integer(b).integer(c3).integer(d); });
        break;
    case 5:
        core.setStencilReference(uint32_t(a), uint32_t(b), uint32_t(c3));
        record(env, Stage3DCall::SetStencilReferenceValue,
               [&](Stage3DCallRecord& r) { r.unsignedInt(uint32_t(a)).unsignedInt(uint32_t(b)).unsignedInt(uint32_t(c3)); });
        break;
    default: break;
    }
}

void stage3d_setStencilActions(MethodEnv* env, int32_t context, int32_t face, int32_t compare, int32_t bothPass,
                               int32_t depthFail, int32_t depthPassStencilFail)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    c->core().setStencilActions(face, compare, bothPass, depthFail, depthPassStencilFail);
    record(env, Stage3DCall::SetStencilActions, [&](Stage3DCallRecord& r) {
        r.unsignedInt(uint32_t(face))
            .unsignedInt(uint32_t(compare))
            .unsignedInt(uint32_t(bothPass))
            .unsignedInt(uint32_t(depthFail))
            .unsignedInt(uint32_t(depthPassStencilFail));
    });
}

void stage3d_setRenderTarget(MethodEnv* env, int32_t context, int32_t texture, bool depthAndStencil, int32_t antiAlias,
                             int32_t face)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    auto* t = boundResource<TextureResource>(c, texture);
    antiAlias = std::clamp(antiAlias, 0, 8);
    c->core().setRenderToTexture(t, depthAndStencil, face, antiAlias, 0);
    record(env, Stage3DCall::SetRenderToTexture, [&](Stage3DCallRecord& r) {
        r.id(t ? identityOf(context, texture) : 0)
            .flag(depthAndStencil)
            .unsignedInt(uint32_t(face))
            .unsignedInt(uint32_t(antiAlias))
            .unsignedInt(0);
    });
}

int32_t stage3d_drawTriangles(MethodEnv* env, int32_t context, int32_t indices, int32_t first, int32_t triangles,
                              bool errorChecking)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return errorChecking ? failedWith(3694) : 0;
    if (!c->core().admitDrawCall())
        return errorChecking ? failedWith(3690) : 0;
    auto* ib = boundResource<IndexBufferResource>(c, indices);
    record(env, Stage3DCall::DrawTriangles, [&](Stage3DCallRecord& r) {
        r.id(ib ? identityOf(context, indices) : 0).integer(first).integer(triangles);
    });
    if (ib && triangles == -1)
        triangles = int32_t(ib->count() / 3);
    if (c->core().issueDraw(ib, first, triangles) || !errorChecking)
        return 0;
    Stage3DError e;
    return c->core().validateDraw(&e) ? failedWith(3710) : failed(e);
}

int32_t stage3d_present(MethodEnv* env, int32_t context, bool errorChecking)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return errorChecking ? failedWith(3694) : 0;
    bool firstClean = false;
    Stage3DError e;
    // The resource gauges, the frame number and the present as a span. The
    // frame number is the one before this present, sent only when the
    // present goes ahead (a refused one shows no frame).
    TelemetryConnection* t = telemetryOf(env);
    const int64_t start = t ? t->nowMicros() : 0;
    if (t)
        sendResourceMetrics(c->core(), *t);
    const uint32_t frame = c->core().frame();
    const bool presented = c->core().presentFrame(errorChecking, firstClean, &e);
    if (t) {
        if (presented)
            t->writeMetric(".rend.thornvek.frame", int64_t(frame));
        t->writeSpan(".rend.thornvek.present", start, false);
    }
    if (!presented)
        return failed(e);
    record(env, Stage3DCall::Present, [](Stage3DCallRecord&) {});
    // A back end whose GPU context was lost shows nothing more: script
    // disposes the context (its Stage3D then asks for a new one).
    if (c->width > 0 && c->height > 0 && c->core().backendDeviceLost())
        return -1;
    // The presented frame is what the stage shows of the slot (opaque: the
    // back buffer's alpha does not see through to the stage colour): the
    // back end's own texture where the window's display can sample it, else
    // read back.
    int32_t tw = 0, th = 0;
    if (const uint32_t texture = c->core().backendPresentedTexture(tw, th)) {
        stage3DLayers().showTexture(c->slot, context, texture, tw, th);
    } else if (c->width > 0 && c->height > 0) {
        std::vector<uint32_t> pixels(size_t(c->width) * size_t(c->height));
        if (c->core().backendDrawToBitmap(pixels.data(), c->width, c->height, c->width)) {
            for (uint32_t& p : pixels)
                p |= 0xFF000000u;
            stage3DLayers().show(c->slot, context, std::move(pixels), c->width, c->height);
        }
    }
    return 0;
}

void stage3d_place(MethodEnv* env, int32_t context, int32_t slot, double x, double y, bool visible)
{
    if (!contextOf(env, context))
        return;
    contextOf(env, context)->slot = slot;
    // Stage pixels; the setters keep x and y inside -8192..8191.
    stage3DLayers().place(slot, context, int32_t(std::lround(x)), int32_t(std::lround(y)), visible);
}

int32_t stage3d_readBack(MethodEnv* env, int32_t context, ScriptObject* into)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return -failedWith(3694);
    auto* bitmap = dynamic_cast<BitmapDataObject*>(into);
    if (!bitmap || !c->width || !c->height)
        return 0;
    Stage3DError e;
    if (!c->core().validateForReadback(&e))
        return 0;
    BitmapDataImpl& b = bitmap->checkValid(true); // ArgumentError 2015
    std::vector<uint32_t> pixels(size_t(c->width) * c->height);
    if (!c->core().backendDrawToBitmap(pixels.data(), c->width, c->height, c->width))
        return 0;
    const int32_t w = std::min(b.surfaceWidth(), c->width), h = std::min(b.surfaceHeight(), c->height);
    const bool opaque = b.surfaceFormat() == 1;
    for (int32_t y = 0; y < h; y++) {
        uint32_t* row = b.row(y);
        for (int32_t x = 0; x < w; x++) {
            uint32_t p = pixels[size_t(y) * c->width + x];
            const uint32_t top = std::max({(p >> 16) & 255, (p >> 8) & 255, p & 255});
            if ((p >> 24) < top)
                p = (p & 0xFFFFFF) | top << 24;
            row[x] = opaque ? p | 0xFF000000u : p;
        }
    }
    if (w > 0 && h > 0)
        b.markChanged(SRECT{0, w, 0, h}, true);
    c->core().resetDrawCalls();
    record(env, Stage3DCall::DrawToBitmapData, [](Stage3DCallRecord&) {});
    return w;
}

int32_t stage3d_errorClass(MethodEnv*) { return g_lastClass; }

String* stage3d_errorArg(MethodEnv* env, int32_t index)
{
    if (index < 0 || index >= g_lastError.argc)
        return nullptr;
    const std::string& s = g_lastError.args[index];
    return env->core()->newStringUTF8(s.data(), int32_t(s.size()));
}
