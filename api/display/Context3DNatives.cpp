#include "api/display/Context3DNatives.h"
#include "api/display/BitmapNatives.h"
#include "render/bitmap/BitmapDataImpl.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/TelemetrySpan.h"
#include "render/stage3d/Context3DCore.h"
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
#include <vector>

using namespace skarvel;
using namespace coreplayer;

namespace {

// One live context and the resources script made on it (each holds the
// creation's reference until script disposes it or the context goes).
struct ScriptContext {
    const AvmCore* owner = nullptr;
    std::unique_ptr<Stage3DContextHost> host;
    std::map<int32_t, Resource3D*> resources;
    int32_t nextResource = 1;
    int32_t width = 0, height = 0;
    int32_t slot = -1; // of stage.stage3Ds, once its Stage3D placed it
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

float unit(double v) { return std::isnan(v) ? 1.0f : float(std::clamp(v, 0.0, 1.0)); }

// The player's telemetry connection while it is up, else null.
TelemetryConnection* telemetryOf(MethodEnv* env)
{
    auto* core = static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core->settings().host);
    TelemetryConnection* t = player ? player->telemetry() : nullptr;
    return t && t->isConnected() ? t : nullptr;
}

std::string driverTextOf(ScriptContext& c)
{
    // Contexts are made only for views that draw through the GPU, where the
    // text names the profile beyond the baseline.
    const int32_t profile = c.core().profile();
    return c.core().backendDriverText() + (profile == 2 ? " (Baseline Extended)" : profile == 1 ? " (Baseline Constrained)" : "");
}

} // namespace

int32_t stage3d_createContext(MethodEnv* env, int32_t profile)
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
    const int32_t handle = g_nextContext++;
    if (TelemetryConnection* t = telemetryOf(env))
        t->writeMetricText(".platform.3d.driverinfo", driverTextOf(*c).c_str());
    g_contexts[handle] = std::move(c);
    return handle;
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
    if (!c->core().configureBackBuffer(width, height, std::clamp(antiAlias, 0, 8), depthAndStencil, 1)) {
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
    if (c->core().issueClear(unit(r), unit(g), unit(b), unit(a), unit(depth), uint8_t(std::min(stencil, 255u)),
                             uint8_t(mask)) ||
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
        // Parameters, limits and disposal are errors; what the device
        // cannot take is an argument error.
        const bool argument = !e.rangeError && e.id != 2004 && e.id != 3691 && e.id != 3694;
        return -failed(e, argument ? 2 : -1);
    }
    const int32_t handle = c->nextResource++;
    c->resources[handle] = r;
    return handle;
}

void stage3d_releaseResource(MethodEnv* env, int32_t context, int32_t resource)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    auto it = c->resources.find(resource);
    if (it == c->resources.end())
        return;
    it->second->release();
    c->resources.erase(it);
}

int32_t stage3d_uploadProgram(MethodEnv* env, int32_t context, int32_t program, ScriptObject* vertex, ScriptObject* fragment)
{
    ScriptContext* c = contextOf(env, context);
    auto* p = resourceOf<ProgramResource>(c, program);
    if (!p)
        return failedWith(3694);
    const Bytes vx = bytesOf(vertex), fr = bytesOf(fragment);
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
// range outside the buffer).
template <typename Buffer, typename T>
int32_t uploadElements(MethodEnv* env, int32_t context, int32_t buffer, ScriptObject* data, int32_t start, int32_t count,
                       int64_t perElement)
{
    auto* target = resourceOf<Buffer>(contextOf(env, context), buffer);
    if (!target)
        return failedWith(3694);
    std::vector<T> values;
    if (start < 0 || count < 0 || !elementsOf(data, int64_t(count) * perElement, values))
        return rangeFailure(3669);
    if (values.empty())
        values.resize(1); // an empty upload still passes the range check; the copy needs a source
    return target->upload(values.data(), uint32_t(start), uint32_t(count)) ? 0 : rangeFailure(3669);
}

} // namespace

int32_t stage3d_uploadVertices(MethodEnv* env, int32_t context, int32_t buffer, ScriptObject* data, int32_t start,
                               int32_t count)
{
    auto* v = resourceOf<VertexBufferResource>(contextOf(env, context), buffer);
    return uploadElements<VertexBufferResource, float>(env, context, buffer, data, start, count, v ? v->wordsPerVertex() : 0);
}

int32_t stage3d_uploadIndices(MethodEnv* env, int32_t context, int32_t buffer, ScriptObject* data, int32_t start,
                              int32_t count)
{
    return uploadElements<IndexBufferResource, uint16_t>(env, context, buffer, data, start, count, 1);
}

namespace {
// The texture of an upload to `level`, or none with the error reported
// (3694 for a disposed context, 3674 for a level past the chain).
TextureResource* textureLevel(MethodEnv* env, int32_t context, int32_t texture, int32_t level, int32_t* error)
{
    auto* t = resourceOf<TextureResource>(contextOf(env, context), texture);
    if (!t)
        return *error = failedWith(3694), nullptr;
    if (level < 0 || level >= mipLevelCount(uint32_t(t->width()), uint32_t(t->height())))
        return *error = failedWith(3674, 2), nullptr;
    return t;
}
} // namespace

int32_t stage3d_uploadTexture(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* data, int32_t level,
                              int32_t face)
{
    int32_t error = 0;
    TextureResource* t = textureLevel(env, context, texture, level, &error);
    if (!t)
        return error;
    const int32_t w = std::max(1, t->width() >> level), h = std::max(1, t->height() >> level);
    const Bytes b = bytesOf(data);
    if (uint64_t(w) * h * 4 > b.length)
        return rangeFailure(3669);
    if (!t->uploadLevel(level, b.data, w * 4, w, h, face))
        return failedWith(3710);
    return 0;
}

int32_t stage3d_uploadBitmap(MethodEnv* env, int32_t context, int32_t texture, ScriptObject* source, int32_t level,
                             int32_t face)
{
    int32_t error = 0;
    TextureResource* t = textureLevel(env, context, texture, level, &error);
    if (!t)
        return error;
    auto* bitmap = dynamic_cast<BitmapDataObject*>(source);
    if (!bitmap)
        return failedWith(2015, 2);
    BitmapDataImpl& b = bitmap->checkValid(true); // ArgumentError 2015
    const int32_t w = std::max(1, t->width() >> level), h = std::max(1, t->height() >> level);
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
    if (!t->uploadLevel(level, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4, w, h, face))
        return failedWith(3710);
    return 0;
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
    return c->core().uploadCompressedTexture(t, b.data, b.length, offset, &e) ? 0 : compressedFailure(e);
}

int32_t stage3d_setProgram(MethodEnv* env, int32_t context, int32_t program)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 0;
    c->core().setProgram(resourceOf<ProgramResource>(c, program));
    return 0;
}

int32_t stage3d_setVertexStream(MethodEnv* env, int32_t context, int32_t index, int32_t buffer, int32_t offset,
                                int32_t format)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 0;
    Stage3DError e;
    return c->core().setVertexStream(index, resourceOf<VertexBufferResource>(c, buffer), offset, format, &e)
               ? 0
               : (e.id ? failed(e) : rangeFailure(2006));
}

int32_t stage3d_setTexture(MethodEnv* env, int32_t context, int32_t sampler, int32_t texture)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 0;
    Stage3DError e;
    return c->core().setTexture(sampler, resourceOf<TextureResource>(c, texture), &e)
               ? 0
               : (e.id ? failed(e) : rangeFailure(2006));
}

int32_t stage3d_setConstants(MethodEnv* env, int32_t context, int32_t stage, int32_t first, ScriptObject* data,
                             int32_t registers)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return 0;
    std::vector<float> values;
    if (registers < 0 || !elementsOf(data, int64_t(registers) * 4, values))
        return rangeFailure(2006);
    Stage3DError e;
    return c->core().setProgramConstants(stage, first, registers, values.data(), &e)
               ? 0
               : (e.id ? failed(e) : rangeFailure(2006));
}

void stage3d_setState(MethodEnv* env, int32_t context, int32_t what, int32_t a, int32_t b, int32_t c3, int32_t d)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return;
    Context3DCore& core = c->core();
    switch (what) {
    case 0: core.setBlendFactors(a, b); break;
    case 1: core.setColorMask(a, b, c3, d); break;
    case 2: core.setDepthTest(a, b); break;
    case 3: core.setCulling(a); break;
    case 4: core.setScissor(a, b, c3, d); break;
    case 5: core.setStencilReference(uint32_t(a), uint32_t(b), uint32_t(c3)); break;
    default: break;
    }
}

void stage3d_setStencilActions(MethodEnv* env, int32_t context, int32_t face, int32_t compare, int32_t bothPass,
                               int32_t depthFail, int32_t depthPassStencilFail)
{
    if (ScriptContext* c = contextOf(env, context))
        c->core().setStencilActions(face, compare, bothPass, depthFail, depthPassStencilFail);
}

void stage3d_setRenderTarget(MethodEnv* env, int32_t context, int32_t texture, bool depthAndStencil, int32_t antiAlias,
                             int32_t face)
{
    if (ScriptContext* c = contextOf(env, context))
        c->core().setRenderToTexture(resourceOf<TextureResource>(c, texture), depthAndStencil, face,
                                     std::clamp(antiAlias, 0, 8), 0);
}

int32_t stage3d_drawTriangles(MethodEnv* env, int32_t context, int32_t indices, int32_t first, int32_t triangles,
                              bool errorChecking)
{
    ScriptContext* c = contextOf(env, context);
    if (!c)
        return errorChecking ? failedWith(3694) : 0;
    if (!c->core().admitDrawCall())
        return errorChecking ? failedWith(3690) : 0;
    auto* ib = resourceOf<IndexBufferResource>(c, indices);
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
    // The resource gauges, the frame number and the present as a span.
    TelemetryConnection* t = telemetryOf(env);
    const int64_t start = t ? t->nowMicros() : 0;
    if (t) {
        sendResourceMetrics(c->core(), *t);
        t->writeMetric(".rend.thornvek.frame", int64_t(c->core().frame()));
    }
    const bool presented = c->core().presentFrame(errorChecking, firstClean, &e);
    if (t)
        t->writeSpan(".rend.thornvek.present", start, false);
    if (!presented)
        return failed(e);
    // The presented frame is what the stage shows of the slot (opaque: the
    // back buffer's alpha does not see through to the stage colour).
    if (c->width > 0 && c->height > 0) {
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
