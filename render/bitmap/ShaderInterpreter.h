#pragma once
// The pixel-shader interpreter. A program is an array of fixed 20-byte
// records over registers of four lanes, one lane per output pixel, so one
// pass over the records shades up to four pixels of a row. The program is
// checked once when it is loaded (register numbers, nesting of the
// conditionals, sampled inputs), so running it needs no further checks and
// always ends: the only backward step is an outermost conditional taken
// again for the next lane, at most four times per pass.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

struct ShaderRecord {
    uint8_t op = 0;
    uint8_t b1 = 0;
    uint8_t b2 = 0;
    uint8_t b3 = 0;
    int32_t w1 = 0; // destination register
    int32_t w2 = 0; // first source register, or an immediate
    int32_t w3 = 0; // second source register
    int32_t w4 = 0; // third source register, or a constant's bits
};
static_assert(sizeof(ShaderRecord) == 20, "a shader record is 20 bytes");

namespace shaderop {
enum : uint8_t {
    kMove = 0, kAdd = 1, kSub = 2, kMul = 3, kDiv = 4, kMin = 5, kMax = 6, kMod = 7, kPow = 8, kStep = 9,
    kAtan2 = 10, kAbs = 11, kRcp = 12, kSin = 13, kCos = 14, kTan = 15, kAsin = 16, kAcos = 17, kAtan = 18,
    kSign = 19, kSqrt = 20, kRsqrt = 21, kExp = 22, kExp2 = 23, kLog = 24, kLog2 = 25, kFloor = 26, kCeil = 27,
    kFract = 28, kFEq = 29, kFNe = 30, kFLt = 31, kFLe = 32, kFToI = 33,
    kIAdd = 48, kISub = 49, kIMul = 50, kIDiv = 51, kINot = 52, kIOr = 53, kIAnd = 54, kIXor = 55,
    kIEq = 56, kINe = 57, kILt = 58, kILe = 59, kIToF = 60, kZeroWhereZero = 61,
    kHeader = 0x81, kNop = 129, kEndPass = 130, kConst = 131, kSample = 132, kCoordX = 133, kCoordY = 134,
    kStore = 135, kSelect = 136, kIf = 137, kElse = 138, kEndIf = 139
};
}

// Register layout: numbers below base() are scratch registers; then 16
// vector registers of seven numbers each (four value channels, three of
// set-up data); then eight constants.
struct ShaderRegisters {
    static constexpr int32_t kVectors = 16;
    static constexpr int32_t kVectorSize = 7;
    static constexpr int32_t kConstants = 8;
    static int32_t vector(int32_t base, int32_t v) { return base + v * kVectorSize; }
    static int32_t constant(int32_t base, int32_t k) { return base + kVectors * kVectorSize + k; }
    static int32_t total(int32_t base) { return base + kVectors * kVectorSize + kConstants; }
};

// A checked program, shared by every context that runs it.
class ShaderProgram {
public:
    // The most scratch registers and records a program may have.
    static constexpr int32_t kMaxScratch = 1 << 16;
    static constexpr int32_t kMaxRecords = 1 << 20;
    static constexpr int32_t kMaxNesting = 64;

    // Null with a message when the records are not a program that can run.
    static std::shared_ptr<const ShaderProgram> load(const ShaderRecord* records, size_t count, std::string* error);

    const std::vector<ShaderRecord>& records() const { return records_; }
    int32_t base() const { return base_; }
    int32_t registerCount() const { return ShaderRegisters::total(base_); }
    uint8_t flag() const { return flag_; }
    // The highest descriptor index a sample reads (0: none).
    int32_t highestInput() const { return highestInput_; }
    // For each if, the index of its endif; for each else and endif, its if.
    const std::vector<int32_t>& match() const { return match_; }
    // Vector registers whose coordinates a program reads (bit per register).
    uint32_t advancing() const { return advancing_; }

private:
    std::vector<ShaderRecord> records_;
    std::vector<int32_t> match_;
    int32_t base_ = 0;
    int32_t highestInput_ = 0;
    uint32_t advancing_ = 0;
    uint8_t flag_ = 0;
};

// One image a context reads or writes (descriptor 0 is the output).
struct ShaderImage {
    enum Kind : uint32_t { kBGRA8 = 0, kChannels16 = 1, kFloat = 2 };
    int32_t width = 0;
    int32_t height = 0;
    Kind kind = kBGRA8;
    int32_t channels = 4; // float images: 1..4
    intptr_t rowBytes = 0; // negative for rows stored bottom-up
    uint8_t* pixels = nullptr; // the first pixel of row 0
    int32_t bytesPerPixel() const { return kind == kFloat ? 4 * channels : kind == kChannels16 ? 8 : 4; }
};

// An execution context: the register file, the images and the run state.
// One thread uses a context at a time; a run split over workers gives each
// its own context (copy one that is set up) and its own rows.
class ShaderContext {
public:
    static constexpr int32_t kImages = 16;

    explicit ShaderContext(std::shared_ptr<const ShaderProgram> program);
    ShaderContext(const ShaderContext&) = default;
    ShaderContext& operator=(const ShaderContext&) = default;

    const ShaderProgram* program() const { return program_.get(); }

    // Images and where the coordinates of a vector register start. Lane k
    // starts at (x + k*dx, y + k*dy) for a pixel step (dx, dy), and every
    // row moves the row start by (rx, ry).
    void setImage(int32_t index, const ShaderImage& image);
    const ShaderImage& image(int32_t index) const { return images_[index]; }
    void setCoordinates(int32_t vector, float x, float y, float dx = 1, float dy = 0, float rx = 0, float ry = 1);
    void setSampleOffset(int32_t vector, float ox, float oy);
    // Reads the image of this vector register pixel by pixel along the
    // output instead of at coordinates (an input laid out like the output).
    void setDirectRead(int32_t vector, bool on);

    // Runs the program over rows x pixelsPerRow pixels of the output,
    // lanes pixels per pass (1..4; pixelsPerRow a multiple of it). The
    // output's pixels address the first pixel to write. Nothing runs for
    // other lane counts. cancel (bit 0) stops between rows; progress counts
    // rows.
    void run(int32_t pixelsPerRow, int32_t rows, int32_t lanes, const volatile uint32_t* cancel = nullptr,
             volatile uint32_t* progress = nullptr);

    // The lanes of a register, for tests and callers that read results.
    float lane(int32_t reg, int32_t k) const { return regs_[size_t(reg)].f[k]; }
    int32_t laneBits(int32_t reg, int32_t k) const { return regs_[size_t(reg)].i[k]; }

    union alignas(16) Reg {
        float f[4];
        int32_t i[4];
    };

private:
    struct Vector {
        float x[4] {}, y[4] {};
        float rowX[4] {}, rowY[4] {};
        float stepX = 1, stepY = 0, rowStepX = 0, rowStepY = 1;
        float offX = -0.5f, offY = -0.5f;
        bool direct = false;
        uint8_t* at = nullptr;   // current pixel of a direct read or the output
        intptr_t pixelStep = 0;
        intptr_t rowStep = 0;
    };

    void runRow();
    void pass();
    void endPass();
    void sample(const ShaderRecord& r);
    void store(const ShaderRecord& r);

    std::shared_ptr<const ShaderProgram> program_;
    std::vector<Reg> regs_;
    ShaderImage images_[kImages] {};
    Vector vectors_[kImages] {};
    int32_t inputs_ = 0;
    int32_t lanes_ = 4;
    int32_t pixelsPerRow_ = 0;
    int32_t rowPixel_ = 0;
    int32_t first_ = 0;
    int32_t end_ = 4;
};

// Shades rows [firstRow, endRow) of the context's output (image 0, whose
// pixels address row 0) at the pixel centres moved by (originX, originY):
// four lanes over the largest multiple of four columns, then the remaining
// columns with as many lanes. The context is copied, so one set-up context
// serves every band of a split run.
void shadeRows(const ShaderContext& setup, int32_t firstRow, int32_t endRow, float originX = 0, float originY = 0,
               const volatile uint32_t* cancel = nullptr);

} // namespace coreplayer
