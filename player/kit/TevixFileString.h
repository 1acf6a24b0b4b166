#pragma once
// A file name or path kept in up to three forms: the system code page, UTF-8
// and UTF-16. One form is primary (the one last assigned); the others are
// caches made from it on demand and freed with it.

#include <cstdint>

namespace coreplayer {

class TevixFileString {
public:
    TevixFileString();
    TevixFileString(const TevixFileString& other) : TevixFileString() { initCopy(other); }
    TevixFileString& operator=(const TevixFileString& other) { assign(other); return *this; }
    ~TevixFileString() { clear(); }

    void initFromUTF8(const char* text) { setUTF8(text); }
    void initCopy(const TevixFileString& other);
    void clear();
    void assign(const TevixFileString& other);

    void setUTF8(const char* text);
    void setUTF16(const char16_t* units);
    void setEmpty() { setUTF8(""); }
    void setInPrimaryForm(const char* text);

    const char* utf8();
    const char* nativeForm();
    const char16_t* utf16();

    bool equals(TevixFileString& other);
    bool isEmpty() const;

    bool appendSeparator(char c);
    void append(TevixFileString& other);
    void prepend(TevixFileString& other);
    void appendPath(TevixFileString& other);
    void appendPathUTF8(const char* text);
    bool splitLastComponent(TevixFileString* out);

    static TevixFileString concat(TevixFileString& a, TevixFileString& b, bool utf8Flag);

    bool utf8IsPrimary() const { return utf8IsPrimary_ != 0; }

private:
    void setNative(const char* text);
    const char* primaryForm() { return utf8IsPrimary_ ? utf8() : nativeForm(); }

    char* native_ = nullptr;
    char* utf8_ = nullptr;
    char16_t* utf16_ = nullptr;
    int32_t utf8IsPrimary_ = 1;
};

} // namespace coreplayer
