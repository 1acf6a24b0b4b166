/*
 * Hands out resources that drop the pixel, index and vertex data given to them while the
 * bookkeeping in their base classes keeps running, so draw validation reads the same state as
 * after a real upload. Buffers get that from the base upload(), which calls store() in the middle;
 * textures must do it themselves, because their upload methods are the virtuals.
 */
#include "render/stage3d/NullContext3D.h"

#include <cstdlib>

namespace coreplayer {

namespace {
template <typename Base>
class NullTexture final : public Base {
public:
    using Base::Base;
    bool uploadLevel(int32_t level, const uint8_t*, int32_t, int32_t, int32_t, int32_t face) override
    {
        // this-> is required: Base is a template parameter, so a bare markLevelUploaded would not
        // be looked up in it.
        this->markLevelUploaded(level, face);
        return true;
    }
    // The base version returns false, so without this override block uploads would be refused.
    bool uploadBlocks(int32_t level, const uint8_t*, size_t, int32_t, int32_t, int32_t face, uint32_t) override
    {
        this->markLevelUploaded(level, face);
        return true;
    }
};
class NullProgram final : public ProgramResource {
public:
    using ProgramResource::ProgramResource;
    bool isValid() const override { return true; }
    // Checked and described all the same: the draw validation reads it.
    bool backendUpload(const uint8_t* vertex, int32_t vertexLength, const uint8_t* fragment, int32_t fragmentLength,
                       ShaderErrorReport& report) override
    {
        // The order flips here: this method takes the vertex half first, checkProgramPair the
        // fragment half. Both have the same types, so the compiler would not catch a mix-up.
        return checkProgramPair(fragment, fragmentLength, vertex, vertexLength, report);
    }
};
class NullIndexBuffer final : public IndexBufferResource {
public:
    using IndexBufferResource::IndexBufferResource;
    void store(const uint16_t*, uint32_t, uint32_t) override {}
};
class NullVertexBuffer final : public VertexBufferResource {
public:
    using VertexBufferResource::VertexBufferResource;
    void store(const void*, uint32_t, uint32_t) override {}
};
} // namespace

TextureResource* NullContext3D::backendCreateTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                                     int32_t streamingLevels)
{
    return new NullTexture<TextureResource>(this, width, height, format, renderTarget, streamingLevels);
}
TextureResource* NullContext3D::backendCreateCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels)
{
    return new NullTexture<CubeTextureResource>(this, size, format, renderTarget, streamingLevels);
}
ProgramResource* NullContext3D::backendCreateProgram() { return new NullProgram(this); }
IndexBufferResource* NullContext3D::backendCreateIndexBuffer(uint32_t count) { return new NullIndexBuffer(this, count); }
VertexBufferResource* NullContext3D::backendCreateVertexBuffer(uint32_t vertices, uint32_t words)
{
    return new NullVertexBuffer(this, vertices, words);
}

bool NullContext3D::backendDrawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowWords)
{
    if (!invalid_)
        return true;
    // One random value a row, seeded the same way every time.
    std::srand(0);
    for (int32_t y = 0; y < height; y++) {
        const uint32_t r = uint32_t(std::rand());
        // The mask keeps bits 8 to 15, so v is the low byte of r moved up one byte: r = 0x1234
        // gives 0x3400.
        const uint32_t v = (0xFF0000FFu | r << 8) & 0xFF00u;
        for (int32_t x = 0; x < width; x++)
            pixels[size_t(y) * size_t(rowWords) + size_t(x)] = v;
    }
    return true;
}

} // namespace coreplayer
