/*
 * Keeps the render state, resource accounting and draw rules of a 3D context, and leaves the
 * actual drawing to a back end reached through virtual calls. Setters write into one shared
 * state_, issueClear and issueDraw add the command to it, and execute hands it over; the validate
 * methods read that same state without changing it. Creating a resource first books its count and
 * bytes against a limit, and these are given back when it goes away. A frame runs from one present
 * to the next: presentFrame resets the draw count and the clear flags, so drawing needs a new
 * clear. Compressed texture uploads run in three steps, a snapshot job, a decode working from that
 * job alone, and a finish that touches the texture.
 */
#include "render/stage3d/Context3DCore.h"

#include "render/stage3d/CompressedTextureReader.h"
#include "player/TelemetrySpan.h"
#include "player/kit/CpuWorkerPool.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {
// Arguments are stored as text for the error message; the error holds three, and further ones are
// dropped.
Stage3DError makeError(int32_t id, bool range = false, std::initializer_list<int64_t> args = {})
{
    Stage3DError e;
    e.id = id;
    e.rangeError = range;
    for (int64_t a : args)
        if (e.argc < 3)
            e.args[e.argc++] = std::to_string(a);
    return e;
}
// Returns false so that a caller can report and leave in one statement; the create methods append
// a null pointer with the comma operator. A caller that passes no error object still gets the
// failure result.
bool fail(Stage3DError* out, Stage3DError e)
{
    if (out)
        *out = std::move(e);
    return false;
}
} // namespace

Context3DCore::Context3DCore(int32_t profile) : profile_(profile)
{
    // Indexed by resource kind, with entry 0 as padding. A kind whose entry is 0 (kind 3) is
    // skipped and keeps the limits its counters start with.
    const uint32_t memory[7] = {0, 0x20000000, 0x10000000, 0, 0x1000000, 0x8000000, 0x10000000};
    for (int k = 1; k <= 6; k++)
        if (memory[k]) {
            counters_.memoryLimit(k) = memory[k];
            counters_.countLimit(k) = 4096;
        }
    // The limit counts draws between two presents (32768), since presentFrame sets the counter
    // back to 0.
    counters_.drawCallLimit() = 0x8000;
}

Context3DCore::~Context3DCore() { shutDown(); }

void Context3DCore::shutDown()
{
    // The destructor calls this too, so an earlier explicit shutdown must make the second run do
    // nothing.
    if (shut_)
        return;
    shut_ = true;
    // Dropping the state's references comes first: a resource that loses its last reference here
    // while marked in use goes to the waiting list, and the forced sweep on the next line then
    // deletes it.
    state_ = RenderState3D{};
    destroyWaiting(true);
    // What remains is still referenced from elsewhere, so it is detached and not deleted. The list
    // is moved out first so that the loop does not walk a member that unregisterResource can edit.
    std::vector<Resource3D*> live;
    live.swap(live_);
    for (Resource3D* r : live)
        r->detach();
}

// Runs from the destructor of a resource and takes the pointer out of both lists, so that neither
// keeps a dangling entry. A pointer that is in neither list is harmless.
void Context3DCore::unregisterResource(Resource3D* r)
{
    live_.erase(std::remove(live_.begin(), live_.end(), r), live_.end());
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), r), waiting_.end());
}

// Deletes the resources whose last reference went while a command was using them. With force the
// in-use count is ignored, as at shutdown.
void Context3DCore::destroyWaiting(bool force)
{
    std::vector<Resource3D*> keep;
    std::vector<Resource3D*> waiting;
    // Each delete below runs unregisterResource, which erases from waiting_; walking a local copy
    // keeps the loop's iterators valid.
    waiting.swap(waiting_);
    for (Resource3D* r : waiting) {
        if (force || r->inUse() == 0)
            delete r;
        else
            keep.push_back(r);
    }
    // Appended, not assigned, so that an entry deferred during the loop is kept as well.
    waiting_.insert(waiting_.end(), keep.begin(), keep.end());
}

uint32_t Context3DCore::nextResourceId()
{
    // Past 0xFFFFFFFE the numbering starts again at 1. 0 is thereby left for a resource without a
    // core, and 0xFFFFFFFF is not handed out.
    lastId_ = lastId_ >= 0xFFFFFFFEu ? 1 : lastId_ + 1;
    return lastId_;
}

// Books one resource and its bytes. Both limits are tested before either counter moves, so a
// refusal leaves the accounting as it was; a success must later be matched by releaseResource with
// the same kind and bytes.
bool Context3DCore::admitResource(int32_t kind, uint32_t bytes)
{
    if (kind < 1 || kind > 6)
        return false;
    // The sum is made in 64 bits, because two large 32-bit values could wrap to a small number and
    // pass the limit.
    if (counters_.count(kind) >= counters_.countLimit(kind) || uint64_t(counters_.memory(kind)) + bytes > counters_.memoryLimit(kind))
        return false;
    counters_.count(kind)++;
    counters_.memory(kind) += bytes;
    return true;
}

// A second tally beside the one of admitResource: a compressed texture is counted in both, and
// this one is not tested against a limit.
void Context3DCore::addCompressed(int32_t kind, uint32_t bytes)
{
    counters_.compressedCount(kind)++;
    counters_.compressedMemory(kind) += bytes;
}

void Context3DCore::removeCompressed(int32_t kind, uint32_t bytes)
{
    // Both counters stop at 0 instead of wrapping to a huge unsigned value.
    counters_.compressedCount(kind) -= counters_.compressedCount(kind) ? 1 : 0;
    counters_.compressedMemory(kind) -= std::min(bytes, counters_.compressedMemory(kind));
}

// The counterpart of admitResource. An amount larger than what is booked brings the counter to 0,
// where a plain unsigned subtraction would wrap and block later admissions.
void Context3DCore::releaseResource(int32_t kind, uint32_t bytes)
{
    if (kind < 1 || kind > 6)
        return;
    counters_.count(kind) -= counters_.count(kind) ? 1 : 0;
    counters_.memory(kind) -= std::min(bytes, counters_.memory(kind));
}

bool Context3DCore::admitDrawCall()
{
    if (counters_.drawCalls() >= counters_.drawCallLimit())
        return false;
    counters_.drawCalls()++;
    return true;
}

// The bytes a texture is booked with, which is an estimate from size and format and not a measured
// amount. A 256 x 256 BGRA texture gives 262144 bytes for the base level plus half of that for the
// mip chain, 393216 in all.
uint32_t Context3DCore::textureBytes(int32_t width, int32_t height, int32_t format)
{
    const uint64_t n = uint64_t(width) * uint64_t(height);
    uint64_t bytes;
    switch (format) {
    // Half a byte per pixel, but at least one 8-byte block: a 2 x 2 texture would give 2 and is
    // counted as 8, then 12 with the mip share.
    case kFormatCompressed: bytes = std::max<uint64_t>(n / 2, 8); break;
    case kFormatCompressedAlpha: bytes = std::max<uint64_t>(n, 8); break;
    case kFormatBGRA:
    case kFormatRGBA: bytes = n * 4; break;
    case kFormatBGRAFloat16: bytes = n * 8; break;
    default: bytes = 0;
    }
    // Saturates at the 32-bit maximum, so an oversized texture fails the memory limit and does not
    // wrap to a small size.
    return uint32_t(std::min<uint64_t>(bytes + bytes / 2, 0xFFFFFFFFu));
}

bool Context3DCore::configureBackBuffer(int32_t width, int32_t height, int32_t antialias, bool depthStencil, float scale)
{
    RenderState3D& s = state_;
    if (s.bbWidth == width && s.bbHeight == height && s.bbAntialias == antialias && s.bbDepthStencil == depthStencil)
        return true;
    // The old configuration is cleared before the new one is checked, so a refused size leaves no
    // back buffer, and validateFramebuffer reports 3698 until a valid one is set.
    s.bbWidth = s.bbHeight = s.bbAntialias = 0;
    s.bbDepthStencil = false;
    s.bbScale = 1;
    const int32_t limit = std::min(backendMaxTextureSize(), 16384);
    if (width < 32 || height < 32 || width > limit || height > limit || antialias > 8) {
        // The fb fields describe the surface being drawn to. While a texture is the target they
        // keep the texture's size, and setRenderToTexture copies the back buffer's values into
        // them when that target ends.
        if (!s.renderTarget)
            s.fbWidth = s.fbHeight = 0, s.fbDepthStencil = false;
        return false;
    }
    s.bbWidth = width, s.bbHeight = height, s.bbAntialias = antialias, s.bbDepthStencil = depthStencil, s.bbScale = scale;
    if (!s.renderTarget)
        s.fbWidth = width, s.fbHeight = height, s.fbDepthStencil = depthStencil;
    return true;
}

// Switches drawing between the back buffer (null texture) and a texture. Leaving a texture target
// settles its upload state, so a switch is also the point at which a rendered texture becomes
// usable as a sampler input.
bool Context3DCore::setRenderToTexture(TextureResource* texture, bool depthStencil, int32_t face, int32_t, int32_t colorOutput)
{
    if (colorOutput != 0)
        return false;
    RenderState3D& s = state_;
    if (texture && (!texture->canBeRenderTarget() || texture->core() != this || !texture->isValid()))
        return false;
    // Setting the same target again changes nothing; above all its clear flags survive, so no new
    // clear is needed.
    if (texture == s.renderTarget.get() && depthStencil == s.targetDepthStencil && face == s.targetFace)
        return true;
    if (s.renderTarget) {
        // A target that was cleared has defined contents and counts as filled; without a clear its
        // levels stay missing and isComplete refuses to sample it.
        if (targetCleared_)
            s.renderTarget->markRendered(s.targetFace);
        // The flags belong to one target. Left standing, they would let the next target be drawn
        // to without its own clear.
        targetCleared_ = 0;
        s.renderTarget.reset();
        s.fbWidth = s.bbWidth, s.fbHeight = s.bbHeight, s.fbDepthStencil = s.bbDepthStencil;
    }
    if (!texture)
        return true;
    // By now the previous target has been dropped, so a refusal here leaves the back buffer as the
    // current surface.
    if ((texture->kind() != kResourceTexture && texture->kind() != kResourceCubeTexture) || !texture->width() || !texture->height())
        return false;
    s.renderTarget.reset(texture);
    s.targetFace = face, s.targetWidth = texture->width(), s.targetHeight = texture->height(), s.targetDepthStencil = depthStencil;
    s.fbWidth = texture->width(), s.fbHeight = texture->height(), s.fbDepthStencil = depthStencil;
    return true;
}

bool Context3DCore::setProgramConstants(int32_t stage, int32_t first, int32_t count, const float* values, Stage3DError* error)
{
    // Limits in registers of four floats each. For stage 1, first 26 with count 3 ends at 29, past
    // 28, and is refused before anything is written.
    const int32_t limit = stage == 0 ? 128 : 28;
    if (first < 0 || count < 0 || int64_t(first) + count > limit)
        return fail(error, makeError(2006, true));
    float* base = stage == 0 ? state_.vertexConstants[first] : state_.fragmentConstants[first];
    std::copy(values, values + size_t(count) * 4, base);
    return true;
}

// Converts to float and forwards to the overload above, which does the range check. The conversion
// comes first, so values must hold count * 4 numbers even for a range that is then refused; a
// negative count converts nothing and is refused there.
bool Context3DCore::setProgramConstants(int32_t stage, int32_t first, int32_t count, const double* values, Stage3DError* error)
{
    std::vector<float> f(size_t(std::max(count, 0)) * 4);
    for (size_t i = 0; i < f.size(); i++)
        f[i] = float(values[i]);
    return setProgramConstants(stage, first, count, f.data(), error);
}

bool Context3DCore::setVertexStream(int32_t index, VertexBufferResource* buffer, int32_t offsetWords, int32_t format,
                                    Stage3DError* error)
{
    // As an unsigned number a negative index becomes huge, so one comparison rejects both ends of
    // the range.
    if (uint32_t(index) > 7)
        return fail(error, makeError(2006, true));
    VertexStream& v = state_.streams[index];
    v.buffer.reset(buffer);
    // The offset arrives in 32-bit words and is kept in bytes: 3 becomes 12. Whether it fits the
    // vertex is tested by validateDraw, since the buffer may be disposed or replaced before the
    // draw.
    v.offset = buffer ? offsetWords * 4 : 0;
    v.format = buffer ? format : 0;
    return true;
}

bool Context3DCore::setTexture(int32_t sampler, TextureResource* texture, Stage3DError* error)
{
    if (uint32_t(sampler) > 7)
        return fail(error, makeError(2006, true));
    // A disposed texture or one of another context is accepted here and reported by validateDraw
    // as 3605.
    state_.textures[sampler].reset(texture);
    return true;
}

// The face value works as two bits: 1 sets frontFace, 2 sets backFace and 3 sets both. Equal sets
// matter later, as stencilMode then needs one pass of settings for both faces.
bool Context3DCore::setStencilActions(int32_t face, int32_t compare, int32_t bothPass, int32_t depthFail, int32_t depthPassStencilFail)
{
    if (face < 1 || face > 3)
        return false;
    const StencilSet set{compare, bothPass, depthFail, depthPassStencilFail};
    if (face == 2 || face == 3)
        state_.backFace = set;
    if (face == 1 || face == 3)
        state_.frontFace = set;
    return true;
}

bool Context3DCore::execute()
{
    // Points at the live state, not a copy, and is set just for the length of the back end's call;
    // a state change made during that call would be seen by it.
    executing_ = &state_;
    const bool ok = backendExecute();
    executing_ = nullptr;
    return ok;
}

// Fills the clear command into the state and runs it. Nothing is validated here, and the cleared
// flags are not touched either: markCleared records them from clearMask.
bool Context3DCore::issueClear(float r, float g, float b, float a, float depth, uint8_t stencil, uint8_t mask)
{
    RenderState3D& s = state_;
    s.command = RenderState3D::kClear;
    s.clearColor[0] = r, s.clearColor[1] = g, s.clearColor[2] = b, s.clearColor[3] = a;
    s.clearDepth = depth, s.clearStencil = stencil, s.clearMask = mask;
    // A clear uses no indices, so the reference of the last draw is given up instead of keeping
    // that buffer alive.
    s.indexBuffer.reset();
    return execute();
}

bool Context3DCore::issueDraw(IndexBufferResource* indices, int32_t firstIndex, int32_t triangles)
{
    RenderState3D& s = state_;
    s.command = RenderState3D::kDraw;
    s.indexBuffer.reset(indices);
    // The command is already marked as a draw with no index buffer, but it does not reach the back
    // end.
    if (!indices)
        return false;
    s.firstIndex = firstIndex;
    // -1 draws the whole buffer in complete triangles: 10 indices give 3, and the last index is
    // left out.
    s.triangles = triangles == -1 ? int32_t(indices->count() / 3) : triangles;
    return execute();
}

// Flags add up over several clears of the same target: mask 1 followed by mask 6 gives 7, which
// satisfies validateCleared for a surface with depth and stencil.
void Context3DCore::markCleared()
{
    if (state_.renderTarget)
        targetCleared_ |= state_.clearMask & 7;
    else
        backBufferCleared_ |= state_.clearMask & 7;
}

// Ends the frame. With errorChecking on, a back buffer without a colour clear fails with 3692
// before the frame number, draw count and clear flags change; with it off, the frame is presented
// anyway.
bool Context3DCore::presentFrame(bool errorChecking, bool& firstClean, Stage3DError* error)
{
    firstClean = false;
    // A texture target must end first, so that its clear is turned into uploaded levels before the
    // flags are reset below.
    setRenderToTexture(nullptr, false, 0, 0, 0);
    // Unforced: a resource still in use by a command stays on the waiting list for a later
    // present.
    destroyWaiting(false);
    if (backBufferCleared_ & 1) {
        // True for the first present, and for a cleared one that follows a present without a
        // clear. A run of cleared frames reports it once.
        firstClean = !clearedAtLastPresent_ || !everPresented_;
        clearedAtLastPresent_ = true;
    } else {
        clearedAtLastPresent_ = false;
        if (errorChecking)
            return fail(error, makeError(3692));
    }
    everPresented_ = true;
    frame_++;
    backendPresent();
    counters_.drawCalls() = 0;
    // The contents count as undefined after a present, so validateCleared refuses draws until the
    // next clear.
    backBufferCleared_ = targetCleared_ = 0;
    return true;
}

// Tells which stencil settings a draw needs: 0 none, 1 the backFace set, 2 the frontFace set, 3
// both separately. A face that culling removes is ignored: with culling 1, a default backFace
// gives 0 whatever frontFace holds.
int32_t Context3DCore::stencilMode(const RenderState3D& s) const
{
    if (!s.fbDepthStencil)
        return 0;
    if (!(s.backFace == s.frontFace)) {
        if (s.culling == 2)
            return s.frontFace.isDefault() ? 0 : 2;
        if (s.culling == 1)
            return s.backFace.isDefault() ? 0 : 1;
        return 3;
    }
    // The two sets are equal here, so testing one of them covers both.
    return s.backFace.isDefault() ? 0 : 1;
}

bool Context3DCore::commandHasNoEffect(const RenderState3D& s) const
{
    if (s.command == RenderState3D::kClear)
        return s.clearMask == 0;
    // A draw is idle when culling drops both faces, when it has no triangles, or when all five
    // write bits are off and the stencil does no work either. The stencil test matters, because a
    // draw with all writes masked can still change the stencil buffer.
    return s.culling == 3 || s.triangles == 0 || ((s.writeMask & 0x1F) == 0 && stencilMode(s) == 0);
}

bool Context3DCore::validateFramebuffer(Stage3DError* error) const
{
    const RenderState3D& s = state_;
    if (!s.bbWidth || !s.bbHeight)
        return fail(error, makeError(3698));
    if (s.renderTarget && (s.renderTarget->format() == kFormatCompressed || s.renderTarget->format() == kFormatCompressedAlpha))
        return fail(error, makeError(3746));
    return true;
}

bool Context3DCore::validateCleared(Stage3DError* error) const
{
    const RenderState3D& s = state_;
    const uint8_t cleared = s.renderTarget ? targetCleared_ : backBufferCleared_;
    // Colour (bit 1) is needed in each case, and bits 2 and 4 as well when the surface has depth
    // and stencil. Flags of 1 pass without depth and fail with it.
    if (!(cleared & 1) || (s.fbDepthStencil && (cleared & 6) != 6))
        return fail(error, makeError(3692));
    return true;
}

bool Context3DCore::validateForReadback(Stage3DError* error) const
{
    return validateFramebuffer(error) && validateCleared(error);
}

// Checks the command in state_ against the program, buffers and textures. The first failing check
// decides the error that is reported, so reordering them changes what a script sees. The command
// and index buffer must be filled in before this is called.
bool Context3DCore::validateDraw(Stage3DError* error) const
{
    const RenderState3D& s = state_;
    if (!validateFramebuffer(error))
        return false;
    // A clear needs a valid surface and nothing more; the checks below concern draws, including
    // the one for an earlier clear.
    if (s.command == RenderState3D::kClear)
        return true;
    if (!validateCleared(error))
        return false;
    const ProgramResource* program = s.program.get();
    if (!program || program->core() != this || !program->isValid())
        return fail(error, makeError(3600));
    const IndexBufferResource* ib = s.indexBuffer.get();
    if (!ib || ib->core() != this || !ib->isValid())
        return fail(error, makeError(3601));
    // The casts turn negative values into huge ones, so the same comparison refuses them.
    if (uint32_t(s.triangles) > 0xFFFFFF || uint32_t(s.firstIndex) > 0xFFFFFF)
        return fail(error, makeError(3602, false, {s.triangles, s.firstIndex}));
    // Parts of the buffer that were not uploaded yet make the whole buffer unusable, even if the
    // draw would not read them.
    if (!ib->ranges.complete())
        return fail(error, makeError(3601));
    // Computed in 64 bits: first index 3 with 3 triangles needs 12 indices, so a buffer of 11
    // fails.
    if (int64_t(s.firstIndex) + 3 * int64_t(s.triangles) > int64_t(ib->count()))
        return fail(error, makeError(3603, true, {s.triangles, s.firstIndex, int64_t(ib->count())}));
    if (s.renderTarget) {
        if (s.renderTarget->streamingLevels() > 0)
            return fail(error, makeError(3712));
        // A texture cannot be read while it is drawn to. This looks at all eight slots, whether or
        // not the program samples them.
        for (int i = 0; i < 8; i++)
            if (s.textures[i].get() == s.renderTarget.get())
                return fail(error, makeError(3604, false, {i}));
    }
    const VGALProgramInfo& f = program->fragmentInfo();
    // Program and state must agree both ways: a texture on a sampler that the fragment program
    // does not read is an error (3697), and so is a sampler that is read without a texture (3663).
    for (int i = 0; i < 8; i++) {
        const TextureResource* t = s.textures[i].get();
        const vgal::Source& field = f.samplers[i];
        const bool used = field.type() == vgal::kSampler;
        if (t) {
            if (t->core() != this || !t->isValid())
                return fail(error, makeError(3605, false, {i}));
            if (!used)
                return fail(error, makeError(3697, false, {i}));
        }
        if (!used)
            continue;
        if (!t)
            return fail(error, makeError(3663, false, {i}));
        // Dimension 0 in the sampler field goes with a plain texture and 1 with a cube texture.
        bool fits = t->kind() == kResourceTexture ? field.dimension() == 0 : field.dimension() == 1;
        if (checkTextureFormats_ && t->kind() == kResourceTexture) {
            // The required format was set by a compressed upload; 0 makes no demand. The two tests
            // below tie the compressed formats to sampler formats 1 and 2.
            if (t->requiredSamplerFormat() && t->requiredSamplerFormat() != field.textureFormat())
                fits = false;
            if (t->format() == kFormatCompressed && field.textureFormat() != 1)
                fits = false;
            if (t->format() == kFormatCompressedAlpha && field.textureFormat() != 2)
                fits = false;
        }
        if (field.special() & 4)
            fits = false;
        if (!fits)
            return fail(error, makeError(3606, false, {i}));
        // Level 0 is enough just for a plain texture sampled without mipmaps and without a level
        // bias; otherwise the levels below it must be there too.
        const bool baseOnly = field.mipmap() == 0 && field.lodBias() == 0 && field.dimension() == 0;
        // Level 0 of a streamed texture may still be on its way; that case gets its own error
        // before the general completeness check.
        if (t->streamingLevels() > 0 && field.mipmap() == 0 && (t->missingLevels() & 1))
            return fail(error, makeError(3713));
        if (!t->isComplete(baseOnly))
            return fail(error, makeError(3700));
    }
    for (int i = 0; i < 8; i++) {
        const TextureResource* t = s.textures[i].get();
        if (!t)
            continue;
        for (int j = 0; j < i; j++)
            if (s.textures[j].get() == t) {
                const vgal::Source& a = f.samplers[i];
                const vgal::Source& b = f.samplers[j];
                // One texture on two samplers must use the same sampler settings, held in bytes 3
                // to 7 of the field.
                if (a.b[3] != b.b[3] || std::memcmp(a.b + 4, b.b + 4, 4) != 0)
                    return fail(error, makeError(3695, false, {i, j}));
                // Comparing with the first earlier match is enough: samplers between the two that
                // share the texture were compared with that same one in their own turn.
                break;
            }
    }
    const VGALProgramInfo& v = program->vertexInfo();
    for (int i = 0; i < 8; i++) {
        // Like samplers, streams must match both ways: an attribute the program reads needs a
        // buffer (3611), and a buffer that is not read is an error (3607).
        const VertexStream& st = s.streams[i];
        const bool read = v.attributes[i] != 0;
        if (read && !st.buffer)
            return fail(error, makeError(3611, false, {i}));
        if (!st.buffer)
            continue;
        const VertexBufferResource* vb = st.buffer.get();
        if (vb->core() != this || !vb->isValid())
            return fail(error, makeError(3608, false, {i}));
        // Compared with the largest index of the whole index buffer, not of the range being drawn:
        // 4 vertices allow indices 0 to 3, and a 4 anywhere in the buffer fails.
        if (vb->vertices() <= ib->largest())
            return fail(error, makeError(3609, true, {i}));
        if (!vb->ranges.complete())
            return fail(error, makeError(3608, false, {i}));
        // The attribute must end inside its vertex: offset 8 with a 12-byte format needs 20 bytes,
        // so at least 5 words per vertex.
        if (st.offset < 0 || int64_t(st.offset) + vertexFormatBytes(st.format) > int64_t(vb->wordsPerVertex()) * 4)
            return fail(error, makeError(3610, true, {i}));
        if (!read)
            return fail(error, makeError(3607, false, {i}));
    }
    // An empty rectangle skips this check. Otherwise it must overlap the surface by at least one
    // pixel: x = -10 with width 10 ends at 0 and fails, as does x = 100 on a surface 100 wide.
    if (s.scissor[2] > 0 && s.scissor[3] > 0) {
        const int32_t x = s.scissor[0], y = s.scissor[1], w = s.scissor[2], h = s.scissor[3];
        if (!(int64_t(x) + w > 0 && x < s.fbWidth && int64_t(y) + h > 0 && y < s.fbHeight))
            return fail(error, makeError(3706));
    }
    return true;
}

// The limits are tested before the accounting, so those failures have nothing to undo. From
// admitResource on, each failing path has to give the booking back.
IndexBufferResource* Context3DCore::createIndexBuffer(int32_t count, Stage3DError* error)
{
    if (count < 0)
        return fail(error, makeError(2004)), nullptr;
    if (count >= 983040)
        return fail(error, makeError(3670)), nullptr;
    if (count == 0)
        return fail(error, makeError(3671)), nullptr;
    if (!admitResource(kResourceIndexBuffer, uint32_t(count) * 2))
        return fail(error, makeError(3691)), nullptr;
    IndexBufferResource* r = backendCreateIndexBuffer(uint32_t(count));
    if (!r || !r->isValid()) {
        // An invalid buffer gives its bytes back in its own destructor, so releasing it is enough;
        // the accounting is undone by hand just when no object was made. Doing both would give the
        // bytes back twice.
        if (r)
            r->release();
        else
            releaseResource(kResourceIndexBuffer, uint32_t(count) * 2);
        return fail(error, makeError(3672)), nullptr;
    }
    return r;
}

VertexBufferResource* Context3DCore::createVertexBuffer(int32_t vertices, int32_t words, Stage3DError* error)
{
    if (vertices < 0 || words < 0)
        return fail(error, makeError(2004)), nullptr;
    if (vertices > 65535 || words > 64)
        return fail(error, makeError(3670)), nullptr;
    if (vertices == 0 || words == 0)
        return fail(error, makeError(3671)), nullptr;
    // The limits above keep this in 32 bits: 65535 * 64 * 4 is 16776960.
    const uint32_t bytes = uint32_t(vertices) * uint32_t(words) * 4;
    if (!admitResource(kResourceVertexBuffer, bytes))
        return fail(error, makeError(3691)), nullptr;
    VertexBufferResource* r = backendCreateVertexBuffer(uint32_t(vertices), uint32_t(words));
    if (!r || !r->isValid()) {
        if (r)
            r->release();
        else
            releaseResource(kResourceVertexBuffer, bytes);
        return fail(error, makeError(3672)), nullptr;
    }
    return r;
}

TextureResource* Context3DCore::createTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                              int32_t streamingLevels, Stage3DError* error)
{
    // 0 would pass this test, which is why sizes below 1 are refused before it is used.
    auto pow2 = [](int32_t n) { return (n & (n - 1)) == 0; };
    if (width < 1 || height < 1)
        return fail(error, makeError(3681)), nullptr;
    if (!pow2(width) || !pow2(height))
        return fail(error, makeError(3682)), nullptr;
    if (width > 2048 || height > 2048)
        return fail(error, makeError(3683)), nullptr;
    const bool compressed = format == kFormatCompressed || format == kFormatCompressedAlpha;
    if (checkTextureFormats_ && compressed && (width < 4 || height < 4))
        return fail(error, makeError(3745)), nullptr;
    if (streamingLevels < 0)
        return fail(error, makeError(2004)), nullptr;
    // The OR of both sides has as many bits as the larger one: 8 x 2 gives 10, so 4 levels. At
    // most 3 of them may stream, which leaves the smallest level as one that must be uploaded.
    if (streamingLevels >= mipLevelCount(uint32_t(width) | uint32_t(height)))
        return fail(error, makeError(3711)), nullptr;
    const uint32_t bytes = textureBytes(width, height, format);
    if (!admitResource(kResourceTexture, bytes))
        return fail(error, makeError(3691)), nullptr;
    // A streamed texture is not made as a render target, even if the caller asked for one.
    TextureResource* r = backendCreateTexture(width, height, format, streamingLevels == 0 && renderTarget, streamingLevels);
    if (!r || !r->isValid() || !TextureResource::acceptsSize(width, height, format)) {
        if (r)
            r->release();
        // Unlike a buffer, a texture learns its booked bytes from setCountedMemory below.
        // Releasing it before that gives nothing back, so this call is needed with or without an
        // object.
        releaseResource(kResourceTexture, bytes);
        return fail(error, makeError(3684)), nullptr;
    }
    // From here on the texture owns the booking and returns it in releaseTextureMemory.
    r->setCountedMemory(bytes, compressed);
    if (compressed)
        addCompressed(kResourceTexture, bytes);
    return r;
}

TextureResource* Context3DCore::createCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels,
                                                  Stage3DError* error)
{
    if (size <= 0)
        return fail(error, makeError(3681)), nullptr;
    if ((size & (size - 1)) != 0)
        return fail(error, makeError(3682)), nullptr;
    if (size > 1024)
        return fail(error, makeError(3705)), nullptr;
    if (checkTextureFormats_ && (format == kFormatCompressed || format == kFormatCompressedAlpha) && size < 4)
        return fail(error, makeError(3745)), nullptr;
    if (streamingLevels < 0)
        return fail(error, makeError(2004)), nullptr;
    if (streamingLevels >= mipLevelCount(uint32_t(size)))
        return fail(error, makeError(3711)), nullptr;
    // Six faces, multiplied in 64 bits and then capped. A BGRA cube of size 1024 books 6291456
    // bytes per face, 37748736 in all.
    const uint64_t bytes64 = uint64_t(textureBytes(size, size, format)) * 6;
    const uint32_t bytes = uint32_t(std::min<uint64_t>(bytes64, 0xFFFFFFFFu));
    if (!admitResource(kResourceCubeTexture, bytes))
        return fail(error, makeError(3691)), nullptr;
    TextureResource* r = backendCreateCubeTexture(size, format, streamingLevels == 0 && renderTarget, streamingLevels);
    if (!r || !r->isValid() || !CubeTextureResource::acceptsSize(size, format)) {
        if (r)
            r->release();
        releaseResource(kResourceCubeTexture, bytes);
        return fail(error, makeError(3684)), nullptr;
    }
    const bool compressed = format == kFormatCompressed || format == kFormatCompressedAlpha;
    r->setCountedMemory(bytes, compressed);
    if (compressed)
        addCompressed(kResourceCubeTexture, bytes);
    return r;
}

ProgramResource* Context3DCore::createProgram(Stage3DError* error)
{
    // A program is booked as one byte, so its memory counter equals the number of programs.
    // releaseProgramCount returns the same single byte.
    if (!admitResource(kResourceProgram, 1))
        return fail(error, makeError(3691)), nullptr;
    return backendCreateProgram();
}

// ---------------------------------------------------------------- resources

Resource3D::Resource3D(Context3DCore* core) : core_(core), id_(core ? core->nextResourceId() : 0)
{
    // This runs before the constructor of the derived class, so the list can briefly hold an
    // object that is not fully built.
    if (core)
        core->registerResource(this);
}

Resource3D::~Resource3D()
{
    if (core_)
        core_->unregisterResource(this);
}

// Drops one reference. The last one deletes the object, or hands it to the core if a command still
// uses it, and destroyWaiting deletes it later. The caller must not touch the object afterwards.
void Resource3D::release()
{
    if (--refs_ > 0)
        return;
    if (core_ && inUse_ != 0)
        core_->deferDeletion(this);
    else
        delete this;
}

void Resource3D::renumber() { id_ = core_ ? core_->nextResourceId() : 0; }

// ranges_ lists the parts still to be uploaded, and this cuts [start, start + count) out of them.
// From {0, 10}, start 3 with count 4 leaves {0, 3} and {7, 10}. Overlapping or repeated uploads
// are fine; a range past the end is refused whole.
bool UploadRanges::markUploaded(uint32_t start, uint32_t count)
{
    if (start > size_ || uint64_t(start) + count > size_)
        return false;
    if (!count)
        return true;
    const uint32_t end = start + count;
    std::vector<Range> out;
    for (const Range& r : ranges_) {
        // Ranges are half open, so one that merely touches the upload is kept unchanged.
        if (r.end <= start || r.start >= end) {
            out.push_back(r);
            continue;
        }
        if (r.start < start)
            out.push_back({r.start, start});
        if (r.end > end)
            out.push_back({end, r.end});
    }
    ranges_.swap(out);
    return true;
}

// Counts the bits up to the highest one set; 0 gives 0. For sizes this is the length of the mip
// chain (8 gives 4), and for a mask of missing levels it is the highest missing level plus one.
int32_t mipLevelCount(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t v = a | b | c;
    int32_t n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

TextureResource::TextureResource(Context3DCore* core, int32_t width, int32_t height, int32_t format, bool renderTarget,
                                 int32_t streamingLevels)
    : Resource3D(core), width_(width), height_(height), format_(format), renderTarget_(renderTarget),
      streamingLevels_(streamingLevels)
{
    const int32_t levels = mipLevelCount(uint32_t(width) | uint32_t(height));
    // One bit per level not uploaded yet: an 8 x 8 texture starts with 4 levels, mask 0xF. The
    // separate case for 32 avoids a shift by the full width, which is undefined.
    missing_ = levels >= 32 ? 0xFFFFFFFFu : (1u << levels) - 1;
    updateStreamingState();
}

TextureResource::~TextureResource() { releaseTextureMemory(); }

void TextureResource::releaseTextureMemory()
{
    // Not kind(): this also runs from the destructor.
    if (counted_ && core_) {
        core_->releaseResource(cube_ ? kResourceCubeTexture : kResourceTexture, counted_);
        if (countedCompressed_)
            core_->removeCompressed(cube_ ? kResourceCubeTexture : kResourceTexture, counted_);
    }
    // Makes a second call harmless, so memory released ahead of the destructor is not given back
    // twice.
    counted_ = 0;
}

bool TextureResource::isComplete(bool baseLevelOnly) const
{
    if (baseLevelOnly)
        return !(missing_ & 1);
    // The first streamingLevels_ levels may be missing. With 2 of them a mask of 0b0011 is
    // complete and 0b0100 is not. The test for 32 again avoids an undefined shift.
    return streamingLevels_ >= 32 || !(missing_ >> streamingLevels_);
}

// 0 means not streamed or fully loaded, and -1 that a level outside the streamed ones is missing.
// Otherwise it is the level from which on all are present: with 3 streamed levels, a mask of 0b010
// gives 2, although level 0 is there.
void TextureResource::updateStreamingState()
{
    if (streamingLevels_ == 0)
        streamingState_ = 0;
    else if (missing_ >> streamingLevels_)
        streamingState_ = -1;
    else
        streamingState_ = mipLevelCount(missing_);
}

void TextureResource::markLevelUploaded(int32_t level, int32_t face)
{
    if (level < 0 || level >= 32)
        return;
    if (cube_) {
        if (face < 0 || face > 5)
            return;
        faces_[face] &= ~(1u << level);
        // A level of a cube counts as missing until all six faces have it, hence the OR over the
        // faces.
        missing_ = faces_[0] | faces_[1] | faces_[2] | faces_[3] | faces_[4] | faces_[5];
    } else
        missing_ &= ~(1u << level);
    updateStreamingState();
}

// Treats a rendered texture as having all its levels, or all those of one face for a cube; the
// other faces stay as they were.
void TextureResource::markRendered(int32_t face)
{
    if (cube_) {
        if (face < 0 || face > 5)
            return;
        faces_[face] = 0;
        missing_ = faces_[0] | faces_[1] | faces_[2] | faces_[3] | faces_[4] | faces_[5];
        updateStreamingState();
        return;
    }
    missing_ = 0;
    streamingState_ = 0;
}

CubeTextureResource::CubeTextureResource(Context3DCore* core, int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels)
    : TextureResource(core, size, size, format, renderTarget, streamingLevels)
{
    cube_ = true;
    // Each face starts with the full mask that the base constructor computed, so missing_ already
    // equals the OR of the faces.
    for (uint32_t& f : faces_)
        f = missing_;
}

ProgramResource::~ProgramResource() { releaseProgramCount(); }

// The flag lets the count be returned before destruction without the destructor returning it
// again.
void ProgramResource::releaseProgramCount()
{
    if (counted_ && core_)
        core_->releaseResource(kResourceProgram, 1);
    counted_ = false;
}

// Validates both programs before describing either, fragment first, so its error is the one
// reported when both are bad. A failed linkage check leaves the new descriptions in place, so the
// result must be checked before they are used.
bool ProgramResource::checkProgramPair(const uint8_t* fragment, int32_t fragmentLength, const uint8_t* vertex, int32_t vertexLength,
                                       ShaderErrorReport& report)
{
    if (!validateVGAL(fragment, fragmentLength, false, 1, report, "fragment") ||
        !validateVGAL(vertex, vertexLength, false, 1, report, "vertex"))
        return false;
    describeVGALProgram(fragment, fragmentLength, fragment_);
    describeVGALProgram(vertex, vertexLength, vertex_);
    return checkVGALLinkage(fragment_, vertex_, report);
}

IndexBufferResource::~IndexBufferResource()
{
    // Must equal the amount booked in createIndexBuffer.
    if (core_)
        core_->releaseResource(kResourceIndexBuffer, count_ * 2);
}

// Copies indices and keeps the smallest and largest value for the vertex count check in
// validateDraw. With source16 null the 32-bit source is read and cut to 16 bits (65537 becomes 1);
// with no destination just the range is updated.
bool IndexBufferResource::copyIndices(const uint16_t* source16, const uint32_t* source32, uint16_t* destination, uint32_t count)
{
    if (count > count_)
        return false;
    // A full copy replaces all contents, so the range starts afresh. A partial copy can just widen
    // it: the largest index may be one that was since overwritten, and the draw check then errs on
    // the strict side.
    if (count == count_)
        smallest_ = 0xFFFF, largest_ = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t v = source16 ? source16[i] : uint16_t(source32[i]);
        smallest_ = std::min(smallest_, v);
        largest_ = std::max(largest_, v);
        if (destination)
            destination[i] = v;
    }
    return true;
}

VertexBufferResource::~VertexBufferResource()
{
    // Must equal the amount booked in createVertexBuffer.
    if (core_)
        core_->releaseResource(kResourceVertexBuffer, vertices_ * words_ * 4);
}

// ---------------------------------------------------------------- compressed textures

namespace {

// The texture format a container format code asks for.
int32_t formatOfContainerCode(int32_t code)
{
    return code <= 1 ? kFormatBGRA : code <= 3 ? kFormatCompressed : kFormatCompressedAlpha;
}

// Whether a decoded data kind may go into a texture of the format.
bool kindFits(uint32_t kind, int32_t format)
{
    switch (kind) {
    case 18:
    case 21:
        return format == kFormatBGRA;
    case 25:
    case 54:
        return format == kFormatCompressed || format == kFormatCompressedAlpha;
    case 32:
        return format == kFormatCompressed;
    case 36:
    case 172:
        return format == kFormatCompressedAlpha;
    default:
        return false;
    }
}

} // namespace

// Reads the 6-byte header: three letters, then the length of the rest as a 24-bit big-endian
// number. Length bytes 0, 1, 4 mean 260 more bytes, so 266 is returned. 0 signals an error and
// cannot be confused with a success, which is at least 6.
size_t Context3DCore::compressedContainerLength(const uint8_t* bytes, size_t length, int64_t offset, Stage3DError* error)
{
    if (offset < 0 || int64_t(length) < offset + 6)
        return fail(error, makeError(3669, true)), 0;
    const uint8_t* c = bytes + offset;
    if (std::memcmp(c, "VXF", 3) != 0)
        return fail(error, makeError(3677)), 0;
    const uint32_t rest = uint32_t(c[3]) << 16 | uint32_t(c[4]) << 8 | c[5];
    if (int64_t(length) < offset + int64_t(rest) + 6)
        return fail(error, makeError(3669, true)), 0;
    return size_t(rest) + 6;
}

CompressedDecodeJob::CompressedDecodeJob() = default;
CompressedDecodeJob::~CompressedDecodeJob() = default;

bool Context3DCore::uploadCompressedTexture(TextureResource* t, const uint8_t* bytes, size_t length, int64_t offset,
                                            Stage3DError* error, CompressedUploadObserver* observer)
{
    if (!t || !t->isValid())
        return true; // a disposed texture takes nothing
    if (t->core() != this)
        return fail(error, makeError(3694));
    if (compressedContainerLength(bytes, length, offset, error) == 0)
        return false;
    // The container runs to the end of the storage.
    std::unique_ptr<CompressedDecodeJob> job = makeCompressedDecodeJob(t, bytes + offset, length - size_t(offset));
    decodeCompressed(*job);
    return finishCompressedUpload(t, *job, error, observer);
}

// Copies what the decoding needs from the texture and the context, so that decodeCompressed reads
// neither. The container itself is held by pointer, so its storage must outlive the job's use of
// it.
std::unique_ptr<CompressedDecodeJob> Context3DCore::makeCompressedDecodeJob(TextureResource* t, const uint8_t* container,
                                                                            size_t length) const
{
    auto job = std::make_unique<CompressedDecodeJob>();
    job->container = container;
    job->length = length;
    job->chosen = t->compressionChosen();
    job->mode = t->compressionMode();
    job->format = t->format();
    job->cube = t->isCube();
    job->square = t->width() == t->height();
    job->checkFormats = checkTextureFormats_;
    job->capabilities = uint32_t(backendCapabilities());
    return job;
}

void Context3DCore::decodeCompressed(CompressedDecodeJob& job)
{
    const uint8_t* c = job.container;
    // The low seven bits are the format code; the top bit is masked off.
    const int32_t code = c[6] & 0x7f;
    if (code >= 6) {
        job.errorId = 3677;
        return;
    }
    job.reader = std::make_unique<CompressedTextureReader>(c, job.length, job.format == kFormatCompressedAlpha);
    CompressedTextureReader& reader = *job.reader;
    // The first upload chooses how the data reaches the GPU; later ones take the stored mode
    // further down, so all uploads to a texture use the same one.
    if (!job.chosen) {
        const int32_t format = job.format;
        const bool known = format == kFormatBGRA || format == kFormatCompressed || format == kFormatCompressedAlpha;
        if (job.checkFormats && (!known || format != formatOfContainerCode(code))) {
            job.errorId = 3675;
            return;
        }
        job.samplerFormat = code >= 4 ? 2 : code >= 2 ? 1 : 0;
        if (format == kFormatCompressed || format == kFormatCompressedAlpha) {
            struct Try {
                uint32_t bit;
                int32_t target;
            };
            // The alpha format uses the same three capability bits four places higher: DXT is 1 or
            // 16, ETC1 2 or 32, PVRTC 4 or 64. The bit chosen is also the stored mode.
            const uint32_t shift = format == kFormatCompressedAlpha ? 4 : 0;
            // The order is the preference: the first target that the device supports and the file
            // contains wins.
            const Try tries[3] = {{1u << shift, kTargetDXT}, {2u << shift, kTargetETC1}, {4u << shift, kTargetPVRTC}};
            int32_t mode = -1;
            for (const Try& x : tries) {
                // PVRTC is tried just for cube textures and square ones.
                if (!(job.capabilities & x.bit) || (x.target == kTargetPVRTC && !job.cube && !job.square))
                    continue;
                // A target whose part the file leaves out everywhere would
                // upload nothing: the next one (or the software decoding)
                // takes the part the file has.
                if (reader.parse(x.target) && !reader.allAbsent()) {
                    mode = int32_t(x.bit);
                    break;
                }
            }
            if (mode < 0) {
                if (!reader.parse(kTargetPixels)) {
                    job.errorId = 3677;
                    return;
                }
                // Mode 0 records that no hardware target fitted and the data was decoded to
                // pixels.
                mode = 0;
            }
            job.chosenMode = mode;
        } else if (!reader.parse(kTargetPixels)) {
            job.errorId = 3677;
        }
        return;
    }
    const int32_t mode = job.mode;
    // Mode 0, or a PVRTC mode on a texture that is neither square nor a cube, decodes to pixels.
    int32_t target = kTargetPixels;
    if (mode == 1 || mode == 16)
        target = kTargetDXT;
    else if (mode == 2 || mode == 32)
        target = kTargetETC1;
    else if ((mode == 4 || mode == 64) && (job.cube || job.square))
        target = kTargetPVRTC;
    if (!reader.parse(target))
        job.errorId = 3677;
}

bool Context3DCore::finishCompressedUpload(TextureResource* t, CompressedDecodeJob& job, Stage3DError* error,
                                           CompressedUploadObserver* observer)
{
    // The texture may have been disposed since the job was made; its upload is then dropped
    // without an error.
    if (!t || !t->isValid())
        return true;
    // What the decoding chose reaches the texture here, on the main thread
    // (a draw reads it), before the checks of the decoded levels.
    if (job.samplerFormat >= 0)
        t->setRequiredSamplerFormat(job.samplerFormat);
    if (job.chosenMode >= 0)
        t->setCompressionMode(job.chosenMode);
    if (job.errorId)
        return fail(error, makeError(job.errorId));
    const CompressedTextureReader& reader = *job.reader;
    const bool cube = t->isCube();
    // The checks of the decoded levels and their upload.
    const int32_t w = 1 << reader.log2Width(), h = 1 << reader.log2Height();
    if (!cube && (w != t->width() || h != t->height()))
        return fail(error, makeError(3679));
    if (cube && w != h)
        return fail(error, makeError(3678));
    if (cube && w != t->width())
        return fail(error, makeError(3679));
    // The data kind is read from byte 16 of the decoded output. Output that is too short gives 0,
    // which kindFits refuses for every format.
    const uint32_t kind = reader.output().size() >= 20 ? uint32_t(reader.output()[16]) : 0;
    if (!kindFits(kind, t->format()) || reader.isCube() != cube)
        return fail(error, makeError(3675));
    const int32_t mipCount = mipLevelCount(uint32_t(t->width() | t->height()));
    const bool pixels = kind == 18 || kind == 21;
    if (observer)
        observer->beginUpload();
    for (int32_t face = 0; face < reader.faces(); face++)
        for (int32_t level = 0; level < reader.levels(); level++) {
            // An 8 x 8 texture has levels 0 to 3. Level 4 is refused when checkMipLevels_ is on
            // and let through when it is off; level 5 is refused either way.
            if (level > mipCount || (level == mipCount && checkMipLevels_))
                return fail(error, makeError(3674));
            // A level left out of the file is not an error; it is not uploaded here and so is not
            // marked present.
            if (reader.levelAbsent(level, face))
                continue;
            // The shorter side of a plain texture reaches 1 before the longer one: 8 x 2 at level
            // 2 is 2 x 1, where a bare shift would give height 0.
            const int32_t lw = cube ? t->width() >> level : std::max(1, w >> level);
            const int32_t lh = cube ? lw : std::max(1, h >> level);
            // The container stores its faces as +X, -X, +Y, -Y, +Z, -Z: the
            // sides of uploadFromBitmapData, so face f fills side f (a swap
            // of each pair would show the +X picture on -X).
            const int32_t side = cube ? face : 0;
            const uint8_t* data = reader.levelDataOffset(level, face);
            if (pixels)
                t->uploadLevel(level, data, lw * 4, lw, lh, side);
            else
                t->uploadBlocks(level, data, reader.levelSize(level), lw, lh, side, kind);
            if (observer) {
                const size_t size = pixels ? size_t(lw) * size_t(lh) * 4 : reader.levelSize(level);
                // Compressed rows are four pixels high, rounded up: height 10 gives 3 block rows.
                // The observer's row pitch is the level's size divided by that number.
                const int32_t blockRows = std::max(1, (lh + 3) / 4);
                observer->levelUploaded(data, size, pixels ? lw * 4 : int32_t(size / size_t(blockRows)),
                                        pixels ? int32_t(kFormatBGRA) : t->format(), lw, lh, level, side);
            }
        }
    if (observer)
        observer->endUpload();
    return true;
}

BackgroundThreadManager* Context3DCore::workerPool()
{
    if (!pool_) {
        // One pool for every context of the process, never torn down (its
        // workers may be mid-task when the process ends).
        static BackgroundThreadManager* shared = new BackgroundThreadManager();
        // Cached per context but not owned by it, so a context must not delete it.
        pool_ = shared;
    }
    return pool_;
}

void sendResourceMetrics(Context3DCore& core, TelemetryConnection& telemetry)
{
    if (!telemetry.isConnected())
        return;
    ResourceCounters& c = core.counters();
    struct Gauge {
        int slot;
        const char* name;
        uint32_t value;
    };
    // A compressed texture shows up twice, in the plain texture gauges and in the compressed ones,
    // so the two must not be added together. Each slot number is used once, and a new gauge needs
    // one of its own.
    const Gauge gauges[] = {
        {16, ".3d.resource.drawCalls", c.drawCalls()},
        {17, ".3d.resource.count.texture", c.count(kResourceTexture)},
        {26, ".3d.resource.mem.texture", c.memory(kResourceTexture)},
        {20, ".3d.resource.count.cubetexture", c.count(kResourceCubeTexture)},
        {28, ".3d.resource.mem.cubetexture", c.memory(kResourceCubeTexture)},
        {21, ".3d.resource.count.program", c.count(kResourceProgram)},
        {30, ".3d.resource.mem.program", c.memory(kResourceProgram)},
        {22, ".3d.resource.count.indexbuffer", c.count(kResourceIndexBuffer)},
        {31, ".3d.resource.mem.indexbuffer", c.memory(kResourceIndexBuffer)},
        {23, ".3d.resource.count.vertexbuffer", c.count(kResourceVertexBuffer)},
        {32, ".3d.resource.mem.vertexbuffer", c.memory(kResourceVertexBuffer)},
        {18, ".3d.resource.count.texture.compressed", c.compressedCount(kResourceTexture)},
        {27, ".3d.resource.mem.texture.compressed", c.compressedMemory(kResourceTexture)},
        {19, ".3d.resource.count.cubetexture.compressed", c.compressedCount(kResourceCubeTexture)},
        {29, ".3d.resource.mem.cubetexture.compressed", c.compressedMemory(kResourceCubeTexture)},
    };
    for (const Gauge& g : gauges)
        telemetry.writeChangedMetric(g.slot, g.name, g.value);
}

} // namespace coreplayer
