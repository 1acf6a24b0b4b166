// Walks arbitrary bytes as SWF tags and reads every kind of record from each
// tag body: no read may leave the data, hang or crash.
#include <cstddef>
#include <cstdint>

#include "player/movie/SWFStream.h"

using coreplayer::ColorTransform;
using coreplayer::MATRIX;
using coreplayer::SoundInfo;
using coreplayer::SRECT;
using coreplayer::SWFStream;
using coreplayer::WideColor;

namespace {

void readRecords(SWFStream& t, uint8_t selector) {
    for (int op = 0; op < 64 && !t.error() && t.position() < t.end(); ++op) {
        switch ((selector + op * 7) % 16) {
        case 0: { SRECT r; t.readRect(r); break; }
        case 1: { MATRIX m; t.readMatrix(m); break; }
        case 2: { MATRIX m; t.readMatrixChecked(m); break; }
        case 3: { ColorTransform c; t.readColorTransform(c, op & 1); break; }
        case 4: { ColorTransform c; t.readColorTransformChecked(c, op & 1); break; }
        case 5: t.readString(); break;
        case 6: t.readStringCopy(); break;
        case 7: t.skipStringChecked(op & 1); break;
        case 8: t.readEncodedU32(); break;
        case 9: { SoundInfo s; t.readSoundInfo(op & 1 ? &s : nullptr); break; }
        case 10: t.checkOffsetTable(t.readU16(), t.readU8()); break;
        case 11: { WideColor c; t.readRGBComponents(c, op & 1); t.readRGBAsPixelChecked(op & 2); break; }
        case 12: {
            t.resetBits();
            int n = static_cast<int>(t.readUBits(5));
            t.readSBits(n + (op & 3) * 8);
            t.readUBits(n);
            t.readFlag();
            t.alignToByte();
            break;
        }
        case 13: { uint8_t buf[80]; t.readBytes(buf, t.readU8() % 80); break; }
        case 14: t.readStringDup(); break;
        default: t.readU32(); t.readS16(); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int32_t n = static_cast<int32_t>(size);
    SWFStream s;
    s.attach(data, 0, n);
    // Every tag header read moves on by at least two bytes.
    for (;;) {
        int32_t length = 0;
        int code = s.readTagHeader(n, &length);
        if (code < 0) break;
        SWFStream body;
        body.attachAt(s, s.position(), s.end());
        readRecords(body, static_cast<uint8_t>(code ^ length));
        s.setPosition(s.end());
        if (code == 0) break;
    }
    // The same bytes as one record stream, from the start.
    SWFStream all;
    all.attach(data, 0, n);
    readRecords(all, size ? data[0] : 0);
    return 0;
}
