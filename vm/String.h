// The VM's one string type: immutable, collected, reference-counted, with
// 8-bit (Latin-1) or 16-bit (UTF-16) code units, in three kinds: dynamic
// (owns a buffer with spare room for appends), static (over text it does not
// own) and dependent (a range of a master string's buffer).
#pragma once

#include "vm/ScriptableBase.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class StringFactory;

class String : public ScriptableBase {
public:
    enum Width : int32_t { kAuto = -1, k8 = 0, k16 = 1 };
    enum Flags : uint32_t {
        kWidthBit = 1u << 0,
        kKindMask = 3u << 1,
        kDynamic = 0u << 1,
        kStatic = 1u << 1,
        kDependent = 2u << 1,
        kSevenBit = 1u << 3,
        kInterned = 1u << 4,
        kNotInt = 1u << 5,
        kNotIndex = 1u << 6,
        kHasInt = 1u << 7,
        kHasIndex = 1u << 8,
        kSpareShift = 9,
        kMaxSpare = 0x7FFFFF,
    };
    static constexpr uintptr_t kStringTag = 2;
    static constexpr uint32_t kIntAtomLimit = 1u << 28;

    ~String() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    virtual uintptr_t toAtom() const { return reinterpret_cast<uintptr_t>(this) | kStringTag; }
    virtual size_t bytesUsed() const;

    // ---- Creation ----------------------------------------------------------------
    static String* createDynamic(QzGC::GC* gc, const void* src, int32_t length, int32_t width, bool sevenBit,
                                 int32_t extra = 0);
    static String* createLatin1(StringFactory* core, const char* text, int32_t length = -1, int32_t width = k8,
                                bool isStatic = false);
    // Null when width 0 was asked for and a unit needs 16 bits, or in strict
    // mode for an unpaired high surrogate.
    static String* createUTF16(StringFactory* core, const uint16_t* units, int32_t length = -1,
                               int32_t width = kAuto, bool isStatic = false, bool strict = false);
    // Null when width 0 was asked for and the text needs 16 bits, or in strict
    // mode for malformed input.
    static String* createUTF8(StringFactory* core, const uint8_t* bytes, int32_t length = -1,
                              int32_t width = kAuto, bool isStatic = false, bool strict = false);

    static String* substringRange(StringFactory* core, String* s, int32_t start, int32_t end);
    static String* substrRange(StringFactory* core, String* s, int32_t start, int32_t count);
    static String* sliceRange(StringFactory* core, String* s, int32_t start, int32_t end);

    static String* appendChars(StringFactory* core, String* left, String* rightString, const void* rightChars,
                               int32_t rightLength, int32_t rightWidth);
    static String* concat(StringFactory* core, String* left, String* right);
    static String* append(StringFactory* core, String* left, String* right);

    static void makeIndependent(String* s);
    static void pruneDependent(String* s);
    static void detachFromBuffer(String* s, const void* start, size_t size);

    // ---- Queries ---------------------------------------------------------------------
    static bool equals(const String* a, const String* b);
    static bool equalsLatin1(const String* s, const char* text, int32_t length = -1);
    static bool equalsUTF16(const String* s, const uint16_t* units, int32_t count);
    static int32_t compare(const String* s, const String* other, int32_t otherStart = 0, int32_t otherLength = 0);
    static int32_t hashCode(const String* s);
    static int32_t hashLatin1(const char* bytes, int32_t length);
    static int32_t hashUTF16(const uint16_t* units, int32_t count);
    static int32_t hashUint(uint32_t value);
    static uint32_t codeUnitAt(const String* s, int32_t index) {
        return s->is8Bit() ? s->chars8()[index] : s->chars16()[index];
    }
    static int32_t indexOfString(const String* s, const String* pattern, int32_t start = 0);
    static int32_t lastIndexOfString(const String* s, const String* pattern, int32_t start = 0x7FFFFFFF);
    static int32_t indexOfLatin1(const String* s, const char* text, int32_t length, int32_t start = 0,
                                 int32_t end = 0x7FFFFFFF);
    static int32_t indexOfCharCode(const String* s, uint32_t unit, int32_t start = 0, int32_t end = 0x7FFFFFFF);
    static bool matchesLatin1(const String* s, const char* text, int32_t length, int32_t position);
    static bool matchesLatin1NoCase(const String* s, const char* text, int32_t length, int32_t position);
    static bool parseIndex(String* s, uint32_t& out);
    // The integer atom of an integer below 2^28, else 0.
    static uintptr_t getIntAtom(String* s);
    static bool isWhitespace(const String* s);
    static String* getMaster(const String* s) { return s->isDependent() ? s->master() : nullptr; }
    static double toNumber(const String* s);

    // ---- Case (StringCase.cpp) -----------------------------------------------------
    static String* toUpperCase(StringFactory* core, String* s);
    static String* toLowerCase(StringFactory* core, String* s);

    // ---- Accessors -------------------------------------------------------------------
    int32_t length() const { return length_; }
    uint32_t flags() const { return flags_; }
    int32_t width() const { return int32_t(flags_ & kWidthBit); }
    bool is8Bit() const { return (flags_ & kWidthBit) == 0; }
    uint32_t kind() const { return flags_ & kKindMask; }
    bool isDynamic() const { return kind() == kDynamic; }
    bool isStatic() const { return kind() == kStatic; }
    bool isDependent() const { return kind() == kDependent; }
    bool isSevenBit() const { return (flags_ & kSevenBit) != 0; }
    bool isInterned() const { return (flags_ & kInterned) != 0; }
    void setInterned() { flags_ |= kInterned; }
    void setSevenBit() {
        if (is8Bit())
            flags_ |= kSevenBit;
    }
    int32_t spare() const { return int32_t(flags_ >> kSpareShift); }
    const void* chars() const {
        return isDependent() ? static_cast<const uint8_t*>(master()->buffer_.ptr) + buffer_.offset : buffer_.ptr;
    }
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(chars()); }
    const uint16_t* chars16() const { return static_cast<const uint16_t*>(chars()); }
    // A string's own buffer block (dynamic kind), else null.
    const void* bufferBlock() const { return isDynamic() ? buffer_.ptr : nullptr; }

    // ---- Script natives of String (StringNatives.cpp; owner: natives) ---------------
    // The receiver is `this`; arguments arrive converted to their declared types.
    int32_t get_length() const { return length_; }
    int32_t _indexOf(String* pattern, int32_t start);
    int32_t indexOf(String* pattern, double start);
    int32_t _lastIndexOf(String* pattern, int32_t start);
    int32_t lastIndexOf(String* pattern, double start);
    String* charAt(double position);
    double charCodeAt(double position);
    int32_t localeCompare(uintptr_t other);
    String* _slice(int32_t start, int32_t end);
    String* slice(double start, double end);
    String* _substring(int32_t start, int32_t end);
    String* substring(double start, double end);
    String* _substr(int32_t start, int32_t count);
    String* substr(double start, double count);
    String* toLowerCase();
    String* toUpperCase();
    // ---- End of the script natives block ---------------------------------------------

private:
    String(const void* buffer, int32_t length, uint32_t flags);
    String(String* master, uintptr_t offset, int32_t length, uint32_t flags);

    String* master() const { return reinterpret_cast<String*>(extra_); }
    void setSpare(int32_t n) {
        uint32_t v = uint32_t(n > int32_t(kMaxSpare) ? int32_t(kMaxSpare) : n);
        flags_ = (flags_ & ((1u << kSpareShift) - 1)) | (v << kSpareShift);
    }
    void setMaster(String* m);
    // Units after the last unit of a non-dependent string that appends have taken.
    int32_t usedPastEnd() const;
    static String* makeDependent(String* s, int32_t start, int32_t length);
    static bool digitsValue(const String* s, uint32_t& out);

    union {
        const void* ptr;
        uintptr_t offset; // byte offset into the master's buffer
    } buffer_;
    uintptr_t extra_; // master (counted) or cached index value
    int32_t length_;
    uint32_t flags_;
};

// Per-unit case mappings (the VM's own tables).
uint32_t unicodeToUpper(uint32_t unit);
uint32_t unicodeToLower(uint32_t unit);

} // namespace skarvel
