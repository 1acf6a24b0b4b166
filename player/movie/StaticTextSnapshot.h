#pragma once
// The text snapshot of a clip: the characters of its static text children
// (and of text fields converted from static text) in one text, with
// selection, search, hit tests and run descriptions. The snapshot keeps no
// pointer to the text objects: it keeps the path from a root to the clip and
// each object's depth or name, and finds them again on every call, so that
// a snapshot of a clip that went answers nothing. The selection lives in the
// static text objects (drawn there in the select colour). Both script
// worlds' TextSnapshot classes are this one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

struct CharacterDef;
struct FontTables;
class SObject;
struct StaticGlyph;

// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct GlyphMap {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // This map after first.
    GlyphMap after(const GlyphMap& f) const {
        return {a * f.a + c * f.b, b * f.a + d * f.b, a * f.c + c * f.d, b * f.c + d * f.d, a * f.tx + c * f.ty + tx,
                b * f.tx + d * f.ty + ty};
    }
    bool invert(GlyphMap& out) const;
};

// One character of a static text as drawn: its glyph, font and the map
// from the font's em units to the twips of the space asked for.
struct PlacedStaticGlyph {
    const StaticGlyph* glyph;
    CharacterDef* font;
    const FontTables* layout;
    GlyphMap toSpace;
    size_t index; // the character's index in the object's text
    bool selected;
    // The layout box in em units (advance wide, ascent over the baseline
    // to descent under it); false for fonts without layout.
    bool box(double& x0, double& y0, double& x1, double& y1) const;
};

// Walks the characters of a static text object in order, mapped to its
// character space, or with withMatrix to its parent's space; f answers
// false to stop.
void forEachStaticTextGlyph(SObject& text, bool withMatrix, const std::function<bool(const PlacedStaticGlyph&)>& f);

// Adds to out the highlight of the object's selected characters under m
// (character twips to the bounds' space): each layout box grown by 32 twips
// on each side. Nothing without a selection.
struct MATRIX;
struct SRECT;
void addStaticTextSelectionBounds(const SObject& text, const MATRIX& m, SRECT& out);

// ---- the selection of one static text object --------------------------------
// Characters first..last (inclusive) of a text of runLength characters;
// a range outside the text or reversed changes nothing. Marks the object
// changed when a flag changed.
void setStaticTextSelected(SObject& text, size_t runLength, size_t first, size_t last, bool select);
// Whether a character of first..last is selected.
bool isStaticTextSelected(const SObject& text, size_t first, size_t last);
void setStaticTextSelectColor(SObject& text, size_t runLength, uint32_t argb);
// Frees the object's selection (marking it changed when any was drawn).
void clearStaticTextSelection(SObject& text);

// The description of one character for getTextRunInfo.
struct StaticGlyphInfo {
    std::string font;
    double color = 0, index = 0, height = 0;
    double matrix[6] = {};      // a, b, c, d (per 1024 em units), tx, ty (pixels)
    bool selected = false;
    bool hasCorners = false;
    double corners[4][2] = {};  // the layout box's corners in the clip's pixels
};

class TextSnapshot {
public:
    // The snapshot of clip's text objects, its path taken from root (an
    // ancestor of clip or clip itself); levels and objects go by instance
    // name when byName (by depth where one has none). Null when clip is
    // not a movie clip or lies more than 32 levels below root.
    static std::unique_ptr<TextSnapshot> create(SObject& root, SObject& clip, bool byName);

    size_t charCount() const { return text_.size(); }
    const std::u16string& text() const { return text_; }

    // Ranges are inclusive (from..to) and clamped to the text; a to below
    // from is from. Every call resolves the clip from root again and gives
    // its empty answer when it is gone.
    void setSelected(SObject* root, int64_t from, int64_t to, bool select) const;
    bool getSelected(SObject* root, int64_t from, int64_t to) const;
    std::u16string getText(SObject* root, int64_t from, int64_t to, bool lineEnds) const;
    std::u16string getSelectedText(SObject* root, bool lineEnds) const;
    // x, y, maxDistance in pixels of the clip's space; -1 when nothing.
    int32_t hitTestTextNearPos(SObject* root, double x, double y, double maxDistance) const;
    int32_t findText(int64_t start, const std::u16string& needle, bool caseSensitive) const;
    // The number of runs whose object was found.
    int32_t setSelectColor(SObject* root, uint32_t argb) const;
    // The characters from..to as drawn; false when the clip is gone.
    bool getTextRunInfo(SObject* root, int64_t from, int64_t to,
                        const std::function<void(const StaticGlyphInfo&)>& f) const;
    // Clears the selection of every run object found.
    void clearSelections(SObject* root) const;

private:
    struct Level {
        int32_t depth = 0;
        std::string name;
        bool byName = false;
    };
    struct Run {
        Level key;
        int32_t order = -1; // the object's tabIndex
        bool field = false; // a text field converted from static text
        size_t start = 0, count = 0;
        // Static text: the positions in the run where a new line begins.
        std::vector<size_t> lineStarts;
    };
    SObject* resolveClip(SObject* root) const;
    SObject* runObject(SObject& clip, const Run& run) const;
    bool clamp(int64_t& from, int64_t& to) const;
    // The run parts of from..to (inclusive) with their objects.
    void forEachPart(SObject& clip, int64_t from, int64_t to,
                     const std::function<void(const Run&, SObject&, size_t, size_t)>& f) const;

    std::vector<Level> path_;
    std::vector<Run> runs_;
    std::u16string text_;
};

} // namespace coreplayer
