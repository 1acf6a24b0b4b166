// Triangle meshes built from drawTriangles arrays: indices copied as 16-bit
// values up to the first one out of range, whole triangles only; meshes of
// 65,535 vertices and more expanded into plain triangles; texture
// coordinates of two a vertex take t = 1; the fill copied, its matrix kept
// without texture coordinates and an identity texture matrix with them.
#include <gtest/gtest.h>

#include <vector>

#include "render/gpu/GPUTriangleMesh.h"

using namespace coreplayer;

namespace {

// Feeds GPUMeshDescription values to buildTriangleMesh and compares the returned mesh with counts,
// coordinates and fill settings worked out by hand. The description takes raw pointers to arrays
// and a fill that the test owns, so these are declared before it and outlive the call. A
// successful build is expected to clear the description, which is why each case fills a new one.
// Mesh vertices are read as five floats each, x, y, u, v, t, so vertex k starts at 5 * k. The
// first test covers index cutting and expansion, the second texture coordinates and the fill's
// matrix, the last the inputs that give null.
struct MeshCase {
    const char* name;
    std::vector<int32_t> indices;
    int32_t vertexCount;
    // Zero both when no whole triangle survives the cut and when the mesh is expanded.
    int32_t wantIndices;  // in the mesh
    // The source count for an indexed mesh; for an expanded one, the number of indices that
    // survive the cut.
    int32_t wantVertices; // in the mesh
};

// Rows of 300 points, 20 apart, so vertex 301 lies at (20, 20). No two vertices coincide, so a
// copy made from the wrong index shows up in the comparison.
std::vector<float> grid(int32_t n)
{
    std::vector<float> v(size_t(n) * 2);
    for (int32_t i = 0; i < n; ++i) {
        v[size_t(i) * 2] = float(i % 300) * 20;
        v[size_t(i) * 2 + 1] = float(i / 300) * 20;
    }
    return v;
}

} // namespace

TEST(GPUTriangleMesh, IndicesAreCutAtTheLastWholeTriangle)
{
    std::vector<int32_t> big;
    // Overlapping triples end at index 69999, the last valid one for 70000 vertices: 69998
    // triangles, 209994 indices.
    for (int32_t i = 0; i < 70000 - 2; ++i)
        big.insert(big.end(), {i, i + 1, i + 2});
    std::vector<int32_t> bigCut = big;
    bigCut[7] = 70000; // out of range: two whole triangles before it
    // The first bad index equals the vertex count, as 4 does with 4 vertices. A list cut to
    // nothing still gives a mesh that keeps its vertices, and without indices all 7 remain
    // although 7 is no multiple of three.
    const MeshCase cases[] = {
        {"seven indices", {0, 1, 2, 2, 3, 0, 1}, 4, 6, 4},
        {"minus one fourth", {0, 1, 2, -1, 3, 0}, 4, 3, 4},
        {"out of range first", {4, 1, 2}, 4, 0, 4},
        {"no indices", {}, 7, 0, 7},
        {"70000 vertices expanded", big, 70000, 0, int32_t(big.size())},
        {"70000 vertices cut", bigCut, 70000, 0, 6},
        {"65534 vertices indexed", {0, 65533, 1}, 65534, 3, 65534},
        {"65535 vertices expanded", {0, 65534, 1}, 65535, 0, 3},
    };
    GPUColorFill colour;
    colour.setColor(0x80ff0000);
    for (const MeshCase& c : cases) {
        const std::vector<float> v = grid(c.vertexCount);
        GPUMeshDescription d;
        d.vertices = v.data();
        d.vertexCount = c.vertexCount;
        d.indices = c.indices.empty() ? nullptr : c.indices.data();
        d.indexCount = int32_t(c.indices.size());
        d.culling = -1;
        d.fill = &colour;
        auto mesh = buildTriangleMesh(d);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(d.vertices, nullptr) << c.name << ": the description is left empty";
        EXPECT_EQ(d.fill, nullptr) << c.name;
        EXPECT_EQ(mesh->indexCount, c.wantIndices) << c.name;
        EXPECT_EQ(int32_t(mesh->indices.size()), c.wantIndices) << c.name;
        EXPECT_EQ(mesh->vertexCount, c.wantVertices) << c.name;
        EXPECT_EQ(mesh->vertices.size(), size_t(c.wantVertices) * 5) << c.name;
        // Five 4-byte floats a vertex and two bytes an index: the seven-index case is 4 * 20 + 6 *
        // 2 = 92.
        EXPECT_EQ(mesh->byteSize(), size_t(c.wantVertices) * 20 + size_t(c.wantIndices) * 2) << c.name;
        EXPECT_EQ(mesh->culling, -1) << c.name;
        ASSERT_TRUE(mesh->hasFill()) << c.name;
        EXPECT_EQ(static_cast<GPUColorFill&>(*mesh->fill).colour, 0x80ff0000u) << c.name;
        // Expanded triangles are copies of the vertices the indices named.
        if (c.vertexCount >= GPUTriangleMesh::kMaxIndexedVertices)
            for (int32_t k = 0; k < c.wantVertices; ++k) {
                // The cut keeps a prefix of the list, so expanded vertex k comes from index k.
                const int32_t i = c.indices[size_t(k)];
                // A fatal check stops at the first mismatch instead of reporting up to 209994
                // vertices.
                ASSERT_EQ(mesh->vertices[size_t(k) * 5], v[size_t(i) * 2]) << c.name << " at " << k;
                ASSERT_EQ(mesh->vertices[size_t(k) * 5 + 1], v[size_t(i) * 2 + 1]) << c.name << " at " << k;
            }
    }
}

TEST(GPUTriangleMesh, TextureCoordinatesAndFill)
{
    const std::vector<float> v = {0, 0, 100, 0, 0, 100};
    const std::vector<float> uv = {0.25f, 0.5f, 1, 0, 0, 1};
    const std::vector<float> uvt = {0.25f, 0.5f, 2, 1, 0, 0.5f, 0, 1, 4};
    GPUBitmapFill source;
    source.repeat = 1;
    source.smooth = 1;
    // The scales are 16.16 fixed point and are expected back as 2.0 and 3.0; the translations are
    // plain numbers, so 40 stays 40.
    source.setMatrix(MATRIX{2 * 65536, 0, 0, 3 * 65536, 40, 60, 0});
    struct Case {
        const char* name;
        const float* uvt;
        // Tells whether the array steps by three floats a vertex or by two.
        int32_t hasT;
        float u0, v0, t0, t2;
    } cases[] = {
        {"uv", uv.data(), 0, 0.25f, 0.5f, 1.0f, 1.0f},
        {"uvt", uvt.data(), 1, 0.25f, 0.5f, 2.0f, 4.0f},
        {"none", nullptr, 0, 0, 0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        GPUMeshDescription d;
        d.vertices = v.data();
        d.vertexCount = 3;
        d.uvt = c.uvt;
        d.uvtHasT = c.hasT;
        d.fill = &source;
        auto mesh = buildTriangleMesh(d);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->vertices[2], c.u0) << c.name;
        EXPECT_EQ(mesh->vertices[3], c.v0) << c.name;
        EXPECT_EQ(mesh->vertices[4], c.t0) << c.name;
        // Float 14 is 2 * 5 + 4, the t of the third vertex.
        EXPECT_EQ(mesh->vertices[14], c.t2) << c.name;
        // (u, v) pairs map as (u, v, 1): both on the texels' centres.
        EXPECT_EQ(mesh->perspective, c.uvt != nullptr) << c.name;
        ASSERT_EQ(mesh->fill->kind, GPUFill::kBitmap) << c.name;
        const auto& f = static_cast<const GPUBitmapFill&>(*mesh->fill);
        EXPECT_EQ(f.repeat, 1) << c.name;
        EXPECT_EQ(f.smooth, 1) << c.name;
        if (c.uvt) {
            // The source scales of 2 and 3 must not show here: the diagonal is 1.
            EXPECT_EQ(f.textureMatrixGiven, 1) << c.name;
            EXPECT_EQ(f.projected, 1) << c.name;
            EXPECT_EQ(f.matrix4[0], 1.0f) << c.name;
            EXPECT_EQ(f.matrix4[5], 1.0f) << c.name;
            EXPECT_EQ(f.matrix4[15], 1.0f) << c.name;
        } else {
            EXPECT_EQ(f.textureMatrixGiven, 0) << c.name;
            EXPECT_EQ(f.matrix[0], 2.0f) << c.name;
            EXPECT_EQ(f.matrix[3], 3.0f) << c.name;
            EXPECT_EQ(f.matrix[4], 40.0f) << c.name;
        }
    }
}

TEST(GPUTriangleMesh, DescriptionsWithoutVerticesOrFillGiveNoMesh)
{
    const std::vector<float> v = {0, 0, 100, 0, 0, 100};
    GPUColorFill colour;
    GPUMeshDescription none;
    none.fill = &colour;
    EXPECT_EQ(buildTriangleMesh(none), nullptr);
    GPUMeshDescription noFill;
    noFill.vertices = v.data();
    noFill.vertexCount = 3;
    EXPECT_EQ(buildTriangleMesh(noFill), nullptr);
    // The pointer and the fill are both valid, so only the count of -3 can cause the null result.
    GPUMeshDescription negative;
    negative.vertices = v.data();
    negative.vertexCount = -3;
    negative.fill = &colour;
    EXPECT_EQ(buildTriangleMesh(negative), nullptr);
}
