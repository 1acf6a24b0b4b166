// The Type 2 charstring interpreter and the glyph path it drives: moves,
// lines and curves in character space, mapped to device space for a sink.
#include "text/engine/CffFont.h"
#include "text/engine/CffHinting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qel::textengine {

namespace {

// Counts operands as well as operators, over all subroutine calls together, since nested calls can
// multiply a short program into a very long one.
constexpr int64_t kStepBudget = 19999999;
// Depth below the glyph's own charstring; the reader array therefore has one entry more.
constexpr int kMaxCallLevel = 10;
constexpr int kMaxMaskStems = 96;

void fail(EngineStatus* s, uint32_t module, uint32_t kind) { setEngineError(s, 0, module, kind); }

// Added to the stored subroutine number so that small negative operands are usable too: with 200
// subroutines, -107 calls index 0.
int32_t subrBias(uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// The glyph path: character-space operations, the mapped points go to the
// sink; an open subpath is closed by a line back to its start.
class GlyphPath {
public:
    // Keeps the sink pointer and a reference to up, so both must outlive the path.
    GlyphPath(CffOutlineSink* sink, const CffGlyphRenderer::Upright& up)
        : hinting(up.hinting && up.blues), sink_(sink), up_(up) {
        darken_ = up.darkenX != 0 || up.darkenY != 0;
        // Offsets use the 16.16 units of the coordinates: 0.5 becomes 32768.
        xOffset_ = int64_t(std::llround(up.darkenX * 65536.0));
        yOffset_ = int64_t(std::llround(up.darkenY * 65536.0));
        // The furthest a joined corner may lie, in x or in y, from the midpoint between the two
        // ends it replaces; intersect applies it.
        miter_ = 2 * std::max(std::llabs(xOffset_), std::llabs(yOffset_));
        if (!hinting) return;
        // current_ is given the address of initial_, so initial_ is set up first.
        initial_.reset(up.blues, up.md, true, nullptr);
        current_.reset(up.blues, up.md, true, &initial_);
    }

    // Without hinting no stems are kept and y scales uniformly.
    const bool hinting;

    // Hints: the horizontal stems so far and a new hint mask.
    std::vector<CffStem> stems;
    // Copies the bytes and only marks the mask as new. The map is rebuilt at the next drawing or
    // move operation.
    void setMask(const uint8_t* bytes, uint32_t count) {
        mask_.assign(bytes, bytes + count);
        maskSet_ = true;
        newMask_ = true;
    }

    // Sends nothing to the sink yet. Its move goes out with the first segment, so a move with no
    // drawing after it leaves no empty subpath.
    void moveTo(int64_t x, int64_t y) {
        closeOpenPath();
        cx_ = sx_ = x;
        cy_ = sy_ = y;
        movePending_ = true;
        if (hinting && (!current_.valid() || newMask_)) rebuild();
        // Kept because a mask may change current_ in mid-subpath, while the closing join has to
        // hit the start as it was first mapped.
        if (hinting && darken_) subpathMap_ = current_;
    }
    void lineTo(int64_t x, int64_t y) {
        // A line without length has no direction for offset() to judge and would only add an empty
        // element.
        if (x == cx_ && y == cy_) return;
        if (hinting && newMask_) rebuild();
        if (darken_) {
            // One offset for both ends keeps the line parallel to the original. It is queued, not
            // drawn, because its end may still move to meet the next element.
            Pt off = offset(cx_, cy_, x, y);
            Queued q{false, {{cx_ + off.x, cy_ + off.y}, {x + off.x, y + off.y}, {}, {}}};
            push(q);
            cx_ = x;
            cy_ = y;
            return;
        }
        begin();
        sink_->lineTo(map(x, y));
        cx_ = x;
        cy_ = y;
    }
    void curveTo(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
        if (hinting && newMask_) rebuild();
        if (darken_) {
            // The first two points shift by the start tangent's offset and the last two by the end
            // tangent's, which keeps both tangent directions.
            Pt a = offset(cx_, cy_, x1, y1), b = offset(x2, y2, x3, y3);
            // offset() has added the two outer legs of the control polygon to the momentum; this
            // adds the middle one.
            winding(x1, y1, x2, y2);
            Queued q{true, {{cx_ + a.x, cy_ + a.y}, {x1 + a.x, y1 + a.y}, {x2 + b.x, y2 + b.y}, {x3 + b.x, y3 + b.y}}};
            push(q);
            cx_ = x3;
            cy_ = y3;
            return;
        }
        begin();
        sink_->cubicTo(map(x1, y1), map(x2, y2), map(x3, y3));
        cx_ = x3;
        cy_ = y3;
    }
    void closeOpenPath() {
        if (darken_) {
            if (!open_) return;
            // Goes through the queue like other lines, and is skipped when the point is already at
            // the start. Either way the subpath's last element is still queued for the emit below.
            lineTo(sx_, sy_);
            // The closing element against the subpath's first two points,
            // and the subpath's own map for its start.
            emit(first_[0], first_[1], true);
            queued_ = false;
            open_ = false;
            movePending_ = true;
            return;
        }
        if (!open_) return;
        CffPoint last = sink_->current;
        // Compared in device space: hint changes can map the same character-space point
        // differently, and no closing line is needed when the points already agree.
        if (last.x != start_.x || last.y != start_.y) sink_->lineTo(start_);
        open_ = false;
    }

private:
    struct Pt {
        int64_t x, y;
    };
    // One element held back with its offset applied. A line uses p[0] and p[1], a cubic all four.
    struct Queued {
        bool cubic;
        Pt p[4];
    };

    // The darkening offset of a segment by its direction (character space).
    Pt offset(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        winding(x1, y1, x2, y2);
        int64_t dx = x2 - x1, dy = y2 - y1;
        // Flips the direction only for choosing the offset; the momentum above has already taken
        // the real one.
        if (up_.reverseWinding) dx = -dx, dy = -dy;
        auto f = [](int64_t v, int64_t factor) { return (v * factor + 0x8000) >> 16; };
        // 16.16 factors of 0.7, 0.3, 1.7 and about -0.7, used for slanted segments.
        const int64_t k07 = 0xB333, k03 = 0x4CCD, k17 = 0x1B333, km07 = -0xB332;
        if (dx >= 0 && dy >= 0) {
            // A direction counts as horizontal or vertical when one component is more than twice
            // the other: (10, 3) gets no shift, (3, 10) the full offsets, and (5, 5) the blend.
            if (dx > 2 * dy) return {0, 0};
            if (dy > 2 * dx) return {xOffset_, yOffset_};
            return {f(xOffset_, k07), f(yOffset_, k03)};
        }
        if (dx >= 0) {
            if (dx > -2 * dy) return {0, 0};
            if (-dy > 2 * dx) return {-xOffset_, yOffset_};
            return {f(xOffset_, km07), f(yOffset_, k03)};
        }
        if (dy >= 0) {
            // Rightward segments stay put and leftward ones move by twice yOffset_, so a bar whose
            // bottom edge runs right and top edge runs left grows by that amount at the top alone.
            if (-dx > 2 * dy) return {0, 2 * yOffset_};
            if (dy > -2 * dx) return {xOffset_, yOffset_};
            return {f(xOffset_, k07), f(yOffset_, k17)};
        }
        if (-dx > -2 * dy) return {0, 2 * yOffset_};
        if (-dy > -2 * dx) return {-xOffset_, xOffset_};
        return {f(xOffset_, km07), f(yOffset_, k17)};
    }
    void winding(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        // A cross product of successive points. Over a closed subpath the terms add up to twice
        // the signed area of its control polygon, so the sign tells the winding. The divisor
        // removes both 16.16 scales.
        sink_->momentum += (double(x1) * double(y2) - double(y1) * double(x2)) / 4294967296.0;
    }

    // A new element: emits the move of a new subpath or the queued element
    // joined to this one, then queues it.
    void push(const Queued& q) {
        // The first element's start is sent at once, before any join can move it. Its first two
        // points are remembered so that the closing element can be joined against them.
        if (movePending_) {
            sink_->moveTo(map(q.p[0].x, q.p[0].y));
            movePending_ = false;
            open_ = true;
            first_[0] = q.p[0];
            first_[1] = q.p[1];
        } else if (queued_) {
            Pt n0 = q.p[0];
            // When a corner is found, n0 comes back as that corner and the new element starts
            // there, so both elements share the point.
            bool joined = emit(q.p[0], q.p[1], false, &n0);
            next_ = q;
            if (joined) next_.p[0] = n0;
            queued_ = true;
            return;
        }
        next_ = q;
        queued_ = true;
    }

    // Emits the queued element against the next one's first two points.
    bool emit(Pt n0, Pt n1, bool closing, Pt* n0Out = nullptr) {
        if (!queued_) return false;
        Queued& q = next_;
        int last = q.cubic ? 3 : 1;
        bool used = false;
        if (q.p[last].x != n0.x || q.p[last].y != n0.y) {
            Pt x;
            // Crosses the last leg of the queued element with the first leg of the next; for a
            // curve, the legs are its end tangents.
            if (intersect(q.p[last - 1], q.p[last], n0, n1, &x)) {
                q.p[last] = x;
                used = true;
            }
        }
        if (q.cubic)
            sink_->cubicTo(map(q.p[1].x, q.p[1].y), map(q.p[2].x, q.p[2].y), map(q.p[3].x, q.p[3].y));
        else
            sink_->lineTo(map(q.p[1].x, q.p[1].y));
        // Without a corner, a line bridges the gap between the two offset ends. On closing it is
        // needed even with a corner, because the sink's move already went to the start without the
        // join.
        if (!used || closing) {
            CffPoint target = closing && hinting ? mapWith(subpathMap_, n0.x, n0.y) : map(n0.x, n0.y);
            if (target.x != sink_->current.x || target.y != sink_->current.y) sink_->lineTo(target);
        }
        if (used && n0Out) *n0Out = q.p[last];
        queued_ = false;
        return used;
    }

    bool intersect(Pt u1, Pt u2, Pt v1, Pt v2, Pt* out) const {
        // Divides by 32 with rounding, which keeps the cross products smaller. The factor cancels
        // in the quotient.
        auto d = [](int64_t v) { return (v + 16) >> 5; };
        int64_t ux = d(u2.x - u1.x), uy = d(u2.y - u1.y), vx = d(v2.x - v1.x), vy = d(v2.y - v1.y);
        int64_t den = ux * vy - uy * vx;
        // Parallel legs have no crossing; the caller then bridges the gap.
        if (den == 0) return false;
        int64_t wx = d(v1.x - u1.x), wy = d(v1.y - u1.y);
        // Position along the first leg: 1 is its present end and anything above extends it.
        double sFactor = double(wx * vy - wy * vx) / double(den);
        Pt x{u1.x + int64_t(std::llround(sFactor * double(u2.x - u1.x))),
             u1.y + int64_t(std::llround(sFactor * double(u2.y - u1.y)))};
        // About 0.1 unit in 16.16. A crossing this close to a vertical or horizontal leg takes
        // that leg's exact coordinate, so rounding cannot tilt a straight edge.
        const int64_t snap = 6554;
        if (u2.x == u1.x && std::llabs(x.x - u1.x) < snap) x.x = u1.x;
        if (u2.y == u1.y && std::llabs(x.y - u1.y) < snap) x.y = u1.y;
        if (v2.x == v1.x && std::llabs(x.x - v1.x) < snap) x.x = v1.x;
        if (v2.y == v1.y && std::llabs(x.y - v1.y) < snap) x.y = v1.y;
        // Two nearly parallel legs cross far away. Such a spike is refused and the corner is cut
        // by a straight line.
        int64_t mx = (u2.x + v1.x) / 2, my = (u2.y + v1.y) / 2;
        if (std::llabs(x.x - mx) > miter_ || std::llabs(x.y - my) > miter_) return false;
        *out = x;
        return true;
    }

    CffPoint mapWith(CffHintMap& m, int64_t x, int64_t y) {
        double fx = x / 65536.0, fy = y / 65536.0;
        // x uses the matrix alone, while y goes through the hint map when there is one; md is then
        // not applied here.
        double ux = up_.ma * fx + up_.mc * fy, uy = m.valid() ? m.map(fy) : up_.md * fy;
        return device(ux, uy);
    }

    void rebuild() {
        current_.build(stems, maskSet_ ? &mask_ : nullptr, false);
        newMask_ = false;
    }
    // Comes after any rebuild in lineTo and curveTo, so the start is mapped with the same hints as
    // the first segment.
    void begin() {
        if (!movePending_) return;
        start_ = map(cx_, cy_);
        sink_->moveTo(start_);
        movePending_ = false;
        open_ = true;
    }
    CffPoint map(int64_t x, int64_t y) {
        double fx = x / 65536.0, fy = y / 65536.0;
        double ux = up_.ma * fx + up_.mc * fy, uy = current_.valid() ? current_.map(fy) : up_.md * fy;
        return device(ux, uy);
    }
    CffPoint device(double ux, double uy) const {
        double dx = ux * up_.r00 + uy * up_.r10 + up_.fracX, dy = ux * up_.r01 + uy * up_.r11 + up_.fracY;
        auto fix = [](double v) {
            // Clamps before converting, as an out-of-range cast to int32_t is undefined. r == r
            // fails only for NaN, which becomes 0.
            double r = std::nearbyint(v * 65536.0);
            return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : r == r ? int32_t(r) : 0;
        };
        return CffPoint{fix(dx), fix(dy)};
    }

    CffOutlineSink* sink_;
    const CffGlyphRenderer::Upright& up_;
    int64_t cx_ = 0, cy_ = 0;
    // Device-space start of the open subpath, used without darkening; sx_ and sy_ hold the
    // character-space start.
    CffPoint start_{0, 0};
    CffHintMap initial_, current_, subpathMap_;
    // Darkening: offsets (16.16 character units), the queued element and
    // the subpath's first two offset points.
    bool darken_ = false;
    int64_t xOffset_ = 0, yOffset_ = 0, miter_ = 0;
    int64_t sx_ = 0, sy_ = 0;
    bool queued_ = false;
    Queued next_{};
    Pt first_[2]{};
    std::vector<uint8_t> mask_;
    bool maskSet_ = false, newMask_ = false;
    // movePending_: the sink has not yet received the move of this subpath. open_: it has, so the
    // subpath needs closing.
    bool movePending_ = false, open_ = false;
};

// The unread bytes of one charstring, with end one past the last.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
};

} // namespace

// Returns false when s already holds an error or one arises; the sink may then hold part of an
// outline. A non-null widthOut is written in all cases, with the default width if the charstring
// cannot be started.
bool runCharString(EngineStatus* s, const CffFont& font, int64_t offset, int64_t length, CffOutlineSink* sink,
                   const CffGlyphRenderer::Upright& up, int32_t* widthOut) {
    const CffPrivate& priv = font.privateDict();
    int32_t width = priv.defaultWidthX;
    if (widthOut) *widthOut = width;
    if (*s) return false;
    if (offset < 0 || length < 0 || offset + length > font.size()) {
        fail(s, kModCffCharReader, kErrMalformed);
        return false;
    }
    GlyphPath path(sink, up);
    CffOperandStack stack(s);
    Reader calls[kMaxCallLevel + 1];
    int level = 0;
    // Entry 0 is the glyph itself. Each call fills the next entry, so a return just goes back to
    // the reader below.
    calls[0] = Reader{font.data() + offset, font.data() + offset + length};
    const int32_t localBias = subrBias(font.localSubrs().count), globalBias = subrBias(font.globalSubrs().count);
    int64_t steps = 0;
    bool widthSeen = false;
    uint32_t hStems = 0, vStems = 0;
    // Coordinates sum 16.16 operands in 64 bits: a hostile charstring
    // cannot overflow them within the step budget.
    int64_t x = 0, y = 0;
    bool ended = false;

    // Takes the width from an odd operand and reports where the operands
    // begin.
    auto takeWidth = [&](bool extra) {
        int first = 0;
        // Only the first operator that asks can carry a width, as an extra operand at the bottom
        // of the stack. It is a difference: nominal 500 and operand 20 give 520. The flag is set
        // even if none was there, so later odd counts are not mistaken for one.
        if (!widthSeen && extra && stack.count() > 0) {
            int64_t w = int64_t(priv.nominalWidthX) + stack.peekFixed(0);
            width = int32_t(w > INT32_MAX ? INT32_MAX : w < INT32_MIN ? INT32_MIN : w);
            first = 1;
        }
        widthSeen = true;
        return first;
    };
    auto arg = [&](int i) { return stack.peekFixed(i); };
    auto stems = [&](uint32_t* counter, bool horizontal) {
        // Stems come in pairs, so an odd count reveals the width: five operands are a width and
        // two stems.
        int first = takeWidth(stack.count() % 2 == 1);
        double pos = 0;
        for (int i = first; i + 1 < stack.count(); i += 2) {
            if (!horizontal || !path.hinting) continue;
            CffStem st;
            // Each pair is a gap from the previous top and a height: 10 20 5 8 gives 10 to 30 and
            // 35 to 43. pos starts from zero at each operator.
            st.bottom = pos + stack.peekFixed(i) / 65536.0;
            st.top = st.bottom + stack.peekFixed(i + 1) / 65536.0;
            pos = st.top;
            if (path.stems.size() < size_t(kMaxMaskStems)) path.stems.push_back(st);
        }
        *counter += uint32_t((stack.count() - first) / 2);
    };

    while (!ended && !*s) {
        Reader& r = calls[level];
        if (r.at >= r.end) {
            // A subroutine that runs out of bytes acts as if it had returned.
            if (level > 0) {
                --level;
                continue;
            }
            break; // an implicit endchar
        }
        if (++steps > kStepBudget) {
            fail(s, kModCffCharString, kErrGlyphProgram);
            break;
        }
        uint8_t b0 = *r.at++;
        if (b0 >= 32) {
            if (b0 <= 246) {
                // One byte covers -107 to 107; byte 139 is 0.
                stack.push(int32_t(b0) - 139, CffOperandStack::kInteger);
            } else if (b0 <= 254) {
                if (r.at >= r.end) {
                    fail(s, kModCffCharReader, kErrMalformed);
                    break;
                }
                uint8_t b1 = *r.at++;
                // Two bytes continue where one stops: 247 0 is 108 and 250 255 is 1131, while 251
                // 0 is -108.
                stack.push(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108,
                           CffOperandStack::kInteger);
            } else {
                if (r.end - r.at < 4) {
                    fail(s, kModCffCharReader, kErrMalformed);
                    break;
                }
                // The four bytes are already 16.16: 00 01 80 00 is 1.5.
                stack.push(int32_t(uint32_t(r.at[0]) << 24 | uint32_t(r.at[1]) << 16 | uint32_t(r.at[2]) << 8 | r.at[3]),
                           CffOperandStack::kFixed);
                r.at += 4;
            }
            continue;
        }
        if (b0 == 28) {
            if (r.end - r.at < 2) {
                fail(s, kModCffCharReader, kErrMalformed);
                break;
            }
            // The cast restores the sign: FF FF is -1.
            stack.push(int16_t(r.at[0] << 8 | r.at[1]), CffOperandStack::kInteger);
            r.at += 2;
            continue;
        }
        int op = b0;
        if (b0 == 12) {
            if (r.at >= r.end) {
                fail(s, kModCffCharReader, kErrMalformed);
                break;
            }
            // Two-byte operators get numbers of their own above 1200, so 12 35 becomes 1235 and
            // one switch serves both kinds.
            op = 1200 + *r.at++;
        }
        const int n = stack.count();
        switch (op) {
        case 1: case 18: stems(&hStems, true); break;
        case 3: case 23: stems(&vStems, false); break;
        case 19: case 20: {
            // Operands left before a mask are vertical stems without an operator of their own.
            // They must be counted first, as the mask's length depends on the total.
            if (n > 0) stems(&vStems, false);
            else widthSeen = true;
            uint32_t total = hStems + vStems;
            if (total > uint32_t(kMaxMaskStems)) {
                fail(s, kModCffCharString, kErrGlyphProgram);
                break;
            }
            // One bit per stem, rounded up: 9 stems take 2 bytes.
            uint32_t bytes = (total + 7) / 8;
            if (uint32_t(calls[level].end - calls[level].at) < bytes) {
                fail(s, kModCffCharReader, kErrMalformed);
                break;
            }
            if (op == 19 && path.hinting) path.setMask(calls[level].at, bytes);
            // The mask bytes are skipped even when unused, or they would be run as operators.
            calls[level].at += bytes;
            break;
        }
        case 21: {
            // A move has a fixed operand count, so one more than that means a width. With too few
            // left, the move is ignored and the point stays.
            int f = takeWidth(n > 2);
            if (n - f < 2) break;
            x += arg(f);
            y += arg(f + 1);
            path.moveTo(x, y);
            break;
        }
        case 22: case 4: {
            int f = takeWidth(n > 1);
            if (n - f < 1) break;
            if (op == 22) x += arg(f);
            else y += arg(f);
            path.moveTo(x, y);
            break;
        }
        case 5:
            for (int i = 0; i + 1 < n; i += 2) {
                x += arg(i);
                y += arg(i + 1);
                path.lineTo(x, y);
            }
            break;
        case 6: case 7: {
            bool horizontal = op == 6;
            // The axis alternates with each operand: three operands of operator 6 draw horizontal,
            // vertical, horizontal.
            for (int i = 0; i < n; ++i, horizontal = !horizontal) {
                if (horizontal) x += arg(i);
                else y += arg(i);
                path.lineTo(x, y);
            }
            break;
        }
        case 8: case 24: case 25: {
            int i = 0;
            auto curve = [&](int k) {
                // Each point is relative to the one before it, not to the start of the curve.
                int64_t x1 = x + arg(k), y1 = y + arg(k + 1);
                int64_t x2 = x1 + arg(k + 2), y2 = y1 + arg(k + 3);
                x = x2 + arg(k + 4);
                y = y2 + arg(k + 5);
                path.curveTo(x1, y1, x2, y2, x, y);
            };
            if (op == 25) {
                // Leaves the last six operands for the curve: with 10 operands, two lines come
                // first.
                for (; i + 1 < n - 6; i += 2) {
                    x += arg(i);
                    y += arg(i + 1);
                    path.lineTo(x, y);
                }
                if (n - i >= 6) curve(i);
                break;
            }
            // Operator 24 keeps two operands for its final line: 14 make two curves and a line.
            int curves = op == 24 ? (n - 2) / 6 : n / 6;
            for (int c = 0; c < curves; ++c, i += 6) curve(i);
            if (op == 24 && n - i >= 2) {
                x += arg(i);
                y += arg(i + 1);
                path.lineTo(x, y);
            }
            break;
        }
        case 26: case 27: {
            int i = 0;
            int64_t d1 = 0;
            // An odd operand in front shifts the first control point across the main axis. It
            // applies to the first curve only, so d1 is zeroed afterwards.
            if (n % 4 == 1) d1 = arg(i++);
            for (; i + 3 < n; i += 4) {
                int64_t x1, y1;
                if (op == 26) {
                    x1 = x + d1;
                    y1 = y + arg(i);
                } else {
                    x1 = x + arg(i);
                    y1 = y + d1;
                }
                int64_t x2 = x1 + arg(i + 1), y2 = y1 + arg(i + 2);
                if (op == 26) {
                    x = x2;
                    y = y2 + arg(i + 3);
                } else {
                    x = x2 + arg(i + 3);
                    y = y2;
                }
                path.curveTo(x1, y1, x2, y2, x, y);
                d1 = 0;
            }
            break;
        }
        case 30: case 31: {
            bool horizontal = op == 31;
            for (int i = 0; i + 3 < n; i += 4, horizontal = !horizontal) {
                // A fifth operand left over belongs to the last curve and moves its end off the
                // axis: with 9 operands this is the curve at i = 4.
                bool last = i + 5 == n;
                int64_t x1, y1, x2, y2;
                if (horizontal) {
                    x1 = x + arg(i);
                    y1 = y;
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    y = y2 + arg(i + 3);
                    x = x2 + (last ? arg(i + 4) : 0);
                } else {
                    x1 = x;
                    y1 = y + arg(i);
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    x = x2 + arg(i + 3);
                    y = y2 + (last ? arg(i + 4) : 0);
                }
                path.curveTo(x1, y1, x2, y2, x, y);
            }
            break;
        }
        case 1235: // flex
            // Drawn as two curves whatever the size; operands past the twelfth are not read.
            if (n >= 12) {
                int32_t p[12];
                for (int i = 0; i < 12; ++i) p[i] = arg(i);
                int64_t x1 = x + p[0], y1 = y + p[1], x2 = x1 + p[2], y2 = y1 + p[3], x3 = x2 + p[4], y3 = y2 + p[5];
                path.curveTo(x1, y1, x2, y2, x3, y3);
                int64_t x4 = x3 + p[6], y4 = y3 + p[7], x5 = x4 + p[8], y5 = y4 + p[9];
                x = x5 + p[10];
                y = y5 + p[11];
                path.curveTo(x4, y4, x5, y5, x, y);
            }
            break;
        case 1234: // hflex
            if (n >= 7) {
                // The second curve comes back to the starting y, so y itself is not changed.
                int64_t x1 = x + arg(0), y1 = y, x2 = x1 + arg(1), y2 = y1 + arg(2), x3 = x2 + arg(3), y3 = y2;
                path.curveTo(x1, y1, x2, y2, x3, y3);
                int64_t x4 = x3 + arg(4), y4 = y3, x5 = x4 + arg(5), y5 = y;
                x = x5 + arg(6);
                path.curveTo(x4, y4, x5, y5, x, y);
            }
            break;
        case 1236: // hflex1
            if (n >= 9) {
                int64_t y0 = y;
                int64_t x1 = x + arg(0), y1 = y + arg(1), x2 = x1 + arg(2), y2 = y1 + arg(3), x3 = x2 + arg(4),
                        y3 = y2;
                path.curveTo(x1, y1, x2, y2, x3, y3);
                int64_t x4 = x3 + arg(5), y4 = y3, x5 = x4 + arg(6), y5 = y4 + arg(7);
                x = x5 + arg(8);
                // The last point returns to the starting height, whatever the operands before it
                // add up to.
                y = y0;
                path.curveTo(x4, y4, x5, y5, x, y);
            }
            break;
        case 1237: // flex1
            if (n >= 11) {
                int64_t x0 = x, y0 = y;
                int64_t x1 = x + arg(0), y1 = y + arg(1), x2 = x1 + arg(2), y2 = y1 + arg(3), x3 = x2 + arg(4),
                        y3 = y2 + arg(5);
                path.curveTo(x1, y1, x2, y2, x3, y3);
                int64_t x4 = x3 + arg(6), y4 = y3 + arg(7), x5 = x4 + arg(8), y5 = y4 + arg(9);
                int64_t dx = x5 - x0, dy = y5 - y0;
                // The last operand moves along the longer direction and the other coordinate
                // returns to the start: with dx 50 and dy 3, x takes it and y becomes y0.
                if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy)) {
                    x = x5 + arg(10);
                    y = y0;
                } else {
                    x = x0;
                    y = y5 + arg(10);
                }
                path.curveTo(x4, y4, x5, y5, x, y);
            }
            break;
        case 10: case 29: {
            if (n < 1) {
                fail(s, kModCffStack, kErrCapacity);
                break;
            }
            // The number is on top of the stack in 16.16; the shift drops the fraction before the
            // bias is added.
            int32_t index = (stack.peekFixed(n - 1) >> 16) + (op == 10 ? localBias : globalBias);
            // Removed before the jump, or the subroutine would take it for one of its own
            // operands.
            stack.drop(1);
            if (level >= kMaxCallLevel) {
                fail(s, kModCffCharString, kErrGlyphProgram);
                break;
            }
            const CffIndex& subrs = op == 10 ? font.localSubrs() : font.globalSubrs();
            int64_t off = 0, len = 0;
            if (index < 0 || !font.element(s, subrs, uint32_t(index), &off, &len)) {
                fail(s, kModCffFont, kErrMalformed);
                break;
            }
            // The caller's reader already stands behind the call operator, so a return resumes
            // there.
            calls[++level] = Reader{font.data() + off, font.data() + off + len};
            continue; // the operands stay for the subroutine
        }
        case 11:
            if (level == 0) {
                fail(s, kModCffCharString, kErrGlyphProgram);
                break;
            }
            --level;
            // Skips the clear below: operands pushed by the subroutine remain for the caller.
            continue;
        case 14: {
            // One or five operands mean a width is present. Any form with two or more then fails,
            // including the one that builds a glyph from two others.
            takeWidth(n == 1 || n == 5);
            if (n >= 2) {
                fail(s, kModCffCharString, kErrGlyphProgram);
                break;
            }
            ended = true;
            break;
        }
        default:
            break; // arithmetic, storage, conditionals and the rest: operands dropped
        }
        // Calls and returns skip this with continue; other operators leave an empty stack behind.
        stack.clear();
    }
    // Also runs after an error, so the sink is not left with an open subpath. With darkening it
    // sends the last queued element too.
    path.closeOpenPath();
    if (widthOut) *widthOut = width;
    return !*s;
}

} // namespace qel::textengine
