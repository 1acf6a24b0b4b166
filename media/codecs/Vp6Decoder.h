#pragma once
// The VP6 picture decoder: one compressed picture at a time into three
// 8-bit planes (4:2:0). A luma-only instance decodes the alpha picture of a
// VP6 stream with alpha. Pictures are decoded into frame buffers with wide
// replicated borders, so that motion compensation never tests picture edges.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

// The binary arithmetic decoder of VP6: each bit is read with an 8-bit
// probability that it is 0. Past the end of its data it shifts in zeros.
class Vp6BoolDecoder {
public:
    void init(const uint8_t* start, const uint8_t* end);
    int read(int prob) {
        const int bit = decide(1 + (((range_ - 1) * uint32_t(prob)) >> 8));
        if (range_ <= 127) {
            // range_ is 1..127 here: shift it back into 128..255.
            const int shift = __builtin_clz(range_) - 24;
            range_ <<= shift;
            value_ <<= shift;
            count_ -= shift;
            refill();
        }
        return bit;
    }
    // One bit at one half. Not read(128): after a 0 bit at range 255 the
    // range stays 256 until the next read.
    int readEven();
    uint32_t readLiteral(int bits);
    // A 7-bit literal v as a probability: 2v, or 1 for 0.
    int readProb7();

    uint32_t range() const { return range_; }

private:
    int decide(uint32_t split) {
        const uint32_t big = split << 24;
        if (value_ >= big) {
            range_ -= split;
            value_ -= big;
            return 1;
        }
        range_ = split;
        return 0;
    }
    void refill() {
        if (count_ <= 0) {
            if (next_ < end_) value_ |= uint32_t(*next_) << (-count_);
            ++next_;
            count_ += 8;
        }
    }

    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t range_ = 255;
    uint32_t value_ = 0;
    int count_ = 8;
};

enum class Vp6Status : int32_t {
    kOk = 0,
    kBadVersion,      // a version above 8
    kReserved,        // the reserved bit of a key frame is set
    kZeroSize,        // a key frame of 0 macroblock rows or columns
    kNeedKeyFrame,    // an inter frame before any key frame
    kTooLarge,        // more pixels than the decoder accepts
    kShort,           // no data at all
    kBadOffset,       // the coefficient partition starts past the picture's end
};

struct Vp6Header {
    bool inter = false;
    int quantiser = 0;
    bool separate = false;
    int version = 0;
    int profile = 0;
    int rows = 0, cols = 0; // macroblocks; key frames only
    int coefficientOffset = 0;
};

class Vp6Decoder {
public:
    Vp6Decoder();
    // Alpha pictures: the chroma blocks are read but not reconstructed.
    void setLumaOnly(bool on) { lumaOnly_ = on; }
    // Largest picture accepted, in pixels.
    void setMaxPixels(int64_t n) { maxPixels_ = n; }

    // Reads the first bytes of a picture only (no state change).
    static Vp6Status peekHeader(const uint8_t* data, size_t length, Vp6Header& out);

    // What decode() would answer for the picture's header, without decoding
    // it (the header as this decoder's stream state reads it).
    Vp6Status check(const uint8_t* data, size_t length) const;
    Vp6Status decode(const uint8_t* data, size_t length);

    bool haveFrame() const { return haveFrame_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* y() const { return last_.y; }
    const uint8_t* u() const { return last_.u; }
    const uint8_t* v() const { return last_.v; }
    int lumaStride() const { return lumaStride_; }
    int chromaStride() const { return chromaStride_; }
    int version() const { return version_; }
    // True when the last picture stopped early on a vector out of range.
    bool stoppedEarly() const { return stoppedEarly_; }

    struct Frame {
        std::vector<uint8_t> memory;
        uint8_t* y = nullptr;
        uint8_t* u = nullptr;
        uint8_t* v = nullptr;
    };

    struct Context {
        uint8_t nonzero = 0;
        uint16_t tag = 4;
        int16_t dc = 0;
    };

    struct Block {
        int16_t coeff[64] = {};
        int16_t residual[64] = {};
        uint8_t pred[64] = {};
        int selector = 1;
        int offset = 0; // pixel offset of the block inside its plane (from the origin)
        int16_t mvx = 0, mvy = 0;
    };

private:
    Vp6Status parseHeader(const uint8_t* data, size_t length, bool& huffman);
    bool resize(int rows, int cols);
    void allocateFrame(Frame& f);
    void setQuantiser(int q);
    void resetKeyModels();
    void readModeModels();
    void readVectorModels();
    void readCoefficientModels();
    void rebuildScan();
    void deriveModeProbabilities();
    bool decodeMacroblocks();
    void findCandidates(int pos, int ref, int16_t nearest[2], int16_t nearMv[2], int& index, int* context);
    int decodeMode(int prev, int context);
    void readVector(int16_t pred[2], int16_t out[2]);
    bool decodeMacroblockHeader(int row, int col);
    void readTokens(Vp6BoolDecoder& bd);
    void readTokensHuffman();
    void buildHuffmanTrees();
    void predictDc();
    void reconstruct(int mbRow, int mbCol);
    void predictBlock(int b, const Frame& ref, uint8_t* out);
    void idct(Block& blk, const int16_t* dq, int16_t* out);
    void extendBorders(Frame& f);
    void copyVisible(const Frame& from, Frame& to);

    // Stream parameters.
    int version_ = 0, profile_ = 0;
    int rows_ = 0, cols_ = 0, width_ = 0, height_ = 0;
    int lumaStride_ = 0, chromaStride_ = 0;
    int lumaRows_ = 0, chromaRows_ = 0;
    size_t lumaOrigin_ = 0, uOrigin_ = 0, vOrigin_ = 0;
    bool lumaOnly_ = false;
    bool allocatedLumaOnly_ = false;
    int64_t maxPixels_ = int64_t(4096) * 4096;

    // Picture header.
    bool inter_ = false;
    int quantiser_ = 0, prevQuantiser_ = -1;
    bool golden_ = false, loopFilter_ = false, huffman_ = false;
    int filterMode_ = 0, varianceThreshold_ = 0, maxVectorLength_ = 0, filterSet_ = 16;

    Vp6BoolDecoder bd_, coeffBd_;
    Vp6BoolDecoder* tokens_ = nullptr;
    // Huffman bit reader.
    const uint8_t* hNext_ = nullptr;
    const uint8_t* hEnd_ = nullptr;
    uint64_t hCache_ = 0;
    int hBits_ = 0;
    uint32_t hufBits(int n);
    int hufSymbol(const int16_t* tree);
    int dcRun_[2] = {}, eobRun_[2] = {};
    int16_t dcTree_[2][22] = {}, acTree_[3][2][6][22] = {}, runTree_[2][16] = {};

    // Models.
    uint8_t modeA_[3][10] = {}, modeB_[3][10] = {};
    uint8_t repeatProb_[3][10] = {}, treeProb_[3][10][9] = {};
    uint8_t vecSign_[2] = {}, vecLong_[2] = {}, vecShort_[2][7] = {}, vecBits_[2][8] = {};
    uint8_t dcProb_[2][11] = {}, acProb_[3][2][6][11] = {}, runProb_[2][14] = {};
    uint8_t dcCtxProb_[2][3][5] = {};
    uint8_t bandMap_[64] = {}, scan_[64] = {}, selector_[65] = {};

    int16_t dqLuma_[64] = {}, dqChroma_[64] = {};

    // Per-picture maps over the padded grid.
    int gridCols_ = 0;
    std::vector<int8_t> modeMap_;
    std::vector<int16_t> mvMap_;
    int neighbours_[12] = {};
    int limits_[4] = {}; // horizontal min, max, vertical min, max
    int prevMode_ = 0;
    int mbMode_ = 1;

    Block blocks_[6];
    std::vector<Context> aboveY_, aboveU_, aboveV_;
    Context left_[4];
    int16_t lastDc_[3][3] = {};
    size_t aboveYPos_ = 0, aboveCPos_ = 0;

    Frame target_, last_, goldenFrame_;
    bool haveFrame_ = false;
    bool stoppedEarly_ = false;
};

} // namespace coreplayer
