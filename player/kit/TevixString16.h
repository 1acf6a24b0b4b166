#pragma once
// A handle to a collected UTF-16 representation: the text type of the AVM1
// object model and of text taken from movies. The handle is a plain pointer
// (no count); empty results share their player's empty representation.

#include <cstdint>

#include "gc/GCMember.h"
#include "player/kit/StringRep16.h"

namespace coreplayer {

class TevixString16 {
public:
    TevixString16() = default;
    explicit TevixString16(StringRep16* rep) : rep_(rep) {}

    void initEmpty(StringRep16Space* space);
    // SWF versions below 6 give legacy text in the system code page.
    void initFromCString(StringRep16Space* space, const char* text, int swfVersion);
    void initFromUTF16(StringRep16Space* space, const char16_t* units, int swfVersion);
    void initFromUTF16Length(StringRep16Space* space, const char16_t* units, int32_t maximum, int swfVersion);

    void append(const TevixString16& other);
    bool equals(const TevixString16& other) const { return compare(other) == 0; }
    int compare(const TevixString16& other) const;
    // end -1 is the end of the text.
    TevixString16 substring(int32_t start, int32_t end) const;
    bool regionEquals(int32_t start, int32_t end, const TevixString16& other) const;
    double charCodeAt(int32_t index) const;
    TevixString16 toUpperCase() const;
    bool startsWithAscii(const char* prefix) const;
    int32_t indexOfUnit(char16_t unit, int32_t start) const;

    StringRep16* rep() const { return rep_.value(); }
    int32_t length() const { return rep_.value() ? rep_->length() : 0; }
    const char16_t* chars() const { return rep_.value() ? rep_->chars() : u""; }

private:
    TevixString16 emptyLike() const;

    QzGC::GCRef<StringRep16> rep_;
};

} // namespace coreplayer
