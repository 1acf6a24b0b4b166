#pragma once
// The collected, reference-counted UTF-16 representation behind
// TevixString16. A concatenation links representations into a chain (its
// left part plus its own, right-most units) that is flattened on first read.
// Legacy representations hold code units of the system code page (content of
// SWF 5 and earlier); legacy and Unicode texts compare equal only when both
// are pure ASCII.

#include <cstdint>

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"

namespace coreplayer {

class StringRep16 : public QzGC::RCObject {
public:
    // kLowerIsSelf marks a representation that is its own lower-case form
    // (pure lower-case ASCII, or an interned lower-case text); a flag instead
    // of a self-pointer keeps its reference count honest.
    enum : int32_t { kLegacy = 1, kLowerIsSelf = 2 };

    // Copies min(units before the terminator, maximum) units; maximum < 0
    // takes them all; null units give the empty text.
    static StringRep16* create(QzGC::GC* gc, const char16_t* units, int32_t maximum, bool legacy);
    // Left = a, own units = b's (flattened) units; a's legacy flag.
    static StringRep16* createConcat(StringRep16* a, StringRep16* b);
    // count units from start of the flattened source; bounds are clamped to
    // the source so that nothing outside its units is read.
    static StringRep16* createSubstring(StringRep16* source, int32_t start, int32_t count);

    ~StringRep16() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    void flatten();
    const char16_t* chars() {
        flatten();
        return chars_.value();
    }
    int32_t length() const { return length_; }
    bool isLegacy() const { return (flags_ & kLegacy) != 0; }
    bool isFlat() const { return left_.value() == nullptr; }
    StringRep16* left() const { return left_.value(); }
    // The lower-case form once ensureLowerCaseRep ran (possibly this), else null.
    StringRep16* lowerCaseRep() {
        return (flags_ & kLowerIsSelf) ? this : lowerCase_.value();
    }

    static int compare(StringRep16* a, StringRep16* b);
    static int compareWithUTF16(StringRep16* rep, const char16_t* units, bool legacy);
    double charCodeAt(int32_t index);

    // Heap C strings (QzGC::systemFree): UTF-8, or the system code page for
    // legacy text.
    char* duplicateUTF8();
    char* duplicateNative();
    // The cached UTF-8 form, made on first use; owned by the representation.
    const char* utf8();

    static StringRep16* toLowerCase(StringRep16* source);
    static StringRep16* toUpperCase(StringRep16* source);
    void ensureLowerCaseRep();

    // Leaf memory of the collector for n units and a terminator.
    static char16_t* allocUTF16Units(QzGC::GC* gc, int64_t n);

private:
    StringRep16(char16_t* units, int32_t length, int32_t flags);
    static StringRep16* make(QzGC::GC* gc, char16_t* units, int32_t length, int32_t flags);

    static StringRep16* caseMapped(StringRep16* source, bool upper);

    QzGC::GCMember<char16_t> chars_;
    QzGC::GCMember<StringRep16> left_;
    QzGC::GCMember<StringRep16> lowerCase_;
    char* utf8_ = nullptr;
    int32_t length_ = 0;
    int32_t flags_ = 0;
};

// The per-player home of UTF-16 texts: the collector they live in, the
// shared empty representation and the hook that interns lower-case forms in
// the player's AVM1 name table. Registered as a root of its collector so that
// the empty representation stays alive.
class StringRep16Space : public QzGC::GCRoot {
public:
    explicit StringRep16Space(QzGC::GC* gc);
    ~StringRep16Space() override;

    QzGC::GC* collector() const { return gc_; }
    StringRep16* emptyRep() const { return empty_.value(); }

    // The interned form of a lower-case representation. Without a name table
    // the representation is its own interned form.
    virtual StringRep16* internLowerCase(StringRep16* lower) { return lower; }

    // The space whose collector holds the representation.
    static StringRep16Space* forRep(const StringRep16* rep);

private:
    QzGC::GC* gc_;
    // Counted, so that the reference-count table never reaps it; the root
    // range over this field keeps it marked.
    QzGC::RCPtr<StringRep16> empty_;
    StringRep16Space* nextSpace_ = nullptr;
};

// One unit under the Unicode simple case mapping (units of the basic plane).
char16_t unicodeToUpper(char16_t u);
char16_t unicodeToLower(char16_t u);

} // namespace coreplayer
