#pragma once
// TextFormat of old content: a partial character and paragraph format (each
// property set or not), its conversion to and from a text field's formats,
// the merge over a range that getTextFormat answers, and the native class.

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class RichEdit;
struct ECharFormat;
struct EParaFormat;
} // namespace coreplayer

namespace avm1 {

namespace ObjectKindText {
constexpr uint8_t TextFormat = 18;
}

struct TextFormatCore {
    enum Flag : uint32_t {
        kFont = 0x1, kSize = 0x2, kColor = 0x4, kBold = 0x8, kItalic = 0x10, kUnderline = 0x20, kUrl = 0x40,
        kTarget = 0x80, kAlign = 0x100, kLeftMargin = 0x200, kRightMargin = 0x400, kIndent = 0x800,
        kLeading = 0x1000, kBlockIndent = 0x2000, kTabStops = 0x4000, kBullet = 0x8000, kKerning = 0x20000,
        kLetterSpacing = 0x40000, kAll = 0x6ffff,
    };
    uint32_t defined = 0;
    std::u16string font, url, target;
    int32_t size = 0, color = 0, align = 0, leftMargin = 0, rightMargin = 0, indent = 0, leading = 0, blockIndent = 0;
    bool bold = false, italic = false, underline = false, bullet = false, kerning = false;
    int32_t display = 0; // 0 block, 1 inline, 2 none
    double letterSpacing = 0;
    std::vector<int32_t> tabStops;

    bool has(uint32_t f) const { return (defined & f) != 0; }
    // The name is cut at the first quote, angle bracket, backslash, DEL or
    // control character, and after 64 units.
    void setFontChecked(std::u16string_view name);
    // "left", "center", "right", "justify" (any case); other names change nothing.
    void setAlignByName(std::u16string_view name);
    // The field's default formats, every property defined.
    void readDefault(const coreplayer::RichEdit& edit, int swfVersion);
    // Properties equal over [begin, end) are set, the others unset.
    void mergeRange(const coreplayer::RichEdit& edit, int32_t begin, int32_t end, int swfVersion);
    void applyToCharFormat(coreplayer::ECharFormat& f, int swfVersion) const;
    void applyToParaFormat(coreplayer::EParaFormat& p) const;
    void applyToRange(coreplayer::RichEdit& edit, int32_t begin, int32_t end, int swfVersion) const;
    void applyToDefault(coreplayer::RichEdit& edit, int swfVersion) const;
};

// The core of a TextFormat object, or null.
TextFormatCore* textFormatCore(ScriptAtom v);
// A new TextFormat object (through the global class) holding core;
// undefined when the class is missing.
ScriptAtom newTextFormat(ScriptRuntime& rt, const TextFormatCore& core);

void installTextFormatNatives(ScriptRuntime& rt);
constexpr int kTextFormatNatives = 110;

} // namespace avm1
