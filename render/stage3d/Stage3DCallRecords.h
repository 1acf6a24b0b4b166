#pragma once
// The records Stage3D's script calls send to an attached profiler while its
// "3D" category runs: one metric per call (".3d.as." names) whose value is
// a typed record of the call's arguments after their conversions. A record
// lives on the caller's stack; each call's type description is static.
#include "player/TelemetrySpan.h"

#include <cstddef>
#include <cstdint>

namespace coreplayer {

enum class Stage3DCall : uint8_t {
    RequestContext3D,
    ConfigureBackBuffer,
    Clear,
    DrawTriangles,
    Present,
    DrawToBitmapData,
    SetProgram,
    SetProgramConstants,
    SetProgramConstantsDouble,
    SetVertexBufferAt,
    SetTextureAt,
    SetBlendFactors,
    SetColorMask,
    SetDepthTest,
    SetStencilActions,
    SetStencilReferenceValue,
    SetCulling,
    SetScissorRectangle,
    SetRenderToTexture,
    CreateIndexBuffer,
    CreateVertexBuffer,
    CreateProgram,
    CreateTexture,
    CreateCubeTexture,
    IndexBufferUpload16,
    IndexBufferUpload32,
    IndexBufferDispose,
    VertexBufferUpload,
    VertexBufferUploadDouble,
    VertexBufferDispose,
    ProgramUpload,
    ProgramDispose,
    TextureUpload,
    TextureBeginFullUpload,
    TextureEndFullUpload,
    TextureDispose,
    CubeTextureUpload,
    CubeTextureBeginFullUpload,
    CubeTextureEndFullUpload,
    CubeTextureDispose,
    Count
};

// The metric name and the value's type of a call.
const char* stage3DCallMetric(Stage3DCall call);
const TelemetryRecordType& stage3DCallType(Stage3DCall call);

// The values of one call in the order of its type's members (at most nine,
// a cube texture upload's).
class Stage3DCallRecord final : public TelemetryRecord {
public:
    explicit Stage3DCallRecord(Stage3DCall call) : call_(call) {}
    Stage3DCallRecord& flag(bool v) { return push(Kind::Bool).put(uint64_t(v)); }
    Stage3DCallRecord& integer(int32_t v) { return push(Kind::Int).put(uint64_t(uint32_t(v))); }
    Stage3DCallRecord& unsignedInt(uint32_t v) { return push(Kind::Uint).put(v); }
    // The identity of an object the call names (0 for none).
    Stage3DCallRecord& id(uint64_t v) { return push(Kind::Id).put(v); }
    Stage3DCallRecord& real(double v);
    // Copied when the record is written: the memory must outlive it.
    Stage3DCallRecord& bytes(const uint8_t* data, size_t length);

    Stage3DCall call() const { return call_; }
    int size() const { return count_; }
    const TelemetryRecordType& type() const override { return stage3DCallType(call_); }
    void writeMembers(TelemetryRecordWriter& out) const override;

private:
    enum class Kind : uint8_t { Bool, Int, Uint, Id, Double, Bytes };
    static constexpr int kMax = 9;
    struct Value {
        Kind kind;
        uint64_t bits;
        const uint8_t* data;
        size_t length;
    };
    Stage3DCallRecord& push(Kind k);
    Stage3DCallRecord& put(uint64_t bits) {
        if (count_ > 0)
            values_[count_ - 1].bits = bits;
        return *this;
    }
    Stage3DCall call_;
    int count_ = 0;
    Value values_[kMax];
};

// The call's record to the connection when Stage3D's detailed metrics run
// there (nothing is built otherwise): `fill` gives the values.
template <typename Fill>
void recordStage3DCall(TelemetryConnection* telemetry, Stage3DCall call, Fill&& fill)
{
    if (!telemetry || !telemetry->isConnected() || !telemetry->stage3DStarted())
        return;
    Stage3DCallRecord record(call);
    fill(record);
    telemetry->writeRecordMetric(stage3DCallMetric(call), record);
}

} // namespace coreplayer
