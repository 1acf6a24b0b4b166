/*
 * Finds installed fonts through fontconfig, opens them with FreeType and measures text in them.
 * One library per process owns the faces and answers requests from caches under a single lock.
 * Each device borrows its faces from that library and keeps its own tables of advances and
 * substitute faces. selectFormat has to come before measuring: it sets the face, size, spacing and
 * kerning that the other device methods read, and without a face metrics and advances are zero.
 */
#include "text/DeviceFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>
#include <tuple>

#include "text/TextStrings.h"

namespace coreplayer {

std::string mapGenericFontName(std::string_view name)
{
    if (equalsIgnoreAsciiCase(name, "_sans"))
        return "Helvetica";
    if (equalsIgnoreAsciiCase(name, "_serif"))
        return "Times New Roman";
    if (equalsIgnoreAsciiCase(name, "_typewriter"))
        return "Courier New";
    if (name == "_\u30B4\u30B7\u30C3\u30AF" || name == "_\u7B49\u5E45") // _gothic, _monospace
        return "Hiragino Kaku Gothic ProN";
    if (name == "\u660E\u671D") // mincho, written without the underscore
        return "Heiti J";
    return std::string(name);
}

std::string mapEngineFontName(std::string_view name)
{
    // Tested first, because the general mapping would turn this name into Helvetica.
    if (equalsIgnoreAsciiCase(name, "_sans"))
        return "Arial";
    return mapGenericFontName(name);
}

// The lock guards everything here. open and match do not take it themselves: their callers must
// hold it, and as the mutex is not recursive, code holding it must not call the library's public
// methods that lock.
struct DeviceFontLibrary::Impl {
    std::mutex lock;
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    // Owns the faces and never holds null. The other maps only borrow from it, so two requests
    // that lead to the same file and index share one face.
    std::map<std::pair<std::string, int>, FT_Face> byFile;
    // A null here records a request that failed, so it is not tried again.
    std::map<std::tuple<std::string, bool, bool>, FT_Face> byRequest;
    // Faces that cover a character: by character and style, and the last
    // found for each block of 256 characters (tried first).
    std::map<std::tuple<char32_t, bool, bool>, FT_Face> byCharacter;
    std::map<std::tuple<char32_t, bool, bool>, FT_Face> byBlock;
    // Shared by all characters and styles for the life of the library, and never refilled.
    int lookupsLeft = 1024;  // fontconfig matches allowed for characters

    // A face of a file, opened once (a file that fails is tried again).
    FT_Face open(const std::string& file, int index)
    {
        auto fileKey = std::make_pair(file, index);
        auto known = byFile.find(fileKey);
        if (known != byFile.end())
            return known->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0)
            return nullptr;
        byFile[fileKey] = face;
        return face;
    }

    // The file and face index fontconfig chooses for a request.
    bool match(std::string_view family, bool bold, bool italic, std::string& file, int& index)
    {
        if (!config)
            return false;
        // A string_view need not end in a zero byte, which fontconfig's C string does.
        std::string fam(family);
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Both substitutions must run before the match: the first applies the configuration's
        // rules to the pattern, the second fills in what is still unset.
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern* found = FcFontMatch(config, pat, &result);
        FcPatternDestroy(pat);
        if (!found)
            return false;
        // The path belongs to the found pattern, so it is copied into file before that pattern is
        // destroyed. On failure file and index stay as the caller set them.
        FcChar8* path = nullptr;
        bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path;
        if (ok) {
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch)
                index = 0;
        }
        FcPatternDestroy(found);
        return ok;
    }
};

// Tries the answer stored for the character, then the last face found for its block, then a
// fontconfig match. The first two cost no lookup from the budget.
FT_Face DeviceFontLibrary::faceCovering(char32_t code, bool bold, bool italic)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    Impl& m = *impl_;
    const auto key = std::make_tuple(code, bold, italic);
    auto hit = m.byCharacter.find(key);
    if (hit != m.byCharacter.end())
        return hit->second;
    FT_Face found = nullptr;
    // U+4E2D falls in block 0x4E. Neighbouring characters often share a font, but the block's face
    // is used only if it has a glyph for this very character.
    const auto blockKey = std::make_tuple(code >> 8, bold, italic);
    auto block = m.byBlock.find(blockKey);
    if (block != m.byBlock.end() && block->second && FT_Get_Char_Index(block->second, code) != 0)
        found = block->second;
    if (!found && m.config && m.library && m.lookupsLeft > 0) {
        // Spent even when the match turns out useless, so characters that no font has use up the
        // budget too.
        --m.lookupsLeft;
        FcPattern* pat = FcPatternCreate();
        FcCharSet* chars = FcCharSetCreate();
        FcCharSetAddChar(chars, FcChar32(code));
        FcPatternAddCharSet(pat, FC_CHARSET, chars);
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(m.config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern* match = FcFontMatch(m.config, pat, &result);
        FcPatternDestroy(pat);
        FcCharSetDestroy(chars);
        if (match) {
            FcCharSet* has = nullptr;
            FcChar8* path = nullptr;
            int index = 0;
            // fontconfig returns the nearest font, which may lack the character. Its character set
            // is checked before the file is opened, and the opened face is asked again below.
            if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                FcCharSetHasChar(has, FcChar32(code)) &&
                FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
                    index = 0;
                FT_Face face = m.open(reinterpret_cast<const char*>(path), index);
                if (face && FT_Get_Char_Index(face, code) != 0)
                    found = face;
            }
            FcPatternDestroy(match);
        }
        // A newer find replaces the block's earlier face; characters answered before keep theirs
        // in byCharacter.
        if (found)
            m.byBlock[blockKey] = found;
    }
    // Failures are stored too, including those met once the budget is spent, so such a character
    // stays without a face.
    m.byCharacter[key] = found;
    return found;
}

DeviceFontLibrary& DeviceFontLibrary::shared()
{
    // Built on the first call, which the language makes safe between threads, and destroyed at
    // exit.
    static DeviceFontLibrary library;
    return library;
}

DeviceFontLibrary::DeviceFontLibrary() : impl_(std::make_unique<Impl>())
{
    // A failure here or in loading the configuration is not reported: the pointers stay null and
    // later requests find no face.
    if (FT_Init_FreeType(&impl_->library) != 0)
        impl_->library = nullptr;
    impl_->config = FcInitLoadConfigAndFonts();
}

DeviceFontLibrary::~DeviceFontLibrary()
{
    // The faces go before the library, since FT_Done_FreeType destroys any still open. Only byFile
    // is walked, because the other maps repeat its faces.
    for (auto& [key, face] : impl_->byFile)
        FT_Done_Face(face);
    if (impl_->library)
        FT_Done_FreeType(impl_->library);
    if (impl_->config)
        FcConfigDestroy(impl_->config);
}

FT_Face DeviceFontLibrary::face(std::string_view family, bool bold, bool italic)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    // The family is kept exactly as given, so spellings that differ in case have separate entries.
    auto key = std::make_tuple(std::string(family), bold, italic);
    auto hit = impl_->byRequest.find(key);
    if (hit != impl_->byRequest.end())
        return hit->second;
    FT_Face result = nullptr;
    std::string file;
    int index = 0;
    if (impl_->library && impl_->match(family, bold, italic, file, index))
        result = impl_->open(file, index);
    impl_->byRequest[key] = result;
    return result;
}

FT_Face DeviceFontLibrary::faceOfFile(const std::string& file, int index)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->library ? impl_->open(file, index) : nullptr;
}

std::string DeviceFontLibrary::fileFor(std::string_view family, bool bold, bool italic)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::string file;
    int index = 0;
    // The result can be ignored: file is written only on success and is otherwise still empty.
    impl_->match(family, bold, italic, file, index);
    return file;
}

std::vector<std::string> DeviceFontLibrary::families()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::vector<std::string> out;
    if (!impl_->config)
        return out;
    // An empty pattern matches every font, and the object set limits the answer to family names.
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(impl_->config, pat, os);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* fam = nullptr;
            // Only a font's first family name is listed, and names that begin with a dot are left
            // out.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam && fam[0] != '.')
                out.emplace_back(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // unique removes only neighbouring duplicates, so the names must be sorted first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool DeviceFontLibrary::exists(std::string_view family)
{
    // The installed fonts are listed anew on each call, so callers that ask often pay for it.
    // families takes the lock, so it must not be held here.
    for (const std::string& f : families())
        if (equalsIgnoreAsciiCase(f, family))
            return true;
    return false;
}

void DeviceFontDevice::selectFormat(const ECharFormat& format, int swfVersion, double unitsPerTwip)
{
    // A list of names: the first that is not empty is the font (every name
    // gives one, the system's when it names none; a generic name is mapped
    // only on its own). None: the fallback of the field's language.
    std::string list = mapGenericFontName(format.font.nameFor(swfVersion));
    std::string name;
    // With ",Arial,Verdana" the first name is empty, at becomes 1 and the second pass gives
    // "Arial". After the last name at is size + 1, which ends the loop.
    for (size_t at = 0; at <= list.size() && name.empty();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        name = list.substr(at, std::min<size_t>(comma - at, 255));
        at = comma + 1;
    }
    if (name.empty())
        name = "Times New Roman";
    bold_ = (format.flags & ECharFormat::kBold) != 0;
    italic_ = (format.flags & ECharFormat::kItalic) != 0;
    face_ = DeviceFontLibrary::shared().face(name, bold_, italic_);
    // The pointer stays good while cache_ gains other faces, since an unordered_map does not move
    // its elements when it grows.
    advances_ = face_ ? &cache_[face_] : nullptr;
    // Device fonts come in whole pixel sizes: rounded from SWF 8 on (never
    // 0), truncated before.
    const double exact = format.twips() * unitsPerTwip;
    // At one pixel per 20 twips, 250 twips are 12.5: 13 pixels from version 8 on, 12 before. A
    // size of 0.3 gives 1 and 0.
    pixelSize_ = swfVersion >= 8 ? std::max(1.0, std::round(exact)) : std::trunc(exact);
    // Device text spaces its letters from SWF 8 on.
    letterSpacing_ = swfVersion >= 8 ? format.letterSpacing * unitsPerTwip : 0;
    kerning_ = (format.flags & ECharFormat::kKerning) != 0;
}

void DeviceFontDevice::getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize)
{
    if (!face_ || face_->units_per_EM == 0) {
        ascent = descent = nominalSize = 0;
        return;
    }
    double scale = pixelSize_ / face_->units_per_EM;
    // Truncated, not rounded: an ascender of 1854 in an em of 2048 at 12 pixels is 10.86 and gives
    // 10.
    ascent = int32_t(face_->ascender * scale);
    // FreeType's descender is normally negative, below the baseline; callers get a positive
    // distance.
    descent = int32_t(std::fabs(face_->descender * scale));
    nominalSize = int32_t(pixelSize_);
}

FT_Face DeviceFontDevice::faceFor(char32_t code)
{
    if (!face_)
        return nullptr;
    auto& shown = shownBy_[face_];
    auto hit = shown.find(code);
    if (hit != shown.end())
        return hit->second;
    FT_Face face = face_;
    // Control characters keep the format's face and start no search. When no other font covers the
    // character, the format's face stays and its missing glyph is shown.
    if (code >= 0x20 && FT_Get_Char_Index(face_, code) == 0)
        if (FT_Face other = DeviceFontLibrary::shared().faceCovering(code, bold_, italic_))
            face = other;
    shown.emplace(code, face);
    return face;
}

double DeviceFontDevice::advance(char32_t code)
{
    if (!face_ || face_->units_per_EM == 0)
        return 0;
    FT_Face face = faceFor(code);
    if (!face || face->units_per_EM == 0)
        return 0;
    // A substitute's advances go under its own face, because glyphs and em size differ between
    // fonts.
    auto& advances = face == face_ ? *advances_ : cache_[face];
    auto hit = advances.find(code);
    int32_t units = 0;
    if (hit != advances.end()) {
        units = hit->second;
    } else {
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        // Loaded unscaled, the advance is in font units, so one stored value serves every pixel
        // size. A glyph that fails to load is stored as 0.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
            units = int32_t(face->glyph->metrics.horiAdvance);
        advances[code] = units;
    }
    // 1139 units in an em of 2048 at 12 pixels give about 6.67.
    return units * pixelSize_ / face->units_per_EM;
}

double DeviceFontDevice::measureRun(const char16_t* codes, int count)
{
    double width = 0;
    if (count <= 0)
        return 0;
    std::vector<double> each(size_t(count), 0.0);
    // Pending is 0, so the run is measured as if it began on a whole pixel.
    measureAdvances(codes, count, each.data(), 0);
    for (double w : each)
        width += w;
    return wholeDeviceUnits(width);
}

namespace {

// After a space, whose advance is rounded first, the pen moves on to a
// whole pixel from the start of its run.
bool spaceOnWholePixel(char32_t c)
{
    // The range ends at U+200A, so the zero width space U+200B is not among them.
    return c == 0x09 || c == 0x20 || c == 0xa0 || c == 0x1680 || c == 0x180e || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

// Writes one advance for each UTF-16 unit. pending is the pen's distance from the start of the run
// before the first character, so a run measured in pieces needs the sum so far passed in for its
// spaces to land alike.
void DeviceFontDevice::measureAdvances(const char16_t* codes, int count, double* out, double pending)
{
    FT_UInt previous = 0;
    for (int i = 0; i < count; ++i) {
        char32_t c = codes[i];
        // 0xD83D 0xDE00 becomes U+1F600. A half without its partner is measured as a character of
        // its own.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count && codes[i + 1] >= 0xdc00 && codes[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (codes[i + 1] - 0xdc00);
            ++i;
        }
        double w = advance(c) + letterSpacing_;
        if (kerning_ && face_ && FT_HAS_KERNING(face_)) {
            // Kerning uses glyph numbers of the format's face only. A character it lacks has glyph
            // 0, which stops kerning with the next one.
            FT_UInt glyph = FT_Get_Char_Index(face_, c);
            FT_Vector k;
            // The pair's adjustment is in font units and goes into the second character's advance,
            // as the first one's is already written.
            if (previous && FT_Get_Kerning(face_, previous, glyph, FT_KERNING_UNSCALED, &k) == 0)
                w += k.x * pixelSize_ / face_->units_per_EM;
            previous = glyph;
        }
        // With the pen at 10.4 and a space of 3.3, the space rounds to 3, 13.4 rises to 14 and the
        // advance becomes 3.6.
        if (spaceOnWholePixel(c))
            w = std::ceil(pending + std::nearbyint(w)) - pending;
        pending += w;
        // For a pair, i already stands on the second unit: that slot takes the whole width and the
        // first gets 0, so the sum over the run holds.
        out[i] = w;
        // The low half of a pair has no advance of its own.
        if (c >= 0x10000)
            out[i - 1] = 0, out[i] = w;
    }
}

}  // namespace coreplayer
