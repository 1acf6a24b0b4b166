#pragma once
// The value word of the legacy script object model: the low three bits give
// the kind, the rest the payload. Integers keep a 29-bit range (word = n << 3)
// so that values convert the same way on every host; wider or fractional
// numbers point to an 8-byte double. Pointers are 8-byte aligned, so the
// pointer is the word with the kind bits cleared.

#include <cstdint>
#include <string>

namespace avm1 {

class ScriptObject;

// Script text. Interned names are unique per text; each links to its folded
// (lower-case) name so that lookups that ignore case compare one pointer.
struct alignas(8) ScriptString {
    std::u16string text;
    ScriptString* folded = nullptr; // interned names only
    int32_t arrayIndex = 0;         // valid when hasIndex
    bool hasIndex = false;
    bool interned = false;
    bool marked = false;            // scratch of the full collection
    bool legacy = false;            // made for content below SWF 6
};

enum class AtomKind : uint8_t {
    Integer = 0, Number = 1, Special = 2, Clip = 3, String = 4, Name = 5, Object = 6, Box = 7
};

class ScriptAtom {
public:
    static constexpr uintptr_t kUndefinedWord = 2, kNullWord = 10, kFalseWord = 18, kTrueWord = 50;
    static constexpr int32_t kIntMin = -268435456, kIntMax = 268435455;

    constexpr ScriptAtom() = default;
    static constexpr ScriptAtom fromWord(uintptr_t w) { ScriptAtom a; a.w_ = w; return a; }
    static constexpr ScriptAtom undefined() { return fromWord(kUndefinedWord); }
    static constexpr ScriptAtom null() { return fromWord(kNullWord); }
    static constexpr ScriptAtom boolean(bool b) { return fromWord(b ? kTrueWord : kFalseWord); }
    static constexpr bool fitsInt(int64_t n) { return n >= kIntMin && n <= kIntMax; }
    // Caller checks fitsInt.
    static ScriptAtom int29(int32_t n) { return fromWord(static_cast<uintptr_t>(static_cast<intptr_t>(n)) << 3); }
    static ScriptAtom pointer(const void* p, AtomKind k) {
        return fromWord(reinterpret_cast<uintptr_t>(p) | static_cast<uintptr_t>(k));
    }

    constexpr uintptr_t word() const { return w_; }
    AtomKind kind() const { return static_cast<AtomKind>(w_ & 7); }
    bool isUndefined() const { return (w_ & 31) == 2; }
    bool isNull() const { return (w_ & 31) == 10; }
    bool isBoolean() const { return (w_ & 31) == 18; }
    bool isUndefinedOrNull() const { return (w_ & 23) == 2; }
    bool isNumber() const { return (w_ & 7) <= 1; }
    bool isInteger() const { return (w_ & 7) == 0; }
    bool isText() const { return kind() == AtomKind::String || kind() == AtomKind::Name; }
    bool isObject() const { return kind() == AtomKind::Object; }
    bool boolValue() const { return (w_ & 32) != 0; }
    int32_t intValue() const { return static_cast<int32_t>(static_cast<intptr_t>(w_) >> 3); }
    double numberValue() const {
        return isInteger() ? intValue() : *reinterpret_cast<const double*>(w_ & ~uintptr_t(7));
    }
    ScriptString* string() const {
        return isText() ? reinterpret_cast<ScriptString*>(w_ & ~uintptr_t(7)) : nullptr;
    }
    ScriptObject* object() const {
        return isObject() ? reinterpret_cast<ScriptObject*>(w_ & ~uintptr_t(7)) : nullptr;
    }
    bool sameWord(ScriptAtom o) const { return w_ == o.w_; }

private:
    uintptr_t w_ = kUndefinedWord;
};

} // namespace avm1
