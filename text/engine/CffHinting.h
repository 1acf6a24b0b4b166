// Vertical hinting of CFF glyphs: blue zones per size, and the hint maps
// that turn a glyph's horizontal stems into a piecewise-linear mapping of
// character-space y to device y.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel::textengine {

class CffFont;
class EngineFont;

struct CffHintEdge {
    enum : uint8_t { kGhostBottom = 0x01, kGhostTop = 0x02, kPairBottom = 0x04, kPairTop = 0x08, kLocked = 0x10,
                     kSynthetic = 0x20 };
    uint8_t flags = 0;
    int stem = -1;
    double coord = 0;  // character space
    double dev = 0;    // device pixels
    double scale = 0;  // device per character unit up to the next edge
    bool valid() const { return flags != 0; }
    bool bottom() const { return flags & (kGhostBottom | kPairBottom); }
    bool top() const { return flags & (kGhostTop | kPairTop); }
    bool pair() const { return flags & (kPairBottom | kPairTop); }
    bool locked() const { return flags & kLocked; }
};

struct CffStem {
    double bottom = 0, top = 0; // as the charstring gave them
    bool used = false;
    double devBottom = 0, devTop = 0;
};

// The blue zones of one size.
struct CffBlues {
    struct Zone {
        double bottom, top, flat, devFlat;
        bool bottomZone;
    };
    double scale = 0;
    double blueScale = 0, blueShift = 0, blueFuzz = 0;
    bool suppressOvershoot = false;
    double boost = 0;
    double darkenY = 0; // top edges and zones are raised by twice this
    bool useEmBox = false;
    CffHintEdge emBottom, emTop;
    std::vector<Zone> zones;

    void init(const CffFont&, const EngineFont*, double scale, double darkenY);
    bool capture(CffHintEdge* bottom, CffHintEdge* top) const;
};

class CffHintMap {
public:
    static constexpr int kMaxEdges = 192;
    void reset(const CffBlues* blues, double scale, bool hinting, CffHintMap* initial) {
        blues_ = blues;
        scale_ = scale;
        hinting_ = hinting;
        initial_ = initial;
        edges_.clear();
        valid_ = false;
        last_ = 0;
    }
    bool valid() const { return valid_; }
    void invalidate() { valid_ = false; }
    // `mask` has a bit per stem (horizontal stems first); null enables all.
    void build(std::vector<CffStem>& stems, const std::vector<uint8_t>* mask, bool isInitial);
    double map(double y);

private:
    void insert(CffHintEdge bottom, CffHintEdge top);
    void adjust();
    void edgesOf(const std::vector<CffStem>& stems, int index, CffHintEdge* bottom, CffHintEdge* top) const;

    const CffBlues* blues_ = nullptr;
    CffHintMap* initial_ = nullptr;
    double scale_ = 0;
    bool hinting_ = false;
    bool valid_ = false;
    size_t last_ = 0;
    std::vector<CffHintEdge> edges_;
};

} // namespace qel::textengine
