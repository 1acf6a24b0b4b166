#pragma once
// Heap UTF-16 text records: WideTextBuffer passes a text between native code
// and script strings; UTF16Builder is the growable buffer the AVM1 XML code
// builds text in. Both own their units (system allocator).

#include <cstdint>

namespace coreplayer {

class StringRep16;

struct WideTextBuffer {
    int32_t length = 0;
    char16_t* chars = nullptr;

    WideTextBuffer() = default;
    ~WideTextBuffer() { clear(); }
    WideTextBuffer(const WideTextBuffer&) = delete;
    WideTextBuffer& operator=(const WideTextBuffer&) = delete;

    // Exactly the decoded units, no terminator; a text whose last sequence
    // is cut off gives no buffer.
    void initFromUTF8(const char* bytes, int32_t byteCount);
    void clear();
};

class UTF16Builder {
public:
    explicit UTF16Builder(int32_t capacity);
    ~UTF16Builder();
    UTF16Builder(const UTF16Builder&) = delete;
    UTF16Builder& operator=(const UTF16Builder&) = delete;

    void reserve(int32_t n);
    void push(char16_t unit);
    int32_t appendUnits(const char16_t* units, int32_t n);
    int32_t appendRep(StringRep16* rep);

    const char16_t* chars() const { return chars_; }
    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

private:
    void resize(int64_t n);

    char16_t* chars_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

} // namespace coreplayer
