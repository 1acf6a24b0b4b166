/*
 * Turns Unicode host names into their ASCII form and back for display. A host is cut out of its
 * URL, converted from UTF-8 to UTF-16 and split at dots; each non-empty label is then prepared,
 * checked and encoded on its own. Decoding for display sends its result through the same forward
 * path and keeps the Unicode text only if both agree. The tables are searched by bisection, so
 * they must stay sorted by their keys. Failures travel up as numeric codes, and the one piece of
 * shared mutable state is a work buffer per thread.
 */
#include "net/Idna.h"

#include "platform/host/Utf8.h"
#include "player/kit/TextConversion.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

namespace coreplayer {

namespace {

// One code point folds to as many as four. A zero in to is an unused place, which nameprep skips.
struct CaseFold {
    uint32_t from;
    uint32_t to[4];
};
// offset and length select a run in kDecompositionData. The run is copied as it stands and not
// looked up again, so it must already be the full decomposition.
struct Decomposition {
    uint32_t from;
    uint16_t offset;
    uint8_t length;
};
struct ClassRun {
    uint32_t first, last;
    uint8_t combiningClass;
};
struct Composition {
    uint64_t pair; // first << 21 | second
    uint32_t composite;
};
struct Range {
    uint32_t first, last;
};

#include "net/NameprepTables.inc"

template <size_t N>
bool inRanges(const Range (&table)[N], uint32_t cp) {
    // upper_bound finds the first range that begins after cp, so the one before it is the only
    // range that can hold cp. This needs ascending ranges without overlap.
    const Range* r = std::upper_bound(table, table + N, cp,
                                      [](uint32_t v, const Range& x) { return v < x.first; });
    return r != table && cp <= r[-1].last;
}

uint8_t combiningClass(uint32_t cp) {
    constexpr size_t n = sizeof kCombiningClasses / sizeof kCombiningClasses[0];
    const ClassRun* r = std::upper_bound(
        kCombiningClasses, kCombiningClasses + n, cp,
        [](uint32_t v, const ClassRun& x) { return v < x.first; });
    return r != kCombiningClasses && cp <= r[-1].last ? r[-1].combiningClass : 0;
}

// Hangul syllables are decomposed and composed by arithmetic.
constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount,
                   kSCount = kLCount * kNCount;

// Joins two code points into one, or returns 0 when they do not combine. Hangul example: 0x1112
// and 0x1161 give 0xAC00 + (18 * 21 + 0) * 28 = 0xD558, and that with 0x11AB gives 0xD558 + 4 =
// 0xD55C.
uint32_t compose(uint32_t a, uint32_t b) {
    if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount)
        return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
        b < kTBase + kTCount)
        return a + (b - kTBase);
    uint64_t key = uint64_t(a) << 21 | b;
    constexpr size_t n = sizeof kCompositions / sizeof kCompositions[0];
    const Composition* c = std::lower_bound(
        kCompositions, kCompositions + n, key,
        [](const Composition& x, uint64_t v) { return x.pair < v; });
    return c != kCompositions + n && c->pair == key ? c->composite : 0;
}

// Bounded work buffers of one label: mapping multiplies by at most 4,
// decomposition by at most 18; a decomposition longer than the bound can
// never compose back within the prepared-label limit.
constexpr size_t kMappedCapacity = kIdnaMaxLabelInput * 4;
constexpr size_t kDecomposedCapacity = 8192;

// Decomposes, orders and composes in place (compatibility form).
int32_t normaliseKC(const uint32_t* in, size_t n, uint32_t* buf, size_t* length) {
    size_t len = 0;
    auto push = [&](uint32_t cp) {
        if (len == kDecomposedCapacity) return false;
        buf[len++] = cp;
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = in[i];
        if (cp >= kSBase && cp < kSBase + kSCount) {
            uint32_t s = cp - kSBase;
            // The reverse of compose: 0xD55C is s = 10588, so 10588 / 588 = 18 gives 0x1112, the
            // rest 4 / 28 = 0 gives 0x1161, and 10588 % 28 = 4 gives 0x11AB.
            bool ok = push(kLBase + s / kNCount) && push(kVBase + (s % kNCount) / kTCount);
            if (ok && s % kTCount) ok = push(kTBase + s % kTCount);
            if (!ok) return kIdnaNormalisedTooLong;
            continue;
        }
        constexpr size_t dn = sizeof kDecompositions / sizeof kDecompositions[0];
        const Decomposition* d = std::lower_bound(
            kDecompositions, kDecompositions + dn, cp,
            [](const Decomposition& x, uint32_t v) { return x.from < v; });
        if (d != kDecompositions + dn && d->from == cp) {
            for (uint8_t k = 0; k < d->length; ++k)
                if (!push(kDecompositionData[d->offset + k])) return kIdnaNormalisedTooLong;
        } else if (!push(cp)) {
            return kIdnaNormalisedTooLong;
        }
    }
    // Canonical ordering: a stable insertion of each non-starter behind the
    // preceding code points of no higher class.
    for (size_t i = 1; i < len; ++i) {
        uint32_t cp = buf[i];
        uint8_t cc = combiningClass(cp);
        if (!cc) continue;
        size_t j = i;
        while (j > 0) {
            uint8_t prev = combiningClass(buf[j - 1]);
            // Stopping at an equal class keeps marks of one class in their given order. A starter
            // has class 0 and stops the walk too, so no mark crosses it.
            if (prev <= cc) break;
            buf[j] = buf[j - 1];
            --j;
        }
        buf[j] = cp;
    }
    // Canonical composition.
    if (len) {
        size_t starter = 0, out = 1;
        // 256 is above every 8-bit class, so when the text begins with a combining mark nothing
        // composes into it before a real starter follows.
        int lastClass = combiningClass(buf[0]) ? 256 : 0;
        for (size_t i = 1; i < len; ++i) {
            uint32_t cp = buf[i];
            int cc = combiningClass(cp);
            uint32_t composite = compose(buf[starter], cp);
            // A mark joins the starter unless a kept mark of the same or a higher class stands
            // between: after one of class 230 stays, a second fails 230 < 230. lastClass 0 means
            // nothing kept lies between, which also lets two starters join, as Hangul needs.
            if (composite && (lastClass < cc || lastClass == 0)) {
                buf[starter] = composite;
                continue;
            }
            if (cc == 0) starter = out;
            lastClass = cc;
            // out never passes i, so writing in place does not overwrite code points still to be
            // read.
            buf[out++] = cp;
        }
        len = out;
    }
    *length = len;
    return 0;
}

bool isMappedToNothing(uint32_t cp) {
    return std::binary_search(std::begin(kMappedToNothing), std::end(kMappedToNothing), cp);
}

const CaseFold* caseFold(uint32_t cp) {
    const CaseFold* f = std::lower_bound(std::begin(kCaseFold), std::end(kCaseFold), cp,
                                         [](const CaseFold& x, uint32_t v) { return x.from < v; });
    return f != std::end(kCaseFold) && f->from == cp ? f : nullptr;
}

bool notHostCharacter(uint32_t cp) {
    return cp <= 0x2C || cp == 0x2E || cp == 0x2F || (cp >= 0x3A && cp <= 0x40) ||
           (cp >= 0x5B && cp <= 0x60) || (cp >= 0x7B && cp <= 0x7F);
}

bool isSeparator(char16_t u) { return u == 0x2E || u == 0x3002 || u == 0xFF0E || u == 0xFF61; }

// Punycode parameters.
constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                   kInitialBias = 72, kInitialN = 128;

// Sets the bias for the next number from the size of the last. points includes the code point just
// handled, so it is at least 1. For delta 745, points 6 and first true: 745 / 700 = 1, 1 + 1 / 6 =
// 1, and 36 * 1 / (1 + 38) = 0 is the new bias.
uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char digitChar(uint32_t d) { return char(d < 26 ? 'a' + d : '0' + (d - 26)); }

int digitValue(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return c - '0' + 26;
    return -1;
}

// One label of UTF-16 units to ASCII in out (capacity bytes).
int32_t labelToAscii(const char16_t* units, size_t n, char* out, size_t capacity, size_t* written,
                     uint32_t* badCodePoint) {
    // Callers hand in at most kIdnaMaxLabelInput units. This array and points rely on it, since
    // the loops that fill them do not check for room.
    uint32_t prepared[kIdnaMaxPreparedLabel];
    size_t count = 0;
    bool ascii = std::all_of(units, units + n, [](char16_t u) { return u < 128; });
    // An ASCII label skips nameprep, so its capitals stay and just the host rules below apply. One
    // that already begins with "xn--" passes as it is.
    if (ascii) {
        for (size_t i = 0; i < n; ++i) prepared[count++] = units[i];
    } else {
        uint32_t points[kIdnaMaxLabelInput];
        size_t m = 0;
        for (size_t i = 0; i < n; ++i) {
            uint32_t u = units[i];
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 == n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                    return kIdnaLoneSurrogate;
                // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. ++i uses up the
                // second unit, which would otherwise be met as a lone surrogate.
                u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return kIdnaLoneSurrogate;
            }
            points[m++] = u;
        }
        int32_t error = nameprep(points, m, prepared, &count, badCodePoint);
        if (error) return error;
    }
    // Has to come before the hyphen test, which reads prepared[0] and prepared[count - 1].
    if (count == 0) return kIdnaLabelLength;
    for (size_t i = 0; i < count; ++i)
        if (notHostCharacter(prepared[i])) return kIdnaNotHostCharacter;
    if (prepared[0] == '-' || prepared[count - 1] == '-') return kIdnaHyphenAtEnd;
    size_t length;
    char label[256];
    if (std::any_of(prepared, prepared + count, [](uint32_t cp) { return cp >= 128; })) {
        // Non-ASCII text behind this prefix would look encoded when it is not, so it is refused.
        if (count >= 4 && prepared[0] == 'x' && prepared[1] == 'n' && prepared[2] == '-' &&
            prepared[3] == '-')
            return kIdnaAcePrefix;
        char encoded[256];
        size_t encodedLength;
        int32_t error = punycodeEncode(prepared, count, encoded, sizeof encoded, &encodedLength);
        if (error) return error;
        if (encodedLength + 4 > sizeof label) return kIdnaTooLong;
        std::memcpy(label, "xn--", 4);
        std::memcpy(label + 4, encoded, encodedLength);
        length = encodedLength + 4;
    } else {
        for (size_t i = 0; i < count; ++i) label[i] = char(prepared[i]);
        length = count;
    }
    if (length == 0 || length > 63) return kIdnaLabelLength;
    // capacity is what is left of the domain buffer. out and *written are touched only after this
    // last check.
    if (length > capacity) return kIdnaTooLong;
    std::memcpy(out, label, length);
    *written = length;
    return 0;
}

} // namespace

int32_t nameprep(const uint32_t* label, size_t length, uint32_t* out, size_t* outLength,
                 uint32_t* badCodePoint) {
    if (length > kIdnaMaxLabelInput) return kIdnaTooLong;
    uint32_t mapped[kMappedCapacity];
    size_t m = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = label[i];
        if (cp > 0x10FFFF) return kIdnaAboveUnicode;
        if (isMappedToNothing(cp)) continue;
        if (const CaseFold* f = caseFold(cp)) {
            for (uint32_t to : f->to)
                if (to) mapped[m++] = to;
        } else {
            mapped[m++] = cp;
        }
    }
    if (m == 0) return kIdnaEmptyAfterMapping;
    // Made at a thread's first label: as a thread-local array the 32 KB were
    // cleared at the start of every thread, the main one too.
    static thread_local std::unique_ptr<uint32_t[]> buffer;
    if (!buffer) buffer.reset(new uint32_t[kDecomposedCapacity]);
    // Every call on a thread overwrites the same buffer, so the result has to be copied to out
    // before returning.
    uint32_t* const normalised = buffer.get();
    size_t n;
    if (int32_t error = normaliseKC(mapped, m, normalised, &n)) return error;
    for (size_t i = 0; i < n; ++i)
        if (normalised[i] == 0) return kIdnaZeroCodePoint;
    if (n > kIdnaMaxPreparedLabel) return kIdnaNormalisedTooLong;
    bool rightToLeft = false, leftToRight = false;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = normalised[i];
        if (cp > 0x10FFFF) return kIdnaAboveUnicode;
        if (inRanges(kProhibited, cp)) {
            if (badCodePoint) *badCodePoint = cp;
            return kIdnaProhibited;
        }
        rightToLeft |= inRanges(kRightToLeft, cp);
        leftToRight |= inRanges(kLeftToRight, cp);
    }
    // One right-to-left code point puts the whole label under the rule. Code points in neither
    // table may stand inside it but not at its ends. Since one was found, n is at least 1 and
    // normalised[n - 1] exists.
    if (rightToLeft) {
        if (!inRanges(kRightToLeft, normalised[0]) || !inRanges(kRightToLeft, normalised[n - 1]))
            return kIdnaBidiEnds;
        if (leftToRight) return kIdnaBidiMixed;
    }
    std::copy(normalised, normalised + n, out);
    *outLength = n;
    return 0;
}

// Writes the ASCII code points first, then one number for each other code point, in rising order,
// that tells the decoder how far to step. "bücher" gives "bcher-", then (252 - 128) * 6 = 744 for
// the jump in n plus 1 for the 'b' in front, and 745 is written as "kva".
int32_t punycodeEncode(const uint32_t* input, size_t length, char* out, size_t capacity,
                       size_t* written) {
    size_t o = 0;
    for (size_t i = 0; i < length; ++i) {
        if (input[i] < 128) {
            if (o == capacity) return kIdnaBadArgument;
            out[o++] = char(input[i]);
        }
    }
    size_t basic = o;
    if (basic > 0) {
        if (o == capacity) return kIdnaBadArgument;
        out[o++] = '-';
    }
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    for (size_t handled = basic; handled < length;) {
        uint32_t m = UINT32_MAX;
        for (size_t i = 0; i < length; ++i)
            if (input[i] >= n && input[i] < m) m = input[i];
        // Each step of n costs one pass over handled + 1 places. The product is tested in 64 bits,
        // before the 32-bit sum could wrap.
        if (uint64_t(m - n) * (handled + 1) > UINT32_MAX - delta) return kIdnaTooLong;
        delta += (m - n) * uint32_t(handled + 1);
        n = m;
        for (size_t i = 0; i < length; ++i) {
            if (input[i] < n && ++delta == 0) return kIdnaTooLong;
            if (input[i] != n) continue;
            uint32_t q = delta;
            for (uint32_t k = kBase;; k += kBase) {
                // A digit below t ends the number. With bias 72, t is 1 at k = 36 and 72 and 26 at
                // 108, so 745 gives 1 + 744 % 35 = 10, 'k', then q = 21 gives 21, 'v', and the
                // last q = 0 gives 'a'.
                uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                if (o == capacity) return kIdnaBadArgument;
                out[o++] = digitChar(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            if (o == capacity) return kIdnaBadArgument;
            out[o++] = digitChar(q);
            bias = adapt(delta, uint32_t(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    *written = o;
    return 0;
}

// Reads the numbers back: "bcher-kva" gives i = 10 + 21 * 35 = 745 with 6 places, so n = 128 + 745
// / 6 = 252 goes in at 745 % 6 = 1, after the 'b'. On an error out may be partly filled and
// *written is not set.
int32_t punycodeDecode(const char* input, size_t length, uint32_t* out, size_t capacity,
                       size_t* written) {
    size_t basic = 0;
    for (size_t i = 0; i < length; ++i)
        if (input[i] == '-') basic = i;
    size_t o = 0;
    for (size_t i = 0; i < basic; ++i) {
        if (uint8_t(input[i]) >= 128) return kIdnaBadArgument;
        if (o == capacity) return kIdnaBadArgument;
        out[o++] = uint8_t(input[i]);
    }
    uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    for (size_t in = basic > 0 ? basic + 1 : 0; in < length;) {
        uint32_t oldi = i, w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            if (in >= length) return kIdnaBadArgument;
            int digit = digitValue(input[in++]);
            if (digit < 0) return kIdnaBadArgument;
            if (uint32_t(digit) > (UINT32_MAX - i) / w) return kIdnaTooLong;
            i += uint32_t(digit) * w;
            uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
            if (uint32_t(digit) < t) break;
            if (w > UINT32_MAX / (kBase - t)) return kIdnaTooLong;
            w *= kBase - t;
        }
        uint32_t points = uint32_t(o + 1);
        // oldi is 0 only for the first number, because i++ below leaves at least 1 after each
        // insertion.
        bias = adapt(i - oldi, points, oldi == 0);
        if (i / points > UINT32_MAX - n) return kIdnaTooLong;
        n += i / points;
        i %= points;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return kIdnaBadArgument;
        if (o == capacity) return kIdnaBadArgument;
        std::memmove(out + i + 1, out + i, (o - i) * sizeof *out);
        out[i++] = n;
        ++o;
    }
    *written = o;
    return 0;
}

int idnaToAscii(const char16_t* text, int32_t length, char* out, int32_t* size, int32_t* errorCode,
                uint32_t* badCodePoint) {
    if (!text || !out || !size || !errorCode || length <= 0 || *size < kIdnaMinOutputCapacity)
        return 1;
    std::memset(out, 0, size_t(*size));
    *errorCode = 0;
    // *size still holds the capacity here, as it is set only on success, so the wipe covers the
    // whole buffer.
    auto fail = [&](int32_t code) {
        *errorCode = code;
        std::memset(out, 0, size_t(*size));
        return 4;
    };
    if (length > kIdnaMaxDomainInput) return fail(kIdnaTooLong);
    size_t limit = size_t(std::min(*size, kIdnaMaxDomainOutput));
    size_t o = 0;
    int32_t start = 0;
    // i == length counts as one more separator, which flushes the last label.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && !isSeparator(text[i])) continue;
        size_t n = size_t(i - start);
        if (n > size_t(kIdnaMaxLabelInput)) return fail(kIdnaTooLong);
        // Empty labels are skipped but their dots are kept: "a..b" stays "a..b" and a final dot
        // survives.
        if (n > 0) {
            size_t written = 0;
            int32_t error = labelToAscii(text + start, n, out + o, limit - o, &written, badCodePoint);
            if (error) return fail(error);
            o += written;
        }
        if (i < length) {
            if (o == limit) return fail(kIdnaTooLong);
            out[o++] = '.';
        }
        start = i + 1;
    }
    *size = int32_t(o);
    return 0;
}

bool hostToAscii(const std::string& utf8Host, std::string& ascii, int32_t& error) {
    error = 0;
    // The label rules apply only beyond this point. An empty host also returns here with true.
    if (std::all_of(utf8Host.begin(), utf8Host.end(), [](char c) { return uint8_t(c) < 128; })) {
        ascii = utf8Host;
        return true;
    }
    if (utf8Host.size() > size_t(kIdnaMaxDomainInput) * 4) {
        error = kIdnaTooLong;
        return false;
    }
    std::vector<char16_t> units(utf8Host.size() + 1);
    int32_t n = utf8ToUTF16Buffer(utf8Host.data(), int32_t(utf8Host.size()), units.data(),
                                  int32_t(units.size()));
    char out[kIdnaMaxDomainOutput];
    int32_t size = sizeof out;
    int result = idnaToAscii(units.data(), n, out, &size, &error);
    if (result != 0) {
        // idnaToAscii leaves error untouched when it returns 1, so a code is set here.
        if (result == 1) error = kIdnaBadArgument;
        return false;
    }
    ascii.assign(out, size_t(size));
    return true;
}

std::string hostToUnicode(const std::string& asciiHost) {
    std::string result;
    size_t start = 0;
    while (start <= asciiHost.size()) {
        size_t end = asciiHost.find('.', start);
        if (end == std::string::npos) end = asciiHost.size();
        std::string label = asciiHost.substr(start, end - start);
        std::string shown = label;
        bool ace = label.size() > 4 && label.size() <= 63 &&
                   std::equal(label.begin(), label.begin() + 4, "xn--", [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                   });
        uint32_t points[256];
        size_t count = 0;
        if (ace && punycodeDecode(label.data() + 4, label.size() - 4, points, 256, &count) == 0 &&
            count > 0) {
            // It must convert back to the same label, so that what is shown
            // names the host that is asked for.
            std::vector<char16_t> units;
            for (size_t i = 0; i < count; ++i) {
                uint32_t cp = points[i];
                if (cp >= 0x10000) {
                    units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                    units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                } else {
                    units.push_back(char16_t(cp));
                }
            }
            char back[256];
            size_t written = 0;
            // The size test guards the fixed arrays of labelToAscii. "xn--abc-" shows why the
            // round trip matters: it decodes to "abc", which converts to plain "abc", so the label
            // is shown as it was.
            if (units.size() <= size_t(kIdnaMaxLabelInput) &&
                labelToAscii(units.data(), units.size(), back, sizeof back, &written, nullptr) == 0) {
                // The encoder writes lower case, so a label in capitals has to be lowered before
                // the two are compared.
                std::string lower = label;
                for (char& c : lower)
                    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                if (lower == std::string(back, written)) {
                    shown.clear();
                    for (size_t i = 0; i < count; ++i) qelhost::appendUtf8(shown, points[i]);
                }
            }
        }
        result += shown;
        if (end == asciiHost.size()) break;
        result += '.';
        start = end + 1;
    }
    return result;
}

} // namespace coreplayer

namespace coreplayer {

bool urlHostToAscii(std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return true;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    // The last '@' before the path ends the user information. It is stepped over before the search
    // for ':', since user information can hold a colon of its own.
    size_t at = url.rfind('@', end);
    if (at != std::string::npos && at >= start) start = at + 1;
    size_t hostEnd = end;
    // A bracketed address has colons that mark no port, so everything up to end is taken as the
    // host.
    if (start < end && url[start] != '[') {
        size_t colon = url.find(':', start);
        if (colon != std::string::npos && colon < end) hostEnd = colon;
    }
    std::string host = url.substr(start, hostEnd - start), ascii;
    int32_t error = 0;
    if (!hostToAscii(host, ascii, error)) return false;
    if (ascii != host) url.replace(start, hostEnd - start, ascii);
    return true;
}

} // namespace coreplayer
