// Script values to JSON text. The text is written as UTF-8 into a chain of
// fixed-size native chunks and is decoded into a string once, at the end.
#pragma once

#include "vm/Atom.h"
#include "vm/Multiname.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

// The output chain; everything it holds is freed with it, also when an
// error unwinds past the serializer.
class JSONOutput {
public:
    JSONOutput() = default;
    ~JSONOutput();
    JSONOutput(const JSONOutput&) = delete;
    JSONOutput& operator=(const JSONOutput&) = delete;

    void write(const char* bytes, size_t n);
    // Bytes kept in one chunk (a UTF-8 sequence, the gap); at most a chunk.
    void writeSequence(const char* bytes, size_t n);
    void put(char c) {
        if (tail_ && tail_->used < kChunkText)
            tail_->text[tail_->used++] = c;
        else
            write(&c, 1);
    }
    uint64_t length() const { return total_ + (tail_ ? tail_->used : 0); }
    // The text as a string; Error 1000 when it is longer than a string can be.
    String* toString(Toplevel* toplevel);

private:
    static constexpr size_t kChunkSize = 4096;
    static constexpr uint32_t kChunkText = uint32_t(kChunkSize - 2 * sizeof(void*));
    struct Chunk {
        Chunk* next;
        uint32_t used;
        char text[kChunkText];
    };
    static_assert(sizeof(Chunk) == kChunkSize);
    void addChunk();
    template <typename U>
    void decodeInto(U* out) const;

    Chunk* head_ = nullptr;
    Chunk* tail_ = nullptr;
    uint64_t total_ = 0; // bytes of the full chunks before the tail
};

class JSONSerializer {
public:
    // `propertyList` (names) and `replacer` may be null; `gap` is at most ten
    // units of indentation per level.
    JSONSerializer(Toplevel* toplevel, Namespace* as3, ScriptObject* propertyList, ScriptObject* replacer,
                   String* gap);
    ~JSONSerializer();

    // The text, or the null atom when the value writes nothing (undefined, a
    // function). TypeError 1129 for a cyclic structure.
    Atom stringify(Atom value);

private:
    enum Prefix { kNoPrefix, kFirst, kSeparator };

    // True when something was written. `member`: write `key` (a string) as
    // the member name before the value.
    bool serialize(Atom value, Atom key, ScriptObject* holder, Prefix prefix, bool member);
    Atom callToJSON(Atom value, Atom key);
    void writePrefix(Prefix prefix);
    // The closing bracket, on a line of its own at the outer indentation
    // when something was written and there is a gap.
    void writeClosing(bool wrote, char bracket);
    void writeQuoted(String* s);
    void writeNumber(Atom value);
    void writeArray(ScriptObject* o);
    void writeObject(ScriptObject* o);
    // Serializes o[name] as a member; true when something was written.
    bool writeMember(ScriptObject* o, Atom key, Atom value, Prefix prefix);
    void enter(ScriptObject* o);
    void leave(ScriptObject* o);
    bool isVector(ScriptObject* o) const;
    // The names of o's readable, non-transient declared variables and
    // accessors (an Array), or null when its type declares none.
    ScriptObject* declaredMembers(ScriptObject* o);
    String* intern(const char* text);

    Toplevel* const toplevel_;
    AvmCore* const core_;
    ScriptObject* const propertyList_;
    ScriptObject* const replacer_;
    char gap_[64];
    uint32_t gapLength_ = 0;
    uint32_t depth_ = 0;
    String* const ktoJSON_;
    Multiname as3ToJSON_;
    Multiname publicToJSON_;
    // Objects being serialized, for the cycle check.
    HeapAtomTable* active_;
    // Declared member names by traits, for this call.
    HeapAtomTable* members_ = nullptr;
    JSONOutput out_;
};

} // namespace skarvel
