#pragma once
// Device fonts: the fonts installed on the system, found by family name and
// style through fontconfig and read with FreeType. Faces are opened once per
// process and shared by every field.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/TextDevice.h"

typedef struct FT_FaceRec_* FT_Face;

namespace coreplayer {

// The generic names content may use ("_sans", "_serif", "_typewriter")
// mapped to family names; any other name is returned unchanged.
std::string mapGenericFontName(std::string_view name);
// The same for the text engine's font descriptions: "_sans" is "Arial", and
// the Japanese generic names (UTF-8) name the Japanese system faces.
std::string mapEngineFontName(std::string_view name);

class DeviceFontLibrary {
public:
    static DeviceFontLibrary& shared();
    // The face for a family and style (bold, italic); fontconfig substitutes
    // an installed family for a missing one, so this fails only when the
    // system has no usable font at all.
    FT_Face face(std::string_view family, bool bold, bool italic);
    // Whether an installed family has this name (no substitution).
    bool exists(std::string_view family);
    // Installed family names, sorted, without duplicates.
    std::vector<std::string> families();
    // The font file fontconfig picks, for tests that draw references.
    std::string fileFor(std::string_view family, bool bold, bool italic);
    // The face of one font of a file, opened once; null when it cannot be.
    FT_Face faceOfFile(const std::string& file, int index);
    // A face of an installed font that has a glyph for the character, in
    // that style where there is one; null when none has (or, past a bound
    // on lookups, when none found so far has).
    FT_Face faceCovering(char32_t code, bool bold, bool italic);

    ~DeviceFontLibrary();

private:
    DeviceFontLibrary();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The device that measures device-font text with unhinted FreeType advances.
class DeviceFontDevice : public EDevice {
public:
    void selectFormat(const ECharFormat& format, int swfVersion, double unitsPerTwip) override;
    void getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize) override;
    // Whole device units: the run's width truncated.
    double measureRun(const char16_t* codes, int count) override;
    void measureAdvances(const char16_t* codes, int count, double* advances, double pending) override;

    FT_Face currentFace() const { return face_; }
    // The face that shows a character in the selected format: the format's
    // own, or another installed font when the format's lacks the glyph.
    FT_Face faceFor(char32_t code);
    double pixelSize() const { return pixelSize_; }
    // Advance of one character at the selected size, device units.
    double advance(char32_t code);

private:
    // Unscaled advances of the current face, by code.
    std::unordered_map<char32_t, int32_t>* advances_ = nullptr;
    std::unordered_map<FT_Face, std::unordered_map<char32_t, int32_t>> cache_;
    // The face that shows each character met, by the format's face.
    std::unordered_map<FT_Face, std::unordered_map<char32_t, FT_Face>> shownBy_;
    FT_Face face_ = nullptr;
    bool bold_ = false, italic_ = false;
    double pixelSize_ = 0;
    double letterSpacing_ = 0;
    bool kerning_ = false;
};

}  // namespace coreplayer
