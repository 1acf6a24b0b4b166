#pragma once
// What the tevix.globalization classes need of the locale engine, which sits
// above this library (device/): it implements these interfaces and the host
// installs it at start-up. Every operation reports through a status word
// (0 no error, positive errors, negative warnings) that the script classes
// show as lastOperationStatus; only argument checks throw.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

namespace glob {

enum Status : int32_t {
    kNoError = 0,
    kUnexpectedToken = 2,
    kPatternSyntaxError = 3,
    kParseError = 4,
    kInvalidAttrValue = 5,
    kIllegalArgumentError = 6,
    kNumberOverflowError = 7,
    kInvalidCharFound = 8,
    kTruncatedCharFound = 9,
    kIndexOutOfBoundsError = 10,
    kPlatformAPIFailed = 11,
    kUnsupportedError = 12,
    kBufferOverflowError = 13,
    kMemoryAllocationError = 14,
    kUsingFallbackWarning = -127,
    kUsingDefaultWarning = -126,
};

// An error replaces a warning, a larger error a smaller one, and the default
// warning the fallback warning; 0 changes nothing.
inline void mergeStatus(int32_t& stored, int32_t value) {
    if (value != 0 && (stored == 0 || stored < value)) stored = value;
}
inline bool failed(int32_t status) { return status > 0; }
// The text lastOperationStatus shows for a status.
const char* statusText(int32_t status);

} // namespace glob

// A parsed locale identifier.
class GlobLocale {
public:
    enum Part { kName = 0, kLanguage = 1, kScript = 2, kDefaultScript = 3, kRegion = 4, kDefaultRegion = 5, kVariants = 6 };
    virtual ~GlobLocale() = default;
    virtual std::string component(int part) const = 0;
    // The script or region part; when absent the default, with the fallback
    // warning.
    virtual std::string script(int32_t& status) const = 0;
    virtual std::string region(int32_t& status) const = 0;
    // Keyword names and values in their order; a name without a value has an
    // empty value and sets status to unexpectedToken.
    virtual std::vector<std::pair<std::string, std::string>> keywords(int32_t& status) const = 0;
    // 1 left to right, 2 right to left, 4 top to bottom.
    virtual int direction() const = 0;
};

// The requested and actual locale of one opened service.
class GlobServiceLocales {
public:
    virtual ~GlobServiceLocales() = default;
    virtual std::string requestedName() const = 0;
    virtual std::string actualName() const = 0;
};

class GlobCollator : public GlobServiceLocales {
public:
    // Option bits: 1 ignoreCase, 2 ignoreSymbols, 4 ignoreKanaType,
    // 8 ignoreDiacritics, 16 ignoreCharacterWidth, 32 numericComparison.
    virtual void setOption(uint32_t option, bool on, int32_t& status) = 0;
    virtual bool option(uint32_t option, int32_t& status) const = 0;
    // 0 sorting, 1 matching.
    virtual void setMode(int mode, int32_t& status) = 0;
    virtual int compare(const std::u16string& a, const std::u16string& b, int32_t& status) = 0;
};

class GlobCaseMapper : public GlobServiceLocales {
public:
    virtual std::u16string map(const std::u16string& text, bool upper, int32_t& status) = 0;
};

class GlobNumberFormatter : public GlobServiceLocales {
public:
    // Numeric attribute codes: 0 fractionalDigits, 1 useGrouping,
    // 2 digitsType, 3 leadingZero, 4 trailingZeros, 5 negativeNumberFormat,
    // 6 negativeCurrencyFormat, 7 positiveCurrencyFormat.
    virtual int32_t numberAttribute(int code, int32_t& status) = 0;
    virtual void setNumberAttribute(int code, int64_t value, int32_t& status) = 0;
    // Symbol kinds: 0 decimalSeparator, 1 groupingSeparator,
    // 2 negativeSymbol, 3 currencyISOCode, 4 currencySymbol,
    // 5 currencyDecimalSeparator, 6 currencyGroupingSeparator.
    virtual std::u16string textAttribute(int kind, int32_t& status) = 0;
    virtual void setTextAttribute(int kind, const std::u16string& text, int32_t& status) = 0;
    virtual std::u16string groupingPattern(int32_t& status) = 0;
    virtual void setGroupingPattern(const std::u16string& pattern, int32_t& status) = 0;
    virtual std::u16string formatInteger(int64_t value, int32_t& status) = 0;
    virtual std::u16string formatDouble(double value, bool isoCode, int32_t& status) = 0;
    // mode 0 the whole text, 1 the first number in it. The indices are in
    // and out.
    virtual double parseNumber(const std::u16string& text, int32_t& start, int32_t& end, int mode,
                               int32_t& status) = 0;
    virtual double parseCurrency(const std::u16string& text, std::u16string& currency, int32_t& status) = 0;
};

class GlobDateFormatter : public GlobServiceLocales {
public:
    // Style codes: 0 custom, 1 long, 2 short, 3 none, 4 medium.
    virtual void setStyles(int dateStyle, int timeStyle, int32_t& status) = 0;
    // which: 1 date style, 2 time style, 0 the first weekday (0 Sunday).
    virtual int style(int which, int32_t& status) = 0;
    virtual std::u16string format(int year, int month, int day, int hour, int minute, int second, bool utc,
                                  int32_t& status) = 0;
    // Name kinds: 1 months, 2 standalone months, 3 short months, 4 weekdays,
    // 5 short weekdays, 6 very short standalone weekdays. False when the
    // names cannot be had.
    virtual bool names(int kind, std::vector<std::u16string>& out, int32_t& status) = 0;
    virtual std::u16string pattern(int32_t& status) = 0;
    virtual void setPattern(const std::u16string& pattern, int32_t& status) = 0;
};

class GlobalizationService {
public:
    virtual ~GlobalizationService() = default;
    virtual std::unique_ptr<GlobLocale> parseLocale(const std::string& name) = 0;
    // Null (and a failure status) when the service cannot be opened.
    virtual std::unique_ptr<GlobCollator> openCollator(const std::string& name, int32_t& status) = 0;
    virtual std::unique_ptr<GlobCaseMapper> openCaseMapper(const std::string& name, int32_t& status) = 0;
    // style 1 number, 2 currency.
    virtual std::unique_ptr<GlobNumberFormatter> openNumberFormatter(int style, const std::string& name,
                                                                     int32_t& status) = 0;
    virtual std::unique_ptr<GlobDateFormatter> openDateFormatter(int dateStyle, int timeStyle,
                                                                 const std::string& name, int32_t& status) = 0;
    // Names of the locales available for "collation", "numberformat" or
    // "calendar".
    virtual std::vector<std::string> availableLocales(const std::string& service, int32_t& status) = 0;
    // Reorders `have` by the preference of `want`; the count of its leading
    // preferred entries.
    virtual int orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                                      const std::string& service, int32_t& status) = 0;
};

void installGlobalizationService(GlobalizationService* service);
GlobalizationService* globalizationService();

} // namespace coreplayer
