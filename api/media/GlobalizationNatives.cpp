#include "api/media/GlobalizationNatives.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"

using namespace skarvel;

namespace coreplayer {

namespace {

GlobalizationService* gService = nullptr;

std::u16string unitsOf(String* s) {
    std::u16string out;
    if (!s) return out;
    const int32_t n = s->length();
    out.resize(static_cast<size_t>(n));
    if (s->is8Bit()) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < n; ++i) out[size_t(i)] = c[i];
    } else {
        const uint16_t* c = s->chars16();
        for (int32_t i = 0; i < n; ++i) out[size_t(i)] = c[i];
    }
    return out;
}

std::string utf8Of(String* s) {
    if (!s) return std::string();
    Utf8String text(s);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

String* utf8String(AvmCore* core, const std::string& s) {
    return core->newStringUTF8(s.data(), static_cast<int32_t>(s.size()));
}

std::vector<std::string> namesOf(ScriptObject* list) {
    std::vector<std::string> out;
    const uint32_t n = list->getLengthProperty();
    for (uint32_t i = 0; i < n; ++i) out.push_back(utf8Of(list->core()->string(list->getUintProperty(i))));
    return out;
}

} // namespace

namespace glob {

const char* statusText(int32_t status) {
    switch (status) {
    case kNoError: return "noError";
    case kUnexpectedToken: return "unexpectedToken";
    case kPatternSyntaxError: return "patternSyntaxError";
    case kParseError: return "parseError";
    case kInvalidAttrValue: return "invalidAttrValue";
    case kIllegalArgumentError: return "illegalArgumentError";
    case kNumberOverflowError: return "numberOverflowError";
    case kInvalidCharFound: return "invalidCharFound";
    case kTruncatedCharFound: return "truncatedCharFound";
    case kIndexOutOfBoundsError: return "indexOutOfBoundsError";
    case kPlatformAPIFailed: return "platformAPIFailed";
    case kUnsupportedError: return "unsupportedError";
    case kBufferOverflowError: return "bufferOverflowError";
    case kMemoryAllocationError: return "memoryAllocationError";
    case kUsingFallbackWarning: return "usingFallbackWarning";
    case kUsingDefaultWarning: return "usingDefaultWarning";
    }
    return "errorCodeUnknown";
}

} // namespace glob

void installGlobalizationService(GlobalizationService* service) { gService = service; }
GlobalizationService* globalizationService() { return gService; }

GlobalBaseClass::GlobalBaseClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<GlobalBaseObject>;
    createDefaultPrototype();
}

GlobalBaseObject::GlobalBaseObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

GlobalBaseObject::~GlobalBaseObject() = default;

String* GlobalBaseObject::text(const std::u16string& s) {
    return core()->newStringUTF16(reinterpret_cast<const uint16_t*>(s.data()), static_cast<int32_t>(s.size()));
}

bool GlobalBaseObject::open(int32_t kind, int32_t a, int32_t b, String* name) {
    status_ = 0;
    if (!gService) {
        status_ = glob::kPlatformAPIFailed;
        return false;
    }
    const std::string n = utf8Of(name);
    switch (kind) {
    case 0:
        // No locale at all only when the engine could not be opened.
        locale_ = gService->parseLocale(n);
        if (!locale_) status_ = glob::kPlatformAPIFailed;
        return locale_ != nullptr;
    case 1: {
        auto c = gService->openCollator(n, status_);
        collator_ = c.get();
        service_ = std::move(c);
        break;
    }
    case 2: {
        auto c = gService->openCaseMapper(n, status_);
        caseMapper_ = c.get();
        service_ = std::move(c);
        break;
    }
    case 3: {
        auto f = gService->openNumberFormatter(a, n, status_);
        number_ = f.get();
        service_ = std::move(f);
        break;
    }
    case 4: {
        auto f = gService->openDateFormatter(a, b, n, status_);
        date_ = f.get();
        service_ = std::move(f);
        break;
    }
    }
    return service_ != nullptr;
}

String* GlobalBaseObject::get_statusText() { return core()->internStringLatin1(glob::statusText(status_)); }

String* GlobalBaseObject::localeName(int32_t which) {
    if (!service_) return nullptr;
    return utf8String(core(), which == 0 ? service_->requestedName() : service_->actualName());
}

String* GlobalBaseObject::localePart(int32_t part) {
    if (!locale_) return core()->kEmptyString;
    status_ = 0;
    std::string s = part == GlobLocale::kScript ? locale_->script(status_)
                    : part == GlobLocale::kRegion ? locale_->region(status_)
                                                  : locale_->component(part);
    return utf8String(core(), s);
}

ScriptObject* GlobalBaseObject::localeKeywords() {
    ScriptObject* out = toplevel()->newArray(0);
    status_ = 0;
    if (!locale_) return out;
    uint32_t i = 0;
    for (const auto& [k, v] : locale_->keywords(status_)) {
        out->setUintProperty(i++, core()->internString(utf8String(core(), k))->toAtom());
        out->setUintProperty(i++, utf8String(core(), v)->toAtom());
    }
    return out;
}

bool GlobalBaseObject::localeRightToLeft() {
    status_ = 0;
    return locale_ && locale_->direction() == 2;
}

bool GlobalBaseObject::collatorOption(uint32_t bit) {
    int32_t scratch = 0;
    return collator_ && collator_->option(bit, scratch);
}

void GlobalBaseObject::setCollatorOption(uint32_t bit, bool on) {
    status_ = 0;
    if (collator_) collator_->setOption(bit, on, status_);
}

void GlobalBaseObject::setCollatorMode(int32_t mode) {
    int32_t s = 0;
    if (collator_) collator_->setMode(mode, s);
    glob::mergeStatus(status_, s);
}

int32_t GlobalBaseObject::collatorCompare(String* a, String* b) {
    status_ = 0;
    return collator_ ? collator_->compare(unitsOf(a), unitsOf(b), status_) : 0;
}

String* GlobalBaseObject::mapCase(String* s, bool upper) {
    status_ = 0;
    if (!caseMapper_) return core()->kEmptyString;
    return text(caseMapper_->map(unitsOf(s), upper, status_));
}

int32_t GlobalBaseObject::numberAttribute(int32_t code) {
    int32_t scratch = 0;
    return number_ ? number_->numberAttribute(code, scratch) : -1;
}

void GlobalBaseObject::setNumberAttribute(int32_t code, double value) {
    status_ = 0;
    if (!number_) return;
    // A value out of every range (or not a number) is refused as negative.
    const int64_t v = value == value && value >= -1 && value < 4294967296.0 ? static_cast<int64_t>(value) : -1;
    number_->setNumberAttribute(code, v, status_);
}

String* GlobalBaseObject::textAttribute(int32_t kind) {
    if (!number_) return nullptr;
    int32_t s = 0;
    std::u16string out = kind < 0 ? number_->groupingPattern(s) : number_->textAttribute(kind, s);
    if (glob::failed(s)) {
        status_ = s;
        return nullptr;
    }
    return text(out);
}

void GlobalBaseObject::setTextAttribute(int32_t kind, String* value) {
    status_ = 0;
    if (!number_) return;
    if (kind < 0) number_->setGroupingPattern(unitsOf(value), status_);
    else number_->setTextAttribute(kind, unitsOf(value), status_);
}

String* GlobalBaseObject::formatInteger(double value) {
    status_ = 0;
    if (!number_) return core()->kEmptyString;
    return text(number_->formatInteger(static_cast<int64_t>(value), status_));
}

String* GlobalBaseObject::formatDouble(double value, bool isoCode) {
    status_ = 0;
    if (!number_) return core()->kEmptyString;
    return text(number_->formatDouble(value, isoCode, status_));
}

ScriptObject* GlobalBaseObject::parseNumberText(String* s, int32_t mode) {
    status_ = 0;
    int32_t start = 0, end = s ? s->length() : 0;
    const double v = number_ ? number_->parseNumber(unitsOf(s), start, end, mode, status_) : 0;
    Atom values[3] = {core()->doubleToAtom(v), core()->intToAtom(start), core()->intToAtom(end)};
    return toplevel()->newArray(3, values);
}

ScriptObject* GlobalBaseObject::parseCurrencyText(String* s) {
    status_ = 0;
    std::u16string currency;
    const double v = number_ ? number_->parseCurrency(unitsOf(s), currency, status_) : 0;
    Atom values[2] = {core()->doubleToAtom(v), text(currency)->toAtom()};
    return toplevel()->newArray(2, values);
}

void GlobalBaseObject::setDateStyles(int32_t dateStyle, int32_t timeStyle) {
    status_ = 0;
    if (date_) date_->setStyles(dateStyle, timeStyle, status_);
}

int32_t GlobalBaseObject::dateStyle(int32_t which) {
    status_ = 0;
    return date_ ? date_->style(which, status_) : -1;
}

String* GlobalBaseObject::formatDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                     int32_t second, bool utc) {
    status_ = 0;
    if (!date_) return core()->kEmptyString;
    return text(date_->format(year, month, day, hour, minute, second, utc, status_));
}

ScriptObject* GlobalBaseObject::dateNames(int32_t kind) {
    status_ = 0;
    ScriptObject* out = toplevel()->newArray(0);
    std::vector<std::u16string> names;
    if (!date_ || !date_->names(kind, names, status_)) return out;
    uint32_t i = 0;
    for (const auto& n : names) out->setUintProperty(i++, text(n)->toAtom());
    return out;
}

String* GlobalBaseObject::datePattern() {
    status_ = 0;
    return date_ ? text(date_->pattern(status_)) : core()->kEmptyString;
}

void GlobalBaseObject::setDatePattern(String* pattern) {
    status_ = 0;
    if (date_) date_->setPattern(unitsOf(pattern), status_);
}

} // namespace coreplayer

using namespace coreplayer;

ScriptObject* glob_availableLocales(MethodEnv* env, String* service) {
    ScriptObject* out = env->toplevel()->newArray(0);
    if (!gService) return out;
    int32_t status = 0;
    uint32_t i = 0;
    for (const std::string& n : gService->availableLocales(utf8Of(service), status))
        out->setUintProperty(i++, utf8String(env->core(), n)->toAtom());
    return out;
}

ScriptObject* glob_orderPreferred(MethodEnv* env, ScriptObject* want, ScriptObject* have, String* service) {
    std::vector<std::string> h = namesOf(have);
    int32_t status = 0;
    const int count = gService ? gService->orderPreferredLocales(namesOf(want), h, utf8Of(service), status) : 0;
    ScriptObject* out = env->toplevel()->newArray(0);
    out->setUintProperty(0, env->core()->intToAtom(count));
    uint32_t i = 1;
    for (const std::string& n : h) out->setUintProperty(i++, utf8String(env->core(), n)->toAtom());
    return out;
}
