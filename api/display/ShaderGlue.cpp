/*
 * Runs script shaders on the CPU by turning byte code and current parameter values into a program
 * and shading rows of pixels with it. prepareShader gathers the program and copies of the inputs;
 * shader_compute calls it and shades into a byte array, and shader_publish copies such an array
 * into the script's target. The channel count returned by the compute step tells the publish step
 * how to read the floats. shader_describe needs no prepared shader and only reports what byte code
 * declares, as nested arrays.
 */
#include "api/display/ShaderGlue.h"

#include "api/display/BitmapNatives.h"
#include "api/display/ScriptText.h"
#include "player/PlayerAvmCore.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/ShaderByteCode.h"

#include "vm/AvmCore.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/VectorObject.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace skarvel;

namespace coreplayer {

namespace {

// Slots of the script classes, in declaration order.
enum : uint32_t { kShaderData = 0 };
enum : uint32_t { kDataCode = 0, kDataParams = 1, kDataInputs = 2 };
enum : uint32_t { kInputObject = 0, kInputWidth = 1, kInputHeight = 2 };
enum : uint32_t { kParamValue = 0 };

constexpr int32_t kMaxSide = 8191;
// Needed besides the side limit: 8191 x 8191 pixels of four floats would take 1,073,479,696 bytes,
// about twice this cap.
constexpr uint64_t kMaxOutputBytes = uint64_t(1) << 29;

ByteArrayObject* asByteArray(ScriptObject* o) { return dynamic_cast<ByteArrayObject*>(o); }

// False when the data object is null, its code slot holds no ByteArray or the code cannot be read.
bool readCode(ScriptObject* data, ShaderByteCode& code)
{
    ByteArrayObject* bytes = data ? asByteArray(AvmCore::atomToScriptObject(data->getSlotAtom(kDataCode))) : nullptr;
    if (!bytes)
        return false;
    ByteArray& b = bytes->getByteArray();
    return code.read(b.getArray(), b.getLength(), nullptr);
}

// A lone component becomes a bare value unless alwaysArray is set: a single 0.5 is 0.5 in metadata
// but [0.5] as a parameter default. Booleans are stored in ints, so only the type tells them from
// integers.
Atom valueAtom(MethodEnv* env, const ShaderValue& v, bool alwaysArray)
{
    AvmCore* core = env->core();
    if (v.type == shaderbc::kString)
        return scriptString(env, v.text);
    const bool isBool = v.type >= shaderbc::kBool && v.type <= shaderbc::kBool4;
    if (!alwaysArray && v.ints.size() + v.floats.size() == 1)
        return v.ints.empty() ? core->doubleToAtom(double(v.floats[0]))
                              : (isBool ? booleanToAtom(v.ints[0] != 0) : core->intToAtom(v.ints[0]));
    // Each value goes into the collected array as it is made.
    ScriptObject* out = env->toplevel()->newArray();
    uint32_t n = 0;
    for (int32_t i : v.ints)
        out->setUintProperty(n++, isBool ? booleanToAtom(i != 0) : core->intToAtom(i));
    for (float f : v.floats)
        out->setUintProperty(n++, core->doubleToAtom(double(f)));
    return out->toAtom();
}

// Keys and values alternate in one flat array, so two entries give a length of 4 with the second
// key at index 2.
Atom metadataAtom(MethodEnv* env, const std::vector<ShaderMetadata>& meta)
{
    ScriptObject* out = env->toplevel()->newArray();
    uint32_t n = 0;
    for (const ShaderMetadata& m : meta) {
        out->setUintProperty(n++, scriptString(env, m.key));
        out->setUintProperty(n++, valueAtom(env, m.value, false));
    }
    return out->toAtom();
}

// A parameter's value from its script Array, of the parameter's type.
ShaderValue scriptValue(PlayerAvmCore& core, const ShaderParameterInfo& p, ScriptObject* array)
{
    ShaderValue v;
    v.type = p.type;
    const int32_t n = shaderbc::typeComponents(p.type);
    const bool isInt = shaderbc::typeIsInt(p.type);
    const bool isBool = p.type >= shaderbc::kBool && p.type <= shaderbc::kBool4;
    const uint32_t have = array ? array->getLengthProperty() : 0;
    for (int32_t i = 0; i < n; ++i) {
        // Missing elements read as 0 and surplus ones are ignored: a float4 given [1, 0.5] becomes
        // 1, 0.5, 0, 0. A null array gives all zeros, which shader_describe uses when no default
        // of the right type exists.
        Atom a = uint32_t(i) < have ? array->getUintProperty(uint32_t(i)) : core.intToAtom(0);
        if (isBool)
            v.ints.push_back(AvmCore::boolean(a) ? 1 : 0);
        else if (isInt)
            v.ints.push_back(core.integer(a));
        else
            v.floats.push_back(float(core.number(a)));
    }
    return v;
}

// Copies one input into out and returns 0, or a code lowered by the input's index: input 2 without
// an object gives -16 - 2 = -18. The pixels pointer aims into the shared buffer, so it stays valid
// when the Input is copied or its list is resized.
int32_t readInput(PlayerAvmCore& core, ScriptObject* input, const ShaderTextureInfo& t, PreparedShader::Input& out)
{
    const int32_t index = t.index;
    ScriptObject* o = input ? AvmCore::atomToScriptObject(input->getSlotAtom(kInputObject)) : nullptr;
    if (!o)
        return kShaderInputMissing - index;
    if (auto* bd = dynamic_cast<BitmapDataObject*>(o)) {
        BitmapDataImpl* impl = bd->impl();
        if (!impl || !impl->isValid())
            return kShaderInputMissing - index;
        impl->convertToSurface();
        const int32_t w = impl->surfaceWidth(), h = impl->surfaceHeight();
        if (w <= 0 || h <= 0)
            return kShaderInputSize - index;
        out.data = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h) * 4);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out.data->data() + size_t(y) * size_t(w) * 4, impl->row(y), size_t(w) * 4);
        out.image.width = w;
        out.image.height = h;
        out.image.kind = ShaderImage::kBGRA8;
        out.image.rowBytes = w * 4;
        out.image.pixels = out.data->data();
        return 0;
    }
    // Float data: channels floats a pixel, width x height pixels.
    const int32_t w = core.integer(input->getSlotAtom(kInputWidth));
    const int32_t h = core.integer(input->getSlotAtom(kInputHeight));
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return kShaderInputSize - index;
    // For 4 x 2 pixels and 3 channels this is 24 floats, or 96 bytes; longer data is accepted and
    // the rest ignored.
    const size_t count = size_t(w) * size_t(h) * size_t(t.channels);
    std::vector<float> floats(count);
    if (ByteArrayObject* bytes = asByteArray(o)) {
        ByteArray& b = bytes->getByteArray();
        if (uint64_t(b.getLength()) < uint64_t(count) * 4)
            return kShaderInputShort - index;
        const uint8_t* p = b.getArray();
        for (size_t i = 0; i < count; ++i) {
            // The array's own endian setting decides the byte order; the bits then go into the
            // float without numeric conversion.
            uint32_t bits = dataio::load32(p + 4 * i, b.isLittleEndian());
            std::memcpy(&floats[i], &bits, 4);
        }
    } else if (dynamic_cast<DoubleVectorObject*>(o)) {
        if (o->getLengthProperty() < count)
            return kShaderInputShort - index;
        for (size_t i = 0; i < count; ++i)
            floats[i] = float(core.number(o->getUintProperty(uint32_t(i))));
    } else {
        return kShaderInputMissing - index;
    }
    out.data = std::make_shared<std::vector<uint8_t>>(count * 4);
    std::memcpy(out.data->data(), floats.data(), count * 4);
    out.image.width = w;
    out.image.height = h;
    out.image.kind = ShaderImage::kFloat;
    out.image.channels = t.channels;
    out.image.rowBytes = intptr_t(w) * t.channels * 4;
    out.image.pixels = out.data->data();
    return 0;
}

} // namespace

// Image 0 is the output. Inputs without data, such as those left to the caller, are skipped, so an
// image the caller set itself is not replaced.
void PreparedShader::bind(ShaderContext& ctx) const
{
    for (size_t i = 0; i < inputs.size() && i + 1 < size_t(ShaderContext::kImages); ++i)
        if (inputs[i].data)
            ctx.setImage(int32_t(i + 1), inputs[i].image);
}

// Neighbouring bands share the same rounded-down edge, so no row is lost or shaded twice: 50 rows
// over 4 workers give 0-12, 12-25, 25-37 and 37-50. The 64-bit product avoids overflow; workers
// must not be 0.
void shaderJobBand(int32_t index, int32_t workers, int32_t height, int32_t& first, int32_t& end)
{
    first = int32_t(int64_t(index) * height / workers);
    end = int32_t(int64_t(index + 1) * height / workers);
}

// A failure on a later input leaves the program and earlier inputs in out, so use it only when the
// result is 0.
int32_t prepareShader(PlayerAvmCore& core, ScriptObject* shader, PreparedShader& out, int32_t supplied)
{
    out = PreparedShader();
    ScriptObject* data = shader ? AvmCore::atomToScriptObject(shader->getSlotAtom(kShaderData)) : nullptr;
    ShaderByteCode code;
    if (!data || !readCode(data, code))
        return kShaderNoProgram;
    ScriptObject* params = AvmCore::atomToScriptObject(data->getSlotAtom(kDataParams));
    ScriptObject* inputs = AvmCore::atomToScriptObject(data->getSlotAtom(kDataInputs));
    std::vector<ShaderValue> values(code.parameters.size());
    // Script parameters match the byte code by position, not by name; a missing list or entry
    // leaves a default-constructed value.
    for (size_t i = 0; i < code.parameters.size() && params; ++i) {
        ScriptObject* p = AvmCore::atomToScriptObject(params->getUintProperty(uint32_t(i)));
        if (p)
            values[i] = scriptValue(core, code.parameters[i],
                                    AvmCore::atomToScriptObject(p->getSlotAtom(kParamValue)));
    }
    ShaderTranslation t;
    if (!translateShader(code, values, t, nullptr))
        return kShaderNoProgram;
    out.program = t.program;
    out.outputChannels = t.outputChannels;
    for (const ShaderTextureInfo& tex : code.textures) {
        if (tex.index >= out.inputs.size())
            out.inputs.resize(size_t(tex.index) + 1);
        // The cast keeps the comparison signed, so -1 skips nothing, while 1 leaves inputs 0 and 1
        // to the caller. Their entries still exist, without data.
        if (int32_t(tex.index) <= supplied)
            continue;
        ScriptObject* in = inputs ? AvmCore::atomToScriptObject(inputs->getUintProperty(tex.index)) : nullptr;
        if (int32_t e = readInput(core, in, tex, out.inputs[tex.index]))
            return e;
    }
    return 0;
}

} // namespace coreplayer

using namespace coreplayer;

// Returns [name, metadata, parameters, inputs], or null when the bytes are missing or unreadable.
// A parameter is [name, type, qualifier, index, metadata, default] and an input is [name, index,
// channels]; position is the only label, so keep the order.
ScriptObject* shader_describe(MethodEnv* env, ScriptObject* codeBytes)
{
    ByteArrayObject* bytes = asByteArray(codeBytes);
    ShaderByteCode code;
    if (!bytes || !code.read(bytes->getByteArray().getArray(), bytes->getByteArray().getLength(), nullptr))
        return nullptr;
    AvmCore* core = env->core();
    Toplevel* top = env->toplevel();
    // The lists are collected arrays from the start: each entry is made
    // while the earlier ones must stay referenced.
    ScriptObject* params = top->newArray();
    for (size_t i = 0; i < code.parameters.size(); ++i) {
        const ShaderParameterInfo& p = code.parameters[i];
        ShaderValue v;
        if (const ShaderValue* d = p.find("defaultValue"); d && d->type == p.type)
            v = *d;
        else
            v = scriptValue(*static_cast<PlayerAvmCore*>(core), p, nullptr);
        const char* type = shaderbc::typeName(p.type);
        // Sequenced: each part is stored before the next is allocated.
        Atom parts[6] = {};
        parts[0] = scriptString(env, p.name);
        parts[1] = scriptString(env, type ? type : "");
        parts[2] = core->intToAtom(p.qualifier);
        parts[3] = core->intToAtom(int32_t(i));
        parts[4] = metadataAtom(env, p.metadata);
        parts[5] = valueAtom(env, v, true);
        params->setUintProperty(uint32_t(i), top->newArray(6, parts)->toAtom());
    }
    ScriptObject* inputs = top->newArray();
    uint32_t n = 0;
    for (const ShaderTextureInfo& t : code.textures) {
        Atom parts[3] = {};
        parts[0] = scriptString(env, t.name);
        parts[1] = core->intToAtom(t.index);
        parts[2] = core->intToAtom(t.channels);
        inputs->setUintProperty(n++, top->newArray(3, parts)->toAtom());
    }
    Atom parts[4] = {};
    parts[0] = scriptString(env, code.name);
    parts[1] = metadataAtom(env, code.metadata);
    parts[2] = params->toAtom();
    parts[3] = inputs->toAtom();
    return top->newArray(4, parts);
}

// Blocks until the whole output is shaded. A shader error is reported before a bad size, and
// kShaderTooLarge also answers a side below 1 or an out that is no ByteArray.
int32_t shader_compute(MethodEnv* env, Atom shader, bool bitmap, int32_t width, int32_t height, ScriptObject* out)
{
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(env->core());
    PreparedShader prepared;
    if (int32_t e = prepareShader(core, AvmCore::atomToScriptObject(shader), prepared))
        return e;
    ByteArrayObject* bytes = asByteArray(out);
    if (!bytes || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return kShaderTooLarge;
    const int32_t channels = bitmap ? 4 : prepared.outputChannels;
    const int32_t pixelBytes = bitmap ? 4 : channels * 4;
    // 100 x 50 pixels with 3 channels take 60,000 bytes as floats, or 20,000 as a bitmap, which
    // has 4 bytes a pixel whatever the shader's channel count.
    const uint64_t total = uint64_t(width) * uint64_t(height) * uint64_t(pixelBytes);
    if (total > kMaxOutputBytes)
        return kShaderTooLarge;
    ByteArray& b = bytes->getByteArray();
    // Resized before its pointer is taken, since the storage may move. The inputs were copied
    // earlier, so out may also be one of them.
    b.setLength(uint32_t(total));
    ShaderContext ctx(prepared.program);
    ShaderImage img;
    img.width = width;
    img.height = height;
    img.kind = bitmap ? ShaderImage::kBGRA8 : ShaderImage::kFloat;
    img.channels = channels;
    img.rowBytes = intptr_t(width) * pixelBytes;
    img.pixels = b.getArray();
    ctx.setImage(0, img);
    prepared.bind(ctx);
    // Bands of rows on worker threads, one context copy each; the inputs are
    // copies and the bands write disjoint rows.
    const int32_t workers = std::clamp<int32_t>(
        std::min<int32_t>(int32_t(std::thread::hardware_concurrency()), (height + 15) / 16), 1, 16);
    // With enough hardware threads, 50 rows give (50 + 15) / 16 = 4 bands; a reported concurrency
    // of 0 still gives 1. The calling thread shades band 0 itself.
    std::vector<std::thread> threads;
    for (int32_t i = 1; i < workers; ++i) {
        int32_t first, end;
        shaderJobBand(i, workers, height, first, end);
        // The row limits are captured by value because they end with this loop pass. ctx is
        // captured by reference, so the threads must be joined before it goes out of scope.
        threads.emplace_back([&ctx, first, end] { shadeRows(ctx, first, end); });
    }
    int32_t first, end;
    shaderJobBand(0, workers, height, first, end);
    shadeRows(ctx, first, end);
    for (std::thread& t : threads)
        t.join();
    return channels;
}

// Expects the layout shader_compute writes: 4-byte pixels for a bitmap target, otherwise floats in
// native byte order. A bad size, an unsuitable target or a short buffer returns silently with
// nothing published.
void shader_publish(MethodEnv* env, ScriptObject* buffer, Atom target, int32_t channels, int32_t width,
                    int32_t height)
{
    ByteArrayObject* src = asByteArray(buffer);
    ScriptObject* t = AvmCore::atomToScriptObject(target);
    if (!src || !t || width < 1 || height < 1 || channels < 1 || channels > 4)
        return;
    const uint8_t* data = src->getByteArray().getArray();
    const uint32_t have = src->getByteArray().getLength();
    if (auto* bd = dynamic_cast<BitmapDataObject*>(t)) {
        BitmapDataImpl* impl = bd->impl();
        if (!impl || !impl->isValid() || uint64_t(have) < uint64_t(width) * uint64_t(height) * 4)
            return;
        impl->convertToSurface();
        // A result larger than the bitmap is clipped at the right and bottom. The source step
        // stays the full width, so rows still line up.
        const int32_t w = std::min(width, impl->surfaceWidth()), h = std::min(height, impl->surfaceHeight());
        // For this format alpha is forced to full whatever the shader wrote: 0x00123456 is stored
        // as 0xFF123456.
        const bool opaque = impl->surfaceFormat() == 1;
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = impl->row(y);
            std::memcpy(row, data + size_t(y) * size_t(width) * 4, size_t(w) * 4);
            if (opaque)
                for (int32_t x = 0; x < w; ++x)
                    row[x] |= 0xFF000000u;
        }
        impl->markChanged(impl->bounds(), true);
        return;
    }
    const uint64_t count = uint64_t(width) * uint64_t(height) * uint64_t(channels);
    if (uint64_t(have) < count * 4)
        return;
    if (ByteArrayObject* bytes = asByteArray(t)) {
        ByteArray& b = bytes->getByteArray();
        b.setLength(uint32_t(count * 4));
        b.setPosition(0);
        uint8_t* p = b.getArray();
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t bits;
            std::memcpy(&bits, data + 4 * i, 4);
            // Native bits are stored in the target's own byte order, mirroring the load in
            // readInput.
            dataio::store32(p + 4 * i, bits, b.isLittleEndian());
        }
        return;
    }
    if (dynamic_cast<DoubleVectorObject*>(t)) {
        AvmCore* core = env->core();
        t->setLengthProperty(uint32_t(count));
        for (uint64_t i = 0; i < count; ++i) {
            float f;
            std::memcpy(&f, data + 4 * i, 4);
            t->setUintProperty(uint32_t(i), core->doubleToAtom(double(f)));
        }
    }
}
