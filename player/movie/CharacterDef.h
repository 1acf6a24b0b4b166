#pragma once
// One dictionary record of a movie: what a definition tag defined. Only the
// fixed head of a tag is parsed; the body stays in the movie's bytes and the
// record points at it (data, dataLength) for the consumers that read it later.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "render/raster/Geometry.h"

namespace qel::textengine {
class EngineFont;
class CffGlyphRenderer;
struct CffBitmap;
}

namespace coreplayer {

class ScriptPlayer;

enum CharacterKind : int32_t {
    kCharShape = 0,
    kCharBitmap = 1,
    kCharButton = 2,
    kCharFont = 3,
    kCharText = 4,
    kCharSound = 5,
    kCharSprite = 6,
    kCharMorphShape = 7,
    kCharEditText = 9,
    kCharVideo = 10,
    kCharBitmapShape = 12,
    kCharBinaryData = 13,
    kCharAlias = 96,
    kCharInstance = 97,
    kCharMovieRoot = 98,
};

// Ids the player keeps for records of its own.
constexpr uint16_t kReleasedCharacterId = 0xFFF3;
constexpr uint16_t kBitmapShapeId = 0xFFF4;
constexpr uint16_t kClipMovieId = 0xFFFC;
constexpr uint16_t kMovieRootId = 0xFFFE;

struct ShapeKindData {
    uint8_t flags; // DefineShape4: 0x04 winding rule, 0x02 non-scaling, 0x01 scaling strokes
    void* cache[2];
};

struct BitmapKindData {
    void* store; // the bitmap store object of the bitmap library, when it exists
};

struct ButtonKindData {
    const uint8_t* soundData;
    int32_t soundLength;
    const uint8_t* cxformData;
    int32_t cxformLength;
    uint8_t flags; // DefineButton2: TrackAsMenu
};

struct TextKindData {
    uint32_t word;
    const uint8_t* renderSettings; // CSMTextSettings body after the id
    int32_t renderSettingsLength;
};

struct SoundKindData {
    int32_t format; // the SoundFormat byte
    int32_t sampleCount;
    const uint8_t* data;
    int32_t dataLength;
    int32_t seekSamples; // MP3 only
    uint8_t variant;     // 1 for tag code 1022
};

struct SpriteKindData {
    uint32_t frameCount;
    int32_t bodyLength;
    uint32_t initActionsDone; // bit 0
};

struct MorphKindData {
    SRECT endBounds;
    SRECT endEdgeBounds;
    uint8_t flags;
    void* cache[2];
};

struct VideoKindData {
    const uint8_t** frames;
    int32_t* frameLengths;
    uint16_t frameCount;
    uint16_t marker; // 0xFFFF
    uint8_t codec;
    uint8_t flags;
    uint16_t width, height;
};

// Align zone of one glyph (DefineFontAlignZones).
struct FontZone {
    uint32_t zone0 = 0, zone1 = 0;
    uint8_t mask = 0;
};

// Heap part of a font: the tables that have no fixed size.
struct FontTables {
    std::vector<SRECT> glyphBounds;            // DefineFont2/3 with layout
    std::map<uint32_t, int16_t> kerning;       // code1 << 16 | code2 -> adjustment
    std::map<uint16_t, FontZone> alignZones;   // glyph code -> zone
    bool hasZones = false;
    // The code table and layout that text fields in the font read, taken
    // from the definition on first use.
    bool layoutRead = false;
    bool hasLayout = false;
    int32_t ascent = 0, descent = 0, leading = 0;
    std::vector<uint16_t> advances;                 // by glyph index, unsigned
    std::unordered_map<uint16_t, uint16_t> glyphOf; // code -> glyph index
    std::vector<uint16_t> codes;                    // by glyph index
    uint32_t fontKey = 0;                           // hash of the glyph shapes, 0 until computed
};

struct MATRIX;
struct SCURVE;
struct DefineFont4Data;

struct FontKindData {
    const uint8_t* fontInfo; // body of the first DefineFontInfo/2
    int32_t fontInfoLength;
    int32_t nameRecordSize;   // name field to offset table (DefineFont2/3)
    const uint8_t* fontData;  // DefineFont: offset table; DefineFont2/3: from the offset table on
    int32_t fontDataLength;
    FontTables* tables;       // owned
    int32_t csmHint;
    const char* name;         // DefineFont4: in the tag data
    uint16_t fontInfoTag;     // 13 or 62
    uint16_t glyphCount;
    uint8_t flags;
    uint8_t language;
    // DefineFont4: the text engine's objects for the font program, made on
    // first use by the engine glue and released with the character.
    void* engineFace;
    void (*releaseEngineFace)(void*);
    // DefineFont4: the character's own font data stream, face, scaled font
    // and outline buffer (DefineFont4.cpp), made on first use.
    DefineFont4Data* font4;
};

struct CharacterDef {
    union KindData {
        ShapeKindData shape;
        BitmapKindData bitmap;
        ButtonKindData button;
        TextKindData text;
        SoundKindData sound;
        SpriteKindData sprite;
        MorphKindData morph;
        VideoKindData video;
        FontKindData font;
    } kindData;
    SRECT edgeBounds;
    SRECT bounds;
    const uint8_t* gridData = nullptr; // DefineScalingGrid splitter RECT
    int32_t gridLength = 0;
    CharacterDef* next = nullptr;      // hash chain
    ScriptPlayer* player = nullptr;    // the defining movie
    const char* exportName = nullptr;  // owned by the movie's export table
    const uint8_t* data = nullptr;     // the definition's bytes in the movie data
    int32_t dataLength = 0x7FFFFFFF;
    CharacterDef* aliasOf = nullptr;   // kind 96: the exported record it stands for
    int32_t tagPosition = -1;          // where the defining tag starts (replays are not duplicates)
    int32_t kind = kCharShape;
    uint16_t id = 0;
    uint16_t tag = 0;
    uint8_t flags = 0; // bit 0 owned by a placement, bit 1 bound to a script class

    CharacterDef(ScriptPlayer* owner, uint16_t characterId, int32_t characterKind, uint16_t tagCode);
    ~CharacterDef() { releaseData(); }
    CharacterDef(const CharacterDef&) = delete;
    CharacterDef& operator=(const CharacterDef&) = delete;

    // Per-kind clean-up of what the record owns.
    void releaseData();

    // DefineFont4 (tag 91) font programs through the text engine; every
    // engine call is made under the engine's lock. The face and scaled font
    // belong to the character; null when the program cannot be read.
    qel::textengine::EngineFont* getDefineFont4Font();
    qel::textengine::CffGlyphRenderer* getDefineFont4ScaledFont();
    // The face's glyph for a code point; 0xFFFF without a face, on an error
    // or for glyph 0.
    uint16_t getGlyphIndex(uint32_t codePoint);
    void releaseDefineFont4();
    // Loads a glyph's outline under a matrix (a float matrix goes to 16.16
    // first); nextGlyphRecord then walks it in twips: 0 an edge, 1 a move,
    // 128 the end. Moves only move the pen.
    bool loadGlyphOutline(uint32_t glyph, const MATRIX& m);
    int nextGlyphRecord(const MATRIX* m, SCURVE& curve);
    // Renders a glyph into out: subpixel mode with modeFlag, grey otherwise.
    bool renderGlyph(uint32_t glyph, const MATRIX& m, uint32_t flags, bool modeFlag,
                     qel::textengine::CffBitmap* out);
    // Follows aliases to the record that holds the definition.
    CharacterDef* resolved() {
        CharacterDef* c = this;
        for (int guard = 0; c && c->kind == kCharAlias && guard < 64; ++guard) c = c->aliasOf;
        return c && c->kind == kCharAlias ? nullptr : c;
    }
};

} // namespace coreplayer
