/*
 * Packs a composed line into a compact byte program with an operand table and a reference table,
 * and plays it back as glyph, graphic, nested-line and cluster events. Builder and player share
 * one interpreter, LineProgramReader::apply: the builder runs each opcode it writes on a mirror
 * reader and spells out just the registers whose values the mirror lacks. A cluster is reported
 * when it closes, so its glyphs come before it. Playback goes through walkLineProgram's callbacks
 * or through an iterator that filters by event kind. A change to how an opcode acts or takes
 * operands must keep step, apply and forEachOp in agreement.
 */
#include "text/engine/LineProgram.h"

#include "text/engine/EngineFont.h"
#include "text/engine/LineBreaker.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace qel::textengine {

namespace {

// Opcodes.
enum : uint8_t {
    kOpEnd = 0,
    kOpAtomLength = 1,
    kOpLeftOn = 2,
    kOpLeftOff = 3,
    kOpRightOn = 4,
    kOpRightOff = 5,
    kOpXLeft = 6,
    kOpStart = 7,
    kOpXCenter = 8,
    kOpXRight = 9,
    kOpEndIndex = 10,
    kOpLevel = 11,
    kOpFont = 12,
    kOpSize = 13,
    kOpRotation = 14,
    kOpRenderWord = 15,
    kOpColor = 16,
    kOpMove = 17,       // pen x += d, xRight to the middle of the move; remembers -d
    kOpMoveBack = 18,   // op 17 by the remembered value
    kOpWiden = 19,      // pen x and xRight += d, xCenter by half; remembers d
    kOpWidenAgain = 20, // op 19 by the remembered value
    kOpRise = 21,       // pen y += d; remembers -d
    kOpRiseBack = 22,   // pen y += the remembered value
    kOpGlyph16 = 23,    // a glyph in the current cluster, two bytes
    kOpGraphic = 24,
    kOpNested = 25,
    kOpClose = 26,        // closes the current cluster
    kOpCloseGlyph16 = 27, // closes it, then a glyph of two bytes
    kOpCloseGlyph = 28,   // 28 + id: closes it, then a glyph id below 228
};

constexpr int32_t kStatusRecord = 0x4472201;
constexpr int32_t kStatusCode = 0x1252201;
// Shared by the operand table and the reference table when either cannot grow.
constexpr int32_t kStatusOperands = 0x1562201;
constexpr int32_t kStatusIterator = 0x5de2201;
constexpr int32_t kStatusPastEnd = 0x6f42212;

// The range test leans on the enum's order: opcodes 6 to 17 each take one operand. The repeat
// forms (18, 20, 22) take none, since their amount is a remembered register.
bool takesOperand(uint8_t op) {
    return op == kOpAtomLength || (op >= kOpXLeft && op <= kOpMove) || op == kOpWiden || op == kOpRise ||
           op == kOpGraphic || op == kOpNested;
}
bool takesGlyphBytes(uint8_t op) { return op == kOpGlyph16 || op == kOpCloseGlyph16; }

// Pens and text indices are 64 bits wide but operands 32, so a value out of range saturates
// instead of wrapping.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Calls f(op, operandIndex) for each opcode of a program (operandIndex of
// the operand it takes, or UINT32_MAX).
template <class F> void forEachOp(const LineProgram* p, F&& f) {
    // Code and operands are separate streams with no link between them, so the operand cursor must
    // advance for exactly the opcodes that step() advances it for.
    uint32_t pc = 0, oc = 0;
    while (pc < p->codeSize) {
        uint8_t op = p->code[pc++];
        uint32_t at = UINT32_MAX;
        if (takesOperand(op)) at = oc < p->operandCount ? oc++ : UINT32_MAX;
        // Glyph bytes must be stepped over: a glyph id byte of 25 would otherwise be taken for a
        // nested line.
        if (takesGlyphBytes(op)) pc += 2;
        f(op, at);
        if (op == kOpEnd) break;
    }
}

} // namespace

// Gives the distance from the pen to the glyph's origin along the line, and the pen's step past
// the glyph. The builder subtracts the offset from a glyph's x to find the pen and the reader adds
// it back, so both must get it from here. Without a font both are zero.
void lineGlyphMetrics(EngineFont* font, uint32_t glyph, int32_t size, uint8_t rotation, int64_t* offset,
                      int64_t* advance) {
    *offset = *advance = 0;
    if (!font) return;
    EngineStatus s = 0;
    uint32_t upem = font->unitsPerEm();
    switch (rotation & 3) {
    case 0: *advance = scaleFontUnits(font->advanceWidth(&s, glyph), size, upem); break;
    // A quarter turn runs the glyph's vertical axis along the line, so the height advance and
    // vertical origin replace the width.
    case 1:
        *advance = scaleFontUnits(font->advanceHeight(&s, glyph), size, upem);
        *offset = scaleFontUnits(font->verticalOrigin(&s, glyph), size, upem);
        break;
    // Half turned, the glyph extends back from its origin, which therefore sits at the far end of
    // the advance.
    case 2: *offset = *advance = scaleFontUnits(font->advanceWidth(&s, glyph), size, upem); break;
    // Three quarter turns measure the origin from the other end: an advance of 2048 with a
    // vertical origin of 1500 gives an offset of 548.
    default:
        *advance = scaleFontUnits(font->advanceHeight(&s, glyph), size, upem);
        *offset = *advance - scaleFontUnits(font->verticalOrigin(&s, glyph), size, upem);
        break;
    }
}

// Counts the bytes in use, not the buffers' capacity, and adds nested programs recursively. The
// unsigned cast in the bounds test also rejects a negative index.
size_t LineProgram::heldBytes() const {
    size_t n = sizeof(LineProgram) + codeSize + size_t(operandCount) * sizeof(int32_t) + refCount * sizeof(intptr_t);
    forEachOp(this, [&](uint8_t op, uint32_t at) {
        if (op == kOpNested && at != UINT32_MAX && uint32_t(operands[at]) < refCount)
            n += reinterpret_cast<const LineProgram*>(refs[operands[at]])->heldBytes();
    });
    return n;
}

// Runs one opcode on the registers and returns how many events it wrote: 0, 1 or 2. Two come from
// an opcode that closes a cluster and then sets a glyph, so out needs room for two.
int LineProgramReader::apply(uint8_t op, int32_t v, uint32_t glyphId, LineEvent* out) {
    int n = 0;
    auto close = [&] {
        LineEvent& e = out[n++];
        e.kind = kLineCluster;
        e.xLeft = xLeft, e.xCenter = xCenter, e.xRight = xRight;
        e.start = start, e.end = end;
        e.wordBoundaryLeft = leftFlag, e.wordBoundaryRight = rightFlag;
        e.level = level;
        // The next cluster starts where this one ended, in position, text index and word boundary.
        // For adjoining clusters in reading order the builder thus has no start values to write.
        xLeft = xCenter = xRight;
        start = end;
        leftFlag = rightFlag;
    };
    auto glyph = [&](uint32_t id) {
        // A small cache indexed by glyph id modulo the slot count. Ids that share a slot evict
        // each other, so the whole key is compared; a null font is measured afresh each time and
        // yields zeros.
        Metrics& m = metrics[id % kMetricsSlots];
        if (m.font != font || m.glyph != id || m.size != size || m.rotation != rotation || !font) {
            m.font = font, m.glyph = id, m.size = size, m.rotation = rotation;
            lineGlyphMetrics(font, id, size, rotation, &m.offset, &m.advance);
        }
        int64_t offset = m.offset, advance = m.advance;
        LineEvent& e = out[n++];
        e.kind = kLineGlyph;
        e.font = font, e.glyph = id, e.size = size, e.color = color, e.renderWord = renderWord;
        e.x = penX + offset, e.y = penY, e.rotation = rotation;
        // With the pen at 1000, no offset and an advance of 600, the centre becomes 1300 and the
        // right edge and pen 1600. In a cluster of several glyphs the last one's centre stands
        // unless the builder corrects it.
        xCenter = penX + advance / 2;
        xRight = penX + advance;
        penX += advance;
        // Each glyph extends the cluster by the atom length, so a one-character cluster of two
        // glyphs ends one too far until fix() writes the end.
        end += atomLength;
    };
    // A move of 100 from pen 1600 with the right edge there puts the pen at 1700 and the edge at
    // 1650. The remembered amount is negated, so successive repeats go back and forth.
    auto move = [&](int64_t d) {
        penX += d;
        xRight = (d + 2 * xRight) / 2;
        back17 = -d;
    };
    // Suits spacing added after a glyph: 40 more takes a centre of 1300 to 1320 and a right edge
    // of 1600 to 1640. The amount is remembered with its sign, so equal spacing after each
    // following glyph costs one byte.
    auto widen = [&](int64_t d) {
        penX += d;
        xRight += d;
        xCenter = (d + 2 * xCenter) / 2;
        last19 = d;
    };
    // An index outside the table yields 0, which makes a null font, a null child or a zero render
    // word.
    auto ref = [&](int32_t i) -> intptr_t {
        return program && i >= 0 && uint32_t(i) < program->refCount ? program->refs[i] : 0;
    };
    switch (op) {
    case kOpEnd: finished = true; break;
    case kOpAtomLength: atomLength = v; break;
    case kOpLeftOn: leftFlag = true; break;
    case kOpLeftOff: leftFlag = false; break;
    case kOpRightOn: rightFlag = true; break;
    case kOpRightOff: rightFlag = false; break;
    case kOpXLeft: xLeft = v; break;
    case kOpStart: start = v; break;
    case kOpXCenter: xCenter = v; break;
    case kOpXRight: xRight = v; break;
    case kOpEndIndex: end = v; break;
    case kOpLevel: level = uint8_t(v); break;
    case kOpFont: font = reinterpret_cast<EngineFont*>(ref(v)); break;
    case kOpSize: size = v; break;
    case kOpRotation: rotation = uint8_t(v & 3); break;
    case kOpRenderWord: renderWord = ref(v); break;
    case kOpColor: color = uint32_t(v); break;
    case kOpMove: move(v); break;
    case kOpMoveBack: move(back17); break;
    case kOpWiden: widen(v); break;
    case kOpWidenAgain: widen(last19); break;
    case kOpRise:
        penY += v;
        // Widened before negating, because INT32_MIN has no 32-bit opposite. Unlike the move, the
        // return leaves the remembered value as it is.
        back21 = -int64_t(v);
        break;
    case kOpRiseBack: penY += back21; break;
    case kOpGlyph16: glyph(glyphId); break;
    // Reports the graphic at the pen without moving the pen or the cluster's edges; whatever width
    // it takes comes from later moves and edge opcodes.
    case kOpGraphic: {
        LineEvent& e = out[n++];
        e.kind = kLineGraphic;
        e.graphic = v, e.color = color, e.renderWord = renderWord;
        e.x = penX, e.y = penY, e.rotation = rotation;
        break;
    }
    case kOpNested: {
        LineEvent& e = out[n++];
        e.kind = kLineNested;
        e.child = reinterpret_cast<const LineProgram*>(ref(v));
        e.x = penX, e.y = penY, e.rotation = rotation;
        break;
    }
    case kOpClose: close(); break;
    case kOpCloseGlyph16:
        close();
        glyph(glyphId);
        break;
    // Every value from 28 to 255 is a glyph opcode, so no byte is left for a new opcode without
    // renumbering these.
    default:
        close();
        glyph(uint32_t(op - kOpCloseGlyph));
        break;
    }
    return n;
}

// Runs a single opcode. A return of 0 does not mean the end, since register opcodes yield no
// event; callers must test finished.
int LineProgramReader::step(LineEvent* out) {
    if (finished || !program || pc >= program->codeSize) {
        finished = true;
        return 0;
    }
    uint8_t op = program->code[pc++];
    int32_t v = 0;
    uint32_t id = 0;
    // A missing operand reads as 0 and leaves the cursor where it is.
    if (takesOperand(op)) v = oc < program->operandCount ? program->operands[oc++] : 0;
    if (takesGlyphBytes(op)) {
        // A glyph cut off by the end of the code ends the program before its bytes are read.
        if (pc + 2 > program->codeSize) {
            finished = true;
            return 0;
        }
        // High byte first: 0x01 0x2C is glyph 300.
        id = uint32_t(program->code[pc]) << 8 | program->code[pc + 1];
        pc += 2;
    }
    return apply(op, v, id, out);
}

namespace {

// Writes a program through the allocator, running every opcode it writes
// on a reader of its own, so each value it leaves out is one the readers
// derive.
class Builder {
public:
    Builder(TextEngineAllocator* a, EngineStatus* s, LineProgram* p, size_t elements)
        : alloc_(a), status_(s), p_(p), elements_(std::max<size_t>(elements, 1)) {
        // The mirror resolves font and render word indices through the program's own table, so
        // ref() must store a value before the opcode naming it is written.
        mirror_.program = p;
    }

    bool failed() const { return failed_; }
    const LineProgramReader& reader() const { return mirror_; }

    void op(uint8_t o) { put(o, 0, 0, false); }
    void opv(uint8_t o, int64_t v) { put(o, clamp32(v), 0, true); }
    // A closing glyph with an id up to 227 fits in one byte (227 becomes opcode 255); 228 takes
    // three bytes, as does any glyph that closes nothing.
    void glyphOp(bool closing, uint32_t id) {
        if (closing && id < 256 - kOpCloseGlyph) put(uint8_t(kOpCloseGlyph + id), 0, 0, false);
        else put(closing ? kOpCloseGlyph16 : kOpGlyph16, 0, id & 0xFFFF, false);
    }
    // Returns the index of a value, adding it if new, so repeated fonts and render words share one
    // entry. After a failure the 0 returned is harmless, because put() then writes nothing.
    int32_t ref(intptr_t value) {
        for (uint32_t i = 0; i < p_->refCount; ++i)
            if (p_->refs[i] == value) return int32_t(i);
        if (p_->refCount == refCap_) {
            uint32_t cap = refCap_ ? refCap_ * 2 : 4;
            auto* r = static_cast<intptr_t*>(alloc_->realloc(alloc_, p_->refs, cap * sizeof(intptr_t)));
            if (!r) {
                fail(kStatusOperands);
                return 0;
            }
            p_->refs = r;
            refCap_ = cap;
        }
        p_->refs[p_->refCount] = value;
        return int32_t(p_->refCount++);
    }

    // The x move to a pen: op 19 when it leaves want's right edge, else
    // op 17 (each by its one-byte repeat when the amount is the same).
    void moveX(int64_t target, const LineCluster* want) {
        // One round does unless the distance exceeds 32 bits, when it is covered in several. The
        // lower clamp stops short of INT32_MIN so that the opposite move fits an operand too.
        while (!failed_ && target != mirror_.penX) {
            int64_t d = std::clamp<int64_t>(target - mirror_.penX, INT32_MIN + 1, INT32_MAX);
            // With the pen and right edge at 1600, a target of 1640 and a cluster ending at 1640,
            // widening by 40 settles both, and fix() need not write the edge.
            if (want && mirror_.xRight + d == want->xRight) {
                if (d == mirror_.last19) op(kOpWidenAgain);
                else opv(kOpWiden, d);
            } else if (d == mirror_.back17) {
                op(kOpMoveBack);
            } else {
                opv(kOpMove, d);
            }
        }
    }
    void moveY(int64_t target) {
        while (!failed_ && target != mirror_.penY) {
            int64_t d = std::clamp<int64_t>(target - mirror_.penY, INT32_MIN + 1, INT32_MAX);
            if (d == mirror_.back21) op(kOpRiseBack);
            else opv(kOpRise, d);
        }
    }
    // The registers a cluster's report needs that the reader does not
    // already hold.
    void fix(const LineCluster& c) {
        // Must run after the pen moves, which shift the centre and right edge, and before the
        // opcode that closes the cluster. Each opcode here sets one register, so their order among
        // themselves is free.
        const LineProgramReader& r = mirror_;
        if (r.xLeft != c.xLeft) opv(kOpXLeft, c.xLeft);
        if (r.start != int64_t(c.start)) opv(kOpStart, int64_t(c.start));
        if (r.xCenter != c.xCenter) opv(kOpXCenter, c.xCenter);
        if (r.xRight != c.xRight) opv(kOpXRight, c.xRight);
        if (r.end != int64_t(c.end)) opv(kOpEndIndex, int64_t(c.end));
        if (r.level != c.level) opv(kOpLevel, c.level);
        if (r.leftFlag != c.wordBoundaryLeft) op(c.wordBoundaryLeft ? kOpLeftOn : kOpLeftOff);
        if (r.rightFlag != c.wordBoundaryRight) op(c.wordBoundaryRight ? kOpRightOn : kOpRightOff);
    }
    // Trims the buffers to what was written.
    void finish() {
        // If a shrinking reallocation fails, the larger buffer simply stays in use; this is no
        // error.
        if (p_->codeSize && p_->codeSize < codeCap_) {
            if (auto* c = static_cast<uint8_t*>(alloc_->realloc(alloc_, p_->code, p_->codeSize))) p_->code = c;
        }
        if (p_->operandCount && p_->operandCount < operandCap_) {
            if (auto* o = static_cast<int32_t*>(alloc_->realloc(alloc_, p_->operands, p_->operandCount * sizeof(int32_t))))
                p_->operands = o;
        }
        if (p_->refCount && p_->refCount < refCap_) {
            if (auto* r = static_cast<intptr_t*>(alloc_->realloc(alloc_, p_->refs, p_->refCount * sizeof(intptr_t))))
                p_->refs = r;
        }
    }
    // Counts progress for the growth estimates, so calls should match the elements total given to
    // the constructor: glyphs, graphics and clusters.
    void noteElement() { ++done_; }

private:
    void fail(int32_t code) {
        failed_ = true;
        setEngineError(status_, code);
    }
    // Room grows by what the elements written so far used, extrapolated to
    // the whole line.
    bool roomForCode(uint32_t need) {
        uint64_t k = p_->codeSize;
        if (k + need <= codeCap_) return true;
        uint64_t e = elements_, n = done_;
        // Before any element is done the guess is 1.6 bytes each: 100 elements give 166. Later it
        // scales usage up by a tenth: 40 bytes after 10 of 100 elements give 100 * 352 / 100 + 8 =
        // 360. The test on 11 * k keeps the unsigned subtraction from wrapping.
        uint64_t guess = n ? (11 * k > 88 ? e * (11 * k - 88) / (10 * n) : 0) + 8 : (16 * e - 16) / 10 + 8;
        // The estimate can fall below what is already written, so the floor guarantees that this
        // opcode fits.
        uint64_t cap = std::max<uint64_t>(guess, k + 6 + need);
        if (cap > UINT32_MAX) cap = UINT32_MAX;
        auto* c = static_cast<uint8_t*>(alloc_->realloc(alloc_, p_->code, size_t(cap)));
        if (!c) {
            fail(kStatusCode);
            return false;
        }
        p_->code = c;
        codeCap_ = uint32_t(cap);
        return true;
    }
    bool roomForOperand() {
        uint64_t m = p_->operandCount;
        if (m < operandCap_) return true;
        uint64_t e = elements_, n = done_;
        // Allows half the operands per element seen so far: 12 after 10 of 100 elements give 100 *
        // 40 / 100 + 4 = 44. The first allocation holds 6, from the floor below.
        uint64_t guess = n ? (5 * m > 20 ? e * (5 * m - 20) / (10 * n) : 0) + 4 : 4;
        uint64_t cap = std::max<uint64_t>(guess, m + 6);
        if (cap > UINT32_MAX / sizeof(int32_t)) cap = UINT32_MAX / sizeof(int32_t);
        auto* o = static_cast<int32_t*>(alloc_->realloc(alloc_, p_->operands, size_t(cap) * sizeof(int32_t)));
        if (!o) {
            fail(kStatusOperands);
            return false;
        }
        p_->operands = o;
        operandCap_ = uint32_t(cap);
        return true;
    }
    void put(uint8_t o, int32_t v, uint32_t id, bool operand) {
        if (failed_) return;
        bool bytes = takesGlyphBytes(o);
        // Both buffers get their room before anything is written, so a failed allocation cannot
        // leave an opcode without its operand. After a failure every further write is dropped.
        if (!roomForCode(bytes ? 3 : 1)) return;
        if (operand && !roomForOperand()) return;
        p_->code[p_->codeSize++] = o;
        if (bytes) {
            p_->code[p_->codeSize++] = uint8_t(id >> 8);
            p_->code[p_->codeSize++] = uint8_t(id);
        }
        if (operand) p_->operands[p_->operandCount++] = v;
        // The mirror's events are discarded; only the registers it ends up with matter. It gets
        // the clamped operand, exactly as a reader will.
        LineEvent ignored[2];
        mirror_.apply(o, v, id, ignored);
    }

    TextEngineAllocator* alloc_;
    EngineStatus* status_;
    LineProgram* p_;
    LineProgramReader mirror_;
    size_t elements_;
    size_t done_ = 0;
    uint32_t codeCap_ = 0, operandCap_ = 0, refCap_ = 0;
    bool failed_ = false;
};

} // namespace

// graphicCluster gives each graphic's cluster index, or is null when none is assigned. Null is
// returned only if the record itself cannot be allocated; if a buffer fails later, status is set
// and the partial program is returned, still to be released by the caller.
LineProgram* buildLineProgram(TextEngineAllocator* alloc, EngineStatus* status, const ComposedLine& line,
                              const size_t* graphicCluster) {
    auto* p = static_cast<LineProgram*>(alloc->alloc(alloc, sizeof(LineProgram)));
    if (!p) {
        setEngineError(status, kStatusRecord);
        return nullptr;
    }
    *p = LineProgram{};
    p->ascent = line.ascent;
    p->descent = line.descent;
    const auto& glyphs = line.glyphs;
    const auto& clusters = line.clusters;
    const auto& graphics = line.graphics;
    Builder b(alloc, status, p, glyphs.size() + graphics.size() + clusters.size());

    // The last cluster of each atom: a glyph goes to its atom's first
    // cluster still to come, or, when none is, to the current one.
    std::unordered_map<size_t, size_t> lastOfAtom;
    // Later clusters overwrite earlier ones, leaving the last index; a ligature split at its
    // carets has several clusters for one atom.
    for (size_t i = 0; i < clusters.size(); ++i) lastOfAtom[clusters[i].atom] = i;
    // Graphics by the cluster they stand in (those of none go last).
    std::vector<std::vector<size_t>> graphicsAt(clusters.size() + 1);
    for (size_t j = 0; j < graphics.size(); ++j) {
        size_t c = graphicCluster ? graphicCluster[j] : clusters.size();
        // An index past the clusters lands in the extra last bucket.
        graphicsAt[std::min(c, clusters.size())].push_back(j);
    }

    // Shared by the loops below and only ever advanced, so no glyph is written twice.
    size_t gi = 0;
    // Whether the reader's current cluster is one of the line's still to
    // report (then the next glyph that opens a cluster closes it).
    bool open = false;
    size_t current = 0;
    // Without clusters (glyphsOnly) every glyph after the first opens a
    // cluster of its own, whose report nobody reads: a byte a glyph.
    bool reports = !clusters.empty();
    // The order matters: registers, then pen moves, then the open cluster's corrections, then the
    // glyph. A closing glyph reports the previous cluster first, so that cluster must be exact
    // before the opcode is written.
    auto glyph = [&](const PlacedGlyph& g, const LineCluster* in, bool firstOfCluster, bool closing) {
        const LineProgramReader& r = b.reader();
        if (r.font != g.font) b.opv(kOpFont, b.ref(reinterpret_cast<intptr_t>(g.font)));
        if (r.size != g.size) b.opv(kOpSize, g.size);
        if (in && firstOfCluster && r.atomLength != int64_t(in->end - in->start))
            b.opv(kOpAtomLength, int64_t(in->end - in->start));
        if (r.rotation != g.rotation) b.opv(kOpRotation, g.rotation & 3);
        if (r.renderWord != g.userData) b.opv(kOpRenderWord, b.ref(g.userData));
        if (r.color != g.color) b.opv(kOpColor, int32_t(g.color));
        int64_t offset = 0, advance = 0;
        lineGlyphMetrics(g.font, g.glyph, g.size, g.rotation & 3, &offset, &advance);
        // Space before this glyph still belongs to the open cluster, whose right edge decides
        // between widening and moving.
        b.moveX(g.x - offset, open ? &clusters[current] : nullptr);
        b.moveY(g.y);
        if (closing && reports) b.fix(clusters[current]);
        b.glyphOp(closing, g.glyph);
        b.noteElement();
    };
    // The program keeps the graphic's index and pen, not its corner, which stays in the line's own
    // list.
    auto graphic = [&](size_t j) {
        const LineGraphic& g = graphics[j];
        const LineProgramReader& r = b.reader();
        if (r.rotation != g.rotation) b.opv(kOpRotation, g.rotation & 3);
        if (r.renderWord != g.userData) b.opv(kOpRenderWord, b.ref(g.userData));
        b.moveX(g.penX, open ? &clusters[current] : nullptr);
        b.moveY(g.penY);
        b.opv(kOpGraphic, int64_t(j));
        b.noteElement();
    };
    for (size_t ci = 0; ci < clusters.size() && !b.failed(); ++ci) {
        const LineCluster& c = clusters[ci];
        auto belongs = [&](const PlacedGlyph& g) {
            if (g.atom == c.atom) return true;
            auto it = lastOfAtom.find(g.atom);
            // A glyph of another atom waits while that atom has a cluster ahead: if its last
            // cluster is number 3, it is held back through clusters 0 to 2 unless the atom
            // matches.
            return it == lastOfAtom.end() || it->second <= ci;
        };
        bool first = true;
        if (gi < glyphs.size() && belongs(glyphs[gi])) {
            // Its first glyph closes the cluster before it.
            glyph(glyphs[gi++], &c, true, open);
            first = false;
        } else if (open) {
            // No glyph opens this cluster, as for the later parts of a split ligature, so the one
            // before needs a closing opcode of its own.
            b.fix(clusters[current]);
            b.op(kOpClose);
        }
        open = true;
        current = ci;
        while (gi < glyphs.size() && belongs(glyphs[gi]) && !b.failed()) {
            glyph(glyphs[gi++], &c, first, false);
            first = false;
        }
        // Written while the cluster is open, so they precede its report.
        for (size_t j : graphicsAt[ci]) graphic(j);
        b.noteElement();
    }
    for (bool first = true; gi < glyphs.size() && !b.failed(); first = false)
        glyph(glyphs[gi++], nullptr, false, !reports && !first);
    for (size_t j : graphicsAt[clusters.size()]) graphic(j);
    // No glyph follows to close the last cluster.
    if (open) {
        b.fix(clusters[current]);
        b.op(kOpClose);
    }
    b.op(kOpEnd);
    b.finish();
    return p;
}

// Frees nested programs first, while the tables that lead to them still exist. The references mix
// fonts, render words and programs, and only a nested-line opcode marks one as a program to free.
// alloc must be the allocator the program was built with.
void releaseLineProgram(TextEngineAllocator* alloc, LineProgram* p) {
    if (!p) return;
    forEachOp(p, [&](uint8_t op, uint32_t at) {
        if (op == kOpNested && at != UINT32_MAX && uint32_t(p->operands[at]) < p->refCount)
            releaseLineProgram(alloc, reinterpret_cast<LineProgram*>(p->refs[p->operands[at]]));
    });
    if (p->code) alloc->free(alloc, p->code);
    if (p->operands) alloc->free(alloc, p->operands);
    if (p->refs) alloc->free(alloc, p->refs);
    alloc->free(alloc, p);
}

// Plays the whole program. A non-zero return from a callback stops at once and is passed on,
// dropping even a glyph decoded together with the cluster just reported. Null callbacks skip their
// kind.
int walkLineProgram(const LineProgram* p, LineProgramCallbacks* cb) {
    LineProgramReader r;
    r.program = p;
    LineEvent ev[2];
    while (!r.finished) {
        int n = r.step(ev);
        for (int i = 0; i < n; ++i) {
            const LineEvent& e = ev[i];
            int stop = 0;
            switch (e.kind) {
            case kLineGlyph:
                if (cb->glyph) stop = cb->glyph(cb, e.font, e.glyph, e.size, e.color, e.renderWord, e.x, e.y, e.rotation);
                break;
            case kLineGraphic:
                if (cb->graphic) stop = cb->graphic(cb, e.graphic, e.color, e.renderWord, e.x, e.y, e.rotation);
                break;
            case kLineNested:
                if (cb->nested) stop = cb->nested(cb, e.child, e.x, e.y, e.rotation);
                break;
            default:
                if (cb->cluster)
                    stop = cb->cluster(cb, e.xLeft, e.xCenter, e.xRight, e.start, e.end, e.wordBoundaryLeft,
                                       e.wordBoundaryRight, e.level);
                break;
            }
            if (stop) return stop;
        }
    }
    return 0;
}

// Bit k of mask selects events of kind k. The iterator borrows the program, which must outlive it,
// and keeps the allocator to free itself with.
LineProgramIterator* createLineIterator(const LineProgram* p, uint32_t mask, TextEngineAllocator* alloc,
                                        EngineStatus* sink) {
    auto* it = static_cast<LineProgramIterator*>(alloc->alloc(alloc, sizeof(LineProgramIterator)));
    if (!it) {
        setEngineError(sink, kStatusIterator);
        return nullptr;
    }
    new (it) LineProgramIterator{};
    it->allocator = alloc;
    it->mask = mask;
    it->reader.program = p;
    return it;
}

namespace {
// Runs the reader into the queue until an event of the mask waits there.
void runUntilQueued(LineProgramIterator* it) {
    // Steps only with an empty queue, since step() writes from the first slot and would overwrite
    // a waiting event.
    while (!it->pending && !it->reader.finished) {
        int n = it->reader.step(it->queue);
        for (int i = 0; i < n; ++i)
            if (it->mask & (1u << it->queue[i].kind)) {
                // Packs the wanted events to the front: with clusters masked out, a glyph in slot
                // 1 moves to slot 0. pending never passes i, so no unread event is lost.
                if (i != it->pending) it->queue[it->pending] = it->queue[i];
                ++it->pending;
            }
    }
}
} // namespace

// Repeated calls do not advance: a waiting event stays queued until lineIteratorNext takes it.
bool lineIteratorHasNext(LineProgramIterator* it) {
    runUntilQueued(it);
    return it->pending > 0;
}

void lineIteratorNext(LineProgramIterator* it, LineEvent* event, EngineStatus* sink) {
    runUntilQueued(it);
    if (!it->pending) {
        // Past the end the caller's event is left untouched and only the status tells.
        setEngineError(sink, kStatusPastEnd);
        return;
    }
    *event = it->queue[0];
    // Brings forward the glyph that came with a closing cluster; with one event pending the copy
    // is stale but not counted.
    it->queue[0] = it->queue[1];
    --it->pending;
}

void releaseLineIterator(LineProgramIterator* it) {
    if (it) it->allocator->free(it->allocator, it);
}

} // namespace qel::textengine
