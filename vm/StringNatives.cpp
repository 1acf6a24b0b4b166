// The script natives of String values: positions arrive as Numbers (or ints
// for the private forms) and are clamped, never rejected.
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MathUtils.h"
#include "vm/String.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skarvel {

namespace {

AvmCore* coreOf(const String* s) { return AvmCore::getCore(s); }

String* patternOrNull(AvmCore* core, String* pattern) {
    return pattern ? pattern : core->internConstantStringLatin1("null");
}

// A search start: at most -1 gives -1, at least the length gives the length,
// NaN gives `nanValue`, otherwise the value truncated toward zero.
int32_t clampPosition(double d, int32_t len, int32_t nanValue) {
    if (std::isnan(d))
        return nanValue;
    if (d <= -1)
        return -1;
    if (d >= len)
        return len;
    return int32_t(d);
}

// A slice bound on ToInteger: negative counts from the end (floored at 0),
// past the end gives the end.
int32_t sliceBound(double d, int32_t len) {
    d = MathUtils::toInteger(d);
    if (d < 0)
        return int32_t(std::max(double(len) + d, 0.0));
    if (d > len)
        return len;
    return int32_t(d);
}

int32_t clampToLength(double d, int32_t len) {
    d = MathUtils::toInteger(d);
    if (d < 0)
        return 0;
    if (d > len)
        return len;
    return int32_t(d);
}

} // namespace

int32_t String::_indexOf(String* pattern, int32_t start) {
    return indexOfString(this, patternOrNull(coreOf(this), pattern), start);
}

int32_t String::indexOf(String* pattern, double start) {
    return indexOfString(this, patternOrNull(coreOf(this), pattern), clampPosition(start, length_, 0));
}

int32_t String::_lastIndexOf(String* pattern, int32_t start) {
    return lastIndexOfString(this, patternOrNull(coreOf(this), pattern), start);
}

int32_t String::lastIndexOf(String* pattern, double start) {
    int32_t pos = clampPosition(start, length_, length_);
    if (pos < 0)
        return -1;
    return lastIndexOfString(this, patternOrNull(coreOf(this), pattern), pos);
}

String* String::charAt(double position) {
    AvmCore* core = coreOf(this);
    int32_t i = clampPosition(position, length_, 0);
    if (i < 0 || i >= length_)
        return core->emptyString();
    uint16_t unit = uint16_t(codeUnitAt(this, i));
    if (unit < 0x80)
        return core->cachedChar(unit);
    return createUTF16(core, &unit, 1, k16);
}

double String::charCodeAt(double position) {
    int32_t i = clampPosition(position, length_, 0);
    if (i < 0 || i >= length_)
        return std::nan("");
    return double(codeUnitAt(this, i));
}

int32_t String::localeCompare(uintptr_t other) {
    AvmCore* core = coreOf(this);
    String* o;
    if (isString(other)) {
        o = static_cast<String*>(atomPtr(other));
    } else {
        if (isNullOrUndefined(other)) {
            const CompatibilityFlags* f = core->currentCompatibilityFlags();
            if (!f || !f->has(CompatibilityFlags::kStringCompareNullUndefined))
                return length_ == 0 ? 1 : 0;
        }
        o = core->string(other);
    }
    // compare(a, b) is b minus a: receiver minus other.
    return compare(o, this, 0, 0);
}

String* String::_slice(int32_t start, int32_t end) { return sliceRange(coreOf(this), this, start, end); }

String* String::slice(double start, double end) {
    int32_t s = sliceBound(start, length_);
    int32_t e = sliceBound(end, length_);
    return substringRange(coreOf(this), this, s, std::max(s, e));
}

String* String::_substring(int32_t start, int32_t end) { return substring(double(start), double(end)); }

String* String::substring(double start, double end) {
    int32_t s = clampToLength(start, length_);
    int32_t e = clampToLength(end, length_);
    if (s > e)
        std::swap(s, e);
    return substringRange(coreOf(this), this, s, e);
}

String* String::_substr(int32_t start, int32_t count) {
    // The default count reaches the end; the sum is taken in double precision.
    if (count == 0x7FFFFFFF)
        return substr(double(start), std::numeric_limits<double>::infinity());
    return substr(double(start), double(count));
}

String* String::substr(double start, double count) {
    int32_t s = sliceBound(start, length_);
    double end = MathUtils::toInteger(count) + s;
    int32_t e = sliceBound(end, length_);
    return substrRange(coreOf(this), this, s, std::max(e, s) - s);
}

String* String::toLowerCase() { return toLowerCase(coreOf(this), this); }
String* String::toUpperCase() { return toUpperCase(coreOf(this), this); }

} // namespace skarvel
