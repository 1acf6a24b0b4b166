/*
 * Converts a surface rectangle to tightly packed bytes and runs them through the JPEG XR codec
 * into memory. The codec writes through a table of stream callbacks backed by a byte vector, so no
 * file on disk is involved. encodeJPEGXR owns that vector, and the stream just points at it, so
 * the vector has to outlive the encoder. The result reaches the caller's buffer after the encoder
 * has been released and every step has succeeded.
 */
#include "render/bitmap/JpegXrEncoder.h"

#include "render/raster/ColorTransform.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <JXRGlue.h>

#include "render/bitmap/JxrLib.h"
// The codec's headers define these as macros.
#undef min
#undef max

namespace coreplayer {

namespace {

// A stream that grows a byte vector as the codec writes (and rereads, for
// its planar alpha) at any position.
struct VectorStream {
    WMPStream stream;
    std::vector<uint8_t>* bytes;
    size_t at;
};

VectorStream* self(WMPStream* s) { return static_cast<VectorStream*>(s->state.pvObj); }

// Frees the whole VectorStream, as newStream allocated it, and clears the caller's pointer; the
// byte vector is not touched.
ERR streamClose(WMPStream** s) {
    if (s && *s)
        delete self(*s);
    if (s)
        *s = nullptr;
    return WMP_errSuccess;
}

Bool streamEOS(WMPStream* s) { return self(s)->at >= self(s)->bytes->size(); }

ERR streamRead(WMPStream* s, void* to, size_t n) {
    VectorStream* v = self(s);
    // The position may lie past the end after a seek, so it is tested first to keep the
    // subtraction from wrapping. A short read fails whole: with 10 bytes and position 8, asking
    // for 4 copies nothing and moves nothing.
    if (v->at > v->bytes->size() || v->bytes->size() - v->at < n)
        return WMP_errFileIO;
    std::memcpy(to, v->bytes->data() + v->at, n);
    v->at += n;
    return WMP_errSuccess;
}

ERR streamWrite(WMPStream* s, const void* from, size_t n) {
    VectorStream* v = self(s);
    // The ByteArray this goes into holds at most 4 GB.
    if (n > (size_t(1) << 32) || v->at > (size_t(1) << 32))
        return WMP_errBufferOverflow;
    // Writing past the end zero-fills the gap; writing inside overwrites without shrinking. The
    // exception is turned into an error code here because it must not unwind through the codec's C
    // frames.
    try {
        if (v->bytes->size() < v->at + n)
            v->bytes->resize(v->at + n);
    } catch (const std::bad_alloc&) {
        return WMP_errOutOfMemory;
    }
    if (n)
        std::memcpy(v->bytes->data() + v->at, from, n);
    v->at += n;
    return WMP_errSuccess;
}

// Any position is accepted, even past the end: streamWrite then grows the vector and streamRead
// fails.
ERR streamSetPos(WMPStream* s, size_t at) {
    self(s)->at = at;
    return WMP_errSuccess;
}

ERR streamGetPos(WMPStream* s, size_t* at) {
    *at = self(s)->at;
    return WMP_errSuccess;
}

WMPStream* newStream(std::vector<uint8_t>& bytes) {
    auto* v = new (std::nothrow) VectorStream{};
    if (!v)
        return nullptr;
    v->bytes = &bytes;
    v->stream.state.pvObj = v;
    v->stream.fMem = 1;
    v->stream.Close = streamClose;
    v->stream.EOS = streamEOS;
    v->stream.Read = streamRead;
    v->stream.Write = streamWrite;
    v->stream.SetPos = streamSetPos;
    v->stream.GetPos = streamGetPos;
    return &v->stream;
}

// The quantizer index of a quantization setting (0 is lossless).
U8 quantizerIndex(int32_t q) {
    // Three linear pieces that keep rising where they meet: 15 gives 30, 16 gives 34, 48 gives 66,
    // 49 gives 69 and 100 gives 120. The last piece stops at 255, the most a U8 holds.
    if (q <= 0)
        return 0;
    if (q <= 15)
        return U8(2 * q);
    if (q <= 48)
        return U8(q + 18);
    return U8(std::min(q + 20, 255));
}

} // namespace

bool encodeJPEGXR(const SurfacePixels& surface, bool transparent, const SRECT& rect, const JpegXrOptions& options,
                  std::vector<uint8_t>& out) {
    const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    if (surface.empty() || w <= 0 || h <= 0 || rect.xmin < 0 || rect.ymin < 0 || rect.xmax > surface.width ||
        rect.ymax > surface.height)
        return false;
    // The rectangle's pixels in the codec's byte order: blue, green, red
    // (and alpha), straight colour.
    const size_t channels = transparent ? 4 : 3;
    // Rows are packed without padding; WritePixels gets this same stride.
    const size_t stride = channels * size_t(w);
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(stride * size_t(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* from = surface.row(rect.ymin + y) + rect.xmin;
        uint8_t* to = pixels.data() + stride * size_t(y);
        for (int32_t x = 0; x < w; x++, to += channels) {
            // An opaque surface's words are used as they are, and their top byte is dropped.
            const uint32_t c = transparent ? unpremultiplyARGB(from[x]) : from[x];
            to[0] = uint8_t(c), to[1] = uint8_t(c >> 8), to[2] = uint8_t(c >> 16);
            if (transparent)
                to[3] = uint8_t(c >> 24);
        }
    }

    CWMIStrCodecParam params;
    std::memset(&params, 0, sizeof(params));
    // A value outside 1 to 3 falls back to 3, which is 4:4:4.
    params.cfColorFormat = COLORFORMAT(options.colorFormat >= 1 && options.colorFormat <= 3 ? options.colorFormat : 3);
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = SPATIAL;
    params.olOverlap = OL_ONE;
    params.sbSubband = SB_ALL;
    params.uAlphaMode = transparent ? 2 : 0;
    params.uiTrimFlexBits = U8(transparent ? 0 : std::clamp(options.trimFlexBits, 0, 255));
    params.uiDefaultQPIndex = quantizerIndex(options.quantization);
    params.uiDefaultQPIndexAlpha = params.uiDefaultQPIndex;

    std::vector<uint8_t> file;
    WMPStream* stream = newStream(file);
    if (!stream)
        return false;
    PKImageEncode* encoder = nullptr;
    const JxrLib* jxr = jxrLib();
    // Without a codec library the call fails here, with encoder still null, so there is nothing to
    // release below.
    bool ok = jxr && jxr->encodeCreate(&encoder) == WMP_errSuccess;
    if (ok) {
        ok = encoder->Initialize(encoder, stream, &params, sizeof(params)) == WMP_errSuccess;
        // An encoder that did not take the stream leaves it here.
        if (!ok && encoder->pStream != stream)
            stream->Close(&stream);
    } else {
        stream->Close(&stream);
    }
    if (ok) {
        // The alpha plane is coded at the image's quality.
        encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = params.uiDefaultQPIndex;
        // The chain stops at the first failing step, and the format and size are set before the
        // pixels, which go in as a single call for all rows.
        ok = encoder->SetPixelFormat(encoder, transparent ? *jxr->format32bppBGRA : *jxr->format24bppBGR) ==
                 WMP_errSuccess &&
             encoder->SetSize(encoder, w, h) == WMP_errSuccess &&
             encoder->SetResolution(encoder, 72, 72) == WMP_errSuccess &&
             encoder->WritePixels(encoder, U32(h), pixels.data(), U32(stride)) == WMP_errSuccess;
    }
    // Releasing the encoder closes the stream it was given.
    if (encoder)
        encoder->Release(&encoder);
    if (!ok || file.empty())
        return false;
    // Appended after whatever out already holds, unlike encodeJPEG, which replaces it.
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

} // namespace coreplayer
