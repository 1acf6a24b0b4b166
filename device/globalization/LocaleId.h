#pragma once
// Locale identifiers as the globalization classes see them: parsed by a
// grammar of their own (language, script, region, variants, keywords),
// normalised in place, given a default script and region from the likely
// subtags, and matched against the locales the locale data offers.

#include "api/media/GlobalizationService.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qeldevice {

struct Span {
    int32_t offset = -1;
    int32_t length = 0;
};

class LocaleId : public coreplayer::GlobLocale {
public:
    // At most 199 characters are kept; a longer identifier is the empty one.
    static constexpr size_t kLongestName = 199;

    LocaleId() = default;
    explicit LocaleId(const std::string& identifier);

    const std::string& name() const { return name_; }
    std::string part(const Span& s) const;
    std::string language() const { return part(language_); }
    std::string ownScript() const { return part(script_); }
    std::string ownRegion() const { return part(region_); }
    std::string variants() const { return part(variants_); }
    const std::string& defaultScript() const { return defaultScript_; }
    const std::string& defaultRegion() const { return defaultRegion_; }
    bool hasKeywords() const { return keywords_.offset >= 0; }
    // The text from the "@" before the keywords to the end.
    std::string keywordText() const;
    // A keyword's value: false when it is absent.
    bool keyword(const std::string& name, std::string& value) const;

    std::string component(int part) const override;
    std::string script(int32_t& status) const override;
    std::string region(int32_t& status) const override;
    std::vector<std::pair<std::string, std::string>> keywords(int32_t& status) const override;
    std::vector<std::pair<std::string, std::string>> keywords() const {
        int32_t ignored = 0;
        return keywords(ignored);
    }
    int direction() const override;

private:
    std::string name_;
    std::string defaultScript_, defaultRegion_;
    Span language_, script_, region_, variants_, keywords_;
};

// The identifier in the form the locale data uses ("de-DE@x=y" -> "de_DE@x=y").
std::string dataLocaleName(const LocaleId& id);

// Service names.
extern const char* const kCollation;
extern const char* const kCalendar;
extern const char* const kNumberFormat;
extern const char* const kUserInterface;

uint32_t scoreLocaleMatch(const LocaleId& requested, const LocaleId& candidate, const std::string& service);

// The locale of the device (the environment's, else en-US).
LocaleId currentLocale();
// The locales the locale data offers, in its order, parsed once.
const std::vector<LocaleId>& availableLocaleCache();
// The best offered locale for a request and a service, with the fallback
// and default warnings.
// `usedDefault` tells when the answer is the device's locale for want of a
// match (or on request).
LocaleId findBestLocale(const LocaleId& requested, const std::string& service, int32_t& status,
                        bool* usedDefault = nullptr);
// The actual locale a service opens for a requested name.
LocaleId actualLocaleFor(const LocaleId& requested, const std::string& service, int32_t& status,
                         bool* usedDefault = nullptr);
std::vector<std::string> availableLocaleNames(const std::string& service, int32_t& status);
int orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                          const std::string& service, int32_t& status);

} // namespace qeldevice
