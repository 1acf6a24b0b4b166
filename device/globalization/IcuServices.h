#pragma once
// The locale engine of tevix.globalization on ICU: collation, case mapping,
// number, currency and date formatting for the locale each service matches.

#include "api/media/GlobalizationService.h"

#include <cstdint>
#include <string>

namespace qeldevice {

class IcuGlobalizationService : public coreplayer::GlobalizationService {
public:
    std::unique_ptr<coreplayer::GlobLocale> parseLocale(const std::string& name) override;
    std::unique_ptr<coreplayer::GlobCollator> openCollator(const std::string& name, int32_t& status) override;
    std::unique_ptr<coreplayer::GlobCaseMapper> openCaseMapper(const std::string& name, int32_t& status) override;
    std::unique_ptr<coreplayer::GlobNumberFormatter> openNumberFormatter(int style, const std::string& name,
                                                                         int32_t& status) override;
    std::unique_ptr<coreplayer::GlobDateFormatter> openDateFormatter(int dateStyle, int timeStyle,
                                                                     const std::string& name,
                                                                     int32_t& status) override;
    std::vector<std::string> availableLocales(const std::string& service, int32_t& status) override;
    int orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                              const std::string& service, int32_t& status) override;
};

// Installs the engine for the script classes (once per process). ICU and
// the engine are in a module of their own, next to the program, opened when
// a script class first asks: linking ICU made the dynamic loader map and
// relocate it, and the shared C++ runtime it needs, at every start.
void installIcuGlobalization();

// The number scanner's character folding: spaces, signs, full-width forms
// and the decimal digits of every script become their ASCII forms.
uint32_t foldCharacter(uint32_t c);

// An affix of a number format as a pattern over "(", ")", " ", "-" and "$"
// (the currency or any other text); the last "$" run's offsets come back.
std::string classifyAffix(const std::u16string& affix, const std::u16string& minus, size_t* runStart = nullptr,
                          size_t* runEnd = nullptr);

} // namespace qeldevice
