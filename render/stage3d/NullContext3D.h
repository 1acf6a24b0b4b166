#pragma once
// The back end of a context without a GPU ("Empty") or after dispose or a
// failure ("Invalid"): it accepts every call and draws nothing. An invalid
// context's read-back fills the bitmap with its noise colour.
#include "render/stage3d/Context3DCore.h"

namespace coreplayer {

class NullContext3D final : public Context3DCore {
public:
    NullContext3D(bool invalid, int32_t profile) : Context3DCore(profile), invalid_(invalid) {}
    ~NullContext3D() override { shutDown(); }

    // Draws nothing; a clear still counts as one, so the core's per-frame
    // rules read the same as with a GPU.
    bool backendExecute() override
    {
        if (executing() && executing()->command == RenderState3D::kClear)
            markCleared();
        return true;
    }
    TextureResource* backendCreateTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                          int32_t streamingLevels) override;
    TextureResource* backendCreateCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels) override;
    ProgramResource* backendCreateProgram() override;
    IndexBufferResource* backendCreateIndexBuffer(uint32_t count) override;
    VertexBufferResource* backendCreateVertexBuffer(uint32_t vertices, uint32_t words) override;
    bool backendDrawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowWords) override;
    std::string backendDriverText() const override { return invalid_ ? "Invalid" : "Empty"; }
    bool invalid() const { return invalid_; }
    // The block encodings it takes in place of a device's (none at first).
    void setCapabilities(int32_t bits) { capabilities_ = bits; }
    int32_t backendCapabilities() const override { return capabilities_; }

private:
    bool invalid_;
    int32_t capabilities_ = 0;
};

} // namespace coreplayer
