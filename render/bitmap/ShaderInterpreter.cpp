/*
 * Checks a list of shader records once, then runs it over the pixels of an output image, one to
 * four pixels (lanes) at a time. Loading settles the register ranges and pairs up conditionals, so
 * the pixel loop can index registers without further checks. A context holds the registers, the
 * images and a moving position for each image; images and coordinates are set before a run. A run
 * loads the constants, then goes row by row and pass by pass, each pass executing the records for
 * one group of lanes before the positions step on. shadeRows cuts an output into such runs,
 * working on copies of a context so that the one it is given stays unchanged.
 */
#include "render/bitmap/ShaderInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace coreplayer {

namespace {

using namespace shaderop;

// The shape says which of a record's fields are register numbers. Loading checks just those fields
// and the pass reads just those, so both must go by the same table.
enum class Shape { kNone, kUnary, kBinary, kSelect, kWide, kCoord, kCond, kDest };

Shape shapeOf(uint8_t op)
{
    switch (op) {
    case kMove: case kAbs: case kRcp: case kSin: case kCos: case kTan: case kAsin: case kAcos: case kAtan:
    case kSign: case kSqrt: case kRsqrt: case kExp: case kExp2: case kLog: case kLog2: case kFloor: case kCeil:
    case kFract: case kFToI: case kINot: case kIToF: case kZeroWhereZero:
        return Shape::kUnary;
    case kAdd: case kSub: case kMul: case kDiv: case kMin: case kMax: case kMod: case kPow: case kStep: case kAtan2:
    case kFEq: case kFNe: case kFLt: case kFLe: case kIAdd: case kISub: case kIMul: case kIDiv: case kIOr:
    case kIAnd: case kIXor: case kIEq: case kINe: case kILt: case kILe:
        return Shape::kBinary;
    case kSelect: return Shape::kSelect;
    case kSample: case kStore: return Shape::kWide;
    case kCoordX: case kCoordY: return Shape::kCoord;
    case kIf: return Shape::kCond;
    case kConst: return Shape::kDest;
    // Control records and unknown operations land here. Loading checks no registers for them, and
    // a pass steps over those it does not handle itself, so a new operation has no effect until it
    // is listed above.
    default: return Shape::kNone;
    }
}

// Position in 24.8 fixed point: rounded, negatives (and NaN) 0, bounded so
// that no later step overflows.
int32_t toFixed(float v)
{
    float s = v * 256.0f;
    // The test is negated so that NaN, which fails every comparison, also returns 0.
    if (!(s > 0.0f))
        return 0;
    if (s > float(1 << 30))
        return 1 << 30;
    return int32_t(std::lround(s));
}

// NaN gives 0 because v > 0 is false for it. The upper limit is a parameter because store() limits
// colours to alpha rather than to 1.
float clampUnit(float v, float hi) { return v > 0.0f ? (v < hi ? v : hi) : 0.0f; }

int32_t roundToInt(float v)
{
    if (std::isnan(v))
        return 0;
    // This is the largest float below 2^31, so anything from here up saturates and the rounding
    // below stays within 32 bits. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::lround(v));
}

// Keeps the low 32 bits of a result computed in 64, so integer overflow wraps instead of being
// undefined: 2147483647 + 1 becomes -2147483648.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

constexpr float kInv255 = 0.003921569f;

} // namespace

// Returns null, with a message if error is given, on the first fault found. What it accepts is
// what run() and pass() rely on: register numbers in range, conditionals paired and nested within
// the limit.
std::shared_ptr<const ShaderProgram> ShaderProgram::load(const ShaderRecord* records, size_t count, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::shared_ptr<const ShaderProgram>();
    };
    if (!records || count == 0 || records[0].op != kHeader)
        return fail("the program has no header record");
    const ShaderRecord& h = records[0];
    // w1 counts the header too: with w1 = 5, records 1 to 4 form the program and anything after
    // them is ignored. A count of 1 gives an empty program.
    if (h.w1 < 1 || size_t(h.w1) > count || h.w1 > kMaxRecords)
        return fail("the header's record count does not match the program");
    // w3 is the highest scratch register number, not a count. -1 means none and makes the base 0;
    // 7 makes it 8.
    if (h.w3 < -1 || h.w3 >= kMaxScratch)
        return fail("the header's scratch register count is out of range");

    auto p = std::make_shared<ShaderProgram>();
    p->flag_ = h.b1;
    p->base_ = h.w3 + 1;
    p->records_.assign(records + 1, records + h.w1);
    p->match_.assign(p->records_.size(), -1);
    const int32_t n = p->registerCount();
    // Written as n - span so that a huge register number cannot overflow an addition. With 20
    // registers, a group of four may start at 16 at the latest.
    auto reg = [n](int32_t r, int32_t span = 1) { return r >= 0 && r <= n - span; };

    std::vector<int32_t> open;
    std::vector<bool> hasElse;
    for (size_t i = 0; i < p->records_.size(); ++i) {
        const ShaderRecord& r = p->records_[i];
        // The header is record 0 of the input, so the stored index is one lower than the number
        // reported.
        std::string at = "record " + std::to_string(i + 1) + ": ";
        bool ok = true;
        switch (shapeOf(r.op)) {
        case Shape::kUnary: ok = reg(r.w1) && reg(r.w2); break;
        case Shape::kBinary: ok = reg(r.w1) && reg(r.w2) && reg(r.w3); break;
        case Shape::kSelect: ok = reg(r.w1) && reg(r.w2) && reg(r.w3) && reg(r.w4); break;
        case Shape::kDest: ok = reg(r.w1); break;
        case Shape::kCond: ok = reg(r.w2); break;
        case Shape::kCoord:
            ok = reg(r.w1) && r.b3 < ShaderRegisters::kVectors;
            // One bit per coordinate vector that the program reads. Only those vectors are stepped
            // along rows and columns later.
            if (ok)
                p->advancing_ |= 1u << r.b3;
            break;
        case Shape::kWide:
            // Samples and stores address four registers in a row, w1 to w1 + 3. All four must
            // exist whatever the mask says, since store() may write the fourth even when the mask
            // leaves it out.
            ok = reg(r.w1, 4);
            if (r.op == kSample) {
                ok = ok && reg(r.w2) && reg(r.w3);
                // Image 0 is the output, so inputs start at 1.
                if (r.b3 < 1 || r.b3 >= ShaderContext::kImages)
                    return fail(at + "samples input " + std::to_string(r.b3) + ", which cannot exist");
                // run() compares this with the images actually set and writes nothing if one is
                // lacking.
                p->highestInput_ = std::max<int32_t>(p->highestInput_, r.b3);
            }
            break;
        case Shape::kNone: break;
        }
        if (!ok)
            return fail(at + "a register number is out of range");
        if (r.op == kIf) {
            // The limit is also the size of the frame array in pass(), which does no bounds check
            // of its own.
            if (int32_t(open.size()) >= kMaxNesting)
                return fail(at + "conditionals are nested too deeply");
            open.push_back(int32_t(i));
            hasElse.push_back(false);
        } else if (r.op == kElse) {
            // A second else would flip the frame back to its first branch, so it is refused.
            if (open.empty() || hasElse.back())
                return fail(at + "else without an open if");
            hasElse.back() = true;
            p->match_[i] = open.back();
        } else if (r.op == kEndIf) {
            if (open.empty())
                return fail(at + "endif without an open if");
            // The if and its endif point at each other. pass() follows the endif's entry back to
            // the if to run the body for the next lane.
            p->match_[size_t(open.back())] = int32_t(i);
            p->match_[i] = open.back();
            open.pop_back();
            hasElse.pop_back();
        } else if (r.op == kEndPass && !open.empty()) {
            // Leaving a pass here would keep the active range narrowed to a single lane for the
            // next pass, which expects all lanes.
            return fail(at + "the pass ends inside a conditional");
        }
    }
    if (!open.empty())
        return fail("an if is not closed");
    return p;
}

ShaderContext::ShaderContext(std::shared_ptr<const ShaderProgram> program) : program_(std::move(program))
{
    // Registers start at zero and are not cleared between passes or runs, so a register still
    // holds the previous pixels' value until it is written.
    if (program_)
        regs_.assign(size_t(program_->registerCount()), Reg {});
}

void ShaderContext::setImage(int32_t index, const ShaderImage& image)
{
    if (index < 0 || index >= kImages)
        return;
    images_[index] = image;
    // Counts the usable images from index 0 up to the first gap, the output included. With images
    // 0, 1 and 3 set the count is 2, and it becomes 4 once image 2 arrives, so they may be set in
    // any order.
    inputs_ = 0;
    while (inputs_ < kImages && images_[inputs_].pixels && images_[inputs_].width > 0 && images_[inputs_].height > 0)
        ++inputs_;
}

void ShaderContext::setCoordinates(int32_t v, float x, float y, float dx, float dy, float rx, float ry)
{
    if (v < 0 || v >= kImages)
        return;
    Vector& vec = vectors_[v];
    vec.stepX = dx;
    vec.stepY = dy;
    vec.rowStepX = rx;
    vec.rowStepY = ry;
    // Each lane gets its own position: x = 0.5 with a step of 1 gives 0.5, 1.5, 2.5 and 3.5. The
    // row's start is kept apart so that the next row begins from it and not from where the last
    // pass ended.
    for (int k = 0; k < 4; ++k) {
        vec.x[k] = vec.rowX[k] = x + float(k) * dx;
        vec.y[k] = vec.rowY[k] = y + float(k) * dy;
    }
}

void ShaderContext::setSampleOffset(int32_t v, float ox, float oy)
{
    if (v >= 0 && v < kImages) {
        vectors_[v].offX = ox;
        vectors_[v].offY = oy;
    }
}

void ShaderContext::setDirectRead(int32_t v, bool on)
{
    // The output is left out because its pointer walks with the pixels in any case.
    if (v > 0 && v < kImages)
        vectors_[v].direct = on;
}

void ShaderContext::run(int32_t pixelsPerRow, int32_t rows, int32_t lanes, const volatile uint32_t* cancel,
                        volatile uint32_t* progress)
{
    // Each pass covers exactly lanes pixels, so a row must divide evenly or its last pass would go
    // beyond the end. Ten pixels cannot run with four lanes; shadeRows() splits them into 8 and 2.
    if (!program_ || lanes < 1 || lanes > 4 || pixelsPerRow <= 0 || rows <= 0 || pixelsPerRow % lanes)
        return;
    // Every image the run touches must hold the rows and columns it walks;
    // an input a sample names must exist. Otherwise nothing is written.
    const ShaderImage& out = images_[0];
    if (inputs_ < 1 || out.width < pixelsPerRow || out.height < rows || program_->highestInput() >= inputs_)
        return;
    // Images read directly are walked pixel by pixel and must be as large as the run. Those
    // sampled at coordinates may be smaller, since sample() clamps to their edges.
    for (int32_t v = 1; v < inputs_; ++v)
        if (vectors_[v].direct && (images_[v].width < pixelsPerRow || images_[v].height < rows))
            return;

    pixelsPerRow_ = pixelsPerRow;
    lanes_ = lanes;
    first_ = 0;
    end_ = lanes;
    for (int32_t v = 0; v < kImages; ++v) {
        Vector& vec = vectors_[v];
        // Image pointers restart at each run, but coordinates do not: they carry on from the row
        // after the last one, so a context used again for another area needs setCoordinates()
        // first.
        vec.at = images_[v].pixels;
        bool walks = v == 0 || (v < inputs_ && vec.direct);
        vec.pixelStep = walks ? images_[v].bytesPerPixel() : 0;
        // The bytes from the last pixel walked to the start of the next row. A 400-byte row with
        // 96 four-byte pixels walked leaves 16. Images that are not walked keep both steps at 0,
        // so their pointer stays at the first pixel.
        vec.rowStep = walks ? images_[v].rowBytes - vec.pixelStep * pixelsPerRow : 0;
    }
    const int32_t b = program_->base();
    static const float kConstantValues[ShaderRegisters::kConstants] = {kInv255, 256.0f, 255.0f, 1.0f,
                                                                        -1.0f,   0.5f,   3.0f,   8388608.0f};
    for (int32_t k = 0; k < ShaderRegisters::kConstants; ++k)
        for (float& f : regs_[size_t(ShaderRegisters::constant(b, k))].f)
            f = kConstantValues[k];
    // Constants are written once per run, to every lane, even if their record stands inside a
    // conditional. pass() skips these records, so a constant overwritten by another record does
    // not come back for the next pixels.
    for (const ShaderRecord& r : program_->records())
        if (r.op == kConst)
            for (int32_t& i : regs_[size_t(r.w1)].i)
                i = r.w4;

    for (int32_t y = 0; y < rows; ++y) {
        // Cancelling is looked at between rows only: a row once begun is finished, and finished
        // rows stay written.
        if (cancel && (*cancel & 1))
            break;
        if (progress)
            *progress = *progress + 1;
        runRow();
    }
}

void ShaderContext::runRow()
{
    rowPixel_ = 0;
    while (rowPixel_ < pixelsPerRow_)
        pass();
    const uint32_t advancing = program_->advancing();
    for (int32_t v = 0; v < kImages; ++v) {
        Vector& vec = vectors_[v];
        if (vec.pixelStep)
            vec.at += vec.rowStep;
        if (advancing & (1u << v)) {
            for (int k = 0; k < 4; ++k) {
                vec.rowX[k] += vec.rowStepX;
                vec.rowY[k] += vec.rowStepY;
                vec.x[k] = vec.rowX[k];
                vec.y[k] = vec.rowY[k];
            }
        }
    }
}

// Moves everything on by one group of lanes. With four lanes and a step of 1, the positions 0.5 to
// 3.5 become 4.5 to 7.5.
void ShaderContext::endPass()
{
    rowPixel_ += lanes_;
    const uint32_t advancing = program_->advancing();
    for (int32_t v = 0; v < kImages; ++v) {
        Vector& vec = vectors_[v];
        if (vec.pixelStep)
            vec.at += vec.pixelStep * lanes_;
        if (advancing & (1u << v))
            for (int k = 0; k < 4; ++k) {
                vec.x[k] += vec.stepX * float(lanes_);
                vec.y[k] += vec.stepY * float(lanes_);
            }
    }
}

// Lanes run together outside conditionals. Inside an outermost if they may disagree on the branch,
// so the whole body up to its endif is run once per lane, with first_ and end_ narrowed to that
// lane.
void ShaderContext::pass()
{
    const std::vector<ShaderRecord>& code = program_->records();
    const std::vector<int32_t>& match = program_->match();
    const size_t n = code.size();
    // One flag per open if: true while its current branch is being skipped.
    bool frames[ShaderProgram::kMaxNesting];
    int32_t depth = 0;
    int32_t skipping = 0; // frames whose flag is set
    int32_t lane = 0;     // the lane an outermost if runs alone

    for (size_t pc = 0; pc < n;) {
        const ShaderRecord& r = code[pc];
        switch (r.op) {
        case kIf:
            if (depth == 0) {
                first_ = lane;
                end_ = lane + 1;
            }
            // Nested ifs read the same single lane. In a skipped branch the condition may be
            // stale, but that does no harm: the outer frame keeps skipping above 0 whatever the
            // inner flag is.
            frames[depth] = regs_[size_t(r.w2)].i[first_] == 0;
            skipping += frames[depth];
            ++depth;
            ++pc;
            continue;
        case kElse:
            // Takes the old flag out of the count, flips it and adds the new one, so an outer
            // frame's share is untouched. A skipped if (1) goes to 0 and its else branch runs.
            skipping -= frames[depth - 1];
            frames[depth - 1] = !frames[depth - 1];
            skipping += frames[depth - 1];
            ++pc;
            continue;
        case kEndIf:
            --depth;
            skipping -= frames[depth];
            // Closing the outermost if either jumps back to it for the next lane or, after the
            // last one, makes all lanes active again. With four lanes the if is reached four
            // times, with lane 0, 1, 2 and 3.
            if (depth == 0) {
                if (lane + 1 < lanes_) {
                    ++lane;
                    pc = size_t(match[pc]);
                    continue;
                }
                lane = 0;
                first_ = 0;
                end_ = lanes_;
            }
            ++pc;
            continue;
        case kEndPass:
            endPass();
            return;
        default: break;
        }
        // This comes after the control records because ifs and endifs must be counted in skipped
        // branches too, or depth would lose step with the program.
        if (skipping) {
            ++pc;
            continue;
        }

        const Shape shape = shapeOf(r.op);
        if (shape == Shape::kWide) {
            if (r.op == kSample)
                sample(r);
            else
                store(r);
            ++pc;
            continue;
        }
        if (shape == Shape::kNone || shape == Shape::kDest) {
            ++pc;
            continue;
        }
        // Works on a copy of the destination, so lanes outside the active range keep their values
        // when the whole register is written back. kZeroWhereZero needs the old value as well.
        Reg t = regs_[size_t(r.w1)];
        // Operands are taken only for shapes whose fields were checked at load; in other records
        // w2 or w3 may be no valid register number.
        const Reg* R = shape == Shape::kCoord ? nullptr : &regs_[size_t(r.w2)];
        const Reg* L = shape == Shape::kBinary || shape == Shape::kSelect ? &regs_[size_t(r.w3)] : nullptr;
        // One dispatch per record; the operation then runs over the active lanes.
#define LANES(expr)                                                                                                  \
    for (int32_t k = first_; k < end_; ++k) {                                                                        \
        expr;                                                                                                        \
    }                                                                                                                \
    break
        // The right operand comes from w2 and the left from w3: a kSub with 3 in w2 and 10 in w3
        // gives 7.
        switch (r.op) {
        // Moves the bits as an integer, so floats, NaN included, and integers both pass unchanged.
        case kMove: LANES(t.i[k] = R->i[k]);
        case kAdd: LANES(t.f[k] = R->f[k] + L->f[k]);
        case kSub: LANES(t.f[k] = L->f[k] - R->f[k]);
        case kMul: LANES(t.f[k] = R->f[k] * L->f[k]);
        case kDiv: LANES(t.f[k] = L->f[k] / R->f[k]);
        // If either side is NaN the comparison fails and the right operand is the result; kMax
        // does the same.
        case kMin: LANES(t.f[k] = L->f[k] < R->f[k] ? L->f[k] : R->f[k]);
        case kMax: LANES(t.f[k] = L->f[k] > R->f[k] ? L->f[k] : R->f[k]);
        // Rounds the quotient down, so the result takes the divisor's sign: -1 mod 3 is -1 - 3 *
        // -1 = 2, where fmod would give -1.
        case kMod: LANES(t.f[k] = L->f[k] - R->f[k] * std::floor(L->f[k] / R->f[k]));
        case kPow: LANES(t.f[k] = std::pow(L->f[k], R->f[k]));
        case kStep: LANES(t.f[k] = L->f[k] >= R->f[k] ? 1.0f : 0.0f);
        case kAtan2: LANES(t.f[k] = std::atan2(L->f[k], R->f[k]));
        case kAbs: LANES(t.f[k] = std::fabs(R->f[k]));
        case kRcp: LANES(t.f[k] = 1.0f / R->f[k]);
        case kSin: LANES(t.f[k] = std::sin(R->f[k]));
        case kCos: LANES(t.f[k] = std::cos(R->f[k]));
        case kTan: LANES(t.f[k] = std::tan(R->f[k]));
        case kAsin: LANES(t.f[k] = std::asin(R->f[k]));
        case kAcos: LANES(t.f[k] = std::acos(R->f[k]));
        case kAtan: LANES(t.f[k] = std::atan(R->f[k]));
        case kSign: LANES(t.f[k] = R->f[k] > 0 ? 1.0f : R->f[k] < 0 ? -1.0f : 0.0f);
        case kSqrt: LANES(t.f[k] = std::sqrt(R->f[k]));
        case kRsqrt: LANES(t.f[k] = 1.0f / std::sqrt(R->f[k]));
        case kExp: LANES(t.f[k] = std::exp(R->f[k]));
        case kExp2: LANES(t.f[k] = std::exp2(R->f[k]));
        case kLog: LANES(t.f[k] = std::log(R->f[k]));
        case kLog2: LANES(t.f[k] = std::log(R->f[k]) / 0.6931472f);
        case kFloor: LANES(t.f[k] = std::floor(R->f[k]));
        case kCeil: LANES(t.f[k] = std::ceil(R->f[k]));
        case kFract: LANES(t.f[k] = R->f[k] - std::floor(R->f[k]));
        // Comparisons write an integer 1 or 0, not a float, ready for kIf and kSelect.
        case kFEq: LANES(t.i[k] = L->f[k] == R->f[k]);
        case kFNe: LANES(t.i[k] = L->f[k] != R->f[k]);
        case kFLt: LANES(t.i[k] = L->f[k] < R->f[k]);
        case kFLe: LANES(t.i[k] = L->f[k] <= R->f[k]);
        case kFToI: LANES(t.i[k] = roundToInt(R->f[k]));
        case kIAdd: LANES(t.i[k] = wrap(int64_t(L->i[k]) + R->i[k]));
        case kISub: LANES(t.i[k] = wrap(int64_t(L->i[k]) - R->i[k]));
        case kIMul: LANES(t.i[k] = wrap(int64_t(L->i[k]) * R->i[k]));
        case kIDiv:
            // Division by zero gives 0 and the one overflowing quotient wraps,
            // where the processor would trap.
            LANES(t.i[k] = R->i[k] == 0 ? 0 : R->i[k] == -1 ? wrap(-int64_t(L->i[k])) : L->i[k] / R->i[k]);
        case kINot: LANES(t.i[k] = ~R->i[k]);
        case kIOr: LANES(t.i[k] = L->i[k] | R->i[k]);
        case kIAnd: LANES(t.i[k] = L->i[k] & R->i[k]);
        case kIXor: LANES(t.i[k] = L->i[k] ^ R->i[k]);
        case kIEq: LANES(t.i[k] = L->i[k] == R->i[k]);
        case kINe: LANES(t.i[k] = L->i[k] != R->i[k]);
        case kILt: LANES(t.i[k] = L->i[k] < R->i[k]);
        case kILe: LANES(t.i[k] = L->i[k] <= R->i[k]);
        case kIToF: LANES(t.f[k] = float(R->i[k]));
        case kZeroWhereZero: LANES(if (R->i[k] == 0) t.i[k] = 0);
        // Only a flag of exactly 1 picks w3, anything else picks w4, whereas kIf takes its first
        // branch on any non-zero value.
        case kSelect: LANES(t.i[k] = R->i[k] == 1 ? L->i[k] : regs_[size_t(r.w4)].i[k]);
        case kCoordX: LANES(t.f[k] = vectors_[r.b3].x[k]);
        case kCoordY: LANES(t.f[k] = vectors_[r.b3].y[k]);
        default: break;
        }
#undef LANES
        regs_[size_t(r.w1)] = t;
        ++pc;
    }
    // A program without an end-of-pass record ends its pass at its last
    // record, so every row finishes.
    endPass();
}

namespace {

// Fills ch in the order red, green, blue, alpha from pixels stored blue first. Both integer kinds
// share the 255 scale, so a 16-bit channel above 255 reads as more than 1. For float images only
// the channels present are written, and the caller's zeros remain in the rest.
void readPixel(const ShaderImage& im, const uint8_t* p, float ch[4])
{
    if (im.kind == ShaderImage::kBGRA8) {
        ch[0] = p[2] * kInv255;
        ch[1] = p[1] * kInv255;
        ch[2] = p[0] * kInv255;
        ch[3] = p[3] * kInv255;
    } else if (im.kind == ShaderImage::kChannels16) {
        uint16_t v[4];
        std::memcpy(v, p, sizeof v);
        ch[0] = v[2] * kInv255;
        ch[1] = v[1] * kInv255;
        ch[2] = v[0] * kInv255;
        ch[3] = v[3] * kInv255;
    } else {
        std::memcpy(ch, p, size_t(std::clamp(im.channels, 1, 4)) * 4);
    }
}

} // namespace

void ShaderContext::sample(const ShaderRecord& r)
{
    const int32_t idx = r.b3;
    const ShaderImage& im = images_[idx];
    const Vector& vec = vectors_[idx];
    const uint8_t mask = r.b2;
    const bool isFloat = im.kind == ShaderImage::kFloat;
    const int32_t channels = isFloat ? std::clamp(im.channels, 1, 4) : 4;
    // Writes one lane's result to the masked components. Ordered hands out the channels one after
    // another: a two-channel image with mask 0101 puts channel 0 in y and channel 1 in w.
    // Otherwise each component takes the channel of its own number. Components left out of the
    // mask, or beyond the last channel, keep their old value.
    auto put = [&](int32_t k, const float ch[4], bool ordered) {
        int32_t next = 0;
        for (int32_t c = 0; c < 4; ++c) {
            if (!(mask & (8 >> c)))
                continue;
            if (ordered) {
                if (next >= channels)
                    break;
                regs_[size_t(r.w1 + c)].f[k] = ch[next++];
            } else {
                regs_[size_t(r.w1 + c)].f[k] = ch[c];
            }
        }
    };
    for (int32_t k = first_; k < end_; ++k) {
        float ch[4] = {0, 0, 0, 0};
        // A direct read takes the pixel under the walking pointer and ignores the coordinate
        // registers.
        if (vec.direct) {
            readPixel(im, vec.at + vec.pixelStep * k, ch);
            put(k, ch, false);
            continue;
        }
        const float x = regs_[size_t(r.w2)].f[k] + vec.offX;
        const float y = regs_[size_t(r.w3)].f[k] + vec.offY;
        auto pixel = [&](int32_t px, int32_t py) {
            return im.pixels + intptr_t(py) * im.rowBytes + intptr_t(px) * im.bytesPerPixel();
        };
        if (!(r.b1 & 1)) {
            // After the offset, whole numbers are pixel centres, so adding a half picks the
            // nearest: 2.4 becomes 2.9, or 742 in fixed point, and gives pixel 2. Negative
            // positions have become 0 and large ones stop at the last pixel, so edge pixels repeat
            // outwards.
            int32_t px = std::min(toFixed(x + 0.5f) >> 8, im.width - 1);
            int32_t py = std::min(toFixed(y + 0.5f) >> 8, im.height - 1);
            readPixel(im, pixel(px, py), ch);
            put(k, ch, isFloat);
            continue;
        }
        if (im.kind == ShaderImage::kChannels16)
            continue;
        const int32_t fx = toFixed(x), fy = toFixed(y);
        const int32_t x0 = std::min(fx >> 8, im.width - 1), y0 = std::min(fy >> 8, im.height - 1);
        // At the last column or row both neighbours are the same pixel, so nothing beyond the
        // image is read.
        const int32_t x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
        const int32_t ax = fx & 255, ay = fy & 255;
        // The four weights add up to 65536. At x = 2.25 and y = 0, ax is 64 and ay is 0, so pixel
        // 2 gets 49152 and pixel 3 gets 16384.
        const int32_t w[4] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay};
        const uint8_t* q[4] = {pixel(x0, y0), pixel(x1, y0), pixel(x0, y1), pixel(x1, y1)};
        if (im.kind == ShaderImage::kBGRA8) {
            static const int kByte[4] = {2, 1, 0, 3};
            for (int c = 0; c < 4; ++c) {
                int32_t s = 0;
                for (int j = 0; j < 4; ++j)
                    s += q[j][kByte[c]] * w[j];
                // Adding half of 65536 before the shift rounds to the nearest byte value, so the
                // result has 8-bit precision; float images below keep theirs.
                ch[c] = float((s + 0x8000) >> 16) * kInv255;
            }
            put(k, ch, false);
        } else {
            for (int j = 0; j < 4; ++j) {
                float v[4] = {0, 0, 0, 0};
                readPixel(im, q[j], v);
                for (int c = 0; c < 4; ++c)
                    ch[c] += v[c] * (float(w[j]) / 65536.0f);
            }
            put(k, ch, true);
        }
    }
}

void ShaderContext::store(const ShaderRecord& r)
{
    const ShaderImage& out = images_[0];
    const Vector& vec = vectors_[0];
    const uint8_t mask = r.b2;
    for (int32_t k = first_; k < end_; ++k) {
        uint8_t* p = vec.at + vec.pixelStep * k;
        if (out.kind == ShaderImage::kFloat) {
            // Float output is written unclamped, with the masked components packed in order: mask
            // 1010 on two channels stores x, then z. Channels without a masked component are left
            // as they were.
            const int32_t channels = std::clamp(out.channels, 1, 4);
            int32_t next = 0;
            for (int32_t c = 0; c < 4 && next < channels; ++c)
                if (mask & (8 >> c)) {
                    float v = regs_[size_t(r.w1 + c)].f[k];
                    std::memcpy(p + 4 * next++, &v, 4);
                }
            continue;
        }
        // Without alpha in the mask the pixel is opaque, and the register itself is set to 1,
        // which later records of the pass will see.
        float a = 1.0f;
        if (mask & 1)
            a = clampUnit(regs_[size_t(r.w1 + 3)].f[k], 1.0f);
        else
            regs_[size_t(r.w1 + 3)].f[k] = 1.0f;
        uint16_t v[4]; // blue, green, red, alpha
        for (int32_t c = 0; c < 3; ++c) {
            // Colour is limited to alpha, keeping the pixel valid as premultiplied: red 0.8 with
            // alpha 0.5 is cut to 0.5 and stored as 128, the same as alpha. Colours left out of
            // the mask are stored as 0.
            float x = (mask & (8 >> c)) ? clampUnit(regs_[size_t(r.w1 + c)].f[k], a) : 0.0f;
            v[2 - c] = uint16_t(std::floor(x * 255.0f + 0.5f));
        }
        v[3] = uint16_t(std::floor(a * 255.0f + 0.5f));
        if (out.kind == ShaderImage::kBGRA8) {
            for (int c = 0; c < 4; ++c)
                p[c] = uint8_t(v[c]);
        } else {
            std::memcpy(p, v, sizeof v);
        }
    }
}

// Shades the rows from firstRow up to, but not including, endRow. The set-up context is only read
// and copied, so several bands may be shaded from one context at once.
void shadeRows(const ShaderContext& setup, int32_t firstRow, int32_t endRow, float originX, float originY,
               const volatile uint32_t* cancel)
{
    ShaderImage out = setup.image(0);
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, out.height);
    if (!setup.program() || !out.pixels || endRow <= firstRow || out.width <= 0)
        return;
    const int32_t rows = endRow - firstRow;
    // A width of 10 becomes 8 pixels run four at a time and 2 run together, so each run's width
    // divides by its lanes.
    const int32_t wide = out.width & ~3, rest = out.width & 3;
    // The output is cut down to the band because a run starts at the image's first row.
    out.pixels += intptr_t(firstRow) * out.rowBytes;
    out.height = rows;
    // The centre of the band's first row, counted from the whole image: with origin 0, a band from
    // row 4 starts at 4.5, so bands join without a seam.
    const float y = originY + float(firstRow) + 0.5f;
    if (wide) {
        ShaderContext ctx(setup);
        ShaderImage o = out;
        o.width = wide;
        ctx.setImage(0, o);
        ctx.setCoordinates(0, originX + 0.5f, y);
        ctx.run(wide, rows, 4, cancel);
    }
    // The one to three columns left form a single pass per row, with the pointer and the
    // coordinate both moved past the wide part.
    if (rest) {
        ShaderContext ctx(setup);
        ShaderImage o = out;
        o.pixels += intptr_t(wide) * o.bytesPerPixel();
        o.width = rest;
        ctx.setImage(0, o);
        ctx.setCoordinates(0, originX + float(wide) + 0.5f, y);
        ctx.run(rest, rows, rest, cancel);
    }
}

} // namespace coreplayer
