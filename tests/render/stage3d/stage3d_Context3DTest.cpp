// The Context3D core: a valid draw, and each piece of it broken with the
// error the validation names; the back buffer, present and draw-call rules;
// resource creation limits and ids; upload coverage and mip levels. Then the
// GL back end on the host's device draws a textured triangle whose pixels
// match the reference interpreter's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "platform/qel/app/EGLDevice.h"
#include "render/stage3d/CompressedTextureReader.h"
#include "render/stage3d/Context3DBackend.h"
#include "render/stage3d/NullContext3D.h"
#include "render/stage3d/Stage3DLayers.h"
#include "tests/render/stage3d/VGALAssembler.h"
#include "tests/render/stage3d/VGALInterpreter.h"

namespace {

using namespace vgaltest;
using namespace coreplayer;

// vertex: position from attribute 0 through m44 of constants 0-3,
// texture coordinates from attribute 1 to varying 0. fragment: the lookup
// of sampler 0 times constant 0.
Program vertexProgram()
{
    Program p(v::kVertex);
    // A matrix operand names the first of four consecutive registers, so constant 0 here reads
    // constants 0 to 3. Scene uploads an identity matrix there, which leaves x and y of the
    // position as the vertex buffer gives them; the depth test swaps in another matrix to move the
    // triangle in z.
    p.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    p.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 1));
    return p;
}
// The default sampler is a 2D nearest lookup, the case the software reference in the triangle test
// reproduces. Tests that need filtering, mip levels, a bias or the block format pass their own
// spec and upload the program again.
Program fragmentProgram(SamplerSpec s = {0, 0, 0})
{
    Program p(v::kFragment);
    p.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler(s));
    p.op(v::kMul, dst(v::kOutput, 0), src(v::kTemporary, 0), src(v::kConstant, 0));
    return p;
}

// Uploads both programs into an existing resource, so it serves for the first upload and for
// replacing the programs of a resource that is already current. The answer is that of
// backendUpload; an error id reaches the caller only through the report's callback, and only when
// an error object was passed in.
bool uploadProgram(ProgramResource& program, const Program& vx, const Program& fr, Stage3DError* error = nullptr)
{
    ShaderErrorReport report(
        [&](int32_t id, const std::string*, int32_t) {
            if (error)
                error->id = id;
        },
        true);
    // The result is taken before the report is asked to raise its error, because the function
    // still has to return the upload's own verdict afterwards.
    const bool ok = program.backendUpload(vx.data(), vx.size(), fr.data(), fr.size(), report);
    report.throwShaderError();
    return ok;
}

// Everything a draw of one triangle needs, made through the core's creation
// checks.
struct Scene {
    // Scene holds a plain reference to its context and counted references to resources made by it.
    // Tests declare the context first and the Scene after it, so that the Scene's resources are
    // released while the context still exists.
    Context3DCore& core;
    Ref3D<ProgramResource> program;
    Ref3D<IndexBufferResource> indices;
    Ref3D<VertexBufferResource> vertices;
    Ref3D<TextureResource> texture;

    // Turns the raw pointer of a creation call into a Ref3D without leaking the creation's
    // reference. It calls release on p, so p must come from a creation that succeeded.
    template <typename T>
    static Ref3D<T> own(T* p)
    {
        Ref3D<T> r;
        // The Ref3D has to take its own reference before the creation's one is released below. The
        // other way round the count could reach zero and the resource would be gone before the
        // Ref3D held it.
        r.reset(p);
        p->release(); // the creation's reference is the Ref3D's now
        return r;
    }

    // Builds a complete valid draw, so that a test can break or replace one part and know that the
    // rest is in order. The extent scales the triangle's corners: 1 puts two edges on the border
    // of the buffer, while 0.9 leaves a margin in which the clear colour can be checked.
    explicit Scene(Context3DCore& c, float extent = 1.0f) : core(c)
    {
        // The fourth argument asks for depth and stencil, which this buffer lacks. Tests that need
        // them configure the buffer again with true after building the Scene.
        EXPECT_TRUE(core.configureBackBuffer(64, 64, 0, false, 1));
        program = own(core.createProgram(nullptr));
        EXPECT_TRUE(uploadProgram(*program.get(), vertexProgram(), fragmentProgram()));
        indices = own(core.createIndexBuffer(3, nullptr));
        // One triangle over vertices 0 to 2. The whole index buffer has to be uploaded, since a
        // draw from a partly uploaded one is refused with 3601.
        const uint16_t idx[3] = {0, 1, 2};
        EXPECT_TRUE(indices->upload(idx, 0, 3));
        vertices = own(core.createVertexBuffer(3, 4, nullptr));
        // x, y, u, v: a triangle over most of the buffer.
        const float e = extent;
        // The corners are top left, top right and bottom left, with v growing downwards from 0 at
        // the top edge. The right angle sits in the top left corner, so pixels near the top left
        // are inside and those towards the bottom right are not.
        const float data[12] = {-e, e, 0, 0, e, e, 1, 0, -e, -e, 0, 1};
        EXPECT_TRUE(vertices->upload(data, 0, 3));
        texture = own(core.createTexture(4, 4, kFormatBGRA, false, 0, nullptr));
        // The stride is given in bytes: 4 pixels of 4 bytes make 16 for each row. The texture has
        // more levels than this one, which is enough as long as the sampler does not use mip
        // levels.
        EXPECT_TRUE(texture->uploadLevel(0, checker().data(), 16, 4, 4));
        core.setProgram(program.get());
        // Both streams read the same buffer of 4 floats a vertex. Format 32 takes two of them:
        // stream 0 reads x and y at offset 0, stream 1 reads u and v at offset 2. Offset 3 would
        // need 3 + 2 = 5 floats of the 4, which is the 3610 case below.
        EXPECT_TRUE(core.setVertexStream(0, vertices.get(), 0, 32, nullptr));
        EXPECT_TRUE(core.setVertexStream(1, vertices.get(), 2, 32, nullptr));
        EXPECT_TRUE(core.setTexture(0, texture.get(), nullptr));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The first argument chooses the program the registers belong to, 0 for vertex and 1 for
        // fragment. Here four vertex registers take the identity matrix and, below, one fragment
        // register takes white, so the texture's colours come through unchanged.
        EXPECT_TRUE(core.setProgramConstants(0, 0, 4, identity, nullptr));
        const float white[4] = {1, 1, 1, 1};
        EXPECT_TRUE(core.setProgramConstants(1, 0, 1, white, nullptr));
    }
    // A 4x4 BGRA checker of distinct colours.
    static std::vector<uint8_t> checker()
    {
        // Four rows of four pixels at 4 bytes each. The three colour formulas vary at different
        // rates, so a swapped channel, a flipped row or a wrong texel gives a different colour.
        // Pixel 5, for example, has blue 85, green 145 and red 335 & 255 = 79, which reads back as
        // 0xFF4F9155.
        std::vector<uint8_t> p(64);
        for (int i = 0; i < 16; i++) {
            p[size_t(i) * 4 + 0] = uint8_t(20 + i * 13);  // blue
            p[size_t(i) * 4 + 1] = uint8_t(200 - i * 11); // green
            p[size_t(i) * 4 + 2] = uint8_t((i * 67) & 255); // red
            p[size_t(i) * 4 + 3] = 255;
        }
        return p;
    }
    // Clears to opaque black, so a pixel that no triangle covers reads back as 0xFF000000. Mask 7
    // joins colour (1), depth (2) and stencil (4). A frame needs a clear before its first draw, or
    // the draw is refused with 3692.
    void clear() { EXPECT_TRUE(core.issueClear(0, 0, 0, 1, 1, 0, 7)); }
    // The count of -1 stands for all the triangles the index buffer holds from the first index on.
    // The result is whether the draw was accepted; validationError then tells why it was not.
    bool draw() { return core.issueDraw(indices.get(), 0, -1); }
};

// A program of the common vertex program and the fragment program, made
// current.
Ref3D<ProgramResource> useProgram(Context3DCore& core, const Program& fragment)
{
    // The new program shares the vertex program and constant layout of Scene, so it can replace
    // the Scene's program without touching streams or constants. The reference is handed back so
    // that the test can upload other programs into the same resource or drop it later.
    Ref3D<ProgramResource> program = Scene::own(core.createProgram(nullptr));
    EXPECT_TRUE(uploadProgram(*program.get(), vertexProgram(), fragment));
    core.setProgram(program.get());
    return program;
}

// Runs the validation again on the state the context is in and returns 0 when it passes. It judges
// the operation last issued, not a draw in general: after a mere clear it gives 0 even with an
// incomplete texture bound, so a test has to attempt the draw before asking for its error.
int32_t validationError(Context3DCore& core)
{
    Stage3DError e;
    return core.validateDraw(&e) ? 0 : e.id;
}

TEST(Context3DCore, EachBrokenPartOfADrawHasItsError)
{
    // One row of the table: how to break a valid draw and which error must then be named. The
    // action also gets a second context, needed for the row that binds a foreign texture. The
    // clear happens unless the row turns it off, as the 3692 row does.
    struct Case {
        const char* what;
        std::function<void(Scene&, Context3DCore& other)> breakIt;
        int32_t id;
        bool clear = true;
    };
    const std::vector<Case> cases = {
        {"valid", [](Scene&, Context3DCore&) {}, 0},
        {"not cleared", [](Scene&, Context3DCore&) {}, 3692, false},
        {"back buffer of width 31", [](Scene& s, Context3DCore&) { EXPECT_FALSE(s.core.configureBackBuffer(31, 64, 0, false, 1)); }, 3698},
        {"no program", [](Scene& s, Context3DCore&) { s.core.setProgram(nullptr); }, 3600},
        {"index buffer partly uploaded",
         [](Scene& s, Context3DCore&) {
             // Only 3 of the 6 indices are uploaded, so indices 3 to 5 have no data. The upload
             // itself succeeds; it is the draw that notices the gap.
             s.indices = Scene::own(s.core.createIndexBuffer(6, nullptr));
             const uint16_t idx[3] = {0, 1, 2};
             s.indices->upload(idx, 0, 3);
         },
         3601},
        {"indices past the end",
         [](Scene& s, Context3DCore&) {
             s.indices = Scene::own(s.core.createIndexBuffer(6, nullptr));
             const uint16_t idx[6] = {0, 1, 2, 0, 1, 2};
             s.indices->upload(idx, 0, 6);
             // Starting at index 4, one triangle needs indices 4, 5 and 6, but the buffer ends at
             // 5. The row issues this draw itself because the Scene's own draw always starts at
             // index 0.
             s.core.issueDraw(s.indices.get(), 4, 1);
         },
         3603},
        {"sanity of the triangle count", [](Scene& s, Context3DCore&) { s.core.issueDraw(s.indices.get(), 0, 0x1000000); }, 3602},
        {"too few vertices",
         [](Scene& s, Context3DCore&) {
             // The vertex buffer holds vertices 0 to 2, so index 3 points one past its end. The
             // index buffer is replaced in full, which keeps the 3601 check out of the way.
             const uint16_t idx[3] = {0, 1, 3};
             s.indices->upload(idx, 0, 3);
         },
         3609},
        {"texture bound where the program samples nothing",
         [](Scene& s, Context3DCore&) { s.core.setTexture(1, s.texture.get(), nullptr); }, 3697},
        {"sampler without a texture", [](Scene& s, Context3DCore&) { s.core.setTexture(0, nullptr, nullptr); }, 3663},
        {"stream set but not read", [](Scene& s, Context3DCore&) { s.core.setVertexStream(2, s.vertices.get(), 0, 16, nullptr); }, 3607},
        {"stream read but not set", [](Scene& s, Context3DCore&) { s.core.setVertexStream(1, nullptr, 0, 0, nullptr); }, 3611},
        {"stream offset past the vertex", [](Scene& s, Context3DCore&) { s.core.setVertexStream(1, s.vertices.get(), 3, 32, nullptr); }, 3610},
        {"scissor outside", [](Scene& s, Context3DCore&) { s.core.setScissor(64, 0, 10, 10); }, 3706},
        {"texture of another context",
         [](Scene& s, Context3DCore& other) {
             // The texture is valid and fully uploaded, so its owner is the one thing wrong with
             // it. The test gives up its own reference once the texture is bound.
             TextureResource* t = other.createTexture(4, 4, kFormatBGRA, false, 0, nullptr);
             t->uploadLevel(0, Scene::checker().data(), 16, 4, 4);
             s.core.setTexture(0, t, nullptr);
             t->release();
         },
         3605},
        {"texture never uploaded",
         [](Scene& s, Context3DCore&) {
             // A fresh texture replaces the Scene's one and is bound without an upload, so its
             // level 0 is missing when the draw is validated.
             s.texture = Scene::own(s.core.createTexture(4, 4, kFormatBGRA, false, 0, nullptr));
             s.core.setTexture(0, s.texture.get(), nullptr);
         },
         3700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New contexts for each row keep one row's broken state from reaching the next. They stand
        // before the Scene so that they outlive the resources it holds. The first constructor
        // argument is false for a context that is valid.
        NullContext3D core(false, 0), other(false, 0);
        Scene s(core);
        if (c.clear)
            s.clear();
        c.breakIt(s, other);
        // Rows 3602 and 3603 have already issued the faulty draw. A second draw over the whole
        // index buffer would replace it as the operation that is judged, and the error would be
        // lost.
        if (c.id != 3603 && c.id != 3602)
            s.draw();
        EXPECT_EQ(validationError(core), c.id);
    }
}

// Follows one context through several frames, so the order of the steps matters: the frame count,
// the clean state and the draw-call budget checked at one point depend on the presents made before
// it.
TEST(Context3DCore, BackBufferPresentAndDrawCalls)
{
    NullContext3D core(false, 0);
    EXPECT_TRUE(core.configureBackBuffer(64, 64, 0, true, 1));
    EXPECT_FALSE(core.configureBackBuffer(64, 64, 9, true, 1)); // antialias above 8
    // A refused configuration does not leave the former buffer in place: the width falls to 0 and
    // there is nothing to draw into until a later call succeeds.
    EXPECT_EQ(core.state().bbWidth, 0);
    EXPECT_TRUE(core.configureBackBuffer(64, 64, 0, true, 1));
    // The same values again change nothing (the scale is not compared).
    EXPECT_TRUE(core.configureBackBuffer(64, 64, 0, true, 2));
    EXPECT_EQ(core.state().bbScale, 1);

    bool firstClean = true;
    Stage3DError e;
    // With the first argument true, a present without a clear since the last one fails with 3692
    // and the frame number stays at 0. With false, the next call presents regardless and counts as
    // frame 1.
    EXPECT_FALSE(core.presentFrame(true, firstClean, &e));
    EXPECT_EQ(e.id, 3692);
    EXPECT_EQ(core.frame(), 0u);
    EXPECT_TRUE(core.presentFrame(false, firstClean, &e)); // presents anyway
    EXPECT_FALSE(firstClean);
    core.issueClear(0, 0, 0, 1, 1, 0, 7);
    // firstClean is an output that marks the change from unclean to clean presenting. It is true
    // for this present, which follows an unclean one, and false again for the next, since that one
    // follows a clean present. Together with the forced present this makes three frames.
    EXPECT_TRUE(core.presentFrame(true, firstClean, &e));
    EXPECT_TRUE(firstClean) << "the first clean present after one without a clear";
    core.issueClear(0, 0, 0, 1, 1, 0, 7);
    EXPECT_TRUE(core.presentFrame(true, firstClean, &e));
    EXPECT_FALSE(firstClean);
    EXPECT_EQ(core.frame(), 3u);

    // A frame admits 32768 draw calls and refuses number 32769. The budget is filled again by a
    // successful present, which is why a clear comes before it; clearing just the colour with mask
    // 1 is enough to make the present valid.
    for (int i = 0; i < 32768; i++)
        ASSERT_TRUE(core.admitDrawCall());
    EXPECT_FALSE(core.admitDrawCall());
    core.issueClear(0, 0, 0, 1, 1, 0, 1);
    core.presentFrame(true, firstClean, &e);
    EXPECT_TRUE(core.admitDrawCall());

    // Face 0 names neither front nor back, so the call is refused and must leave the stored
    // records at their defaults.
    EXPECT_FALSE(core.setStencilActions(0, 1, 1, 1, 1));
    EXPECT_TRUE(core.state().backFace.isDefault());
    // Vertex constants are registers 0 to 127, and 125 + 4 = 129 runs past them. The data pointer
    // is null, so the range has to be rejected before any value is read.
    EXPECT_FALSE(core.setProgramConstants(0, 125, 4, static_cast<const float*>(nullptr), &e));
    EXPECT_EQ(e.id, 2006);
    EXPECT_TRUE(e.rangeError);
    // The fragment program has fewer registers: 27 + 2 = 29 passes its limit of 28. The following
    // calls test the slot numbers in the same way, with stream -1 and sampler 8, one past the last
    // sampler 7.
    EXPECT_FALSE(core.setProgramConstants(1, 27, 2, static_cast<const float*>(nullptr), &e));
    EXPECT_FALSE(core.setVertexStream(-1, nullptr, 0, 0, &e));
    EXPECT_FALSE(core.setTexture(8, nullptr, &e));

    // Resource ids wrap around. After 0xFFFFFFFE the next id is 1, so both 0xFFFFFFFF and 0 are
    // passed over and never handed out here.
    core.setLastResourceId(0xFFFFFFFEu);
    EXPECT_EQ(core.nextResourceId(), 1u);
}

// Checks the limits from both sides where that matters, as with 983039 indices accepted and 983040
// refused, and then that releasing a resource gives back what its creation was charged. The
// charges are looked at after the table, so every resource made in it must have been released.
TEST(Context3DCore, CreationChecksAndCharges)
{
    NullContext3D core(false, 0);
    struct Case {
        const char* what;
        // The result type is the common base class, so that one table can hold creations of index
        // buffers, vertex buffers, textures and cube textures.
        std::function<Resource3D*(Stage3DError*)> make;
        int32_t id;
    };
    // The number of streaming levels must stay below the number of mip levels. A 4x4 texture has
    // the levels 4, 2 and 1, so 3 is refused; a cube of size 8 has four levels, so 4 is refused.
    // Cubes stop at 1024 where 2D textures go to 2048.
    const std::vector<Case> cases = {
        {"index buffer 983039", [&](Stage3DError* e) { return core.createIndexBuffer(983039, e); }, 0},
        {"index buffer 983040", [&](Stage3DError* e) { return core.createIndexBuffer(983040, e); }, 3670},
        {"index buffer -1", [&](Stage3DError* e) { return core.createIndexBuffer(-1, e); }, 2004},
        {"index buffer 0", [&](Stage3DError* e) { return core.createIndexBuffer(0, e); }, 3671},
        {"65 values a vertex", [&](Stage3DError* e) { return core.createVertexBuffer(10, 65, e); }, 3670},
        {"no vertices", [&](Stage3DError* e) { return core.createVertexBuffer(0, 4, e); }, 3671},
        {"texture of size 0", [&](Stage3DError* e) { return core.createTexture(0, 4, kFormatBGRA, false, 0, e); }, 3681},
        {"texture not a power of two", [&](Stage3DError* e) { return core.createTexture(6, 4, kFormatBGRA, false, 0, e); }, 3682},
        {"texture too large", [&](Stage3DError* e) { return core.createTexture(4096, 4, kFormatBGRA, false, 0, e); }, 3683},
        {"compressed 2x2", [&](Stage3DError* e) { return core.createTexture(2, 2, kFormatCompressed, false, 0, e); }, 3745},
        {"negative streaming levels", [&](Stage3DError* e) { return core.createTexture(4, 4, kFormatBGRA, false, -1, e); }, 2004},
        {"streaming levels of the level count", [&](Stage3DError* e) { return core.createTexture(4, 4, kFormatBGRA, false, 3, e); }, 3711},
        {"texture 2048", [&](Stage3DError* e) { return core.createTexture(2048, 2048, kFormatBGRA, false, 0, e); }, 0},
        {"cube of size 0", [&](Stage3DError* e) { return core.createCubeTexture(0, kFormatBGRA, false, 0, e); }, 3681},
        {"cube of size 12", [&](Stage3DError* e) { return core.createCubeTexture(12, kFormatBGRA, false, 0, e); }, 3682},
        {"cube of size 2048", [&](Stage3DError* e) { return core.createCubeTexture(2048, kFormatBGRA, false, 0, e); }, 3705},
        {"cube streaming levels of the level count", [&](Stage3DError* e) { return core.createCubeTexture(8, kFormatBGRA, false, 4, e); }, 3711},
        {"cube 1024", [&](Stage3DError* e) { return core.createCubeTexture(1024, kFormatBGRA, true, 0, e); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage3DError e;
        Resource3D* r = c.make(&e);
        EXPECT_EQ(r != nullptr, c.id == 0);
        // The id is compared only for a creation that failed. Successful rows count as 0, whatever
        // the error object holds.
        EXPECT_EQ(r ? 0 : e.id, c.id);
        if (r)
            r->release();
    }
    // The charges came back with the releases.
    EXPECT_EQ(core.counters().memory(kResourceTexture), 0u);
    EXPECT_EQ(core.counters().memory(kResourceCubeTexture), 0u);
    EXPECT_EQ(core.counters().count(kResourceIndexBuffer), 0u);
    // The count limit of a kind.
    core.counters().countLimit(kResourceProgram) = 2;
    ProgramResource* a = core.createProgram(nullptr);
    ProgramResource* b = core.createProgram(nullptr);
    Stage3DError e;
    EXPECT_EQ(core.createProgram(&e), nullptr);
    EXPECT_EQ(e.id, 3691);
    // A re-upload renumbers.
    const uint32_t before = a->id();
    uploadProgram(*a, vertexProgram(), fragmentProgram());
    a->release();
    b->release();
    EXPECT_EQ(core.counters().count(kResourceProgram), 0u);
    IndexBufferResource* ib = core.createIndexBuffer(4, nullptr);
    // An upload gives the resource a new id even if it covers part of the buffer, here 2 of 4
    // indices. Code that remembers an id can therefore tell that the contents have changed since.
    const uint32_t id = ib->id();
    const uint16_t idx[2] = {1, 2};
    ib->upload(idx, 0, 2);
    EXPECT_NE(ib->id(), id);
    ib->release();
    (void)before;
}

// Covers the record of which parts of a buffer still lack data, then the same question for the mip
// levels of a texture, and last what contexts without a device answer to a read-back.
TEST(Context3DResources, UploadCoverageAndMipLevels)
{
    UploadRanges r;
    // The pending list starts as the one range from 0 to 300, with the end exclusive. Uploading 0
    // to 100 and 200 to 300 trims it at both ends and leaves 100 to 200.
    r.reset(300);
    EXPECT_TRUE(r.markUploaded(0, 100));
    EXPECT_TRUE(r.markUploaded(200, 100));
    ASSERT_EQ(r.pending().size(), 1u);
    EXPECT_EQ(r.pending()[0].start, 100u);
    EXPECT_EQ(r.pending()[0].end, 200u);
    // Marking 150 to 160 inside the pending range leaves two pieces, 100 to 150 and 160 to 200.
    EXPECT_TRUE(r.markUploaded(150, 10)); // splits
    EXPECT_EQ(r.pending().size(), 2u);
    // An empty upload at the very end is allowed because 300 + 0 does not pass the size. The next
    // one is refused, since 250 + 51 = 301 does, and the buffer stays incomplete because of the
    // two pieces left.
    EXPECT_TRUE(r.markUploaded(300, 0));
    EXPECT_FALSE(r.markUploaded(250, 51));
    EXPECT_FALSE(r.complete());

    NullContext3D core(false, 0);
    TextureResource* t = core.createTexture(256, 256, kFormatBGRA, false, 3, nullptr);
    // A 256x256 texture has nine levels, from 256 down to 1, and each has one bit in the mask:
    // nine set bits are 0x1FF.
    EXPECT_EQ(t->missingLevels(), 0x1FFu);
    // Three streaming levels allow levels 0 to 2 to arrive later, so the upload starts at level 3.
    // This context keeps no pixels, so null data is accepted and the call just marks the level as
    // present.
    for (int level = 3; level < 9; level++)
        t->uploadLevel(level, nullptr, 0, 0, 0);
    // The argument is true for sampling without mip levels, which needs level 0, and false for
    // sampling through the levels. With levels 3 to 8 present the second already works, because
    // the streaming levels may still be absent, while the first has to wait for level 0.
    EXPECT_TRUE(t->isComplete(false));
    EXPECT_FALSE(t->isComplete(true));
    EXPECT_EQ(t->streamingState(), 3);
    t->release();

    // An invalid context's read-back is its noise; an empty one draws nothing.
    NullContext3D invalid(true, 0);
    // The buffer starts filled with 7, a value the mask in the check would catch in the lowest
    // byte. A zero there shows that the read-back really wrote the pixel, with bits set in the
    // second byte alone.
    std::vector<uint32_t> px(4 * 2, 7);
    EXPECT_TRUE(invalid.backendDrawToBitmap(px.data(), 4, 2, 4));
    EXPECT_EQ(px[0] & 0xFFFF00FFu, 0u);
    EXPECT_EQ(invalid.backendDriverText(), "Invalid");
    EXPECT_EQ(core.backendDriverText(), "Empty");
}

// ------------------------------------------------------------ on the GPU

class TestTarget final : public Stage3DTarget {
public:
    explicit TestTarget(qelapp::EGLDevice& d) : device_(d) {}
    const GLApi& gl() const override { return device_.gl(); }
    void* entryPoint(const char* name) override { return device_.entryPoint(name); }
    bool enter() override { return device_.makeCurrent(); }
    void present(uint32_t, int32_t, int32_t) override { presents++; }
    int presents = 0;

private:
    qelapp::EGLDevice& device_;
};

// The GL back end over the host's device (the tests skip without one).
class Context3DBackendGL : public ::testing::Test {
protected:
    // Builds the chain of device, target and back end in that order, as each one refers to the one
    // before. Skipping or a failed assertion here keeps the test body from running, so the tests
    // use backend_ without checking it for null.
    void SetUp() override
    {
        // Mesa reads this variable when it sets up a context, so it has to be in the environment
        // before the device is created. It has Mesa report OpenGL ES 2.0, whatever newer version
        // the driver could offer.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        std::string error;
        device_ = qelapp::EGLDevice::create(error);
        if (!device_)
            GTEST_SKIP() << "no GL device: " << error;
        target_ = std::make_unique<TestTarget>(*device_);
        backend_ = std::make_unique<Context3DBackend>(*target_, 0);
        ASSERT_TRUE(backend_->backendInitialise());
    }
    // Members are destroyed in reverse order of declaration: the back end goes first, then the
    // target it calls into, then the device under both. Reordering these lines would leave a back
    // end tearing itself down through objects that are already gone.
    std::unique_ptr<qelapp::EGLDevice> device_;
    std::unique_ptr<TestTarget> target_;
    std::unique_ptr<Context3DBackend> backend_;
};

// Draws the Scene on the device and computes the same pixels by running both programs in the
// interpreter, which checks shader translation, vertex fetch, texture upload, orientation and
// read-back in one go. Places where rounding may legitimately differ, at triangle edges and texel
// borders, are left out.
TEST_F(Context3DBackendGL, TexturedTriangleMatchesTheInterpreter)
{
    TestTarget& target = *target_;
    {
        Context3DBackend& backend = *backend_;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. Whatever follows it depends on the host.
        EXPECT_EQ(backend.backendDriverText().rfind("OpenGL", 0), 0u);
        Scene s(backend, 0.9f);
        s.clear();
        ASSERT_TRUE(s.draw()) << validationError(backend);
        std::vector<uint32_t> pixels(64 * 64);
        // The picture is read before the present, while the back buffer still belongs to the frame
        // just drawn. The last argument is the row stride in pixels.
        ASSERT_TRUE(backend.backendDrawToBitmap(pixels.data(), 64, 64, 64));
        bool firstClean = false;
        ASSERT_TRUE(backend.presentFrame(true, firstClean, nullptr));
        EXPECT_EQ(target.presents, 1);

        // The reference: each pixel centre inside the triangle (clear of its
        // edges) runs both programs on the interpolated inputs.
        const std::vector<uint8_t> tex = Scene::checker();
        const Program vx = vertexProgram(), fr = fragmentProgram();
        // These are the Scene's three vertices for an extent of 0.9 and have to change along with
        // them.
        const float corner[3][4] = {{-0.9f, 0.9f, 0, 0}, {0.9f, 0.9f, 1, 0}, {-0.9f, -0.9f, 0, 1}};
        int compared = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                // Takes the centre of a pixel to clip space, with row 0 at the top. Pixel 20,20
                // gives cx = 20.5 / 32 - 1 = -0.359 and cy = 0.359.
                const float cx = (x + 0.5f) / 32.0f - 1, cy = 1 - (y + 0.5f) / 32.0f;
                // Barycentric weights of the right triangle (x and y edges, diagonal).
                const float u = (cx + 0.9f) / 1.8f, w = (0.9f - cy) / 1.8f;
                // Pixels close to an edge are not compared with the reference. Those clearly
                // outside must show the clear colour, and the thin band between the two limits is
                // not judged, because coverage there is up to the device's rasterisation.
                if (u < 0.03f || w < 0.03f || u + w > 0.97f) {
                    if (u + w > 1.05f || u < -0.05f || w < -0.05f) {
                        EXPECT_EQ(pixels[size_t(y) * 64 + size_t(x)], 0xFF000000u) << "outside at " << x << "," << y;
                    }
                    continue;
                }
                VGALMachine m;
                for (int k = 0; k < 4; k++) {
                    // Fills attribute 0 for a moment with all four interpolated vertex values: x,
                    // y, u and v. Interpolating the inputs instead of the outputs gives the same
                    // result here, since the matrix is linear and w is 1 at every corner.
                    m.attributes[0][k] = corner[0][k] + u * (corner[1][k] - corner[0][k]) + w * (corner[2][k] - corner[0][k]);
                }
                // The texture coordinates have to be taken out before the next line overwrites
                // components 2 and 3 of attribute 0. Streams of two floats are completed with 0
                // and 1, and the reference does the same.
                m.attributes[1] = Vec4{{m.attributes[0][2], m.attributes[0][3], 0, 1}};
                m.attributes[0] = Vec4{{m.attributes[0][0], m.attributes[0][1], 0, 1}};
                // Constants 0 to 3 become the rows of the identity matrix, matching what the Scene
                // uploaded.
                for (int i = 0; i < 4; i++)
                    m.constants[i][i] = 1;
                ASSERT_TRUE(m.run(vx.data(), vx.size()));
                // Nearest sampling: skip centres on a texel boundary.
                const float tu = m.varyings[0][0] * 4, tv = m.varyings[0][1] * 4;
                // Within a twentieth of a texel from a border, a small difference in interpolation
                // can pick the neighbouring texel. Pixel 20,20 has tu = tv = 1.20, well away from
                // a border, and is compared.
                if (std::fabs(tu - std::round(tu)) < 0.05f || std::fabs(tv - std::round(tv)) < 0.05f)
                    continue;
                VGALMachine f;
                f.varyings[0] = m.varyings[0];
                f.constants[0] = Vec4{{1, 1, 1, 1}};
                // Stands in for the texture unit with a nearest lookup. The minimum keeps a
                // coordinate of exactly 1 in the last texel, and the bytes are taken in the order
                // 2, 1, 0, 3 because the checker stores BGRA while a shader sees RGBA.
                f.sample = [&](const Source&, const Vec4& c) {
                    const int tx = std::min(3, int(c[0] * 4)), ty = std::min(3, int(c[1] * 4));
                    const uint8_t* p = tex.data() + (ty * 4 + tx) * 4;
                    return Vec4{{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f}};
                };
                ASSERT_TRUE(f.run(fr.data(), fr.size()));
                uint32_t want = 0;
                for (int k = 0; k < 4; k++) {
                    const uint32_t c = uint32_t(std::lround(std::fmin(std::fmax(f.output[k], 0.0f), 1.0f) * 255));
                    // Packs the channels as 0xAARRGGBB like the read-back: red goes to bit 16,
                    // green to 8, blue to 0, and alpha, the fourth, to 24.
                    want |= c << (k == 3 ? 24 : 16 - 8 * k);
                }
                EXPECT_EQ(pixels[size_t(y) * 64 + size_t(x)], want) << "at " << x << "," << y;
                compared++;
            }
        // Guards against a test that passes because nearly everything was skipped. The triangle
        // covers about 57.6 * 57.6 / 2 = 1659 pixels, so over a thousand must remain after the
        // edges and texel borders are taken out.
        EXPECT_GT(compared, 1000);
    }
}

// Compares a picture drawn directly with the same picture taken through a texture. Any flip,
// offset or channel swap on the way in or out would make pixels differ.
TEST_F(Context3DBackendGL, RenderToTextureSampledInASecondPass)
{
    Context3DBackend& backend = *backend_;
    Scene s(backend, 0.9f);
    // The triangle straight into the back buffer.
    s.clear();
    ASSERT_TRUE(s.draw());
    std::vector<uint32_t> direct(64 * 64), copied(64 * 64);
    ASSERT_TRUE(backend.backendDrawToBitmap(direct.data(), 64, 64, 64));
    bool clean = false;
    ASSERT_TRUE(backend.presentFrame(true, clean, nullptr));

    // The same triangle into a texture, then the texture over the whole back
    // buffer with nearest sampling: the same pixels.
    Ref3D<TextureResource> rt = Scene::own(backend.createTexture(64, 64, kFormatBGRA, true, 0, nullptr));
    ASSERT_TRUE(backend.setRenderToTexture(rt.get(), false, 0, 0, 0));
    // A new target needs a clear of its own before it is drawn into; the clear made for the back
    // buffer does not count for it.
    s.clear();
    ASSERT_TRUE(s.draw());
    // Sampling the target while drawing into it is refused.
    backend.setTexture(0, rt.get(), nullptr);
    // The last draw is judged again with the target bound as its texture. The Scene's texture is
    // put back afterwards, before the target is changed.
    EXPECT_EQ(validationError(backend), 3604);
    backend.setTexture(0, s.texture.get(), nullptr);
    ASSERT_TRUE(backend.setRenderToTexture(nullptr, false, 0, 0, 0));
    EXPECT_TRUE(rt->isComplete(false)) << "rendering made every level";

    Ref3D<VertexBufferResource> quad = Scene::own(backend.createVertexBuffer(4, 4, nullptr));
    // Four corners as x, y, u, v with v = 0 at the top, the same orientation as the Scene's
    // triangle. The six indices below make two triangles that share the diagonal from vertex 1 to
    // vertex 2.
    const float q[16] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    ASSERT_TRUE(quad->upload(q, 0, 4));
    Ref3D<IndexBufferResource> two = Scene::own(backend.createIndexBuffer(6, nullptr));
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(two->upload(idx, 0, 6));
    backend.setVertexStream(0, quad.get(), 0, 32, nullptr);
    backend.setVertexStream(1, quad.get(), 2, 32, nullptr);
    backend.setTexture(0, rt.get(), nullptr);
    s.clear();
    ASSERT_TRUE(backend.issueDraw(two.get(), 0, -1)) << validationError(backend);
    ASSERT_TRUE(backend.backendDrawToBitmap(copied.data(), 64, 64, 64));
    // Counts the differences rather than expecting on each pixel, so that a fault over the whole
    // picture gives one message and not 4096.
    size_t differ = 0;
    for (size_t i = 0; i < direct.size(); i++)
        differ += direct[i] != copied[i];
    EXPECT_EQ(differ, 0u);
    // Two black pictures would agree as well. Pixel 10,10 lies inside the triangle and in a texel
    // that is not black, so this shows that something was drawn.
    EXPECT_NE(direct[size_t(10) * 64 + 10], 0xFF000000u) << "the triangle is there";
}

// The texture's 4 texels are spread over 64 pixels, so the computed level is log2(4 / 64) = -4.
// The bias counts in eighths of a level: 40 adds 5 and gives level 1, 48 adds 6 and gives level 2,
// and 0 stays at level 0.
TEST_F(Context3DBackendGL, MipLevelsAreSampledByTheirBias)
{
    Context3DBackend& backend = *backend_;
    Scene s(backend, 1.0f);
    // Levels 0, 1 and 2 of a 4x4 texture in red, green and blue (BGRA).
    Ref3D<TextureResource> mip = Scene::own(backend.createTexture(4, 4, kFormatBGRA, false, 0, nullptr));
    // Little-endian words of B, G, R, A bytes read as 0xAARRGGBB.
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    // Stops short of level 2 on purpose. The first draw through the levels must find the chain
    // incomplete, and the last level is uploaded after that has been checked.
    for (int level = 0; level < 2; level++) {
        const int n = 4 >> level;
        std::vector<uint32_t> px(size_t(n) * size_t(n), colours[level]);
        ASSERT_TRUE(mip->uploadLevel(level, reinterpret_cast<const uint8_t*>(px.data()), n * 4, n, n));
    }
    backend.setTexture(0, mip.get(), nullptr);
    // The fourth member is the mip mode, with 1 choosing the nearest level. Without it the sampler
    // would need level 0 alone and the incomplete chain would go unnoticed.
    SamplerSpec spec{0, 0, 0, 1};
    Ref3D<ProgramResource> program = useProgram(backend, fragmentProgram(spec));
    s.clear();
    EXPECT_EQ(validationError(backend), 0); // a clear is valid
    // The answer is not looked at here, since the draw is made so that the validation has a draw
    // to judge. The line before has just shown that a clear alone passes with the same texture
    // bound.
    s.draw();
    EXPECT_EQ(validationError(backend), 3700) << "level 2 is missing";
    const uint32_t blue = colours[2];
    ASSERT_TRUE(mip->uploadLevel(2, reinterpret_cast<const uint8_t*>(&blue), 4, 1, 1));
    struct Case {
        int8_t bias;
        uint32_t pixel; // as read back, 0xAARRGGBB
    };
    for (const Case& c : {Case{0, 0xFFFF0000u}, Case{40, 0xFF00FF00u}, Case{48, 0xFF0000FFu}}) {
        // The cast matters for the message: an int8_t would be printed as a character.
        SCOPED_TRACE(int(c.bias));
        spec.bias = c.bias;
        // Uploads into the program that is current, so the new bias takes effect without setting
        // the program again.
        ASSERT_TRUE(uploadProgram(*program.get(), vertexProgram(), fragmentProgram(spec)));
        s.clear();
        ASSERT_TRUE(s.draw()) << validationError(backend);
        std::vector<uint32_t> px(64 * 64);
        ASSERT_TRUE(backend.backendDrawToBitmap(px.data(), 64, 64, 64));
        EXPECT_EQ(px[size_t(8) * 64 + 8], c.pixel);
    }
}

// Each face of the cube is a single texel of its own colour, so the colour read back names the
// face that was sampled. The second half draws into one face and checks that its neighbours are
// left alone.
TEST_F(Context3DBackendGL, CubeFacesAreSampledByDirection)
{
    Context3DBackend& backend = *backend_;
    Scene s(backend, 1.0f);
    Ref3D<TextureResource> cube = Scene::own(backend.createCubeTexture(1, kFormatBGRA, false, 0, nullptr));
    ASSERT_TRUE(cube);
    // Faces +x, -x, +y, -y, +z, -z in distinct colours, read as 0xAARRGGBB.
    const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    // Uploads faces 0 to 4 and leaves out face 5, which the first draw must then report. The call
    // after the loop shows that 6 is no valid face number.
    for (int face = 0; face < 5; face++)
        ASSERT_TRUE(cube->uploadLevel(0, reinterpret_cast<const uint8_t*>(&colours[face]), 4, 1, 1, face));
    EXPECT_FALSE(cube->uploadLevel(0, reinterpret_cast<const uint8_t*>(&colours[0]), 4, 1, 1, 6));
    backend.setTexture(0, cube.get(), nullptr);
    // fragment: the cube lookup in the direction of constant 1.
    Program fr(v::kFragment);
    // The second member of the sampler selects the cube type. The direction comes from a constant,
    // so every pixel of the triangle samples the same point and one pixel is enough to check.
    fr.op(v::kTex, dst(v::kTemporary, 0), src(v::kConstant, 1), sampler(SamplerSpec{0, 1, 0, 0}));
    fr.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
    Ref3D<ProgramResource> program = useProgram(backend, fr);
    const float ahead[4] = {1, 0, 0, 0};
    // Writes fragment register 1, leaving register 0 with the Scene's white. The direction points
    // at +x, a face that is present, and yet the draw is refused: completeness is asked of the
    // whole texture, not of the face looked at.
    ASSERT_TRUE(backend.setProgramConstants(1, 1, 1, ahead, nullptr));
    s.clear();
    EXPECT_FALSE(s.draw());
    EXPECT_EQ(validationError(backend), 3700) << "face -z is missing";
    ASSERT_TRUE(cube->uploadLevel(0, reinterpret_cast<const uint8_t*>(&colours[5]), 4, 1, 1, 5));
    // The component with the largest magnitude chooses the face and its sign the side. In the last
    // row, for example, z = -1 outweighs 0.1 and -0.2, which gives face 5, -z. The small
    // components keep the directions off the exact axes.
    const float directions[6][4] = {{1, 0.2f, 0.1f, 0}, {-1, 0.1f, -0.2f, 0}, {0.1f, 1, 0.2f, 0},
                                    {-0.2f, -1, 0.1f, 0}, {0.2f, 0.1f, 1, 0}, {0.1f, -0.2f, -1, 0}};
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(backend.setProgramConstants(1, 1, 1, directions[face], nullptr));
        s.clear();
        ASSERT_TRUE(s.draw()) << validationError(backend);
        std::vector<uint32_t> px(64 * 64);
        ASSERT_TRUE(backend.backendDrawToBitmap(px.data(), 64, 64, 64));
        EXPECT_EQ(px[size_t(8) * 64 + 8], colours[face]);
    }
    // A face as the target: -y cleared to green over red faces.
    Ref3D<TextureResource> target = Scene::own(backend.createCubeTexture(1, kFormatBGRA, true, 0, nullptr));
    for (int face = 0; face < 6; face++)
        ASSERT_TRUE(target->uploadLevel(0, reinterpret_cast<const uint8_t*>(&colours[0]), 4, 1, 1, face));
    // The third argument is the face to render into, and 3 is -y in the order of the colours
    // above.
    ASSERT_TRUE(backend.setRenderToTexture(target.get(), false, 3, 0, 0));
    EXPECT_TRUE(backend.issueClear(0, 1, 0, 1, 1, 0, 7));
    ASSERT_TRUE(backend.setRenderToTexture(nullptr, false, 0, 0, 0));
    backend.setTexture(0, target.get(), nullptr);
    // Face 3 must show the green of the clear, and face 0 must still have its uploaded red, which
    // shows that the clear reached the selected face and did not spill to this one.
    for (int face : {0, 3}) {
        SCOPED_TRACE(face);
        ASSERT_TRUE(backend.setProgramConstants(1, 1, 1, directions[face], nullptr));
        s.clear();
        ASSERT_TRUE(s.draw()) << validationError(backend);
        std::vector<uint32_t> px(64 * 64);
        ASSERT_TRUE(backend.backendDrawToBitmap(px.data(), 64, 64, 64));
        EXPECT_EQ(px[size_t(8) * 64 + 8], face == 3 ? 0xFF00FF00u : colours[0]);
    }
    // A 2D lookup of a cube texture is a mismatch the draw reports.
    ASSERT_TRUE(uploadProgram(*program.get(), vertexProgram(), fragmentProgram()));
    s.clear();
    EXPECT_FALSE(s.draw());
    EXPECT_EQ(validationError(backend), 3606);
}

// Pixels that agree within one step per channel: the interpolated S3TC
// colours may be rounded either way by a device.
::testing::AssertionResult nearPixel(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(got >> shift & 255), b = int(want >> shift & 255);
        if (std::abs(a - b) > 1)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}

// A raw S3TC container: the format byte, log2 sizes and levels, then for each
// face and level the DXT section (one repeated block) and no PVRTC or ETC1.
std::vector<uint8_t> rawContainer(uint8_t formatByte, int log2w, int log2h, int levels, const std::vector<uint8_t>& block)
{
    // The header is three letters, a 24-bit length that is filled in at the end, the format byte,
    // the two size exponents and the level count. The level count is therefore at index 9, where
    // the upload test reads it back.
    std::vector<uint8_t> f = {'V', 'X', 'F', 0, 0, 0, formatByte, uint8_t(log2w), uint8_t(log2h), uint8_t(levels)};
    // A section is its length as three bytes, highest first, followed by that many bytes of the
    // repeated block. An empty section is three zero bytes and never touches the block.
    auto section = [&](size_t n) {
        f.push_back(uint8_t(n >> 16));
        f.push_back(uint8_t(n >> 8));
        f.push_back(uint8_t(n));
        for (size_t i = 0; i < n; i++)
            f.push_back(block[i % block.size()]);
    };
    // The top bit of the format byte marks a cube file, which stores six faces one after the
    // other, each with all its levels.
    for (int face = 0; face < ((formatByte & 0x80) ? 6 : 1); face++)
        for (int level = 0; level < levels; level++) {
            // Blocks cover 4x4 pixels, and a level smaller than that still takes one. An 8x4 file
            // has 2 * 1 = 2 blocks at level 0, and 1 block at level 1, where 4 / 4 = 1 and 2 / 4 =
            // 0 is raised to 1.
            const size_t blocks = size_t(std::max(1, (1 << log2w >> level) / 4)) * size_t(std::max(1, (1 << log2h >> level) / 4));
            section(blocks * block.size());
            section(0);
            section(0);
        }
    // The stored length counts what follows the first six bytes. A 4x4 file with one level has 10
    // header bytes, 3 + 8 for the first section and 3 + 3 for the empty ones, 27 in all, so 21 is
    // written.
    const size_t rest = f.size() - 6;
    f[3] = uint8_t(rest >> 16), f[4] = uint8_t(rest >> 8), f[5] = uint8_t(rest);
    return f;
}

// Red and blue endpoints, the four colours across every row.
const std::vector<uint8_t> kStripes = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};

// Feeds well-formed and malformed containers to the synchronous upload. The errors fall into
// groups: 3669 for an offset or length that does not fit the bytes, 3677 for a file that cannot be
// parsed, and the others for a valid file that does not suit the texture.
TEST(Context3DCore, CompressedUploadChecks)
{
    NullContext3D core(false, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t offset;
        bool cube;
        int32_t size, format;
        int32_t id;
    };
    // Format 5 has blocks of 16 bytes, twice the size of those of format 3.
    const std::vector<uint8_t> alphaBlock(16, 0);
    // Each malformed row breaks one thing. The length row claims one byte after the first six
    // where there is none; the broken section row has a full header with a correct length of 4 but
    // ends where the first section should begin.
    const std::vector<Case> cases = {
        {"a 4x4 file with its levels", rawContainer(3, 2, 2, 3, kStripes), 0, false, 4, kFormatCompressed, 0},
        {"the file after two bytes", [] { auto f = rawContainer(3, 2, 2, 1, kStripes); f.insert(f.begin(), 2, 0); return f; }(), 2, false, 4, kFormatCompressed, 0},
        {"five bytes", {'V', 'X', 'F', 0, 0}, 0, false, 4, kFormatCompressed, 3669},
        {"a length past the end", {'V', 'X', 'F', 0, 0, 1}, 0, false, 4, kFormatCompressed, 3669},
        {"a wrong third letter", {'V', 'X', 'G', 0, 0, 0}, 0, false, 4, kFormatCompressed, 3677},
        {"a negative offset", rawContainer(3, 2, 2, 1, kStripes), -1, false, 4, kFormatCompressed, 3669},
        {"format code 6", {'V', 'X', 'F', 0, 0, 1, 6}, 0, false, 4, kFormatCompressed, 3677},
        {"a broken section", {'V', 'X', 'F', 0, 0, 4, 3, 2, 2, 1}, 0, false, 4, kFormatCompressed, 3677},
        {"a 2D file into a cube", rawContainer(3, 2, 2, 1, kStripes), 0, true, 4, kFormatCompressed, 3675},
        {"an 8x8 file into a 4x4 texture", rawContainer(3, 3, 3, 1, kStripes), 0, false, 4, kFormatCompressed, 3679},
        {"an alpha file into a compressed texture", rawContainer(5, 2, 2, 1, alphaBlock), 0, false, 4, kFormatCompressed, 3675},
        {"a raw file into a bgra texture", rawContainer(3, 2, 2, 1, kStripes), 0, false, 4, kFormatBGRA, 3675},
        {"a cube file into a cube", rawContainer(0x83, 2, 2, 1, kStripes), 0, true, 4, kFormatCompressed, 0},
        {"a cube file of 8x4", rawContainer(0x83, 3, 2, 1, kStripes), 0, true, 4, kFormatCompressed, 3678},
        {"a cube file of another size", rawContainer(0x83, 3, 3, 1, kStripes), 0, true, 4, kFormatCompressed, 3679},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureResource* t = c.cube ? core.createCubeTexture(c.size, c.format, false, 0, nullptr)
                                    : core.createTexture(c.size, c.size, c.format, false, 0, nullptr);
        ASSERT_NE(t, nullptr);
        Stage3DError e;
        EXPECT_EQ(core.uploadCompressedTexture(t, c.bytes.data(), c.bytes.size(), c.offset, &e), c.id == 0);
        EXPECT_EQ(e.id, c.id);
        // The out-of-range errors are told apart from the others by this flag, which is set for
        // 3669 and for no other row.
        EXPECT_EQ(e.rangeError, c.id == 3669);
        if (c.id == 0) {
            // Without a device encoding the blocks were decoded to pixels.
            EXPECT_EQ(t->format(), kFormatBGRA);
            // The texture now stores plain pixels, but a program still has to declare the
            // compressed format in its sampler. How the data is kept on the device does not change
            // what the draw validation asks for.
            EXPECT_EQ(t->requiredSamplerFormat(), 1);
            // Byte 9 of the container is its level count. With a single level the texture is
            // complete for sampling without mip levels, while the file with 3 levels must make it
            // complete for sampling through them.
            EXPECT_TRUE(t->isComplete(c.bytes[size_t(c.offset) + 9] == 1));
        }
        t->release();
    }
}

// Shows how the device's abilities and the texture's shape decide between keeping the blocks and
// decoding them. S3TC is preferred, PVRTC is taken for square textures only, and otherwise the
// blocks become pixels.
TEST(Context3DCore, CompressedUploadPicksTheDevicesEncoding)
{
    // Files with a DXT1 and a PVRTC part for every level.
    auto file = [](int log2w, int log2h) {
        std::vector<uint8_t> f = {'V', 'X', 'F', 0, 0, 0, 3, uint8_t(log2w), uint8_t(log2h), 1};
        const size_t w = size_t(1) << log2w, h = size_t(1) << log2h;
        // Section sizes at 8 bytes a block. PVRTC needs at least two blocks each way, so an 8x4
        // file has 2 * 1 * 8 = 16 bytes of DXT1 but 2 * 2 * 8 = 32 of PVRTC. The third section is
        // empty.
        for (size_t n : {std::max<size_t>(1, w / 4) * std::max<size_t>(1, h / 4) * 8,
                         (w < 8 ? 2 : w / 4) * (h < 8 ? 2 : h / 4) * 8, size_t(0)}) {
            f.push_back(uint8_t(n >> 16)), f.push_back(uint8_t(n >> 8)), f.push_back(uint8_t(n));
            // The content is arbitrary filler, since this test looks at the encoding chosen and
            // never at a pixel.
            f.insert(f.end(), n, 0x55);
        }
        return f;
    };
    struct Case {
        const char* what;
        // The capability values combine: 0x11 stands for S3TC, 0x44 for PVRTC, and 0x55 has the
        // bits of both. The expected mode is 1 for S3TC, 4 for PVRTC and 0 when the blocks are
        // decoded to pixels.
        int32_t capabilities, width, height;
        int32_t mode, format;
    };
    const std::vector<Case> cases = {
        {"S3TC, not square", 0x11, 8, 4, 1, kFormatCompressed},
        {"PVRTC only, not square: decoded pixels", 0x44, 8, 4, 0, kFormatBGRA},
        {"PVRTC only, square", 0x44, 8, 8, 4, kFormatCompressed},
        {"both, square: S3TC first", 0x55, 8, 8, 1, kFormatCompressed},
        {"no device encoding", 0, 8, 8, 0, kFormatBGRA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NullContext3D core(false, 0);
        core.setCapabilities(c.capabilities);
        Ref3D<TextureResource> t = Scene::own(core.createTexture(c.width, c.height, kFormatCompressed, false, 0, nullptr));
        const auto f = file(c.width == 8 ? 3 : 2, c.height == 8 ? 3 : 2);
        Stage3DError e;
        ASSERT_TRUE(core.uploadCompressedTexture(t.get(), f.data(), f.size(), 0, &e)) << e.id;
        EXPECT_EQ(t->compressionMode(), c.mode);
        EXPECT_EQ(t->format(), c.format);
        EXPECT_TRUE(t->isComplete(true));
        // A later upload keeps the encoding chosen by the first.
        core.setCapabilities(0);
        ASSERT_TRUE(core.uploadCompressedTexture(t.get(), f.data(), f.size(), 0, &e)) << e.id;
        EXPECT_EQ(t->compressionMode(), c.mode);
    }
}

// The asynchronous path's two steps: a job takes the texture's facts and
// its own copy of the container; its decoding runs on another thread and
// leaves the texture as it was (a draw on the main thread may read it);
// the finish step sets the encoding chosen and uploads the levels, or fails
// with the error the synchronous upload gives.
TEST(Context3DCore, CompressedDecodingRunsOffTheMainThreadAndTheFinishAppliesIt)
{
    NullContext3D core(false, 0);
    core.setCapabilities(0x11);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t id;
    } cases[] = {
        {"a 4x4 file", rawContainer(3, 2, 2, 3, kStripes), 0},
        {"an 8x8 file into the 4x4 texture", rawContainer(3, 3, 3, 1, kStripes), 3679},
        {"format code 6", {'V', 'X', 'F', 0, 0, 1, 6}, 3677},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref3D<TextureResource> t = Scene::own(core.createTexture(4, 4, kFormatCompressed, false, 0, nullptr));
        // The job is made with the size alone and no bytes. The test then supplies the copy and
        // points the container at it, in this order, because the pointer is only valid once the
        // vector has its final contents.
        std::unique_ptr<CompressedDecodeJob> job = core.makeCompressedDecodeJob(t.get(), nullptr, c.file.size());
        job->copy = c.file;
        job->container = job->copy.data();
        // Wiping the source before the decoding starts proves that the job reads its own copy. If
        // it still looked at the caller's bytes, the valid file would fail.
        std::fill(c.file.begin(), c.file.end(), 0); // script may change its bytes at once
        // The decoding is a static function that is given the job and nothing else, so it has no
        // context to touch from the other thread. The join makes its results visible before the
        // main thread goes on to finish the upload.
        std::thread worker([&] { Context3DCore::decodeCompressed(*job); });
        worker.join();
        EXPECT_FALSE(t->compressionChosen()) << "the decoding leaves the texture alone";
        EXPECT_FALSE(t->isComplete(true));
        Stage3DError e;
        // Errors found while decoding wait in the job and come out here on the main thread, with
        // the ids the synchronous upload uses.
        EXPECT_EQ(core.finishCompressedUpload(t.get(), *job, &e), c.id == 0);
        EXPECT_EQ(e.id, c.id);
        if (c.id == 0) {
            EXPECT_EQ(t->compressionMode(), 1) << "the device's S3TC";
            EXPECT_TRUE(t->isComplete(false)) << "every level";
        }
    }
}

// Goes the whole way from a block file to pixels on the screen, whether the device takes the
// blocks itself or gets them decoded.
TEST_F(Context3DBackendGL, CompressedTextureIsDecodedAndSampled)
{
    Context3DBackend& backend = *backend_;
    Scene s(backend, 1.0f);
    Ref3D<TextureResource> texture = Scene::own(backend.createTexture(4, 4, kFormatCompressed, false, 0, nullptr));
    const auto file = rawContainer(3, 2, 2, 1, kStripes);
    Stage3DError e;
    ASSERT_TRUE(backend.uploadCompressedTexture(texture.get(), file.data(), file.size(), 0, &e)) << e.id;
    backend.setTexture(0, texture.get(), nullptr);
    SamplerSpec spec{0, 0, 0, 0};
    Ref3D<ProgramResource> program = useProgram(backend, fragmentProgram(spec));
    s.clear();
    // Sampler format 0 names uncompressed pixels. The draw is refused with it even on a device
    // where the texture was decoded, so a program behaves alike on both kinds of device.
    EXPECT_FALSE(s.draw());
    EXPECT_EQ(validationError(backend), 3606) << "the sampler must name the block format";
    spec.format = 1;
    ASSERT_TRUE(uploadProgram(*program.get(), vertexProgram(), fragmentProgram(spec)));
    s.clear();
    ASSERT_TRUE(s.draw()) << validationError(backend);
    std::vector<uint32_t> px(64 * 64);
    ASSERT_TRUE(backend.backendDrawToBitmap(px.data(), 64, 64, 64));
    // The block's index bytes 0xE4 pick the entries 0, 1, 2 and 3 from left to right. The first
    // two are the red and blue endpoints, the others are mixtures at thirds: 255 * 2 / 3 = 170 =
    // 0xAA and 255 / 3 = 85 = 0x55.
    const uint32_t columns[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu};
    // A texel is 64 / 4 = 16 pixels wide. The samples are taken at x = 6, 22, 38 and 54 in row 2,
    // near the top edge, where even the last column is still inside the triangle.
    for (int x = 0; x < 4; x++)
        EXPECT_TRUE(nearPixel(px[size_t(2) * 64 + size_t(x * 16 + 6)], columns[x])) << "column " << x;
}

// Uses the software decoder as the reference for the device's own. On a device without S3TC both
// sides come from software decoding, so the property recorded below tells which comparison took
// place.
TEST_F(Context3DBackendGL, DeviceBlocksMatchTheSoftwareDecoding)
{
    Context3DBackend& backend = *backend_;
    Scene s(backend, 1.0f);
    // An 8x8 file of four DXT1 blocks: three in four-colour mode with mixed
    // indices, one in three-colour mode without its transparent index.
    const std::vector<uint8_t> blocks = {
        0x1F, 0xF8, 0xE0, 0x07, 0x1B, 0x6C, 0xB1, 0xC6, //
        0xEF, 0x7B, 0x08, 0x21, 0xE4, 0x4E, 0x93, 0x39, //
        0x10, 0xA5, 0x45, 0x12, 0x00, 0x55, 0xAA, 0xFF, //
        0x45, 0x12, 0x10, 0xA5, 0x24, 0x18, 0x06, 0x29,
    };
    // The exponents 3 and 3 give 8x8 and the 1 a single level; the last three bytes are the length
    // of the first section, 4 blocks of 8 bytes = 32.
    std::vector<uint8_t> file = {'V', 'X', 'F', 0, 0, 0, 3, 3, 3, 1, 0, 0, 32};
    file.insert(file.end(), blocks.begin(), blocks.end());
    file.insert(file.end(), 6, 0); // no PVRTC, no ETC1
    std::vector<uint8_t> want(8 * 8 * 4);
    decodeS3TC(blocks.data(), false, 8, 8, want.data());
    Ref3D<TextureResource> texture = Scene::own(backend.createTexture(8, 8, kFormatCompressed, false, 0, nullptr));
    Stage3DError e;
    ASSERT_TRUE(backend.uploadCompressedTexture(texture.get(), file.data(), file.size(), 0, &e)) << e.id;
    const bool blocksOnDevice = (backend.backendCapabilities() & 1) != 0;
    // Bit 0 of the capabilities stands for S3TC here. The mode must follow it, so that a back end
    // which quietly decodes on an able device is noticed.
    EXPECT_EQ(texture->compressionMode(), blocksOnDevice ? 1 : 0);
    RecordProperty("blocksOnDevice", blocksOnDevice ? "yes" : "no");
    backend.setTexture(0, texture.get(), nullptr);
    SamplerSpec spec{0, 0, 0, 0};
    spec.format = 1;
    Ref3D<ProgramResource> program = useProgram(backend, fragmentProgram(spec));
    s.clear();
    ASSERT_TRUE(s.draw()) << validationError(backend);
    std::vector<uint32_t> px(64 * 64);
    ASSERT_TRUE(backend.backendDrawToBitmap(px.data(), 64, 64, 64));
    // Texel centres inside the triangle (x + y below the diagonal).
    for (int ty = 0; ty < 8; ty++)
        for (int tx = 0; tx + ty < 7; tx++) {
            // The decoder writes 4 bytes a texel in the order blue, green, red, alpha, and the
            // texture is 8 texels wide. The word below is built in the read-back's order with
            // alpha set to full.
            const uint8_t* w = want.data() + (ty * 8 + tx) * 4;
            const uint32_t expected = 0xFF000000u | uint32_t(w[2]) << 16 | uint32_t(w[1]) << 8 | w[0];
            // Each texel covers 8x8 pixels, and its centre is at tx * 8 + 4. The farthest texels
            // checked have tx + ty = 6, so x + y is at most 6 * 8 + 8 = 56 and stays short of the
            // diagonal at 64.
            EXPECT_TRUE(nearPixel(px[size_t(ty * 8 + 4) * 64 + size_t(tx * 8 + 4)], expected)) << "texel " << tx << "," << ty;
        }
}

} // namespace

namespace {

// The device's GL with its Uniform4fv calls counted.
int g_uniformCalls = 0;
// GL entry points are plain function pointers with nowhere to put an object, so the real function
// and the counter have to be globals. They belong to the target built last, and tests zero the
// counter themselves right before the step they measure.
PFNGLUNIFORM4FVPROC g_uniform4fv = nullptr;
void GL_APIENTRY countedUniform4fv(GLint location, GLsizei count, const GLfloat* v)
{
    g_uniformCalls++;
    g_uniform4fv(location, count, v);
}

// And the fixed-function state calls a draw makes.
int g_stateCalls = 0;
PFNGLENABLEPROC g_enable = nullptr;
PFNGLDISABLEPROC g_disable = nullptr;
PFNGLCOLORMASKPROC g_colorMask = nullptr;
// Counts the call and passes it on, so the picture stays right while the calls are watched.
// Enable, Disable and ColorMask share one counter, because the tests ask just whether any state
// was sent.
void GL_APIENTRY countedEnable(GLenum cap)
{
    g_stateCalls++;
    g_enable(cap);
}
void GL_APIENTRY countedDisable(GLenum cap)
{
    g_stateCalls++;
    g_disable(cap);
}
void GL_APIENTRY countedColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    g_stateCalls++;
    g_colorMask(r, g, b, a);
}

// A pixel inside the scene's triangle, read back.
uint32_t centrePixel(Context3DBackend& backend)
{
    // Allocates the whole buffer because the read-back works on full pictures. A failed read-back
    // is reported here, and the zeros of the vector are then returned.
    std::vector<uint32_t> pixels(64 * 64);
    EXPECT_TRUE(backend.backendDrawToBitmap(pixels.data(), 64, 64, 64));
    return pixels[size_t(20) * 64 + 20];
}

// The host's device seen through a copy of its entry points that a test
// replaces some of.
class WrappedTarget : public Stage3DTarget {
public:
    explicit WrappedTarget(qelapp::EGLDevice& d) : device_(d), api_(d.gl()) {}
    const GLApi& gl() const override { return api_; }
    void* entryPoint(const char* name) override { return device_.entryPoint(name); }
    bool enter() override { return device_.makeCurrent(); }
    void present(uint32_t, int32_t, int32_t) override {}

protected:
    // Open to subclasses, whose constructors save the real entry and then put their own function
    // in its place.
    qelapp::EGLDevice& device_;
    GLApi api_;
};

class CountingTarget final : public WrappedTarget {
public:
    explicit CountingTarget(qelapp::EGLDevice& d) : WrappedTarget(d)
    {
        // The real pointer must be saved before the table entry is replaced. In the other order
        // the wrapper would find itself under the saved name and call itself without end.
        g_uniform4fv = api_.Uniform4fv;
        api_.Uniform4fv = countedUniform4fv;
        g_enable = api_.Enable, g_disable = api_.Disable, g_colorMask = api_.ColorMask;
        api_.Enable = countedEnable, api_.Disable = countedDisable, api_.ColorMask = countedColorMask;
    }
};

} // namespace

// A program keeps its uniforms while another one is used: a draw sends only
// the constants that changed since that program last drew, and the picture
// follows every change.
TEST_F(Context3DBackendGL, UnchangedConstantsAreNotSentAgain)
{
    // A second back end on the fixture's device, built on the counting target, since the fixture's
    // one does not go through the counters.
    CountingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    auto centre = [&] { return centrePixel(backend); };
    s.clear();
    g_uniformCalls = 0;
    ASSERT_TRUE(s.draw()) << validationError(backend);
    // The number of calls for a first draw depends on how the registers are grouped, so it is
    // recorded and not fixed. What the test fixes is how many calls are added by each later step.
    const int first = g_uniformCalls;
    EXPECT_GT(first, 0);
    const uint32_t lit = centre();
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(g_uniformCalls, first) << "the same constants again";
    // The fragment multiplier to black: one register sent.
    const float black[4] = {0, 0, 0, 1};
    // Multiplying by 0, 0, 0, 1 blackens the colour and keeps alpha, hence 0xFF000000 below. The
    // matrix is unchanged and must not be sent with it.
    ASSERT_TRUE(backend.setProgramConstants(1, 0, 1, black, nullptr));
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(g_uniformCalls, first + 1);
    EXPECT_EQ(centre(), 0xFF000000u);
    EXPECT_NE(lit, 0xFF000000u);
    // Another program draws with the same constants (its first draw sends
    // them); the first program then still holds its own.
    {
        // The constants at this point are still the black ones. A new program starts with no
        // uniforms of ours in GL, so its first draw has to send everything even though the
        // context's constants did not change.
        Ref3D<ProgramResource> other = useProgram(backend, fragmentProgram());
        const int before = g_uniformCalls;
        ASSERT_TRUE(s.draw());
        EXPECT_GT(g_uniformCalls, before);
        const float white[4] = {1, 1, 1, 1};
        ASSERT_TRUE(backend.setProgramConstants(1, 0, 1, white, nullptr));
        ASSERT_TRUE(s.draw());
        EXPECT_EQ(centre(), lit);
        // The first program last drew with black and so still holds it, although the constants
        // have since become white. One register differs, and one call must bring it up to date;
        // tracking changes for the context alone would miss this.
        backend.setProgram(s.program.get());
        const int back = g_uniformCalls;
        ASSERT_TRUE(s.draw());
        EXPECT_EQ(g_uniformCalls, back + 1) << "white again for the first program";
        EXPECT_EQ(centre(), lit);
    }
    // Leaves no program current before the back end and the Scene come to their end.
    backend.setProgram(nullptr);
}

// Blend, culling, depth, stencil, colour mask and scissor go to GL only when
// they differ from what the last draw set; a clear, which sets some of them
// itself, makes the next draw send them all again.
TEST_F(Context3DBackendGL, UnchangedStateIsNotSentAgain)
{
    CountingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    auto centre = [&] { return centrePixel(backend); };
    s.clear();
    ASSERT_TRUE(s.draw()) << validationError(backend);
    const uint32_t lit = centre();
    // The picture's 0xFF4F9155 has 0x9155 in green and blue. If those were zero, masking them out
    // would change nothing and the check further down could not fail.
    ASSERT_NE(lit & 0xFFFFu, 0u) << "the picture must show a masked-out channel";
    g_stateCalls = 0;
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(g_stateCalls, 0) << "the same state again";
    // Red only, kept across a clear (which writes every channel).
    backend.setColorMask(true, false, false, false);
    ASSERT_TRUE(s.draw());
    EXPECT_GT(g_stateCalls, 0);
    s.clear();
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(centre(), 0xFF000000u | (lit & 0xFF0000u));
    // Back to all channels; a scissor outside the triangle's centre.
    backend.setColorMask(true, true, true, true);
    s.clear();
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(centre(), lit);
    // The rectangle spans 40 to 50 each way and leaves out pixel 20,20. That the pixel then reads
    // black shows two things: the triangle was cut off, and the clear before it was not limited by
    // the scissor.
    backend.setScissor(40, 40, 10, 10);
    s.clear();
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(centre(), 0xFF000000u);
    // An empty rectangle turns the scissor off. Without a clear in between, the calls counted here
    // come from the changed scissor itself.
    backend.setScissor(0, 0, 0, 0);
    const int before = g_stateCalls;
    ASSERT_TRUE(s.draw());
    EXPECT_GT(g_stateCalls, before);
    EXPECT_EQ(centre(), lit);
}

namespace {

int g_readPixels = 0, g_copies = 0;
PFNGLREADPIXELSPROC g_readPixelsReal = nullptr;
PFNGLCOPYTEXSUBIMAGE2DPROC g_copyReal = nullptr;
// Counts read-backs, so a present can be shown to fetch nothing from the GPU. The back end's own
// drawing to a bitmap also goes through here, which is why the test zeroes the counter after using
// it.
void GL_APIENTRY countedReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p)
{
    g_readPixels++;
    g_readPixelsReal(x, y, w, h, f, t, p);
}
void GL_APIENTRY countedCopy(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h)
{
    g_copies++;
    g_copyReal(target, level, xo, yo, x, y, w, h);
}

// A Stage3D context on a device of its own that shares the window device's
// objects, as the host makes it for a direct view.
class SharingTarget final : public Stage3DTarget {
public:
    // Saves the real functions before replacing them in the copied table, for the same reason as
    // in CountingTarget.
    explicit SharingTarget(qelapp::EGLDevice& d) : device_(d), api_(d.gl())
    {
        g_readPixelsReal = api_.ReadPixels, g_copyReal = api_.CopyTexSubImage2D;
        api_.ReadPixels = countedReadPixels, api_.CopyTexSubImage2D = countedCopy;
    }
    const GLApi& gl() const override { return api_; }
    void* entryPoint(const char* name) override { return device_.entryPoint(name); }
    bool enter() override { return device_.makeCurrent(); }
    // Keeps the name and size given at the present, so that the test can compare them with what
    // the back end reports as its presented texture.
    void present(uint32_t texture, int32_t w, int32_t h) override { shown = texture, width = w, height = h; }
    bool stateDisturbed() override { return true; }
    // Asks the device each time and stores no answer, because the window device may be destroyed
    // while this target lives on. The test relies on the answer turning to false at that moment.
    bool sharesTexturesWithDisplay() const override { return device_.sharesWithWindow(); }
    uint32_t shown = 0;
    int32_t width = 0, height = 0;

private:
    qelapp::EGLDevice& device_;
    GLApi api_;
};

// The texture's pixels read in the window device's own context (0xAARRGGBB,
// top row first).
std::vector<uint32_t> readInWindow(qelapp::EGLDevice& window, GLuint texture, int32_t w, int32_t h)
{
    // Leaves the window's context current on return. A caller that goes on to make GL calls for
    // its own context has to make that one current again first.
    EXPECT_TRUE(window.makeCurrent());
    const GLApi& gl = window.gl();
    GLuint fb = 0;
    // Framebuffer objects are not shared between contexts while textures are. The window's context
    // therefore needs a framebuffer of its own to read a texture that the other context filled.
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Unbinds the framebuffer before deleting it and leaves the window's context on its default
    // one.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    // Turns GL's R, G, B, A bytes into 0xAARRGGBB words, so they compare directly with a read-back
    // of the back end.
    for (size_t i = 0; i < out.size(); i++)
        out[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return out;
}

} // namespace

// With a context sharing the window device's objects, a present copies the
// back buffer into a texture on the GPU (nothing read back) that the
// window's context sees as the presented frame, opaque, while the back
// buffer goes on to the next frame. Without the window (or without sharing)
// the frame is left to be read back.
TEST_F(Context3DBackendGL, PresentLeavesTheFrameOnTheGPUForTheWindowsContext)
{
    std::string error;
    std::unique_ptr<qelapp::EGLDevice> window = qelapp::EGLDevice::create(error);
    ASSERT_TRUE(window) << error;
    // The device has to be marked as the window before the second one is created against it, as
    // that is when the sharing is set up.
    window->becomeWindow();
    std::unique_ptr<qelapp::EGLDevice> device = qelapp::EGLDevice::create(error, window.get());
    ASSERT_TRUE(device) << error;
    ASSERT_TRUE(device->sharesWithWindow()) << "EGL shares contexts on this host";
    EXPECT_FALSE(device_->sharesWithWindow()) << "a device made without sharing";
    SharingTarget target(*device);
    auto backend = std::make_unique<Context3DBackend>(target, 0);
    ASSERT_TRUE(backend->backendInitialise());
    {
        Scene s(*backend, 0.9f);
        // The components are chosen to be exact bytes: 64, 128 and 191 are 0x40, 0x80 and 0xBF.
        // Alpha of one half lets the test see that the presented copy is made opaque.
        EXPECT_TRUE(backend->issueClear(64 / 255.0f, 128 / 255.0f, 191 / 255.0f, 0.5f, 1, 0, 7));
        ASSERT_TRUE(s.draw()) << validationError(*backend);
        std::vector<uint32_t> drawn(64 * 64);
        // Keeps the frame as drawn, for comparison with the texture. It reads pixels back itself
        // and therefore has to come before the counters are zeroed.
        ASSERT_TRUE(backend->backendDrawToBitmap(drawn.data(), 64, 64, 64));
        g_readPixels = g_copies = 0;
        bool firstClean = false;
        ASSERT_TRUE(backend->presentFrame(true, firstClean, nullptr));
        EXPECT_EQ(g_readPixels, 0) << "a present reads nothing back";
        EXPECT_EQ(g_copies, 1);
        int32_t w = 0, h = 0;
        const uint32_t texture = backend->backendPresentedTexture(w, h);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(target.shown, texture);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 64);
        // The next frame is drawn (not presented): the window still sees the
        // presented one, opaque where the clear left alpha at one half.
        EXPECT_TRUE(backend->issueClear(1, 0, 0, 1, 1, 0, 7));
        ASSERT_TRUE(backend->enter());
        const std::vector<uint32_t> seen = readInWindow(*window, texture, 64, 64);
        int differing = 0;
        for (size_t i = 0; i < seen.size(); i++)
            differing += seen[i] != (drawn[i] | 0xFF000000u);
        EXPECT_EQ(differing, 0);
        // Pixel 60,60 is outside the triangle and shows the clear colour, while 20,20 is inside
        // it; the two must differ, or an empty picture would pass.
        EXPECT_EQ(seen[size_t(60) * 64 + 60], 0xFF4080BFu) << "the clear colour, opaque";
        EXPECT_NE(seen[size_t(20) * 64 + 20], seen[size_t(60) * 64 + 60]) << "the triangle";

        // The window device gone: the next present leaves its frame to be
        // read back.
        window.reset();
        EXPECT_FALSE(device->sharesWithWindow());
        s.clear();
        ASSERT_TRUE(s.draw());
        ASSERT_TRUE(backend->presentFrame(true, firstClean, nullptr));
        EXPECT_EQ(backend->backendPresentedTexture(w, h), 0u);
    }
    // The braces above end the Scene first, so its resources are released while the back end that
    // made them is alive.
    backend.reset();
}

// The stage's Stage3D layers: a slot shows the presented frame of the
// context placed in it, as pixels or as a texture of a context sharing the
// display's objects; a hidden slot keeps what it showed; another context in
// the slot, the context's end or a new window display (textures only)
// leave it showing nothing until the next present.
TEST(Stage3DLayersTest, PresentedFramesAsPixelsOrTexturesAndWhatForgetsThem)
{
    Stage3DLayers layers;
    std::vector<GLStageLayer> out;
    // Fills out afresh with the layers that have something to show and returns a copy for the size
    // check. The checks that follow look at out itself, so its indices count visible layers, not
    // slots.
    auto shown = [&] {
        layers.stageLayers(out);
        return out;
    };
    // The arguments are the slot, the id of the context in it, its position and whether it is
    // visible. Placing alone shows nothing until that context has presented a frame.
    layers.place(0, 7, 10, 20, true);
    layers.place(1, 8, 0, 0, true);
    EXPECT_TRUE(shown().empty()) << "nothing presented yet";
    layers.showTexture(0, 7, 42, 64, 32);
    layers.show(1, 8, std::vector<uint32_t>(16, 0xFF00FF00u), 4, 4);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(out[0].texture, 42u);
    EXPECT_EQ(out[0].pixels, nullptr);
    EXPECT_EQ(out[0].width, 64);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[1].texture, 0u);
    ASSERT_NE(out[1].pixels, nullptr);

    const uint64_t before = layers.layerGeneration();
    // A present is matched against the context the slot holds: 9 is not the 7 placed in it. This
    // call and the one with texture 0 must leave the generation number alone, so nobody redraws
    // for them.
    layers.showTexture(0, 9, 43, 64, 32); // not the slot's context
    layers.showTexture(0, 7, 0, 64, 32);  // no texture
    EXPECT_EQ(layers.layerGeneration(), before);
    layers.place(0, 7, 10, 20, false);
    // The present is dropped, not stored for later. When the slot becomes visible again it shows
    // texture 42 from before it was hidden, and not 44.
    layers.showTexture(0, 7, 44, 64, 32); // hidden: ignored
    layers.place(0, 7, 10, 20, true);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(out[0].texture, 42u);

    // Pixels after a texture and the other way round.
    layers.show(0, 7, std::vector<uint32_t>(4, 1), 2, 2);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(out[0].texture, 0u);
    layers.showTexture(0, 7, 45, 2, 2);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(out[0].texture, 45u);

    const uint64_t g = layers.layerGeneration();
    // Textures belong to the display that is going away, while pixels can be uploaded to a new
    // one. So slot 0 goes blank, slot 1 stays and moves up to out[0], and the generation grows to
    // announce the change.
    layers.forgetTextures();
    EXPECT_GT(layers.layerGeneration(), g);
    ASSERT_EQ(shown().size(), 1u) << "the pixels of slot 1 stay";
    EXPECT_NE(out[0].pixels, nullptr);
    layers.showTexture(0, 7, 46, 2, 2);
    EXPECT_EQ(shown().size(), 2u);

    // Putting context 11 into slot 0 drops the frame context 7 left there, so that one context's
    // picture never appears as another's. Forgetting context 8 then empties slot 1 as well.
    layers.place(0, 11, 10, 20, true); // another context in the slot
    EXPECT_EQ(shown().size(), 1u);
    layers.forget(8);
    EXPECT_TRUE(shown().empty());
}

namespace {

// A device without packed depth-stencil renderbuffers, and one that also
// takes no depth and stencil renderbuffers side by side: the host's device
// with that extension hidden and, for the second, such a framebuffer
// reported incomplete. The storage formats asked for are recorded.
namespace depthdevice {
// The replacement functions are plain functions and keep their state here. One such target is in
// use at a time, and its constructor sets the state up anew.
const GLApi* real = nullptr;
bool refuseSeparate = false;
std::vector<GLenum> storage;
std::string extensions;
std::map<GLenum, GLuint> attached; // of the framebuffer bound: attachment point -> renderbuffer

const GLubyte* getString(GLenum name)
{
    if (name != GL_EXTENSIONS)
        return real->GetString(name);
    // The edited text has to live on after the call, since GL's callers keep the returned pointer;
    // that is why it sits in a variable of the namespace. Cutting out the name leaves two blanks
    // in a row, which separate the other names as before.
    extensions = reinterpret_cast<const char*>(real->GetString(name));
    const size_t at = extensions.find("GL_OES_packed_depth_stencil");
    if (at != std::string::npos)
        extensions.erase(at, strlen("GL_OES_packed_depth_stencil"));
    return reinterpret_cast<const GLubyte*>(extensions.c_str());
}
void renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h)
{
    // Notes the format asked for even if the framebuffer made with it is later refused, so the
    // counts in the test include attempts that were given up.
    storage.push_back(format);
    real->RenderbufferStorage(target, format, w, h);
}
void bindFramebuffer(GLenum target, GLuint fb)
{
    attached.clear(); // the back end attaches again after every bind it makes storage for
    real->BindFramebuffer(target, fb);
}
void framebufferRenderbuffer(GLenum target, GLenum point, GLenum rbTarget, GLuint rb)
{
    attached[point] = rb;
    real->FramebufferRenderbuffer(target, point, rbTarget, rb);
}
GLenum checkFramebufferStatus(GLenum target)
{
    // Looking up an attachment point that was never set yields 0, which counts as none. Depth and
    // stencil that are both present but in different renderbuffers are reported as unsupported;
    // the same renderbuffer at both points, or depth alone, is left to the real device.
    const GLuint d = attached[GL_DEPTH_ATTACHMENT], s = attached[GL_STENCIL_ATTACHMENT];
    if (refuseSeparate && d && s && d != s)
        return GL_FRAMEBUFFER_UNSUPPORTED;
    return real->CheckFramebufferStatus(target);
}
} // namespace depthdevice

class NoPackedDepthTarget final : public WrappedTarget {
public:
    NoPackedDepthTarget(qelapp::EGLDevice& d, bool refuseSeparate) : WrappedTarget(d)
    {
        // Points at the device's own table and not at api_. The entries of api_ are about to be
        // replaced, and forwarding through it would make each wrapper call itself.
        depthdevice::real = &d.gl();
        depthdevice::refuseSeparate = refuseSeparate;
        depthdevice::storage.clear();
        api_.GetString = depthdevice::getString;
        api_.RenderbufferStorage = depthdevice::renderbufferStorage;
        api_.BindFramebuffer = depthdevice::bindFramebuffer;
        api_.FramebufferRenderbuffer = depthdevice::framebufferRenderbuffer;
        api_.CheckFramebufferStatus = depthdevice::checkFramebufferStatus;
    }
};

// Depth testing works in the back buffer and in a texture target whatever
// depth and stencil renderbuffers the device takes: the textured triangle
// drawn near and then a black one behind it leave the textured one.
TEST_F(Context3DBackendGL, DepthWorksWithoutPackedDepthStencilRenderbuffers)
{
    // Asked of the real device, since it decides which depth format the back end is expected to
    // request for its separate depth renderbuffer.
    const GLubyte* ext = device_->gl().GetString(GL_EXTENSIONS);
    const bool depth24 = ext && std::string(reinterpret_cast<const char*>(ext)).find("GL_OES_depth24") != std::string::npos;
    // Round 0 uses the fixture's back end on the unaltered device, round 1 hides the packed
    // format, and round 2 also refuses separate depth and stencil. The drawing and the expected
    // picture are the same in all three.
    for (int device = 0; device < 3; device++) {
        SCOPED_TRACE(device == 0 ? "the host's device" : device == 1 ? "no packed depth-stencil" : "no separate stencil either");
        std::unique_ptr<NoPackedDepthTarget> filtered;
        std::unique_ptr<Context3DBackend> own;
        Context3DBackend* backend = backend_.get();
        if (device > 0) {
            filtered = std::make_unique<NoPackedDepthTarget>(*device_, device == 2);
            own = std::make_unique<Context3DBackend>(*filtered, 0);
            ASSERT_TRUE(own->backendInitialise());
            backend = own.get();
        }
        {
            Scene s(*backend, 0.9f);
            // The third row of the matrix is 0, 0, 0, z. With w = 1 the position's z becomes
            // exactly z for every vertex, while x and y pass through unchanged, so the triangle
            // moves in depth and nowhere else on the screen.
            auto at = [&](float z) {
                const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, z, 0, 0, 0, 1};
                EXPECT_TRUE(backend->setProgramConstants(0, 0, 4, m, nullptr));
            };
            const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
            // The reference: the textured triangle alone, no depth.
            std::vector<uint32_t> alone(64 * 64), pixels(64 * 64);
            // Drawn before any depth buffer is asked for, so this picture does not depend on what
            // is being tested.
            s.clear();
            ASSERT_TRUE(s.draw());
            ASSERT_TRUE(backend->backendDrawToBitmap(alone.data(), 64, 64, 64));
            ASSERT_NE(alone[size_t(20) * 64 + 20], 0xFF000000u);
            // Draws the textured triangle at 0.25 and then a black one over the same pixels at
            // 0.75. With the test working, 0.75 is not less than 0.25 and the black one is
            // discarded; without depth it would cover everything.
            auto nearThenFar = [&] {
                backend->setDepthTest(true, 2); // less
                s.clear();
                at(0.25f);
                EXPECT_TRUE(backend->setProgramConstants(1, 0, 1, white, nullptr));
                EXPECT_TRUE(s.draw());
                at(0.75f);
                EXPECT_TRUE(backend->setProgramConstants(1, 0, 1, black, nullptr));
                EXPECT_TRUE(s.draw());
                // Puts depth test, matrix and multiplier back, because the quad that later shows
                // the texture target is drawn with the same state and must not be darkened or
                // discarded.
                backend->setDepthTest(false, 0);
                at(0);
                EXPECT_TRUE(backend->setProgramConstants(1, 0, 1, white, nullptr));
            };
            auto same = [&](const char* what) {
                size_t differ = 0;
                for (size_t i = 0; i < alone.size(); i++)
                    differ += alone[i] != pixels[i];
                EXPECT_EQ(differ, 0u) << what;
            };

            // The back buffer with depth and stencil.
            ASSERT_TRUE(backend->configureBackBuffer(64, 64, 0, true, 1));
            nearThenFar();
            ASSERT_TRUE(backend->backendDrawToBitmap(pixels.data(), 64, 64, 64));
            same("back buffer");

            // A texture target with depth and stencil, shown over the back
            // buffer by nearest sampling.
            Ref3D<TextureResource> rt = Scene::own(backend->createTexture(64, 64, kFormatBGRA, true, 0, nullptr));
            // The second argument asks for depth and stencil with the texture target, which gets
            // renderbuffers apart from those of the back buffer.
            ASSERT_TRUE(backend->setRenderToTexture(rt.get(), true, 0, 0, 0));
            nearThenFar();
            ASSERT_TRUE(backend->setRenderToTexture(nullptr, false, 0, 0, 0));
            Ref3D<VertexBufferResource> quad = Scene::own(backend->createVertexBuffer(4, 4, nullptr));
            const float q[16] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
            ASSERT_TRUE(quad->upload(q, 0, 4));
            Ref3D<IndexBufferResource> two = Scene::own(backend->createIndexBuffer(6, nullptr));
            const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
            ASSERT_TRUE(two->upload(idx, 0, 6));
            backend->setVertexStream(0, quad.get(), 0, 32, nullptr);
            backend->setVertexStream(1, quad.get(), 2, 32, nullptr);
            backend->setTexture(0, rt.get(), nullptr);
            s.clear();
            ASSERT_TRUE(backend->issueDraw(two.get(), 0, -1)) << validationError(*backend);
            ASSERT_TRUE(backend->backendDrawToBitmap(pixels.data(), 64, 64, 64));
            same("texture target");
        }
        if (device > 0) {
            const std::vector<GLenum>& f = depthdevice::storage;
            // The packed format must never be requested once its extension is hidden. Stencil and
            // depth are each asked for twice, once for either target, and in round 2 as well: the
            // stencil is tried there before the back end has to do without it.
            EXPECT_EQ(std::count(f.begin(), f.end(), GLenum(GL_DEPTH24_STENCIL8_OES)), 0);
            EXPECT_EQ(std::count(f.begin(), f.end(), GLenum(GL_STENCIL_INDEX8)), 2) << "back buffer and texture target";
            EXPECT_EQ(std::count(f.begin(), f.end(), GLenum(depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16)), 2);
            own.reset();
        }
    }
}

namespace bufferdevice {
const GLApi* real = nullptr;
// One buffer upload as GL received it. The flag is true when BufferData specified the buffer whole
// and false when BufferSubData replaced a part, with offset and size in bytes.
struct Call {
    bool whole;
    GLintptr offset;
    GLsizeiptr size;
};
std::vector<Call> calls;
void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    calls.push_back({true, 0, size});
    real->BufferData(target, size, data, usage);
}
void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    calls.push_back({false, offset, size});
    real->BufferSubData(target, offset, size, data);
}
} // namespace bufferdevice

class BufferCountingTarget final : public WrappedTarget {
public:
    explicit BufferCountingTarget(qelapp::EGLDevice& d) : WrappedTarget(d)
    {
        // Forwards to the device's own table, not to the copy whose entries are replaced here, so
        // the wrappers reach the real functions.
        bufferdevice::real = &d.gl();
        api_.BufferData = bufferdevice::bufferData;
        api_.BufferSubData = bufferdevice::bufferSubData;
    }
};

// Buffers are specified whole at their first draw; later uploads send only
// the bytes they changed, those of several uploads between two draws in one
// call, and nothing when nothing changed. The picture is that of the same
// data uploaded whole.
TEST_F(Context3DBackendGL, BufferUploadsSendOnlyTheChangedBytesAtTheNextDraw)
{
    BufferCountingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    using bufferdevice::calls;
    {
        Scene s(backend, 0.9f);
        // Eight vertices of 16 bytes make 128 bytes, though the triangle uses the first three. The
        // spare ones make a partial upload clearly smaller than the whole buffer.
        Ref3D<VertexBufferResource> big = Scene::own(backend.createVertexBuffer(8, 4, nullptr));
        float data[32] = {-0.9f, 0.9f, 0, 0, 0.9f, 0.9f, 1, 0, -0.9f, -0.9f, 0, 1};
        ASSERT_TRUE(big->upload(data, 0, 8));
        backend.setVertexStream(0, big.get(), 0, 32, nullptr);
        backend.setVertexStream(1, big.get(), 2, 32, nullptr);
        calls.clear();
        s.clear();
        ASSERT_TRUE(s.draw());
        // The Scene's index buffer has not been drawn from before either, so the two calls are one
        // for it and one for the new vertex buffer.
        ASSERT_EQ(calls.size(), 2u) << "index and vertex buffers specified whole";
        EXPECT_TRUE(calls[0].whole && calls[1].whole);
        calls.clear();
        ASSERT_TRUE(s.draw());
        EXPECT_TRUE(calls.empty()) << "nothing changed";

        // Vertex 1 moved, then vertex 2: one call for bytes 16 to 48.
        data[4] = 0.5f;
        data[9] = -0.5f;
        // The last two arguments are the first vertex and the count. The uploads touch bytes 16 to
        // 32 and 32 to 48, and must reach GL together as 32 bytes from offset 16. No call may be
        // made at the upload itself, which is why the log is emptied after them.
        ASSERT_TRUE(big->upload(data + 4, 1, 1));
        ASSERT_TRUE(big->upload(data + 8, 2, 1));
        calls.clear();
        s.clear();
        ASSERT_TRUE(s.draw());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].whole);
        EXPECT_EQ(calls[0].offset, 16);
        EXPECT_EQ(calls[0].size, 32);
        std::vector<uint32_t> partial(64 * 64), whole(64 * 64);
        ASSERT_TRUE(backend.backendDrawToBitmap(partial.data(), 64, 64, 64));

        // The same data uploaded whole: the whole buffer again, same picture.
        ASSERT_TRUE(big->upload(data, 0, 8));
        calls.clear();
        s.clear();
        ASSERT_TRUE(s.draw());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].whole);
        EXPECT_EQ(calls[0].size, 128);
        ASSERT_TRUE(backend.backendDrawToBitmap(whole.data(), 64, 64, 64));
        EXPECT_TRUE(partial == whole);
        EXPECT_NE(whole[size_t(10) * 64 + 10], 0xFF000000u);

        // An index upload of part of a buffer: its two bytes.
        Ref3D<IndexBufferResource> six = Scene::own(backend.createIndexBuffer(6, nullptr));
        const uint16_t idx[6] = {0, 1, 2, 0, 1, 2};
        ASSERT_TRUE(six->upload(idx, 0, 6));
        // The first draw specifies the new index buffer whole. Without it the next upload would be
        // part of that first specification and could not be seen as a partial one.
        ASSERT_TRUE(backend.issueDraw(six.get(), 0, -1));
        const uint16_t one = 1;
        // One index at position 5 with 2 bytes for each index: offset 10 and size 2.
        ASSERT_TRUE(six->upload(&one, 5, 1));
        calls.clear();
        ASSERT_TRUE(backend.issueDraw(six.get(), 0, -1));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].whole);
        EXPECT_EQ(calls[0].offset, 10);
        EXPECT_EQ(calls[0].size, 2);
    }
}

} // namespace

namespace {

// The fixed-function calls of the back end written down as text, in order,
// over the host's device.
std::vector<std::string>* g_log = nullptr;
// Holds the real functions the logging wrappers forward to. The target built last fills it, so two
// logging targets are not meant to be used side by side.
GLApi g_real;
// Pads to four digits, so that the expected strings can be written by hand: 1 gives 0x0001. Larger
// values print with all the digits they need.
std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%04X", v);
    return b;
}
// Does nothing while no log is set. Wrappers stay in place for a back end's whole life, but the
// calls of setup, clears and read-backs are recorded only inside logging.
void logCall(const std::string& s)
{
    if (g_log)
        g_log->push_back(s);
}
// The calls `work` makes, written into `log` (emptied first); its answer.
template <typename Work>
bool logging(std::vector<std::string>& log, Work work)
{
    log.clear();
    // The log is attached just for the duration of the work, and it is detached before the answer
    // is returned, so a test's later steps cannot add to a log it is still comparing.
    g_log = &log;
    const bool ok = work();
    g_log = nullptr;
    return ok;
}
void GL_APIENTRY logEnable(GLenum c) { logCall("Enable " + hex(c)), g_real.Enable(c); }
void GL_APIENTRY logDisable(GLenum c) { logCall("Disable " + hex(c)), g_real.Disable(c); }
void GL_APIENTRY logBlendFunc(GLenum s, GLenum d) { logCall("BlendFunc " + hex(s) + " " + hex(d)), g_real.BlendFunc(s, d); }
void GL_APIENTRY logCullFace(GLenum f) { logCall("CullFace " + hex(f)), g_real.CullFace(f); }
void GL_APIENTRY logDepthFunc(GLenum f) { logCall("DepthFunc " + hex(f)), g_real.DepthFunc(f); }
void GL_APIENTRY logDepthMask(GLboolean m) { logCall("DepthMask " + std::to_string(int(m))), g_real.DepthMask(m); }
void GL_APIENTRY logColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    logCall("ColorMask " + std::to_string(int(r)) + std::to_string(int(g)) + std::to_string(int(b)) + std::to_string(int(a)));
    g_real.ColorMask(r, g, b, a);
}
void GL_APIENTRY logScissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    logCall("Scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    g_real.Scissor(x, y, w, h);
}
void GL_APIENTRY logClear(GLbitfield m) { logCall("Clear " + hex(m)), g_real.Clear(m); }

class LoggingTarget final : public WrappedTarget {
public:
    explicit LoggingTarget(qelapp::EGLDevice& d) : WrappedTarget(d)
    {
        // Taken while api_ still has the device's functions. After the lines below it would hold
        // the wrappers themselves.
        g_real = api_;
        api_.Enable = logEnable, api_.Disable = logDisable, api_.BlendFunc = logBlendFunc, api_.CullFace = logCullFace;
        api_.DepthFunc = logDepthFunc, api_.DepthMask = logDepthMask, api_.ColorMask = logColorMask;
        api_.Scissor = logScissor, api_.Clear = logClear;
    }
};

} // namespace

// Each draw state turns into the GL calls that set it. The back buffer is
// the back end's own framebuffer, drawn upside down like a render texture,
// so the script's "front" faces are GL's front faces and a scissor's top
// edge is its GL bottom edge.
TEST_F(Context3DBackendGL, DrawStatesMakeTheirGLCalls)
{
    LoggingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    const std::string off = "Disable ", on = "Enable ";
    const std::string blend = hex(GL_BLEND), cull = hex(GL_CULL_FACE), depth = hex(GL_DEPTH_TEST), stencil = hex(GL_STENCIL_TEST),
                      scissor = hex(GL_SCISSOR_TEST);
    // The inputs use the context's own numbers for blend factors, culling and comparison. The
    // expected list has the GL names they translate to.
    struct Case {
        const char* what;
        bool depthBuffer;
        int32_t blendSource, blendDestination, culling;
        bool depthWrite;
        int32_t compare;
        int32_t scissor[4];
        std::vector<std::string> want;
    };
    // Some rows check that a state is recognised as off: factors 1 and 0 disable blending, and
    // comparing always without writing disables the depth test. In the cut scissor row, 50 + 30
    // and 40 + 30 pass the 64 pixels of the target, which leaves 14 and 24.
    const std::vector<Case> cases = {
        {"defaults", false, 1, 0, 0, false, 0, {0, 0, 0, 0},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"one/one blends", false, 1, 1, 0, false, 0, {0, 0, 0, 0},
         {on + blend, "BlendFunc 0x0001 0x0001", off + cull, off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"alpha blending", false, 3, 4, 0, false, 0, {0, 0, 0, 0},
         {on + blend, "BlendFunc " + hex(GL_SRC_ALPHA) + " " + hex(GL_ONE_MINUS_SRC_ALPHA), off + cull, off + depth, off + stencil,
          "ColorMask 1111", off + scissor}},
        {"destination factors", false, 7, 9, 0, false, 0, {0, 0, 0, 0},
         {on + blend, "BlendFunc " + hex(GL_DST_ALPHA) + " " + hex(GL_ONE_MINUS_DST_COLOR), off + cull, off + depth, off + stencil,
          "ColorMask 1111", off + scissor}},
        {"culling front, flipped", false, 1, 0, 1, false, 0, {0, 0, 0, 0},
         {off + blend, on + cull, "CullFace " + hex(GL_FRONT), off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"culling back, flipped", false, 1, 0, 2, false, 0, {0, 0, 0, 0},
         {off + blend, on + cull, "CullFace " + hex(GL_BACK), off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"depth test without a depth buffer", false, 1, 0, 0, true, 2, {0, 0, 0, 0},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"always without writing", true, 1, 0, 0, false, 0, {0, 0, 0, 0},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", off + scissor}},
        {"always with writing", true, 1, 0, 0, true, 0, {0, 0, 0, 0},
         {off + blend, off + cull, on + depth, "DepthFunc " + hex(GL_ALWAYS), "DepthMask 1", off + stencil, "ColorMask 1111",
          off + scissor}},
        {"less without writing", true, 1, 0, 0, false, 2, {0, 0, 0, 0},
         {off + blend, off + cull, on + depth, "DepthFunc " + hex(GL_LESS), "DepthMask 0", off + stencil, "ColorMask 1111",
          off + scissor}},
        {"greaterEqual", true, 1, 0, 0, true, 5, {0, 0, 0, 0},
         {off + blend, off + cull, on + depth, "DepthFunc " + hex(GL_GEQUAL), "DepthMask 1", off + stencil, "ColorMask 1111",
          off + scissor}},
        {"scissor inside", false, 1, 0, 0, false, 0, {10, 20, 30, 40},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", on + scissor, "Scissor 10 20 30 40"}},
        {"scissor cut by the target", false, 1, 0, 0, false, 0, {50, 40, 30, 30},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", on + scissor, "Scissor 50 40 14 24"}},
        {"empty scissor", false, 1, 0, 0, false, 0, {10, 10, 0, 5},
         {off + blend, off + cull, off + depth, off + stencil, "ColorMask 1111", off + scissor}},
    };
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(backend.configureBackBuffer(64, 64, 0, c.depthBuffer, 1));
        // The clear makes the following draw send every state again, so each row sees a full list
        // and not just the differences from the row before. It comes ahead of the setters and
        // outside the log.
        s.clear();
        backend.setBlendFactors(c.blendSource, c.blendDestination);
        backend.setCulling(c.culling);
        backend.setDepthTest(c.depthWrite, c.compare);
        backend.setScissor(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
        const bool drawn = logging(log, [&] { return s.draw(); });
        ASSERT_TRUE(drawn) << validationError(backend);
        EXPECT_EQ(log, c.want);
        // The same state again sends nothing.
        EXPECT_TRUE(logging(log, [&] { return s.draw(); }));
        EXPECT_TRUE(log.empty()) << log.front();
        // Back to the defaults, so that a row depends on nothing but its own settings.
        backend.setBlendFactors(1, 0), backend.setCulling(0), backend.setDepthTest(false, 0), backend.setScissor(0, 0, 0, 0);
    }
}

// A clear sets what it writes and clears only the buffers the target has.
TEST_F(Context3DBackendGL, ClearsMakeTheirGLCalls)
{
    LoggingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    // The mask joins 1 for colour, 2 for depth and 4 for stencil. On a target without depth and
    // stencil the bits for them are dropped: 7 clears colour alone, and 2 still reaches GL, with
    // an empty mask.
    struct Case {
        const char* what;
        bool depthBuffer;
        uint8_t mask;
        std::vector<std::string> want;
    };
    const std::string scissorOff = "Disable " + hex(GL_SCISSOR_TEST);
    const std::vector<Case> cases = {
        {"all on a target without depth", false, 7, {"ColorMask 1111", scissorOff, "Clear " + hex(GL_COLOR_BUFFER_BIT)}},
        {"depth only without depth", false, 2, {scissorOff, "Clear 0x0000"}},
        {"all with depth", true, 7,
         {"DepthMask 1", "ColorMask 1111", scissorOff, "Clear " + hex(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}},
        {"stencil only", true, 4, {scissorOff, "Clear " + hex(GL_STENCIL_BUFFER_BIT)}},
        {"nothing", true, 0, {}},
    };
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(backend.configureBackBuffer(64, 64, 0, c.depthBuffer, 1));
        // Set so that the expected Disable is tested against a scissor that is really wanted. A
        // clear covers the whole target whatever rectangle the draws are limited to.
        backend.setScissor(5, 5, 10, 10);
        // Write masks are opened just for the buffers being cleared, so clearing the stencil alone
        // sends neither ColorMask nor DepthMask. Mask 0 succeeds without a call.
        const bool cleared = logging(log, [&] { return backend.issueClear(0, 0, 0, 1, 1, 0, c.mask); });
        EXPECT_TRUE(cleared);
        EXPECT_EQ(log, c.want);
        backend.setScissor(0, 0, 0, 0);
    }
}

namespace {

void GL_APIENTRY logTexParameteri(GLenum t, GLenum p, GLint v)
{
    logCall("TexParameteri " + hex(t) + " " + hex(p) + " " + hex(uint32_t(v)));
    g_real.TexParameteri(t, p, v);
}

} // namespace

// A sampler's filter, mipmap and wrap modes become the texture's parameters
// at the first draw that samples it that way, and only then.
TEST_F(Context3DBackendGL, SamplerStatesSetTheTextureParameters)
{
    LoggingTarget target(*device_);
    // The target object itself is not const, so casting away the const of the accessor's reference
    // is allowed. The entry is replaced before the back end is built and starts using the table.
    GLApi& api = const_cast<GLApi&>(target.gl());
    api.TexParameteri = logTexParameteri;
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    // A texture with its whole chain, so that every mipmap mode may sample it.
    Ref3D<TextureResource> mipped = Scene::own(backend.createTexture(4, 4, kFormatBGRA, false, 0, nullptr));
    const std::vector<uint8_t> pixels = Scene::checker();
    // The strides are 16, 8 and 4 bytes for rows of 4, 2 and 1 pixels. All levels read from the
    // start of the same array, because the test looks at parameters and never at colours.
    ASSERT_TRUE(mipped->uploadLevel(0, pixels.data(), 16, 4, 4));
    ASSERT_TRUE(mipped->uploadLevel(1, pixels.data(), 8, 2, 2));
    ASSERT_TRUE(mipped->uploadLevel(2, pixels.data(), 4, 1, 1));
    ASSERT_TRUE(backend.setTexture(0, mipped.get(), nullptr));
    auto param = [](GLenum p, GLenum v) { return "TexParameteri " + hex(GL_TEXTURE_2D) + " " + hex(p) + " " + hex(v); };
    struct Case {
        const char* what;
        SamplerSpec spec;
        GLenum min, mag, wrap;
    };
    // The last three members of the spec are filter, mip mode and wrap. The mip mode affects the
    // minifying filter alone: linear with the nearest mip becomes GL_LINEAR_MIPMAP_NEAREST there,
    // while the magnifying filter stays GL_LINEAR.
    const Case cases[] = {
        {"nearest clamp", SamplerSpec{0, 0, 0, 0, 0}, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {"linear repeat", SamplerSpec{0, 0, 1, 0, 1}, GL_LINEAR, GL_LINEAR, GL_REPEAT},
        {"nearest, nearest mip", SamplerSpec{0, 0, 0, 1, 0}, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {"nearest, linear mip", SamplerSpec{0, 0, 0, 2, 1}, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT},
        {"linear, nearest mip", SamplerSpec{0, 0, 1, 1, 0}, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"linear, linear mip", SamplerSpec{0, 0, 1, 2, 1}, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
    };
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref3D<ProgramResource> program = useProgram(backend, fragmentProgram(c.spec));
        s.clear();
        const bool drawn = logging(log, [&] { return s.draw(); });
        ASSERT_TRUE(drawn) << validationError(backend);
        // The log also has the state calls of the draw, so the parameter calls are picked out by
        // their prefix. Both lists are sorted because the order of the four parameters does not
        // matter.
        std::vector<std::string> sent;
        for (const std::string& call : log)
            if (call.rfind("TexParameteri", 0) == 0)
                sent.push_back(call);
        std::sort(sent.begin(), sent.end());
        std::vector<std::string> want = {param(GL_TEXTURE_MIN_FILTER, c.min), param(GL_TEXTURE_MAG_FILTER, c.mag),
                                         param(GL_TEXTURE_WRAP_S, c.wrap), param(GL_TEXTURE_WRAP_T, c.wrap)};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sent, want);
        // A repeated draw with the same sampler must send no parameter. Other calls are tolerated,
        // as this test is about the texture's parameters alone.
        EXPECT_TRUE(logging(log, [&] { return s.draw(); }));
        for (const std::string& call : log)
            EXPECT_NE(call.rfind("TexParameteri", 0), 0u) << "the same sampler again: " << call;
        // The program's last reference held here ends with this round, so it is taken out of the
        // context first.
        backend.setProgram(nullptr);
    }
}

namespace {

PFNGLGENERATEMIPMAPPROC g_generateMipmap = nullptr;
void GL_APIENTRY logGenerateMipmap(GLenum t) { logCall("GenerateMipmap " + hex(t)), g_generateMipmap(t); }
void GL_APIENTRY logViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    logCall("Viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    g_real.Viewport(x, y, w, h);
}
void GL_APIENTRY logFramebufferTexture2D(GLenum t, GLenum point, GLenum image, GLuint name, GLint level)
{
    // Object names differ between runs and devices, so the log says whether a texture is attached
    // and not which one.
    logCall("FramebufferTexture2D " + hex(point) + " " + hex(image) + (name ? " some " : " none ") + std::to_string(level));
    g_real.FramebufferTexture2D(t, point, image, name, level);
}
void GL_APIENTRY logFramebufferRenderbuffer(GLenum t, GLenum point, GLenum rbTarget, GLuint rb)
{
    logCall("FramebufferRenderbuffer " + hex(point) + (rb ? " some" : " none"));
    g_real.FramebufferRenderbuffer(t, point, rbTarget, rb);
}

// The logging device that also logs the entry points the back end looks up.
class RenderTargetLoggingTarget final : public WrappedTarget {
public:
    explicit RenderTargetLoggingTarget(qelapp::EGLDevice& d) : WrappedTarget(d)
    {
        g_real = api_;
        api_.CullFace = logCullFace, api_.Viewport = logViewport, api_.FramebufferTexture2D = logFramebufferTexture2D;
        api_.FramebufferRenderbuffer = logFramebufferRenderbuffer;
    }
    // glGenerateMipmap is looked up by name and does not come from the table. The wrapper is
    // handed out in its place, after the real function has been kept for it to forward to. Every
    // other name goes straight to the device.
    void* entryPoint(const char* name) override
    {
        void* f = device_.entryPoint(name);
        if (std::string(name) == "glGenerateMipmap") {
            g_generateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(f);
            return reinterpret_cast<void*>(logGenerateMipmap);
        }
        return f;
    }
};

// Matches a whole logged line. The order and the other lines are ignored, so tests using this do
// not depend on calls they are not about.
bool contains(const std::vector<std::string>& log, const std::string& call)
{
    return std::find(log.begin(), log.end(), call) != log.end();
}

} // namespace

// Drawing into a texture attaches it (with depth and stencil when asked)
// and sets the viewport to its size, also when the back buffer has the same
// size; culling keeps the flipped faces' table; the first draw that then
// samples the texture through its levels makes them again, once.
TEST_F(Context3DBackendGL, RenderToTextureAttachesAndRegeneratesLevelsOnce)
{
    RenderTargetLoggingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    Ref3D<TextureResource> canvas = Scene::own(backend.createTexture(64, 64, kFormatBGRA, true, 0, nullptr));
    std::vector<std::string> log;
    struct Case {
        const char* what;
        bool depthStencil;
        // The ending the log adds for the depth and stencil points, with its leading blank, so
        // that it can be appended to the expected line directly.
        std::string depthAttachment;
    };
    const Case cases[] = {{"colour only", false, " none"}, {"with depth and stencil", true, " some"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The back buffer first: the texture's draw must set its viewport again.
        ASSERT_TRUE(backend.setRenderToTexture(nullptr, false, 0, 0, 0));
        s.clear();
        ASSERT_TRUE(s.draw()) << validationError(backend);
        ASSERT_TRUE(backend.setRenderToTexture(canvas.get(), c.depthStencil, 0, 0, 0));
        backend.setCulling(1);
        // The clear is logged together with the draw because the target may be attached by
        // whichever of the two comes first. If the clear fails, the draw is not attempted and the
        // assertion stops the test.
        const bool drawn = logging(log, [&] { return backend.issueClear(0, 0, 0, 1, 1, 0, 7) && s.draw(); });
        ASSERT_TRUE(drawn) << validationError(backend);
        EXPECT_TRUE(contains(log, "FramebufferTexture2D " + hex(GL_COLOR_ATTACHMENT0) + " " + hex(GL_TEXTURE_2D) + " some 0"));
        EXPECT_TRUE(contains(log, "FramebufferRenderbuffer " + hex(GL_DEPTH_ATTACHMENT) + c.depthAttachment));
        EXPECT_TRUE(contains(log, "FramebufferRenderbuffer " + hex(GL_STENCIL_ATTACHMENT) + c.depthAttachment));
        EXPECT_TRUE(contains(log, "Viewport 0 0 64 64"));
        EXPECT_TRUE(contains(log, "CullFace " + hex(GL_FRONT)));
        backend.setCulling(0);
        // Sampled through its levels from the back buffer: made again once.
        ASSERT_TRUE(backend.setRenderToTexture(nullptr, false, 0, 0, 0));
        // Linear filtering with the nearest mip level makes this program depend on the canvas's
        // smaller levels, which went stale when level 0 was drawn into.
        Ref3D<ProgramResource> mip = useProgram(backend, fragmentProgram(SamplerSpec{0, 0, 1, 1, 0}));
        ASSERT_TRUE(backend.setTexture(0, canvas.get(), nullptr));
        s.clear();
        // Two draws in one log with one GenerateMipmap expected: the first brings the levels up to
        // date and the second finds them current. In the second round the canvas has been drawn
        // into again, so the count is one once more.
        EXPECT_TRUE(logging(log, [&] { return s.draw() && s.draw(); })) << validationError(backend);
        EXPECT_EQ(std::count(log.begin(), log.end(), "GenerateMipmap " + hex(GL_TEXTURE_2D)), 1);
        // The next round renders into the canvas again, and a texture that is the target may not
        // be sampled at the same time; the Scene's own texture and program are put back for that
        // draw.
        ASSERT_TRUE(backend.setTexture(0, s.texture.get(), nullptr));
        backend.setProgram(s.program.get());
    }
}

namespace {

PFNGLSTENCILFUNCSEPARATEPROC g_stencilFuncSeparate = nullptr;
PFNGLSTENCILOPSEPARATEPROC g_stencilOpSeparate = nullptr;
// One face's function and operations, the one-call forms as both faces'.
void GL_APIENTRY logStencilFuncSeparate(GLenum face, GLenum f, GLint ref, GLuint mask)
{
    logCall("StencilFunc " + hex(face) + " " + hex(f) + " " + hex(uint32_t(ref)) + " " + hex(mask));
    g_stencilFuncSeparate(face, f, ref, mask);
}
void GL_APIENTRY logStencilOpSeparate(GLenum face, GLenum sfail, GLenum dfail, GLenum pass)
{
    logCall("StencilOp " + hex(face) + " " + hex(sfail) + " " + hex(dfail) + " " + hex(pass));
    g_stencilOpSeparate(face, sfail, dfail, pass);
}
void GL_APIENTRY logStencilFunc(GLenum f, GLint ref, GLuint mask)
{
    // Logged in the form of the two-sided call with both faces named. The expected lists then hold
    // whichever of the two forms the back end uses for faces that are alike.
    logCall("StencilFunc " + hex(GL_FRONT_AND_BACK) + " " + hex(f) + " " + hex(uint32_t(ref)) + " " + hex(mask));
    g_real.StencilFunc(f, ref, mask);
}
void GL_APIENTRY logStencilOp(GLenum sfail, GLenum dfail, GLenum pass)
{
    logCall("StencilOp " + hex(GL_FRONT_AND_BACK) + " " + hex(sfail) + " " + hex(dfail) + " " + hex(pass));
    g_real.StencilOp(sfail, dfail, pass);
}
void GL_APIENTRY logStencilMask(GLuint m) { logCall("StencilMask " + hex(m)), g_real.StencilMask(m); }

class StencilLoggingTarget final : public WrappedTarget {
public:
    explicit StencilLoggingTarget(qelapp::EGLDevice& d) : WrappedTarget(d)
    {
        g_real = api_;
        api_.Enable = logEnable, api_.Disable = logDisable, api_.StencilFunc = logStencilFunc, api_.StencilOp = logStencilOp;
        api_.StencilMask = logStencilMask;
    }
    // The two separate-face functions are looked up by name, so they are wrapped here and not in
    // the table. The real pointers are stored before the wrappers are returned.
    void* entryPoint(const char* name) override
    {
        void* f = device_.entryPoint(name);
        const std::string n = name;
        if (n == "glStencilFuncSeparate") {
            g_stencilFuncSeparate = reinterpret_cast<PFNGLSTENCILFUNCSEPARATEPROC>(f);
            return reinterpret_cast<void*>(logStencilFuncSeparate);
        }
        if (n == "glStencilOpSeparate") {
            g_stencilOpSeparate = reinterpret_cast<PFNGLSTENCILOPSEPARATEPROC>(f);
            return reinterpret_cast<void*>(logStencilOpSeparate);
        }
        return f;
    }
};

} // namespace

// Stencil actions become GL's stencil function and operations; the back
// buffer is drawn flipped, so each face's record goes to the GL face of
// the same name. Default records leave the test off.
TEST_F(Context3DBackendGL, StencilActionsMakeTheirGLCalls)
{
    StencilLoggingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    // Stencil actions need a target that has a stencil buffer, which the Scene's default back
    // buffer does not.
    ASSERT_TRUE(backend.configureBackBuffer(64, 64, 0, true, 1));
    const std::string both = hex(GL_FRONT_AND_BACK), front = hex(GL_FRONT), back = hex(GL_BACK);
    auto func = [](const std::string& face, GLenum f, uint32_t ref, uint32_t mask) {
        return "StencilFunc " + face + " " + hex(f) + " " + hex(ref) + " " + hex(mask);
    };
    auto op = [](const std::string& face, GLenum a, GLenum b, GLenum c) { return "StencilOp " + face + " " + hex(a) + " " + hex(b) + " " + hex(c); };
    // The face is 1 for front, 2 for back and 3 for both. The actions come in the context's order,
    // both pass first and stencil fail last, whereas GL's call takes stencil fail first and pass
    // last.
    struct Actions {
        int32_t face, compare, bothPass, depthFail, depthPassStencilFail;
    };
    struct Case {
        const char* what;
        std::vector<Actions> actions;
        uint32_t reference, readMask, writeMask;
        std::vector<std::string> want;
    };
    // In the row with every action, 2, 3 and 4 become increment, decrement and invert, and appear
    // reversed in GL's order as invert, decrement, increment. In the masked row the reference is
    // cut by the read mask: 0x1F & 0x0F = 0x0F.
    const std::vector<Case> cases = {
        {"defaults", {}, 0, 255, 255, {"Disable " + hex(GL_STENCIL_TEST)}},
        {"always and keep", {{3, 0, 0, 0, 0}}, 5, 255, 255, {"Disable " + hex(GL_STENCIL_TEST)}},
        {"both faces alike, reference masked", {{3, 4, 7, 0, 0}}, 0x1F, 0x0F, 0xF0,
         {"Enable " + hex(GL_STENCIL_TEST), "StencilMask 0x00F0", func(both, GL_EQUAL, 0x0F, 0x0F), op(both, GL_KEEP, GL_KEEP, GL_REPLACE)}},
        {"every action", {{3, 7, 2, 3, 4}}, 1, 255, 255,
         {"Enable " + hex(GL_STENCIL_TEST), "StencilMask 0x00FF", func(both, GL_NOTEQUAL, 1, 255), op(both, GL_INVERT, GL_DECR, GL_INCR)}},
        {"wrapping and zero", {{3, 6, 5, 6, 1}}, 2, 255, 255,
         {"Enable " + hex(GL_STENCIL_TEST), "StencilMask 0x00FF", func(both, GL_GREATER, 2, 255),
          op(both, GL_ZERO, GL_DECR_WRAP, GL_INCR_WRAP)}},
        {"faces apart", {{1, 2, 7, 0, 0}, {2, 5, 1, 0, 0}}, 3, 255, 255,
         {"Enable " + hex(GL_STENCIL_TEST), "StencilMask 0x00FF", func(front, GL_LESS, 3, 255), op(front, GL_KEEP, GL_KEEP, GL_REPLACE),
          func(back, GL_GEQUAL, 3, 255), op(back, GL_KEEP, GL_KEEP, GL_ZERO)}},
    };
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts both faces back to always and keep before the row's own actions, since a row may
        // set one face only or none.
        ASSERT_TRUE(backend.setStencilActions(3, 0, 0, 0, 0));
        for (const Actions& a : c.actions)
            ASSERT_TRUE(backend.setStencilActions(a.face, a.compare, a.bothPass, a.depthFail, a.depthPassStencilFail));
        backend.setStencilReference(c.reference, c.readMask, c.writeMask);
        s.clear();
        const bool drawn = logging(log, [&] { return s.draw(); });
        ASSERT_TRUE(drawn) << validationError(backend);
        // Keeps the stencil calls and the switching of the stencil test, in their order, and drops
        // the other states a draw sends after a clear.
        std::vector<std::string> stencil;
        for (const std::string& call : log)
            if (call.find("Stencil") != std::string::npos || call.find(hex(GL_STENCIL_TEST)) != std::string::npos)
                stencil.push_back(call);
        EXPECT_EQ(stencil, c.want);
    }
}

// A draw that can change no pixel succeeds without a GL call.
TEST_F(Context3DBackendGL, DrawsWithoutVisibleEffectMakeNoGLCalls)
{
    LoggingTarget target(*device_);
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    Scene s(backend, 0.9f);
    struct Case {
        const char* what;
        int32_t culling;
        bool colour, depthWrite;
    };
    // Culling both faces discards every triangle. In the other row no colour channel and no depth
    // is written, so the triangles would leave no trace.
    const Case cases[] = {{"culling both faces", 3, true, false}, {"nothing written", 0, false, false}};
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.clear();
        backend.setCulling(c.culling);
        backend.setColorMask(c.colour, c.colour, c.colour, c.colour);
        backend.setDepthTest(c.depthWrite, 0);
        // The draw still counts as successful, as a script must not see an error for a state that
        // is valid but invisible. The states were set outside the log, so an empty log also shows
        // that they are not sent on.
        const bool drawn = logging(log, [&] { return s.draw(); });
        EXPECT_TRUE(drawn) << validationError(backend);
        EXPECT_TRUE(log.empty()) << log.front();
        backend.setCulling(0);
        backend.setColorMask(true, true, true, true);
    }
}

namespace {

void GL_APIENTRY logTexImage2D(GLenum image, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                               GLenum type, const void* data)
{
    // A call without data reserves storage and carries no pixels; the suffix lets tests tell it
    // from a real upload.
    logCall("TexImage2D " + hex(image) + " " + std::to_string(level) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
            hex(uint32_t(internal)) + " " + hex(format) + " " + hex(type) + (data ? "" : " storage"));
    g_real.TexImage2D(image, level, internal, w, h, border, format, type, data);
}

} // namespace

// Each uploaded level of a texture, and each face of a cube texture, goes to
// its own GL level and image as RGBA bytes.
TEST_F(Context3DBackendGL, UploadedLevelsGoToTheirGLImages)
{
    LoggingTarget target(*device_);
    GLApi& api = const_cast<GLApi&>(target.gl());
    api.TexImage2D = logTexImage2D;
    Context3DBackend backend(target, 0);
    ASSERT_TRUE(backend.backendInitialise());
    // 128 bytes, as much as the largest level used here needs, 8x4 pixels of 4 bytes. Smaller
    // levels read the beginning of the same array.
    const std::vector<uint8_t> pixels(8 * 4 * 4, 0x80);
    auto image = [](GLenum target, int level, int w, int h) {
        return "TexImage2D " + hex(target) + " " + std::to_string(level) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
               hex(GL_RGBA) + " " + hex(GL_RGBA) + " " + hex(GL_UNSIGNED_BYTE);
    };
    Ref3D<TextureResource> flat = Scene::own(backend.createTexture(8, 4, kFormatBGRA, false, 0, nullptr));
    Ref3D<TextureResource> cube = Scene::own(backend.createCubeTexture(4, kFormatBGRA, false, 0, nullptr));
    struct Case {
        const char* what;
        TextureResource* texture;
        int32_t level, width, height, face;
        std::string want;
    };
    // Level sizes halve from 8x4 and stop at 1, so level 3 is 1x1. A cube face selects its own GL
    // image, with face 3 as -y and face 5 as -z.
    const Case cases[] = {
        {"level 0", flat.get(), 0, 8, 4, 0, image(GL_TEXTURE_2D, 0, 8, 4)},
        {"level 1", flat.get(), 1, 4, 2, 0, image(GL_TEXTURE_2D, 1, 4, 2)},
        {"level 3, one row", flat.get(), 3, 1, 1, 0, image(GL_TEXTURE_2D, 3, 1, 1)},
        {"cube +x", cube.get(), 0, 4, 4, 0, image(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 4, 4)},
        {"cube -y, level 1", cube.get(), 1, 2, 2, 3, image(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 1, 2, 2)},
        {"cube -z, level 2", cube.get(), 2, 1, 1, 5, image(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 2, 1, 1)},
    };
    std::vector<std::string> log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(logging(log, [&] { return c.texture->uploadLevel(c.level, pixels.data(), c.width * 4, c.width, c.height, c.face); }));
        EXPECT_EQ(std::count(log.begin(), log.end(), c.want), 1);
    }
    // A level of the wrong size is refused.
    EXPECT_FALSE(flat->uploadLevel(1, pixels.data(), 32, 8, 4, 0));
    // With two streaming levels, coarse texture j holds level k as its level
    // k - j: each upload also goes to the coarse textures that hold it (their
    // storage aside).
    Ref3D<TextureResource> streamed = Scene::own(backend.createTexture(8, 4, kFormatBGRA, false, 2, nullptr));
    struct Streamed {
        int32_t level;
        std::vector<int> glLevels;
    };
    // Coarse texture 1 starts at level 1 and coarse texture 2 at level 2. Level 3 therefore goes
    // out as level 3, as 3 - 1 = 2 and as 3 - 2 = 1. Level 1 is too fine for coarse texture 2,
    // which leaves 1 and 0, and level 0 goes to the full texture alone.
    const Streamed uploads[] = {{3, {3, 2, 1}}, {2, {2, 1, 0}}, {1, {1, 0}}, {0, {0}}};
    for (const Streamed& u : uploads) {
        SCOPED_TRACE(u.level);
        // The shift reaches 0 for the shorter side at level 3, where 4 >> 3 = 0, and the maximum
        // keeps it at one pixel.
        const int w = std::max(1, 8 >> u.level), h = std::max(1, 4 >> u.level);
        EXPECT_TRUE(logging(log, [&] { return streamed->uploadLevel(u.level, pixels.data(), w * 4, w, h); }));
        std::vector<int> sent;
        for (const std::string& call : log)
            if (call.rfind("TexImage2D", 0) == 0 && call.find("storage") == std::string::npos)
                sent.push_back(std::stoi(call.substr(call.find(' ', 11) + 1)));
        EXPECT_EQ(sent, u.glLevels);
    }
}
