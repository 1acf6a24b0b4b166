#pragma once
// The clip properties of old content by index and name ("_x" is 0 ...
// "_ymouse" 21) and the player's rendering quality as the "_quality" and
// "_highquality" properties read and write it.

#include <cstdint>
#include <string_view>

namespace coreplayer {
class SObject;
}

namespace avm1 {

// A display object that content of SWF 9 and later changed through its
// surface properties (filters, cacheAsBitmap; a blend mode marks it by its
// own movie's version) is marked as changed by script: the timeline no
// longer moves or changes it. Older content leaves the mark alone.
void markChangedByScript(int contentVersion, coreplayer::SObject& node);

// The "blendMode" property of legacy clips and buttons. The getter names
// modes 1 to 14 and answers nothing for the others (15 has no name here);
// the setter takes what valueToBlendMode takes (undefined and null are
// "normal", numbers 1 to 15 truncated, the names case-sensitively, "opaque"
// 0) and stores a mode that differs; anything else changes nothing.
const char* legacyBlendModeName(const coreplayer::SObject& node);
void setLegacyBlendMode(coreplayer::SObject& node, int mode);

constexpr int kClipPropertyCount = 22;

// 0..21, or -1; only names starting with "_" are looked up, without case.
int propertyIndexOf(std::u16string_view name);
// The name of a property index, or null outside 0..21.
const char16_t* propertyNameByIndex(int index);
// What the numeric getter answers for an index that is no property.
double nonPropertyNumber(int index);

struct QualityState {
    int level = 2; // 0 low .. 4 16x16
    bool autoQuality = false, best = false, linear = false;
    bool operator==(const QualityState&) const = default;
};

// Whether two texts are equal when ASCII letters are compared without case.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);

// Sets the state from a quality name (without case); false and no change
// for a name outside the table.
bool setQualityByName(std::u16string_view name, QualityState& state);
// "LOW", "MEDIUM", "HIGH" or "BEST", "8X8", "16X16"; null for another level.
const char16_t* qualityName(const QualityState& state);
// "_highquality": 2 for the best high quality, 1 for high, else 0.
double highQualityValue(const QualityState& state);
// Writes "_highquality"; true when the view must be recomputed.
bool setHighQuality(double x, QualityState& state);

} // namespace avm1
