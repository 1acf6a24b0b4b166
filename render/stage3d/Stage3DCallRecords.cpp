/*
 * Describes each Stage3D script call to the profiler and writes the values collected for one call.
 * A static table indexed by Stage3DCall gives the metric name and the record type with its member
 * names. A caller appends values to a Stage3DCallRecord in member order, each tagged with its
 * kind, and writeMembers later replays them through a TelemetryRecordWriter. Values are matched to
 * names by position alone, so the name arrays, the table and the callers that fill the records
 * have to change together.
 */
#include "render/stage3d/Stage3DCallRecords.h"

#include <cassert>
#include <cstring>

namespace coreplayer {

namespace {

// One table row. The metric and the class name inside type are separate strings and need not
// agree: the index buffer's metrics say IndexBuffer where the class says IndexBuffer3D.
struct CallDescription {
    const char* metric;
    TelemetryRecordType type;
};


// The order of the names in these arrays is the order in which a caller must append the values.
// Swapping two names relabels the data without any error.
const char* const kRequest[] = {"mode", "profile"};
const char* const kConfigure[] = {"width", "height", "antialias", "depthstencil"};
const char* const kClear[] = {"red", "green", "blue", "alpha", "depth", "stencil", "mask"};
const char* const kDraw[] = {"indexBufferId", "firstIndex", "numTriangles"};
const char* const kProgramId[] = {"programId"};
// Shared by setProgramConstants and its Double variant, so a member added here has to be supplied
// by both callers.
const char* const kConstants[] = {"programType", "firstRegister", "data", "numRegisters"};
const char* const kVertexStream[] = {"index", "vertexBufferId", "bufferOffset", "format"};
const char* const kTextureAt[] = {"sampler", "textureId"};
const char* const kBlend[] = {"sourceFactor", "destFactor"};
const char* const kColorMask[] = {"red", "green", "blue", "alpha"};
const char* const kDepth[] = {"depthMask", "passCompareMode"};
const char* const kStencilActions[] = {"triangleFace", "compareMode", "actionOnBothPass", "actionOnDepthFail",
                                       "actionOnDepthPassStencilFail"};
const char* const kStencilReference[] = {"referenceValue", "readMask", "writeMask"};
const char* const kCulling[] = {"triangleFaceToCull"};
const char* const kScissor[] = {"x", "y", "w", "h"};
const char* const kRenderToTexture[] = {"textureId", "enableDepthAndStencil", "surfaceSelector", "antiAlias",
                                        "coloroutputindex"};
const char* const kCreateIndex[] = {"count", "resultId"};
const char* const kCreateVertex[] = {"count", "dwordsPerVertex", "resultId"};
const char* const kCreateProgram[] = {"resultId"};
const char* const kCreateTexture[] = {"width", "height", "format", "optimizeForRenderToTexture", "streamingLevels",
                                      "resultId"};
const char* const kCreateCube[] = {"size", "format", "optimizeForRenderToTexture", "streamingLevels", "resultId"};
// Serves both upload16 and upload32; the class name in the table row is what tells the records
// apart.
const char* const kIndexUpload[] = {"indexBufferId", "source", "offset", "count"};
const char* const kIndexDispose[] = {"indexBufferId", "disposedByGC"};
const char* const kVertexUpload[] = {"vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices"};
const char* const kVertexUploadDouble[] = {"vertexBufferId", "source", "startVertex", "countVertices"};
const char* const kVertexDispose[] = {"vertexBufferId", "disposedByGC"};
const char* const kProgramUpload[] = {"programId", "vertexProgram", "fragmentProgram"};
const char* const kProgramDispose[] = {"programId", "disposedByGC"};
const char* const kTextureUpload[] = {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch",
                                      "inverted", "miplevel"};
// The longest list, with nine names. A record holds kMax values, also nine, so a longer list needs
// a larger kMax too.
const char* const kCubeUpload[] = {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch",
                                   "inverted", "miplevel", "side"};
// Used by four rows, the begin and end of a full upload for both plain and cube textures.
const char* const kTextureId[] = {"textureId"};
const char* const kTextureDispose[] = {"textureId", "disposedByGC"};

// The member count comes from sizeof, so members must be a real array such as kDraw, which gives
// 3; a pointer would give a wrong count.
#define TYPE(cls, members) {cls, members, int(sizeof(members) / sizeof(members[0]))}
// For calls without arguments: the count of 0 means writeMembers writes nothing and never looks at
// the null name list.
#define NONE(cls) {cls, nullptr, 0}

// In the order of Stage3DCall.
const CallDescription kCalls[] = {
    {".3d.as.Stage3D.requestContext3D", TYPE("Stage3D_requestContext3D", kRequest)},
    {".3d.as.Context3D.configureBackBuffer", TYPE("Context3D_configureBackBuffer", kConfigure)},
    {".3d.as.Context3D.clear", TYPE("Context3D_clear", kClear)},
    {".3d.as.Context3D.drawTriangles", TYPE("Context3D_drawTriangles", kDraw)},
    {".3d.as.Context3D.present", NONE("Context3D_present")},
    {".3d.as.Context3D.drawToBitmapData", NONE("Context3D_drawToBitmapData")},
    {".3d.as.Context3D.setProgram", TYPE("Context3D_setProgram", kProgramId)},
    {".3d.as.Context3D.setProgramConstants", TYPE("Context3D_setProgramConstants", kConstants)},
    {".3d.as.Context3D.setProgramConstantsDouble", TYPE("Context3D_setProgramConstantsDouble", kConstants)},
    {".3d.as.Context3D.setVertexBufferAt", TYPE("Context3D_setVertexBufferAt", kVertexStream)},
    {".3d.as.Context3D.setTextureAt", TYPE("Context3D_setTextureAt", kTextureAt)},
    {".3d.as.Context3D.setBlendFactors", TYPE("Context3D_setBlendFactors", kBlend)},
    {".3d.as.Context3D.setColorMask", TYPE("Context3D_setColorMask", kColorMask)},
    {".3d.as.Context3D.setDepthTest", TYPE("Context3D_setDepthTest", kDepth)},
    {".3d.as.Context3D.setStencilActions", TYPE("Context3D_setStencilActions", kStencilActions)},
    {".3d.as.Context3D.setStencilReferenceValue", TYPE("Context3D_setStencilReferenceValue", kStencilReference)},
    {".3d.as.Context3D.setCulling", TYPE("Context3D_setCulling", kCulling)},
    {".3d.as.Context3D.setScissorRectangle", TYPE("Context3D_setScissorRectangle", kScissor)},
    {".3d.as.Context3D.setRenderToTexture", TYPE("Context3D_setRenderToTexture", kRenderToTexture)},
    {".3d.as.Context3D.createIndexBuffer", TYPE("Context3D_createIndexBuffer", kCreateIndex)},
    {".3d.as.Context3D.createVertexBuffer", TYPE("Context3D_createVertexBuffer", kCreateVertex)},
    {".3d.as.Context3D.createProgram", TYPE("Context3D_createProgram", kCreateProgram)},
    {".3d.as.Context3D.createTexture", TYPE("Context3D_createTexture", kCreateTexture)},
    {".3d.as.Context3D.createCubeTexture", TYPE("Context3D_createCubeTexture", kCreateCube)},
    {".3d.as.IndexBuffer.upload16", TYPE("IndexBuffer3D_upload16", kIndexUpload)},
    {".3d.as.IndexBuffer.upload32", TYPE("IndexBuffer3D_upload32", kIndexUpload)},
    {".3d.as.IndexBuffer.dispose", TYPE("IndexBuffer3D_dispose", kIndexDispose)},
    {".3d.as.VertexBuffer.upload", TYPE("VertexBuffer3D_upload", kVertexUpload)},
    {".3d.as.VertexBuffer.uploadDouble", TYPE("VertexBuffer3D_uploadDouble", kVertexUploadDouble)},
    {".3d.as.VertexBuffer.dispose", TYPE("VertexBuffer3D_dispose", kVertexDispose)},
    {".3d.as.Program3D.upload", TYPE("Program3D_upload", kProgramUpload)},
    // A program's dispose goes under the vertex buffer's name; its value's
    // class tells the two apart.
    {".3d.as.VertexBuffer.dispose", TYPE("Program3D_dispose", kProgramDispose)},
    {".3d.as.Texture.Upload", TYPE("Texture3D_upload", kTextureUpload)},
    {".3d.as.Texture.beginFullUpload", TYPE("Texture3D_beginFullUpload", kTextureId)},
    {".3d.as.Texture.endFullUpload", TYPE("Texture3D_endFullUpload", kTextureId)},
    {".3d.as.Texture.dispose", TYPE("Texture3D_dispose", kTextureDispose)},
    {".3d.as.CubeTexture.Upload", TYPE("CubeTexture3D_upload", kCubeUpload)},
    {".3d.as.CubeTexture.beginFullUpload", TYPE("CubeTexture3D_beginFullUpload", kTextureId)},
    {".3d.as.CubeTexture.endFullUpload", TYPE("CubeTexture3D_endFullUpload", kTextureId)},
    {".3d.as.CubeTexture.dispose", TYPE("CubeTexture3D_dispose", kTextureDispose)},
};
// Catches a missing or surplus row, but not two rows in the wrong order; a new enum value needs
// its row at the same position.
static_assert(sizeof(kCalls) / sizeof(kCalls[0]) == size_t(Stage3DCall::Count), "one description per call");

} // namespace

// The enum value is the index, with no range check. Count is only the number of calls and has no
// row.
const char* stage3DCallMetric(Stage3DCall call) { return kCalls[size_t(call)].metric; }

// The reference points into the static table, so it stays valid for as long as the program runs.
const TelemetryRecordType& stage3DCallType(Stage3DCall call) { return kCalls[size_t(call)].type; }

// Opens the next entry with its kind and zeroed contents. put() and bytes() then fill the entry at
// count_ - 1, so a push must come before them.
Stage3DCallRecord& Stage3DCallRecord::push(Kind k)
{
    assert(count_ < kMax);
    // With asserts compiled out this test still keeps count_ at nine or below, so values_ is not
    // written past its end.
    if (count_ < kMax)
        values_[count_++] = Value{k, 0, nullptr, 0};
    return *this;
}

// Keeps the double's bit pattern in the 64-bit field that the integer kinds use as well;
// writeMembers copies it back unchanged. memcpy is the well-defined way to reinterpret the bits.
Stage3DCallRecord& Stage3DCallRecord::real(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return push(Kind::Double).put(bits);
}

Stage3DCallRecord& Stage3DCallRecord::bytes(const uint8_t* data, size_t length)
{
    push(Kind::Bytes);
    if (count_ > 0) {
        values_[count_ - 1].data = data;
        // A null pointer always goes with length 0, whatever the caller passed, so the writer is
        // not told of bytes that do not exist.
        values_[count_ - 1].length = data ? length : 0;
    }
    return *this;
}

void Stage3DCallRecord::writeMembers(TelemetryRecordWriter& out) const
{
    // A record short of values fills the rest with zeros, so the object
    // always carries as many values as its class has members.
    const int members = type().count;
    // The type's member count drives the loop, not the number of values: a drawTriangles record
    // with two values writes those and an integer 0, and values beyond the count are left out.
    for (int i = 0; i < members; i++) {
        if (i >= count_) {
            out.writeInt(0);
            continue;
        }
        const Value& v = values_[i];
        switch (v.kind) {
        case Kind::Bool: out.writeBool(v.bits != 0); break;
        // integer() stored the value through uint32_t, so -1 lies in bits as 0xFFFFFFFF without
        // sign extension; the two casts bring -1 back.
        case Kind::Int: out.writeInt(int32_t(uint32_t(v.bits))); break;
        case Kind::Uint: out.writeUint(uint32_t(v.bits)); break;
        case Kind::Id: out.writeUint64(v.bits); break;
        case Kind::Double: {
            double d;
            std::memcpy(&d, &v.bits, sizeof d);
            out.writeDouble(d);
            break;
        }
        case Kind::Bytes: out.writeBytes(v.data, v.length); break;
        }
    }
}

} // namespace coreplayer
