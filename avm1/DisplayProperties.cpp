/*
 * Looks up clip properties by name or index, converts the rendering quality between script values
 * and a QualityState, and reads and writes the blend mode of a node. Two tables drive the lookups:
 * the position in one is the property index, and the other packs a quality's settings into bits.
 * The quality functions work only on the state passed in, so the caller has to apply a change to
 * the view. The blend mode setter and markChangedByScript alter the node itself.
 */
#include "avm1/DisplayProperties.h"

#include "player/movie/SObject.h"

namespace avm1 {

void markChangedByScript(int contentVersion, coreplayer::SObject& node) {
    if (contentVersion >= 9) node.flags |= coreplayer::SObject::kScriptTransformed;
}

const char* legacyBlendModeName(const coreplayer::SObject& node) {
    const int mode = node.aux().blendMode;
    return mode >= 1 && mode <= 14 ? coreplayer::blendModeName(mode) : nullptr;
}

void setLegacyBlendMode(coreplayer::SObject& node, int mode) {
    using coreplayer::SObject;
    if (mode < 0 || mode > 15) return;
    if (node.aux().blendMode != mode) {
        node.setBlendMode(static_cast<uint8_t>(mode));
        node.markChanged(SObject::kChangeGeneral);
        // A node with a cached surface needs this second flag besides the general change.
        if (node.aux().cacheSurface) node.flags |= SObject::kSurfaceChanged;
    }
    // Outside the comparison above, so writing the mode that is already set still marks the node.
    if (node.getSWFVersion() >= 9) node.flags |= SObject::kScriptTransformed;
}

namespace {

// The position is the property index that scripts use, so entries must not be reordered.
const char16_t* const kNames[kClipPropertyCount] = {
    u"_x", u"_y", u"_xscale", u"_yscale", u"_currentframe", u"_totalframes", u"_alpha", u"_visible",
    u"_width", u"_height", u"_rotation", u"_target", u"_framesloaded", u"_name", u"_droptarget", u"_url",
    u"_highquality", u"_focusrect", u"_soundbuftime", u"_quality", u"_xmouse", u"_ymouse"};

// Level in the low three bits, auto 0x8, best 0x10, linear 0x20.
const struct { const char16_t* name; uint8_t bits; } kQualities[] = {
    {u"LOW", 0x00},      {u"MEDIUM", 0x01},  {u"HIGH", 0x02},  {u"AUTOLOW", 0x08},
    {u"AUTOMEDIUM", 0x09}, {u"AUTOHIGH", 0x0a}, {u"BEST", 0x12}, {u"8X8", 0x13},
    {u"16X16", 0x14},    {u"8X8LINEAR", 0x33}, {u"16X16LINEAR", 0x34}};

// Only A to Z are folded; accented letters keep their case and so compare as different.
char16_t lowerAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

} // namespace

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

int propertyIndexOf(std::u16string_view name) {
    if (name.empty() || name[0] != '_') return -1;
    for (int i = 0; i < kClipPropertyCount; ++i)
        if (equalsNoCase(name, kNames[i])) return i;
    return -1;
}

const char16_t* propertyNameByIndex(int index) {
    return index >= 0 && index < kClipPropertyCount ? kNames[index] : nullptr;
}

double nonPropertyNumber(int index) { return index >= 22 && index <= 25 ? 0 : 1; }

bool setQualityByName(std::u16string_view name, QualityState& state) {
    for (const auto& q : kQualities)
        if (equalsNoCase(name, q.name)) {
            // "8X8LINEAR", 0x33, unpacks to level 3 with best and linear set and auto off.
            state.level = q.bits & 7;
            state.autoQuality = (q.bits & 0x08) != 0;
            state.best = (q.bits & 0x10) != 0;
            state.linear = (q.bits & 0x20) != 0;
            return true;
        }
    return false;
}

// The auto and linear settings don't show in the name: a state set by "AUTOHIGH" reads back as
// "HIGH".
const char16_t* qualityName(const QualityState& state) {
    switch (state.level) {
    case 0: return u"LOW";
    case 1: return u"MEDIUM";
    case 2: return state.best ? u"BEST" : u"HIGH";
    case 3: return u"8X8";
    case 4: return u"16X16";
    default: return nullptr;
    }
}

double highQualityValue(const QualityState& state) {
    if (state.level != 2) return 0;
    return state.best ? 2 : 1;
}

bool setHighQuality(double x, QualityState& state) {
    // Any non-zero value sets level 1 (which reads back as 0, MEDIUM), not
    // the level 2 of "HIGH"; above 1.5 also sets best. A change happens when
    // the level differs from (x != 0) or best from (x > 1.5).
    const int want = x != 0 ? 1 : 0;
    const bool best = x > 1.5;
    // Auto quality is switched off even when the function then returns false.
    state.autoQuality = false;
    if (state.level == want && state.best == best) return false;
    state.level = want;
    state.best = best;
    return true;
}

} // namespace avm1
