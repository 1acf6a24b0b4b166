// The display-list node of a text-engine line (tevix.text.engine.TextLine):
// it keeps the line's glyphs and bounds and draws them itself, as glyph
// images the engine renders (cached by position phase and transform) or,
// for large glyphs and "normal" rendering, as filled outlines.
#pragma once

#include "player/movie/SObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace qel::textengine {
class EngineFont;
struct LineProgram;
struct LineCluster;
struct CffTransform;
struct CffBitmap;
struct CffOutline;
} // namespace qel::textengine

namespace coreplayer {

// Bits of a run's render word.
enum TextLineRenderWord : uint32_t {
    kRenderHinted = 1,      // cffHinting "horizontalStem"
    kRenderOutlines = 256,  // renderingMode "normal": outlines, no glyph images
};

struct TextLineFont {
    std::string name;
    bool bold = false, italic = false, embedded = false;
    uint32_t renderWord = 0;
    FT_Face outline = nullptr; // system and built-in fonts (kept for the process)
    // A style the face lacks, drawn: italic sheared by 0.2 of the height,
    // bold stroked wider by this fraction of the em.
    bool syntheticItalic = false;
    double boldStroke = 0;
};

struct TextLineGlyph {
    uint32_t font = 0;  // slot in fonts
    uint32_t glyph = 0;
    int32_t size = 0;   // 1/2048 pixel
    int32_t x = 0, y = 0; // 1/2048 pixel from the line's origin, y up
    uint32_t color = 0; // ARGB, not premultiplied
    uint8_t rotation = 0;
};

// What the node shows; released with it.
struct TextLineDrawing : SObjectTextState {
    TextLineDrawing();
    ~TextLineDrawing() override;
    TextLineDrawing(const TextLineDrawing&) = delete;
    TextLineDrawing& operator=(const TextLineDrawing&) = delete;

    std::vector<TextLineFont> fonts;
    // The glyphs (positions before the line's turn, each with its font's
    // slot) and the clusters of the line (edges, text indices, word
    // boundaries, level), kept as a line program read with each slot's
    // engine font (null: positions stored whole).
    void setGlyphs(std::vector<TextLineGlyph> glyphs, std::vector<qel::textengine::LineCluster> clusters,
                   std::vector<qel::textengine::EngineFont*> slotFonts, uint8_t rotation);
    size_t glyphCount() const { return glyphCount_; }
    // Each glyph in order, with the line's turn applied (x, y and rotation)
    // or, unturned, as it was given.
    void forEachGlyph(const std::function<void(const TextLineGlyph&)>& f, bool turned = true) const;
    // Each cluster in order (the atom field unset).
    void forEachCluster(const std::function<void(const qel::textengine::LineCluster&)>& f) const;
    // A font going away: the program no longer reads it.
    void forgetFont(qel::textengine::EngineFont* font);
    // The bytes the glyphs keep.
    size_t glyphBytes() const;
    // Twips: the glyphs' boxes with a pixel to spare right and below;
    // empty without glyphs.
    SRECT ink{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    uint64_t version = 0;
    // The picture of the last paint (kept until the paint ends).
    std::vector<uint32_t> pixels;

private:
    qel::textengine::LineProgram* program_ = nullptr;
    std::vector<qel::textengine::EngineFont*> slotFonts_;
    size_t glyphCount_ = 0;
    bool clusters_ = false;  // the program carries the line's clusters
    uint8_t rotation_ = 0;
};

TextLineDrawing* textLineDrawing(SObject& node);
// Every line drawing stops reading a font that is going away.
void forgetTextLineFont(qel::textengine::EngineFont* font);

// Reached from the engine natives (the faces live there).
namespace textline {
struct EmbeddedGlyphs;
// The DefineFont4 face a line names, made by a layout before; null when
// there is none (its movie went) or its glyphs no longer draw.
EmbeddedGlyphs* embeddedGlyphs(const std::string& name, bool bold, bool italic, uint64_t* key);
// A glyph's grey coverage (hinted or not) or its outline under a transform
// (16.16, y up); false when the glyph cannot be drawn.
bool embeddedBitmap(EmbeddedGlyphs*, uint32_t glyph, const qel::textengine::CffTransform&, bool hinted,
                    qel::textengine::CffBitmap* out);
bool embeddedOutline(EmbeddedGlyphs*, uint32_t glyph, const qel::textengine::CffTransform&,
                     qel::textengine::CffOutline* out);
} // namespace textline

} // namespace coreplayer
