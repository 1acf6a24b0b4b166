#include "player/kit/TevixFileString.h"

#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "platform/base/CodePages.h"
#include "player/kit/CStringLibrary.h"
#include "player/kit/TevixString.h"
#include "player/kit/TextConversion.h"

namespace coreplayer {

namespace {
char* const kSharedEmpty = const_cast<char*>(TevixString::kEmptyLiteral);

void freeText(char* p) {
    if (p && p != kSharedEmpty) QzGC::systemFree(p);
}
} // namespace

TevixFileString::TevixFileString() : utf8_(kSharedEmpty) {}

void TevixFileString::clear() {
    QzGC::systemFreeIfNotNull(native_);
    freeText(utf8_);
    QzGC::systemFreeIfNotNull(utf16_);
    native_ = nullptr;
    utf8_ = nullptr;
    utf16_ = nullptr;
}

void TevixFileString::initCopy(const TevixFileString& other) {
    if (&other == this) return;
    clear();
    utf8IsPrimary_ = other.utf8IsPrimary_;
    native_ = duplicateCString(other.native_);
    utf8_ = other.utf8_ == kSharedEmpty ? kSharedEmpty : duplicateCString(other.utf8_);
    utf16_ = utf16Duplicate(other.utf16_);
}

void TevixFileString::assign(const TevixFileString& other) { initCopy(other); }

void TevixFileString::setUTF8(const char* text) {
    // The text may be one of this string's own forms: copy before freeing.
    char* copy = (text && *text) ? duplicateCString(text) : kSharedEmpty;
    clear();
    utf8_ = copy;
    utf8IsPrimary_ = 1;
}

void TevixFileString::setUTF16(const char16_t* units) {
    char* text = utf16ToUTF8(units, false);
    setUTF8(text);
    QzGC::systemFreeIfNotNull(text);
}

void TevixFileString::setNative(const char* text) {
    char* copy = duplicateCString(text ? text : "");
    clear();
    native_ = copy;
    utf8IsPrimary_ = 0;
}

void TevixFileString::setInPrimaryForm(const char* text) {
    if (utf8IsPrimary_) setUTF8(text);
    else setNative(text);
}

const char* TevixFileString::utf8() {
    if (!utf8_ && !utf8IsPrimary_ && native_) utf8_ = convertToUTF8(native_, kEncodingSystemOrLatin1, 0);
    return utf8_;
}

const char* TevixFileString::nativeForm() {
    if (!native_) {
        const char* u = utf8();
        if (u) {
            char* converted = toSystemCodePage(u, false);
            native_ = duplicateCString(converted ? converted : "");
            std::free(converted);
        }
    }
    return native_;
}

const char16_t* TevixFileString::utf16() {
    if (!utf16_) {
        const char* u = utf8();
        if (u) utf16_ = utf8ToUTF16(u);
    }
    return utf16_;
}

bool TevixFileString::equals(TevixFileString& other) {
    const char* a = utf8();
    const char* b = other.utf8();
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

bool TevixFileString::isEmpty() const {
    const char* p = utf8IsPrimary_ ? utf8_ : native_;
    return !p || *p == 0;
}

TevixFileString TevixFileString::concat(TevixFileString& a, TevixFileString& b, bool utf8Flag) {
    TevixFileString result;
    if (utf8Flag) {
        char* joined = concatCStrings(a.utf8(), b.utf8());
        result.setUTF8(joined);
        QzGC::systemFreeIfNotNull(joined);
    } else {
        char* joined = concatCStrings(a.nativeForm(), b.nativeForm());
        result.setNative(joined);
        QzGC::systemFreeIfNotNull(joined);
    }
    return result;
}

void TevixFileString::append(TevixFileString& other) {
    TevixFileString joined = concat(*this, other, utf8IsPrimary_ != 0);
    assign(joined);
}

void TevixFileString::prepend(TevixFileString& other) {
    TevixFileString joined = concat(other, *this, utf8IsPrimary_ != 0);
    assign(joined);
}

bool TevixFileString::appendSeparator(char c) {
    if (static_cast<signed char>(c) <= 0) return false;
    const char* u = utf8();
    if (u && *u && u[std::strlen(u) - 1] == c) return false;
    const char one[2] = {c, 0};
    TevixFileString sep;
    sep.utf8IsPrimary_ = utf8IsPrimary_;
    sep.setInPrimaryForm(one);
    append(sep);
    return true;
}

void TevixFileString::appendPath(TevixFileString& other) {
    appendSeparator('/');
    append(other);
}

void TevixFileString::appendPathUTF8(const char* text) {
    appendSeparator('/');
    TevixFileString part;
    part.setUTF8(text);
    append(part);
}

bool TevixFileString::splitLastComponent(TevixFileString* out) {
    if (out) out->assign(*this);
    char* copy = duplicateCString(primaryForm());
    if (!copy) return false;
    char* slash = const_cast<char*>(findLastChar(copy, '/'));
    if (!slash) {
        QzGC::systemFree(copy);
        return false;
    }
    *slash = 0;
    if (out) out->setInPrimaryForm(slash + 1);
    setInPrimaryForm(copy);
    QzGC::systemFree(copy);
    return true;
}

} // namespace coreplayer
