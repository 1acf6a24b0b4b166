// Natives of tevix.globalization: one native object under every class of the
// package, holding the locale engine's object (GlobalizationService.h) and
// the status of the last operation that stores one.
#pragma once

#include "api/media/GlobalizationService.h"
#include "player/PlayerNatives.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <memory>

namespace coreplayer {

class GlobalBaseClass : public skarvel::ClassClosure {
public:
    explicit GlobalBaseClass(skarvel::VTable* cvtable);
};

class GlobalBaseObject : public skarvel::ScriptObject {
public:
    GlobalBaseObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~GlobalBaseObject() override;

    bool open(int32_t kind, int32_t a, int32_t b, skarvel::String* name);
    skarvel::String* get_statusText();
    void setStatus(int32_t status) { status_ = status; }
    bool get_statusFailed() { return glob::failed(status_); }
    skarvel::String* localeName(int32_t which);

    skarvel::String* localePart(int32_t part);
    skarvel::ScriptObject* localeKeywords();
    bool localeRightToLeft();

    bool collatorOption(uint32_t bit);
    void setCollatorOption(uint32_t bit, bool on);
    void setCollatorMode(int32_t mode);
    int32_t collatorCompare(skarvel::String* a, skarvel::String* b);

    skarvel::String* mapCase(skarvel::String* s, bool upper);

    int32_t numberAttribute(int32_t code);
    void setNumberAttribute(int32_t code, double value);
    skarvel::String* textAttribute(int32_t kind);
    void setTextAttribute(int32_t kind, skarvel::String* value);
    skarvel::String* formatInteger(double value);
    skarvel::String* formatDouble(double value, bool isoCode);
    skarvel::ScriptObject* parseNumberText(skarvel::String* text, int32_t mode);
    skarvel::ScriptObject* parseCurrencyText(skarvel::String* text);

    void setDateStyles(int32_t dateStyle, int32_t timeStyle);
    int32_t dateStyle(int32_t which);
    skarvel::String* formatDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                int32_t second, bool utc);
    skarvel::ScriptObject* dateNames(int32_t kind);
    skarvel::String* datePattern();
    void setDatePattern(skarvel::String* pattern);

private:
    skarvel::String* text(const std::u16string& s);

    int32_t status_ = 0;
    std::unique_ptr<GlobLocale> locale_;
    std::unique_ptr<GlobServiceLocales> service_;
    GlobCollator* collator_ = nullptr;
    GlobCaseMapper* caseMapper_ = nullptr;
    GlobNumberFormatter* number_ = nullptr;
    GlobDateFormatter* date_ = nullptr;
};

} // namespace coreplayer

skarvel::ScriptObject* glob_availableLocales(skarvel::MethodEnv* env, skarvel::String* service);
skarvel::ScriptObject* glob_orderPreferred(skarvel::MethodEnv* env, skarvel::ScriptObject* want,
                                           skarvel::ScriptObject* have, skarvel::String* service);
