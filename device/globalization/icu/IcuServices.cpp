/*
 * Builds locale-aware collation, case mapping, number and date services on ICU and hands them out
 * through IcuGlobalizationService. An opener first resolves the requested name to an actual locale
 * through ServiceBase, then, for collators and number formatters, runs create(), which needs that
 * resolved locale. The number formatter keeps an untouched default ICU object beside a working
 * copy and rewrites the copy whenever an attribute changes. Parsing works on folded characters, so
 * full-width and other scripts' digits, signs and spaces are accepted, and currency text is
 * reduced to a small token pattern that is looked up in a table. Strings cross the boundary as
 * UTF-16, and most incoming text ends at its first NUL.
 */
#include "device/globalization/IcuServices.h"

#include "device/globalization/LocaleId.h"

#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qeldevice {

using namespace coreplayer;
using glob::mergeStatus;

namespace {

// Copies the units into an ICU string. The length is passed explicitly, so an embedded NUL would
// survive here; callers that want the text to end there apply cutAtNul first.
icu::UnicodeString ustr(const std::u16string& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()));
}

// Builds from buffer and length together, because an ICU buffer is not guaranteed to be
// NUL-terminated.
std::u16string u16(const icu::UnicodeString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), size_t(s.length()));
}

// Gives script strings C-string semantics: "ab\0cd" becomes "ab", and text that starts with NUL
// becomes empty, which callers then treat like any empty input.
std::u16string cutAtNul(const std::u16string& s) {
    const size_t nul = s.find(u'\0');
    return nul == std::u16string::npos ? s : s.substr(0, nul);
}

// The requested and actual locale of one opened service, and the locale
// data's locale for the actual one (the root locale for the device's default
// collation, which compares and maps case by the canonical rules).
class ServiceBase {
public:
    // Has to succeed before dataLocale() is used, since it fills both the locale ids and the ICU
    // locale. A bogus ICU locale makes it return false, and opened() turns that into a platform
    // error.
    bool openService(const std::string& name, const char* service, int32_t& status) {
        requested_ = LocaleId(name);
        bool usedDefault = false;
        actual_ = actualLocaleFor(requested_, service, status, &usedDefault);
        // This compares addresses, not characters, so a caller has to pass the kCollation constant
        // itself for the root-locale choice to take effect.
        if (usedDefault && service == kCollation) data_ = icu::Locale::getRoot();
        else data_ = icu::Locale::createCanonical(dataLocaleName(actual_).c_str());
        return !data_.isBogus();
    }
    const icu::Locale& dataLocale() const { return data_; }
    std::string requestedNameOf() const { return requested_.name(); }
    std::string actualNameOf() const { return actual_.name(); }

protected:
    LocaleId requested_, actual_;
    icu::Locale data_;
};

// ServiceBase is not related to the Glob interfaces, so its methods cannot override theirs. The
// macro adds the two forwarding overrides inside a service class, and the differing names keep the
// calls from recursing.
#define QEL_SERVICE_NAMES                                                          \
    std::string requestedName() const override { return requestedNameOf(); }     \
    std::string actualName() const override { return actualNameOf(); }

// ---- Collation and case ------------------------------------------------------

class IcuCollator final : public GlobCollator, public ServiceBase {
public:
    // Bits of the option mask as they act here: 1 ignores case, 8 ignores marks, 16 ignores width
    // and 32 compares digit runs by numeric value.
    QEL_SERVICE_NAMES

    bool create(int32_t& status) {
        // Builds the ICU collator for the resolved locale, then pushes options_ into it. With no
        // options set yet that means tertiary strength, so both marks and case count.
        UErrorCode e = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(dataLocale(), e));
        if (U_FAILURE(e) || !collator_) {
            mergeStatus(status, glob::kPlatformAPIFailed);
            return false;
        }
        apply();
        return true;
    }

    // Accepts exactly one option bit at a time; 0 or a combination such as 3 is refused, so
    // setOption and option never work on several bits at once.
    static bool validOption(uint32_t o) { return o == 1 || o == 2 || o == 4 || o == 8 || o == 16 || o == 32; }

    void setOption(uint32_t option, bool on, int32_t& status) override {
        if (!validOption(option)) {
            status = glob::kIllegalArgumentError;
            return;
        }
        // Symbols and kana type are kept but do not change comparisons.
        if (option == 2 || option == 4) status = glob::kUnsupportedError;
        // The bit is stored even when the status was just set to unsupported, so a later option()
        // call reports what the script asked for.
        options_ = on ? options_ | option : options_ & ~option;
        apply();
    }

    bool option(uint32_t option, int32_t& status) const override {
        if (!validOption(option)) {
            status = glob::kIllegalArgumentError;
            return false;
        }
        return (options_ & option) != 0;
    }

    void setMode(int mode, int32_t& status) override {
        // Mode 1 turns on the five "ignore" bits together and mode 0 clears them. Either mode also
        // clears bit 32, so numeric comparison has to be switched on again afterwards.
        if (mode == 1) options_ |= 1 | 2 | 4 | 8 | 16;
        else if (mode == 0) options_ &= ~uint32_t(1 | 2 | 4 | 8 | 16);
        else {
            status = glob::kIllegalArgumentError;
            return;
        }
        options_ &= ~uint32_t(32);
        apply();
    }

    int compare(const std::u16string& a0, const std::u16string& b0, int32_t& status) override {
        (void)status;
        // Both strings are cut before the empty test, so "\0abc" counts as empty. Two empty
        // strings are equal, and an empty one sorts before a non-empty one without asking ICU.
        std::u16string a = cutAtNul(a0), b = cutAtNul(b0);
        if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : a.empty() ? -1 : 1;
        // Width is handled by rewriting local copies rather than by a collator attribute, which is
        // why apply() does not look at bit 16.
        if (options_ & 16) {
            a = foldWidth(a);
            b = foldWidth(b);
        }
        UErrorCode e = U_ZERO_ERROR;
        const UCollationResult r = collator_->compare(reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                                      reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()), e);
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

private:
    // Full-width forms compare as their ASCII forms when width is ignored.
    static std::u16string foldWidth(std::u16string s) {
        for (char16_t& c : s) {
            // U+FF21 becomes 0xFF21 - 0xFF01 + 0x21 = 0x41, the letter A. The ideographic space
            // lies outside that block and is mapped separately.
            if (c >= 0xFF01 && c <= 0xFF5E) c = char16_t(c - 0xFF01 + 0x21);
            else if (c == 0x3000) c = u' ';
        }
        return s;
    }

    // Must run after every change to options_, because the collator does not read the mask itself.
    void apply() {
        UErrorCode e = U_ZERO_ERROR;
        const bool noCase = options_ & 1, noMarks = options_ & 8;
        // Secondary strength drops case but keeps marks. Dropping marks needs primary strength,
        // which drops case as well, so the case level is turned back on below when case should
        // still count. With option 8 alone, "é" equals "e" but "E" differs from "e"; with 1 and 8
        // together the three are equal.
        collator_->setAttribute(UCOL_STRENGTH, noMarks ? UCOL_PRIMARY : noCase ? UCOL_SECONDARY : UCOL_TERTIARY, e);
        collator_->setAttribute(UCOL_CASE_LEVEL, noMarks && !noCase ? UCOL_ON : UCOL_OFF, e);
        collator_->setAttribute(UCOL_NUMERIC_COLLATION, (options_ & 32) ? UCOL_ON : UCOL_OFF, e);
    }

    std::unique_ptr<icu::Collator> collator_;
    // Zero is the strictest setting. The value outlives mode changes only in the bits that setMode
    // leaves alone.
    uint32_t options_ = 0;
};

class IcuCaseMapper final : public GlobCaseMapper, public ServiceBase {
public:
    QEL_SERVICE_NAMES

    std::u16string map(const std::u16string& text, bool upper, int32_t& status) override {
        (void)status;
        // The mapping follows the locale's rules and may change the length: upper-casing "ß" gives
        // "SS". Callers cannot assume that positions in the input still fit the result.
        icu::UnicodeString s = ustr(cutAtNul(text));
        if (upper) s.toUpper(dataLocale());
        else s.toLower(dataLocale());
        return u16(s);
    }
};

// ---- Numbers -----------------------------------------------------------------

struct FormatPattern {
    const char* pattern;
    // index is the number a script sees for the layout, unique within a kind except for "(#)", "(#
    // )" and "( #)", which share 0. mask ties layouts together across kinds: "-#" has 224 = 32 +
    // 64 + 128, so a plain negative number is compatible with the currency layouts "-$#", "$-#"
    // and "-#$", while plain "#" has 768 = 256 + 512 and fits both positive layouts.
    int index, kind, mask;
};

// Kinds: 1 negative currency, 2 positive currency, 3 negative number,
// 4 the plain number. "#" the number, "$" the currency symbol, "-" the
// negative symbol. Formats are compatible when their masks share a bit.
const FormatPattern kFormatPatterns[] = {
    {"($#)", 0, 1, 1},    {"-$#", 1, 1, 32},  {"$-#", 2, 1, 64},   {"$#-", 3, 1, 4},    {"(#$)", 4, 1, 2},
    {"-#$", 5, 1, 128},   {"#-$", 6, 1, 16},  {"#$-", 7, 1, 8},    {"-# $", 8, 1, 128}, {"-$ #", 9, 1, 32},
    {"# $-", 10, 1, 8},   {"$ #-", 11, 1, 4}, {"$ -#", 12, 1, 64}, {"#- $", 13, 1, 16}, {"($ #)", 14, 1, 1},
    {"(# $)", 15, 1, 2},  {"$#", 0, 2, 256},  {"#$", 1, 2, 512},   {"$ #", 2, 2, 256},  {"# $", 3, 2, 512},
    {"#", 0, 4, 768},     {"(#)", 0, 3, 3},   {"(# )", 0, 3, 3},   {"( #)", 0, 3, 3},   {"-#", 1, 3, 224},
    {"- #", 2, 3, 224},   {"#-", 3, 3, 28},   {"# -", 4, 3, 28},
};

// Returns the first match, so table order matters where an index repeats: kind 3, index 0 gives
// "(#)", and the spaced variants are found only by text.
const FormatPattern* patternByIndex(int kind, int index) {
    for (const FormatPattern& p : kFormatPatterns)
        if (p.kind == kind && p.index == index) return &p;
    return nullptr;
}

// The match is exact, spaces included, so the argument has to be in the token form that
// classifyAffix produces. Null means the layout is not known.
const FormatPattern* patternByText(const std::string& text) {
    for (const FormatPattern& p : kFormatPatterns)
        if (text == p.pattern) return &p;
    return nullptr;
}

// Needs i below s.size(). A valid surrogate pair is joined and counts two units: D83D DE00 gives
// 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate is returned as it is with a length of one,
// so a scan moves on over malformed text.
uint32_t codePointAt(const std::u16string& s, size_t i, size_t* units = nullptr) {
    uint32_t c = s[i];
    size_t n = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        n = 2;
    }
    if (units) *units = n;
    return c;
}

// Covers space separators only; tabs and line breaks are not skipped. This set is wider than the
// spaces foldCharacter maps to 0x20.
bool isScannerSpace(uint32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The number scanner and classifyAffix each step over one such invisible directional mark at the
// start, so that it does not hide a sign or parenthesis.
bool isEmbeddingMark(uint32_t c) { return c >= 0x202A && c <= 0x202D; }

// Does `s` at `at` hold `what` under folding? Its length in units then.
size_t matchFolded(const std::u16string& s, size_t at, const std::u16string& what) {
    // Zero stands for "no match", so an empty separator set by the script is simply never found,
    // and scanning loops cannot get stuck on a zero-length match.
    if (what.empty()) return 0;
    size_t i = at, j = 0;
    while (j < what.size()) {
        if (i >= s.size()) return 0;
        size_t a = 0, b = 0;
        // The two sides advance by their own widths, because a digit outside the basic plane takes
        // two units but folds to the same value as a one-unit ASCII digit.
        if (foldCharacter(codePointAt(s, i, &a)) != foldCharacter(codePointAt(what, j, &b))) return 0;
        i += a;
        j += b;
    }
    // The length is counted in units of s, not of what, and can differ from what.size(); callers
    // must advance by this value.
    return i - at;
}

// The inverse of codePointAt for valid code points: values from 0x10000 up are split into a high
// and a low surrogate.
void appendCodePoint(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

// Holds the script's settings apart from ICU's. setMask_ tells which attributes were set, getters
// fall back to defaults_ for the others, and apply() writes the combined result into format_,
// which does the formatting. A new attribute needs a bit here, a getter fallback and a line in
// apply().
class IcuNumberFormatter final : public GlobNumberFormatter, public ServiceBase {
public:
    QEL_SERVICE_NAMES

    enum SetBits : uint32_t {
        // A bit in setMask_ means that the stored value replaces the locale's default. The bits
        // are only ever added, so an attribute once set stays the script's for the life of the
        // formatter.
        kFractionalDigits = 0x1, kUseGrouping = 0x2, kDigitsType = 0x4, kNegativeNumber = 0x8,
        kDecimalSeparator = 0x10, kGroupingSeparator = 0x20, kCurrencySymbol = 0x40, kGroupingPattern = 0x80,
        kCurrencyDecimal = 0x100, kCurrencyGrouping = 0x200, kNegativeSymbol = 0x400, kNegativeCurrency = 0x800,
        kPositiveCurrency = 0x1000, kLeadingZero = 0x2000, kTrailingZeros = 0x4000, kIsoCode = 0x8000,
    };

    // Style 1 is a decimal formatter and 2 a currency formatter; openNumberFormatter refuses other
    // values before this constructor runs.
    explicit IcuNumberFormatter(int style) : style_(style) {}

    bool create(int32_t& status) {
        UErrorCode e = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(
            dataLocale(), style_ == 1 ? UNUM_DECIMAL : UNUM_CURRENCY, e));
        // Symbols, affixes and grouping sizes are reached through DecimalFormat, so another
        // NumberFormat subclass counts as a failure here.
        auto* d = dynamic_cast<icu::DecimalFormat*>(f.get());
        if (U_FAILURE(e) || !d) {
            mergeStatus(status, glob::kPlatformAPIFailed);
            return false;
        }
        // d points at the object f owned, so f has to let go before defaults_ takes over, or it
        // would be deleted twice.
        f.release();
        defaults_.reset(d);
        // An increment of zero turns off rounding to steps, leaving the fraction digit count to
        // decide how currency amounts are rounded.
        if (style_ == 2) defaults_->setRoundingIncrement(0);
        defaultSymbols_ = *defaults_->getDecimalFormatSymbols();
        icu::UnicodeString zero;
        defaults_->format(int32_t(0), zero);
        // Learns the locale's zero digit by formatting 0. If the result is longer than one code
        // point, as "$0.00" is, defaultZero_ stays 0, which means "unknown" and switches off digit
        // substitution.
        defaultZero_ = zero.length() > 0 && zero.countChar32() == 1 ? uint32_t(zero.char32At(0)) : 0;
        format_.reset(defaults_->clone());
        int32_t s = 0;
        // A currency formatter therefore starts out showing the ISO code. The first formatDouble
        // call that wants the symbol notices the differing currencyMode_ and applies again.
        apply(1, s);
        mergeStatus(status, s);
        return !glob::failed(status);
    }

    // Falls back to defaults_, not format_, because apply() calls this while it is rewriting
    // format_. Flags come back as 0 or 1. Codes 5 to 7 can set an unsupported status when the
    // locale's own layout is not in the table.
    int32_t numberAttribute(int code, int32_t& status) override {
        switch (code) {
        case 0: return (setMask_ & kFractionalDigits) ? fractionalDigits_ : defaults_->getMaximumFractionDigits();
        case 1: return (setMask_ & kUseGrouping) ? (flags_ & 1) != 0 : defaults_->isGroupingUsed();
        case 2: return int32_t((setMask_ & kDigitsType) ? uint32_t(digitsType_) : defaultZero_);
        case 3: return (setMask_ & kLeadingZero) ? (flags_ & 2) != 0 : defaults_->getMinimumIntegerDigits() != 0;
        case 4:
            // ICU has no trailing-zero flag, so the default is derived: "#,##0.00" has 2 and 2
            // fraction digits and reports true, while "#,##0.###" has 3 and 0 and reports false.
            return (setMask_ & kTrailingZeros)
                       ? (flags_ & 4) != 0
                       : defaults_->getMaximumFractionDigits() == defaults_->getMinimumFractionDigits();
        case 5: return (setMask_ & kNegativeNumber) ? negativeNumber_ : defaultFormat(3, true, status);
        case 6: return (setMask_ & kNegativeCurrency) ? negativeCurrency_ : defaultFormat(1, true, status);
        case 7: return (setMask_ & kPositiveCurrency) ? positiveCurrency_ : defaultFormat(2, false, status);
        }
        status = glob::kIllegalArgumentError;
        return -1;
    }

    // Validates first, then stores the value with its bit, then re-applies. A refused value
    // returns before anything is stored, so the earlier setting stays in force.
    void setNumberAttribute(int code, int64_t value, int32_t& status) override {
        if (value < 0) {
            status = glob::kIllegalArgumentError;
            return;
        }
        if (code >= 5 && code <= 7 && refusesFormats()) {
            status = glob::kUnsupportedError;
            return;
        }
        switch (code) {
        case 0:
            if (value > 340) return invalid(status); // the formatter's own limit on fraction digits
            fractionalDigits_ = int32_t(value);
            setMask_ |= kFractionalDigits;
            break;
        // The first argument is the value's bit in flags_, the second its bit in setMask_; the two
        // numberings are independent.
        case 1: setFlag(1, kUseGrouping, value != 0); break;
        case 2:
            // The value is the code point of digit zero, and the nine after it serve as the other
            // digits. 0x10FFF6 is the last value that leaves room, as 0x10FFF6 + 9 = 0x10FFFF.
            // Surrogates and the two listed noncharacters cannot stand for a digit.
            if (value > 0x10FFF6 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
                return invalid(status);
            digitsType_ = int32_t(value);
            setMask_ |= kDigitsType;
            break;
        case 3: setFlag(2, kLeadingZero, value != 0); break;
        case 4: setFlag(4, kTrailingZeros, value != 0); break;
        case 5:
            // The limits 4, 15 and 3 for codes 5 to 7 are the highest indexes of kinds 3, 1 and 2
            // in kFormatPatterns, so applyAffixes will find an entry. Extend the table and the
            // limit together.
            if (value > 4) return invalid(status);
            negativeNumber_ = int32_t(value);
            setMask_ |= kNegativeNumber;
            break;
        case 6:
            if (value > 15) return invalid(status);
            negativeCurrency_ = int32_t(value);
            setMask_ |= kNegativeCurrency;
            break;
        case 7:
            if (value > 3) return invalid(status);
            positiveCurrency_ = int32_t(value);
            setMask_ |= kPositiveCurrency;
            break;
        default: status = glob::kIllegalArgumentError; return;
        }
        // A currency formatter is re-applied in the mode it is already in, so changing an
        // attribute does not flip it between symbol and ISO code. For style 1 the mode has no
        // effect.
        apply(style_ == 2 ? currencyMode_ : 1, status);
    }

    std::u16string textAttribute(int kind, int32_t& status) override {
        const Text* t = textOf(kind);
        if (!t) {
            status = glob::kIllegalArgumentError;
            return std::u16string();
        }
        return value(*t);
    }

    void setTextAttribute(int kind, const std::u16string& text0, int32_t& status) override {
        const Text* t = textOf(kind);
        const std::u16string text = cutAtNul(text0);
        // The length is counted in UTF-16 units after the cut at NUL. Separators for grouping and
        // the currency symbol may be empty; decimal separators, the minus and the ISO code may
        // not.
        if (!t || text.size() > t->longest || (text.empty() && !t->emptyAllowed)) {
            status = glob::kIllegalArgumentError;
            return;
        }
        // Kind 3 is the ISO code, which must be exactly three letters A to Z. Empty text was
        // refused above, so the loop runs at least once and its size test is reached.
        if (kind == 3)
            for (char16_t c : text)
                if (c < u'A' || c > u'Z' || text.size() != 3) {
                    status = glob::kIllegalArgumentError;
                    return;
                }
        texts_[t->slot] = text;
        setMask_ |= t->bit;
        apply(style_ == 2 ? currencyMode_ : 1, status);
    }

    std::u16string groupingPattern(int32_t& status) override {
        (void)status;
        if (setMask_ & kGroupingPattern) return groupingPattern_;
        // Writes the default in the same notation setGroupingPattern accepts: a primary size of 3
        // gives "3;*", and 3 with a secondary size of 2 gives "3;2;*". A secondary size of 0 means
        // there is none.
        const int32_t g = defaults_->getGroupingSize(), s = defaults_->getSecondaryGroupingSize();
        std::u16string out;
        out += char16_t(u'0' + (g % 10));
        out += u';';
        if (s > 0) {
            out += char16_t(u'0' + (s % 10));
            out += u';';
        }
        out += u'*';
        return out;
    }

    void setGroupingPattern(const std::u16string& pattern0, int32_t& status) override {
        const std::u16string p = cutAtNul(pattern0);
        if (!validGroupingPattern(p)) {
            status = glob::kIllegalArgumentError;
            return;
        }
        groupingPattern_ = p;
        setMask_ |= kGroupingPattern;
        apply(style_ == 2 ? currencyMode_ : 1, status);
    }

    std::u16string formatInteger(int64_t value, int32_t& status) override {
        icu::UnicodeString out;
        // The integer goes to ICU without passing through a double, so values beyond 2^53 such as
        // 9007199254740993 keep their last digits.
        format_->format(value, out);
        return substitute(u16(out), status);
    }

    std::u16string formatDouble(double value, bool isoCode, int32_t& status) override {
        const int mode = isoCode ? 1 : 0;
        // Applying rewrites the whole formatter, so it is done only when the wanted currency
        // display differs from the current one. The new mode then stays for later calls.
        if (style_ == 2 && mode != currencyMode_) {
            apply(mode, status);
            if (glob::failed(status)) return std::u16string();
        }
        icu::UnicodeString out;
        format_->format(value, out);
        return substitute(u16(out), status);
    }

    double parseNumber(const std::u16string& text0, int32_t& start, int32_t& end, int mode,
                       int32_t& status) override {
        // start and end are both input and output. A negative end means "up to the first NUL";
        // with an explicit end the text is taken whole, so a NUL inside the range does not stop
        // the scan.
        const std::u16string text = end < 0 ? cutAtNul(text0) : text0;
        if (end < 0) end = int32_t(text.size());
        if (end == 0 || start < 0 || size_t(start) >= text.size()) {
            status = glob::kIllegalArgumentError;
            return 0;
        }
        const size_t limit = std::min(size_t(end), text.size());
        // If start is at or past end the loop does not run, and this initial value becomes the
        // reported status.
        int32_t s = glob::kParseError;
        // Tries each position in turn, so leading junk is skipped. In "abc 12" with mode 1 the
        // scan succeeds at 4 and returns the range 4 to 6; with mode 0 it already succeeds at the
        // space, giving 3 to 6. On failure start keeps its value.
        for (size_t at = size_t(start); at < limit; ++at) {
            s = 0;
            size_t stop = 0;
            const double v = scanAt(text, at, limit, mode, stop, s);
            if (!glob::failed(s)) {
                start = int32_t(at);
                end = int32_t(stop);
                status = s;
                return v;
            }
        }
        status = s;
        return 0;
    }

    double parseCurrency(const std::u16string& text0, std::u16string& currency, int32_t& status) override {
        // Locates the number first and then judges what stands around it. For "-$12.50" the prefix
        // becomes "-$" and the suffix is empty, giving the layout "-$#" of kind 1 with mask 32.
        // currency is written only on success.
        const std::u16string text = cutAtNul(text0);
        if (text.empty()) {
            status = glob::kIllegalArgumentError;
            return 0;
        }
        size_t b = 0, e = text.size();
        while (b < e && isScannerSpace(text[b])) ++b;
        while (e > b && isScannerSpace(text[e - 1])) --e;
        if (b == e) {
            status = glob::kParseError;
            return 0;
        }
        size_t numberStart = 0, numberEnd = 0;
        double v = 0;
        int32_t s = glob::kParseError;
        for (size_t at = b; at < e; ++at) {
            s = 0;
            // Mode 2 ignores signs and parentheses, so v is not negative and the sign comes from
            // the surrounding layout alone.
            v = scanAt(text, at, e, 2, numberEnd, s);
            if (!glob::failed(s)) {
                numberStart = at;
                break;
            }
        }
        if (glob::failed(s)) {
            status = s;
            return 0;
        }
        const std::u16string minus = value(texts_table()[kMinusSlot]);
        const std::u16string prefix = text.substr(b, numberStart - b), suffix = text.substr(numberEnd, e - numberEnd);
        size_t ps = 0, pe = 0, ss = 0, se = 0;
        // The two pairs of offsets receive where the currency text lies inside the prefix and the
        // suffix, relative to their starts.
        const std::string pp = classifyAffix(prefix, minus, &ps, &pe), sp = classifyAffix(suffix, minus, &ss, &se);
        const FormatPattern* found = patternByText(pp + "#" + sp);
        if (!found) {
            status = glob::kParseError;
            return 0;
        }
        const bool negative = found->kind == 1 || found->kind == 3;
        int32_t scratch = 0;
        const int own = negative ? numberAttribute(6, scratch) : numberAttribute(7, scratch);
        const FormatPattern* mine = patternByIndex(negative ? 1 : 2, own);
        // The text need not use the formatter's own layout, only a related one. With negative
        // format 9, "-$ #" with mask 32, the input "-$12.50" passes; with format 0, "($#)" with
        // mask 1, it is a parse error.
        if (!mine || !(mine->mask & found->mask)) {
            status = glob::kParseError;
            return 0;
        }
        // The currency is returned as it was written, without checking it against the formatter's
        // symbol. A number with no currency text clears the output instead of leaving the caller's
        // old value.
        if (pp.find('$') != std::string::npos) currency = prefix.substr(ps, pe - ps);
        else if (sp.find('$') != std::string::npos) currency = suffix.substr(ss, se - ss);
        else currency.clear();
        return negative ? -v : v;
    }

private:
    struct Text {
        int slot;
        uint32_t bit;
        // Greatest length in UTF-16 units that setTextAttribute accepts for this slot.
        size_t longest;
        bool emptyAllowed;
        icu::DecimalFormatSymbols::ENumberFormatSymbol symbol;
    };
    // The numbering serves three uses at once: the script's kind, the row of texts_table() and the
    // index into texts_. Changing the order changes what scripts address.
    enum Slots { kDecimalSlot, kGroupingSlot, kMinusSlot, kIsoSlot, kSymbolSlot, kCurDecimalSlot, kCurGroupingSlot,
                 kSlotCount };

    static const Text* texts_table() {
        // Rows have to stay in the order of Slots, because lookups index by slot number without
        // comparing the slot field.
        static const Text table[kSlotCount] = {
            {kDecimalSlot, kDecimalSeparator, 3, false, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol},
            {kGroupingSlot, kGroupingSeparator, 3, true, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol},
            {kMinusSlot, kNegativeSymbol, 3, false, icu::DecimalFormatSymbols::kMinusSignSymbol},
            {kIsoSlot, kIsoCode, 3, false, icu::DecimalFormatSymbols::kIntlCurrencySymbol},
            {kSymbolSlot, kCurrencySymbol, 127, true, icu::DecimalFormatSymbols::kCurrencySymbol},
            {kCurDecimalSlot, kCurrencyDecimal, 3, false, icu::DecimalFormatSymbols::kMonetarySeparatorSymbol},
            {kCurGroupingSlot, kCurrencyGrouping, 3, true,
             icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol},
        };
        return table;
    }
    // The script's symbol kinds 0..6 in slot order.
    const Text* textOf(int kind) const { return kind >= 0 && kind < kSlotCount ? &texts_table()[kind] : nullptr; }

    // The one place that chooses between the script's text and the default, used by getters,
    // formatting and parsing alike, so the three agree on separators and signs.
    std::u16string value(const Text& t) const {
        if (setMask_ & t.bit) return texts_[t.slot];
        if (t.slot == kIsoSlot) {
            const char16_t* c = reinterpret_cast<const char16_t*>(defaults_->getCurrency());
            std::u16string iso = c ? std::u16string(c) : std::u16string();
            // Keeps the ISO slot at three letters: a missing or odd-length code becomes XXX, the
            // ISO code for "no currency".
            return iso.size() == 3 ? iso : u"XXX";
        }
        std::u16string s = u16(defaultSymbols_.getSymbol(t.symbol));
        // Applies to the locale's default only. A symbol the script set to empty was already
        // returned above and stays empty.
        if (t.slot == kSymbolSlot && s.empty()) return u"\u00A4";
        return s;
    }

    void invalid(int32_t& status) { status = glob::kInvalidAttrValue; }

    // Records the choice and the fact that it was made, so "switched off by the script" stays
    // distinct from "not set", where the locale decides.
    void setFlag(uint32_t flag, uint32_t bit, bool on) {
        flags_ = on ? flags_ | flag : flags_ & ~flag;
        setMask_ |= bit;
    }

    // Tests the actual locale, not the requested one, so a request that resolves to one of these
    // locales is refused too. Only codes 5 to 7 are affected.
    bool refusesFormats() const {
        static const char* const kRefusing[] = {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"};
        for (const char* r : kRefusing)
            if (actual_.name() == r) return true;
        return false;
    }

    // Works out the format number from the affixes ICU uses: a prefix "-" and no suffix give "-#",
    // which is kind 3, index 1. The kind is checked as well, because a layout without a currency
    // symbol belongs to another numbering.
    int32_t defaultFormat(int kind, bool negative, int32_t& status) const {
        icu::UnicodeString prefix, suffix;
        if (negative) {
            defaults_->getNegativePrefix(prefix);
            defaults_->getNegativeSuffix(suffix);
        } else {
            defaults_->getPositivePrefix(prefix);
            defaults_->getPositiveSuffix(suffix);
        }
        const std::u16string minus = u16(defaultSymbols_.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
        const std::string text = classifyAffix(u16(prefix), minus) + "#" + classifyAffix(u16(suffix), minus);
        const FormatPattern* p = patternByText(text);
        if (!p || p->kind != kind) {
            status = glob::kUnsupportedError;
            // Callers that ignore the status, as parseCurrency does, go on with format 1.
            return 1;
        }
        return p->index;
    }

    // Even positions hold group sizes 1 to 9 and odd ones a semicolon, with an optional "*" at the
    // end. "3", "3;2" and "3;2;*" pass; "3;", "0" and "*;3" do not. Nine units allow five entries.
    // apply() relies on this when it reads p[0] and p[2] unchecked.
    static bool validGroupingPattern(const std::u16string& p) {
        if (p == u"*") return true;
        if (p.empty() || p.size() > 9 || p.back() == u';') return false;
        for (size_t i = 0; i < p.size(); ++i) {
            const char16_t c = p[i];
            if (i % 2 == 1) {
                if (c != u';') return false;
            } else if (c == u'*') {
                if (i + 1 != p.size() || i == 0) return false;
            } else if (c < u'1' || c > u'9') {
                return false;
            }
        }
        return true;
    }

    // Expands one side of a layout into real text: "-$ " with mode 1 and the code USD becomes
    // "-USD ". Sign and currency go through value(), so the script's texts are used where set. The
    // result is cut at 190 units.
    std::u16string affix(const char* templ, size_t length, int mode) const {
        std::u16string out;
        for (size_t i = 0; i < length && i < 6; ++i) {
            switch (templ[i]) {
            case ' ': out += u' '; break;
            case '(': out += u'('; break;
            case ')': out += u')'; break;
            case '$': out += value(texts_table()[mode == 1 ? kIsoSlot : kSymbolSlot]); break;
            case '-': out += value(texts_table()[kMinusSlot]); break;
            }
        }
        return out.substr(0, 190);
    }

    void applyAffixes(int kind, int index, int mode) {
        const FormatPattern* p = patternByIndex(kind, index);
        if (!p) return;
        // Each table entry contains "#", so strchr does not return null here. What stands before
        // it becomes the prefix and what follows the suffix.
        const char* hash = std::strchr(p->pattern, '#');
        const icu::UnicodeString prefix = ustr(affix(p->pattern, size_t(hash - p->pattern), mode));
        const icu::UnicodeString suffix = ustr(affix(hash + 1, std::strlen(hash + 1), mode));
        // Kind 2 is the positive currency layout; kinds 1 and 3 both describe negative values and
        // share ICU's negative affixes.
        if (kind == 2) {
            format_->setPositivePrefix(prefix);
            format_->setPositiveSuffix(suffix);
        } else {
            format_->setNegativePrefix(prefix);
            format_->setNegativeSuffix(suffix);
        }
    }

    // Pushes every attribute (the script's or the default) into the kept
    // formatter; `mode` 1 shows the ISO code as the currency symbol, 0 the
    // symbol.
    void apply(int mode, int32_t& status) {
        (void)status;
        // Starts from the locale's symbols each time instead of those in format_, so text from an
        // earlier mode, such as the ISO code, does not linger.
        icu::DecimalFormatSymbols symbols = defaultSymbols_;
        const Text* t = texts_table();
        auto setSymbol = [&](int slot, icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
            symbols.setSymbol(which, ustr(value(t[slot])));
        };
        if (style_ == 1) {
            if (setMask_ & kDecimalSeparator) setSymbol(kDecimalSlot, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
            if (setMask_ & kGroupingSeparator)
                setSymbol(kGroupingSlot, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
        } else {
            currencyMode_ = mode;
            // Set even when the script changed nothing, because the mode decides which text ICU
            // prints for the currency sign.
            setSymbol(mode == 1 ? kIsoSlot : kSymbolSlot, icu::DecimalFormatSymbols::kCurrencySymbol);
            if (setMask_ & kCurrencyDecimal)
                setSymbol(kCurDecimalSlot, icu::DecimalFormatSymbols::kMonetarySeparatorSymbol);
            if (setMask_ & kCurrencyGrouping)
                setSymbol(kCurGroupingSlot, icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol);
        }
        if (setMask_ & kNegativeSymbol) setSymbol(kMinusSlot, icu::DecimalFormatSymbols::kMinusSignSymbol);
        // Symbols go in before the affixes, so that a layout the script chose is written last and
        // is what remains.
        format_->setDecimalFormatSymbols(symbols);
        if (style_ == 1 && (setMask_ & kNegativeNumber)) applyAffixes(3, negativeNumber_, 0);
        if (style_ == 2) {
            // Affixes are fixed text that already contains the symbol or ISO code, so they have to
            // be rebuilt whenever the mode changes.
            if (setMask_ & kNegativeCurrency) applyAffixes(1, negativeCurrency_, mode);
            if (setMask_ & kPositiveCurrency) applyAffixes(2, positiveCurrency_, mode);
            format_->setRoundingIncrement(0);
        }
        int32_t scratch = 0;
        format_->setGroupingUsed(numberAttribute(1, scratch) != 0);
        // The same count serves as maximum and, with trailing zeros on, as minimum. The minimum is
        // thus either equal to the maximum or 0, and the two limits cannot conflict.
        const int32_t digits = numberAttribute(0, scratch);
        format_->setMaximumFractionDigits(digits);
        format_->setMinimumIntegerDigits(numberAttribute(3, scratch) ? 1 : 0);
        format_->setMinimumFractionDigits(numberAttribute(4, scratch) ? digits : 0);
        if (setMask_ & kGroupingPattern) {
            const std::u16string p = groupingPattern_;
            if (p == u"*") return;
            const int32_t first = p[0] - u'0';
            format_->setGroupingSize(first);
            // The first number is the group next to the decimal separator. "3" alone stops after
            // one separator, because the next group of 1024 digits is out of reach: 1234567 gives
            // 1234,567. "3;*" repeats the size for 1,234,567, and "3;2;*" gives 12,34,567.
            format_->setSecondaryGroupingSize(p.size() <= 2 ? 1024 : p[2] == u'*' ? first : p[2] - u'0');
        }
    }

    // Digits of the locale's zero become those of digitsType.
    std::u16string substitute(std::u16string text, int32_t& status) const {
        (void)status;
        // Nothing to do when the script chose no digits, chose the ones already in use, or the
        // locale's zero is unknown.
        if (!(setMask_ & kDigitsType) || uint32_t(digitsType_) == defaultZero_ || defaultZero_ == 0) return text;
        std::u16string out;
        for (size_t i = 0; i < text.size();) {
            size_t n = 0;
            const uint32_t c = codePointAt(text, i, &n);
            // Shifts a digit by its distance from zero: with a zero of 0x30 and digitsType 0x0660,
            // "7" becomes 0x0660 + 7 = 0x0667. Separators, signs and symbols are copied unchanged.
            if (c >= defaultZero_ && c < defaultZero_ + 10) appendCodePoint(out, uint32_t(digitsType_) + (c - defaultZero_));
            else out.append(text, i, n);
            i += n;
        }
        return out;
    }

    // Accepts digits of the scripts foldCharacter knows and also those of the formatter's own
    // digit type, which can be a custom range. units is filled in even when the result is false.
    bool isDigitAt(const std::u16string& s, size_t i, int& digit, size_t& units) const {
        const uint32_t c = codePointAt(s, i, &units);
        const uint32_t f = foldCharacter(c);
        if (f >= '0' && f <= '9') {
            digit = int(f - '0');
            return true;
        }
        int32_t scratch = 0;
        // The cast is needed because numberAttribute is not const; reading code 2 changes no
        // member.
        const uint32_t zero = uint32_t(const_cast<IcuNumberFormatter*>(this)->numberAttribute(2, scratch));
        if (zero && c >= zero && c < zero + 10) {
            digit = int(c - zero);
            return true;
        }
        return false;
    }

    // One scanning attempt from `at`; `stop` the position after the number.
    double scanAt(const std::u16string& s, size_t at, size_t limit, int mode, size_t& stop, int32_t& status) {
        // Cutting at limit keeps matches from running past the range, while keeping the start at 0
        // lets positions in text be used as positions in s.
        const std::u16string text = s.substr(0, limit);
        size_t i = at;
        auto skipSpaces = [&] {
            while (i < text.size() && isScannerSpace(text[i])) ++i;
        };
        const bool currency = style_ == 2;
        // Currency formatters scan with the monetary separators, which can differ from the plain
        // ones.
        const std::u16string grouping = value(texts_table()[currency ? kCurGroupingSlot : kGroupingSlot]);
        const std::u16string decimal = value(texts_table()[currency ? kCurDecimalSlot : kDecimalSlot]);
        const std::u16string minus = value(texts_table()[kMinusSlot]);
        int32_t scratch = 0;
        // Mode 0 allows spaces around the number, and mode 2 wants the bare digits and skips all
        // sign handling; format -1 stands for "no sign layout".
        const int format = mode == 2 ? -1 : numberAttribute(5, scratch);
        bool negative = false, opened = false, closed = false;
        if (mode == 0) skipSpaces();
        if (mode != 2) {
            if (i < text.size() && isEmbeddingMark(text[i])) ++i;
            // Formats 0, 1 and 2 are "(#)", "-#" and "- #", the layouts with something before the
            // number. The sign is optional, and a single space after it is accepted for each of
            // them.
            if (format >= 0 && format <= 2) {
                const std::u16string sign = format == 0 ? u"(" : minus;
                if (size_t n = matchFolded(text, i, sign)) {
                    i += n;
                    if (format == 0) opened = true;
                    else negative = true;
                    if (i < text.size() && foldCharacter(text[i]) == 0x20) ++i;
                }
            }
        }
        std::string digits;
        bool gaveBack = false;
        int digit = 0;
        size_t units = 0;
        while (i < text.size()) {
            if (isDigitAt(text, i, digit, units)) {
                digits += char('0' + digit);
                i += units;
                continue;
            }
            // A grouping separator counts only after a first digit and when another digit follows,
            // so "12," stops at 2 and leaves the comma to the caller. Group sizes are not checked:
            // "1,2,3" reads as 123.
            size_t n = digits.empty() ? 0 : matchFolded(text, i, grouping);
            if (n) {
                if (i + n < text.size() && isDigitAt(text, i + n, digit, units)) {
                    i += n;
                    continue;
                }
                gaveBack = true;
            }
            break;
        }
        std::string fraction;
        // After a separator was handed back the number is over. Without this test, text that
        // serves as both grouping and decimal separator would be consumed here after all.
        if (!gaveBack) {
            // Digits after the decimal separator are optional, so "12." is read as 12 and the
            // separator is part of the number.
            if (size_t n = matchFolded(text, i, decimal)) {
                i += n;
                while (i < text.size() && isDigitAt(text, i, digit, units)) {
                    fraction += char('0' + digit);
                    i += units;
                }
            }
        }
        // Formats 0, 3 and 4 are "(#)", "#-" and "# -", where something follows the number. j
        // looks ahead over one space, and i moves only when the sign is really there, so a space
        // without a sign is not consumed.
        if (mode != 2 && (format == 0 || format == 3 || format == 4)) {
            const std::u16string sign = format == 0 ? u")" : minus;
            size_t j = i;
            size_t n = matchFolded(text, j, sign);
            if (!n && j < text.size() && foldCharacter(text[j]) == 0x20) n = matchFolded(text, ++j, sign);
            if (n) {
                i = j + n;
                if (format == 0) closed = true;
                else negative = true;
            }
        }
        if (mode == 0) skipSpaces();
        // A lone sign or decimal separator is not a number; one digit on either side of the
        // separator is enough.
        if (digits.empty() && fraction.empty()) {
            status = glob::kParseError;
            return 0;
        }
        // "(12" fails at this position, and parseNumber then tries the next one, where it reads 12
        // as a positive number.
        if (opened && !closed) {
            status = glob::kParseError;
            return 0;
        }
        if (opened && closed) negative = true;
        stop = i;
        // The digits were collected as ASCII without separators, so "1.234,5" under German
        // settings reaches strtod as "1234.5", and ".5" becomes "0.5".
        const std::string number = (digits.empty() ? "0" : digits) + (fraction.empty() ? "" : "." + fraction);
        const double v = std::strtod(number.c_str(), nullptr);
        return negative ? -v : v;
    }

    int style_;
    // defaults_ stays as create() left it and answers for unset attributes; format_ is its clone
    // and the one that apply() changes.
    std::unique_ptr<icu::DecimalFormat> defaults_, format_;
    // Declared before defaultSymbols_ on purpose: members are initialised in declaration order,
    // and the symbols' constructor writes to this status.
    UErrorCode symbolsStatus_ = U_ZERO_ERROR;
    icu::DecimalFormatSymbols defaultSymbols_{symbolsStatus_};
    uint32_t defaultZero_ = 0;
    // In flags_, 1 is grouping, 2 the leading zero and 4 trailing zeros; a flag counts only if its
    // bit is in setMask_.
    uint32_t flags_ = 0, setMask_ = 0;
    // The initial values are placeholders. They are not read until the matching bit in setMask_ is
    // set.
    int32_t fractionalDigits_ = -1, digitsType_ = 0, negativeNumber_ = -1, negativeCurrency_ = -1,
            positiveCurrency_ = -1;
    // What format_ currently shows for the currency, 1 for the ISO code and 0 for the symbol; kept
    // in step by apply().
    int currencyMode_ = 0;
    std::u16string texts_[kSlotCount];
    std::u16string groupingPattern_;
};

// ---- Dates -------------------------------------------------------------------

struct PatternLetter {
    char letter;
    // A run of up to longest letters is kept, and a longer one is shortened to cut. The two differ
    // for E and M: five letters stay five, but six become four.
    int longest, cut;
};
const PatternLetter kPatternLetters[] = {
    {'E', 5, 4}, {'y', 5, 5}, {'M', 5, 4}, {'d', 2, 2}, {'G', 1, 1}, {'H', 2, 2}, {'h', 2, 2},
    {'K', 2, 2}, {'k', 2, 2}, {'m', 2, 2}, {'s', 2, 2}, {'a', 1, 1}, {'z', 4, 4}, {'Z', 4, 4},
    {'v', 4, 4}, {'Q', 4, 4}, {'D', 3, 3}, {'F', 1, 1}, {'w', 2, 2}, {'W', 1, 1}, {'S', 5, 5},
};

const PatternLetter* patternLetter(char16_t c) {
    for (const PatternLetter& p : kPatternLetters)
        if (c == char16_t(p.letter)) return &p;
    return nullptr;
}

// Code 3 has no case and ends as kNone, which leaves that half of the date and time out. Note that
// 2 is short and 4 medium, so the codes are not in order of length.
icu::DateFormat::EStyle icuStyle(int code) {
    switch (code) {
    case 1: return icu::DateFormat::kLong;
    case 2: return icu::DateFormat::kShort;
    case 4: return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}

// Keeps just the styles or a custom pattern; make() builds a fresh ICU formatter per call, so
// there is no cached object to bring up to date. A dateStyle_ of 0 means that custom_ is in force.
class IcuDateFormatter final : public GlobDateFormatter, public ServiceBase {
public:
    QEL_SERVICE_NAMES

    IcuDateFormatter(int dateStyle, int timeStyle) : dateStyle_(dateStyle), timeStyle_(timeStyle) {}

    void setStyles(int dateStyle, int timeStyle, int32_t& status) override {
        if (dateStyle < 1 || dateStyle > 4 || timeStyle < 1 || timeStyle > 4) {
            status = glob::kIllegalArgumentError;
            return;
        }
        dateStyle_ = dateStyle;
        timeStyle_ = timeStyle;
        // The styles take over from a custom pattern, which is forgotten rather than kept for
        // later.
        custom_.clear();
    }

    int style(int which, int32_t& status) override {
        if (which == 1) return dateStyle_;
        if (which == 2) return timeStyle_;
        if (which == 0) {
            UErrorCode e = U_ZERO_ERROR;
            std::unique_ptr<icu::Calendar> c(icu::Calendar::createInstance(dataLocale(), e));
            if (U_FAILURE(e) || !c) {
                status = glob::kPlatformAPIFailed;
                return -1;
            }
            // ICU numbers the weekdays from Sunday = 1, and the result counts from Sunday = 0, so
            // a week starting on Monday gives 2 - 1 = 1.
            return int(c->getFirstDayOfWeek(e)) - 1;
        }
        status = glob::kIllegalArgumentError;
        return -1;
    }

    std::u16string format(int year, int month, int day, int hour, int minute, int second, bool utc,
                          int32_t& status) override {
        // Only the year is checked here. The calendar is lenient by default, so a day such as 30
        // February rolls over into March instead of failing.
        if (year < 1601 || year > 30827) {
            status = glob::kIllegalArgumentError;
            return std::u16string();
        }
        std::unique_ptr<icu::DateFormat> f = make(status);
        if (!f) return std::u16string();
        // getGMT() returns a shared zone that must not be deleted, so it is cloned;
        // createDefault() already returns an object the caller owns.
        std::unique_ptr<icu::TimeZone> zone(utc ? icu::TimeZone::getGMT()->clone() : icu::TimeZone::createDefault());
        UErrorCode e = U_ZERO_ERROR;
        icu::GregorianCalendar cal(*zone, e);
        // Proleptic: the fields are Gregorian dates whatever the year.
        cal.setGregorianChange(-8.64e15, e);
        // A new calendar holds the current time. Clearing it keeps today's milliseconds and other
        // fields out of the result.
        cal.clear();
        // ICU counts months from January = 0, while the argument counts from 1.
        cal.set(year, month - 1, day, hour, minute, second);
        const UDate when = cal.getTime(e);
        if (U_FAILURE(e)) {
            status = glob::kPlatformAPIFailed;
            return std::u16string();
        }
        // The formatter has to use the zone the fields were read in, or the printed hour, and
        // perhaps the day, would shift by the difference.
        f->setTimeZone(*zone);
        icu::UnicodeString out;
        f->format(when, out);
        return u16(out);
    }

    // Kinds 1 to 3 are month names and 4 to 6 weekday names. Names are appended to out without
    // clearing it, so the caller should pass an empty vector to get just this list.
    bool names(int kind, std::vector<std::u16string>& out, int32_t& status) override {
        if (kind < 1 || kind > 6) {
            status = glob::kIllegalArgumentError;
            return false;
        }
        UErrorCode e = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(dataLocale(), e);
        if (U_FAILURE(e)) {
            status = glob::kPlatformAPIFailed;
            return false;
        }
        using S = icu::DateFormatSymbols;
        int32_t count = 0;
        // Points into symbols, which is local, so the names have to be copied out before
        // returning.
        const icu::UnicodeString* list = nullptr;
        switch (kind) {
        case 1: list = symbols.getMonths(count, S::FORMAT, S::WIDE); break;
        case 2: list = symbols.getMonths(count, S::STANDALONE, S::WIDE); break;
        case 3: list = symbols.getMonths(count, S::FORMAT, S::ABBREVIATED); break;
        case 4: list = symbols.getWeekdays(count, S::FORMAT, S::WIDE); break;
        case 5: list = symbols.getWeekdays(count, S::FORMAT, S::ABBREVIATED); break;
        case 6: list = symbols.getWeekdays(count, S::STANDALONE, S::NARROW); break;
        }
        if (!list) {
            status = glob::kPlatformAPIFailed;
            return false;
        }
        // The weekday lists start with an unused entry.
        for (int32_t i = kind >= 4 ? 1 : 0; i < count; ++i) out.push_back(u16(list[i]));
        return true;
    }

    std::u16string pattern(int32_t& status) override {
        // A custom pattern is returned as setPattern stored it, after any shortening, and not as
        // the script passed it.
        if (dateStyle_ == 0) return custom_;
        std::unique_ptr<icu::DateFormat> f = make(status);
        // If make() failed, f is null and the cast gives null too, so this one test covers both
        // cases and the status is already set.
        auto* s = dynamic_cast<icu::SimpleDateFormat*>(f.get());
        if (!s) return std::u16string();
        icu::UnicodeString p;
        s->toPattern(p);
        return u16(p);
    }

    void setPattern(const std::u16string& pattern0, int32_t& status) override {
        std::u16string p = cutAtNul(pattern0);
        // 256 units or more are refused, so a stored pattern has at most 255.
        if (p.size() >= 256) {
            status = glob::kPatternSyntaxError;
            return;
        }
        // The first pass only checks, so an unknown letter is reported before the current pattern
        // or styles change. Quoted text is exempt, and a doubled quote flips the flag twice,
        // leaving the state as it was.
        bool quoted = false;
        for (char16_t c : p) {
            if (c == u'\'') quoted = !quoted;
            else if (!quoted && c < 0x80 && std::isalpha(int(c)) && !patternLetter(c)) {
                status = glob::kPatternSyntaxError;
                return;
            }
        }
        quoted = false;
        for (size_t i = 0; i < p.size();) {
            const char16_t c = p[i];
            if (c == u'\'') {
                quoted = !quoted;
                ++i;
                continue;
            }
            const PatternLetter* l = quoted ? nullptr : patternLetter(c);
            if (!l) {
                ++i;
                continue;
            }
            size_t run = 1;
            while (i + run < p.size() && p[i + run] == c) ++run;
            if (int(run) > l->longest) {
                // "MMMMMM dd" has a run of 6, over the limit of 5, so two letters are erased from
                // offset 4 and "MMMM dd" remains. The script gets a warning, not an error.
                p.erase(i + size_t(l->cut), run - size_t(l->cut));
                run = size_t(l->cut);
                status = glob::kUsingFallbackWarning;
            }
            i += run;
        }
        if (quoted) {
            // Closes an open quote when there is room: 254 units plus the quote make 255, still
            // under the limit tested above.
            if (p.size() <= 254) {
                p += u'\'';
                status = glob::kUsingFallbackWarning;
            } else {
                p.clear();
                status = glob::kBufferOverflowError;
            }
        }
        custom_ = p;
        // Zero styles mark the pattern as the source for make(), and style() reports 0 for both
        // until setStyles is called.
        dateStyle_ = timeStyle_ = 0;
    }

private:
    std::unique_ptr<icu::DateFormat> make(int32_t& status) const {
        std::unique_ptr<icu::DateFormat> f;
        UErrorCode e = U_ZERO_ERROR;
        // Three cases: a custom pattern, both styles "none", which gets an empty pattern and so
        // prints nothing, and a regular pair of styles. The factory in the last case takes no
        // status, so the null test below is what catches its failure.
        if (dateStyle_ == 0) f = std::make_unique<icu::SimpleDateFormat>(ustr(custom_), dataLocale(), e);
        else if (dateStyle_ == 3 && timeStyle_ == 3)
            f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), dataLocale(), e);
        else f.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), dataLocale()));
        if (U_FAILURE(e) || !f) {
            status = glob::kPlatformAPIFailed;
            return nullptr;
        }
        return f;
    }

    int dateStyle_, timeStyle_;
    std::u16string custom_;
};

// Takes ownership of a new service and returns it once its locale is resolved. On failure the
// object is destroyed here and the caller gets null.
template <class T>
std::unique_ptr<T> opened(std::unique_ptr<T> object, const std::string& name, const char* service,
                          int32_t& status) {
    if (!object->openService(name, service, status)) {
        mergeStatus(status, glob::kPlatformAPIFailed);
        return nullptr;
    }
    return object;
}

} // namespace

// Maps look-alikes to one ASCII character so that scanning can compare by value: U+2212 matches
// "-", U+00A0 matches a space, and U+0665 gives '0' + 5. Letter case is untouched, and other
// characters are returned unchanged.
uint32_t foldCharacter(uint32_t c) {
    if (c == 0xA0 || c == 0x202F || c == 0x3000) return 0x20;
    if (c == 0x2212 || c == 0xFE63 || c == 0xFF0D) return '-';
    if (c == 0xFB29 || c == 0xFE62 || c == 0xFF0B) return '+';
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
    // Each entry is the zero of a run of ten consecutive digits, which is what makes c - z the
    // digit's value.
    static const uint32_t kZeros[] = {0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66,
                                      0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040,
                                      0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1B50, 0x1BB0, 0x1C40,
                                      0x1C50, 0xA620, 0xA8D0, 0xA900, 0xAA50, 0x104A0};
    for (uint32_t z : kZeros)
        if (c >= z && c < z + 10) return '0' + (c - z);
    return c;
}

// Reduces a prefix or suffix to tokens: parentheses, "-", a space, and "$" for a run of other
// text. "-US$ " with minus "-" gives "-$ ", with the run from 1 to 4. The offsets are left
// untouched if there is no run, so callers initialise them.
std::string classifyAffix(const std::u16string& affix0, const std::u16string& minus, size_t* runStart,
                          size_t* runEnd) {
    size_t from = 0;
    if (!affix0.empty() && isEmbeddingMark(affix0[0])) from = 1;
    const std::u16string& a = affix0;
    const size_t last = a.empty() ? 0 : a.size() - 1;
    std::string out;
    // Set after a parenthesis or sign, where a following space is part of the layout. Without it,
    // an inner space stays in the currency text, so "a b" is one run.
    bool afterSign = false;
    auto isParen = [](uint32_t f) { return f == '(' || f == ')'; };
    // Would the character at i give a token of its own?
    auto tokenAt = [&](size_t i) -> bool {
        const uint32_t f = foldCharacter(a[i]);
        // Parentheses and signs count only at the first or last position; inside, they are taken
        // as part of the currency text.
        const bool edge = i == from || i == last;
        if (edge && isParen(f)) return true;
        if (f == 0x20 && (edge || afterSign)) return true;
        if (edge && matchFolded(a, i, minus) && !minus.empty()) return true;
        // A space followed only by a final parenthesis or sign.
        if (f == 0x20 && i + 1 == last) {
            const uint32_t g = foldCharacter(a[last]);
            if (isParen(g) || (matchFolded(a, last, minus) && minus.size() == 1)) return true;
        }
        return false;
    };
    size_t i = from;
    // Seven tokens are more than any layout in the table has, so stopping there cannot lose a
    // match.
    while (i < a.size() && out.size() < 7) {
        const uint32_t f = foldCharacter(a[i]);
        const bool edge = i == from || i == last;
        if (edge && isParen(f)) {
            out += char(f);
            afterSign = true;
            ++i;
        } else if (f == 0x20 && (edge || afterSign || tokenAt(i))) {
            out += ' ';
            afterSign = false;
            ++i;
        } else if (edge && !minus.empty() && matchFolded(a, i, minus)) {
            out += '-';
            afterSign = true;
            // Advances by the matched length, since the minus text may have up to three units.
            i += matchFolded(a, i, minus);
        } else {
            // The first character is taken without asking tokenAt, which guarantees progress; the
            // run then grows until a character would start a token of its own.
            const size_t start = i++;
            while (i < a.size() && !tokenAt(i)) ++i;
            out += '$';
            afterSign = false;
            if (runStart) *runStart = start;
            if (runEnd) *runEnd = i;
        }
    }
    return out;
}

std::unique_ptr<GlobLocale> IcuGlobalizationService::parseLocale(const std::string& name) {
    return std::make_unique<LocaleId>(name);
}

std::unique_ptr<GlobCollator> IcuGlobalizationService::openCollator(const std::string& name, int32_t& status) {
    // The locale must be resolved before create() reads it. If either step fails, the unique_ptr
    // destroys the half-built object and null is returned.
    auto c = opened(std::make_unique<IcuCollator>(), name, kCollation, status);
    if (!c || !c->create(status)) return nullptr;
    return c;
}

std::unique_ptr<GlobCaseMapper> IcuGlobalizationService::openCaseMapper(const std::string& name, int32_t& status) {
    // Case mapping is opened as a collation service, so it shares that service's locale
    // resolution, including the root locale for the default.
    return opened(std::make_unique<IcuCaseMapper>(), name, kCollation, status);
}

std::unique_ptr<GlobNumberFormatter> IcuGlobalizationService::openNumberFormatter(int style, const std::string& name,
                                                                                  int32_t& status) {
    // Refused before a formatter exists, because create() treats whatever is not style 1 as
    // currency.
    if (style != 1 && style != 2) {
        status = glob::kIllegalArgumentError;
        return nullptr;
    }
    auto f = opened(std::make_unique<IcuNumberFormatter>(style), name, kNumberFormat, status);
    if (!f || !f->create(status)) return nullptr;
    return f;
}

std::unique_ptr<GlobDateFormatter> IcuGlobalizationService::openDateFormatter(int dateStyle, int timeStyle,
                                                                              const std::string& name,
                                                                              int32_t& status) {
    // The same range as in setStyles; 0 is kept out because it marks a custom pattern. The ICU
    // formatter is built later, so a failure to create it shows up on use and not here.
    if (dateStyle < 1 || dateStyle > 4 || timeStyle < 1 || timeStyle > 4) {
        status = glob::kIllegalArgumentError;
        return nullptr;
    }
    return opened(std::make_unique<IcuDateFormatter>(dateStyle, timeStyle), name, kCalendar, status);
}

std::vector<std::string> IcuGlobalizationService::availableLocales(const std::string& service, int32_t& status) {
    return availableLocaleNames(service, status);
}

int IcuGlobalizationService::orderPreferredLocales(const std::vector<std::string>& want,
                                                   std::vector<std::string>& have, const std::string& service,
                                                   int32_t& status) {
    // The qualification is needed: inside this method the bare name would find the member itself
    // and recurse.
    return qeldevice::orderPreferredLocales(want, have, service, status);
}

} // namespace qeldevice

// The entry of the ICU module that the host program opens at first use.
extern "C" coreplayer::GlobalizationService* qel_icu_globalization_service() {
    // Built on the first call and shared by later ones. The caller gets a plain pointer to a
    // static object and must not delete it.
    static qeldevice::IcuGlobalizationService service;
    return &service;
}
