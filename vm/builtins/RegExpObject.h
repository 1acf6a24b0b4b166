// A RegExp instance: its source, the shared compiled pattern, the flags and
// lastIndex, and the matching operations that both RegExp and the String
// methods use. Matching runs on a UTF-8 copy of the subject; positions
// handed to script are character indices.
#pragma once

#include "gc/GCMember.h"
#include "vm/ScriptObject.h"
#include "vm/builtins/PcreAdapter.h"

namespace skarvel {

class ArrayObject;
class IndexedUtf8String;
class PrintWriter;

class RegExpObject : public ScriptObject {
public:
    // Compiles `source` with the flags (null: flags may follow a second
    // unescaped "/" in the source), through the core's compile cache.
    RegExpObject(VTable* ivtable, ScriptObject* delegate, String* source, String* flags);
    // The empty pattern (instances made by the class's creation procedure).
    RegExpObject(VTable* ivtable, ScriptObject* delegate);
    // A copy of `other` sharing its compiled pattern, lastIndex 0.
    RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other);
    ~RegExpObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Calling the object runs exec on its first argument.
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Natives ------------------------------------------------------------
    String* get_source() const { return source_.value(); }
    bool get_global() const { return global_; }
    bool get_ignoreCase() const { return (options_ & PcreAdapter::kCaseless) != 0; }
    bool get_multiline() const { return (options_ & PcreAdapter::kMultiline) != 0; }
    bool get_dotall() const { return (options_ & PcreAdapter::kDotAll) != 0; }
    bool get_extended() const { return (options_ & PcreAdapter::kExtended) != 0; }
    int32_t get_lastIndex() const { return lastIndex_; }
    void set_lastIndex(int32_t i) { lastIndex_ = i; }
    // The match array, or null.
    Atom exec(String* subject);

    // ---- Operations of the String methods ---------------------------------------
    int32_t search(String* subject);
    // The match array or null (not global); every match (global).
    Atom match(String* subject);
    String* replace(String* subject, String* replacement);
    String* replace(String* subject, ScriptObject* function);
    ArrayObject* split(String* subject, uint32_t limit);

private:
    struct Match;
    void compile(String* source, String* flags);
    // One match from byte offset `start`; false for none.
    bool matchAt(IndexedUtf8String& text, int32_t start, Match& m);
    // The array of a match: the groups, "index", "input" and named groups.
    ArrayObject* matchArray(IndexedUtf8String& text, String* subject, const Match& m);
    // The text of bytes [start, end) of the copy.
    String* piece(IndexedUtf8String& text, String* subject, int32_t start, int32_t end);
    // The replace loop; `expand` writes the replacement of each match.
    template <class Expand>
    String* replaceMatches(String* subject, bool beforeEndOnly, Expand&& expand);
    void expandReplacement(PrintWriter& out, const char* repl, int32_t replLength, IndexedUtf8String& text,
                           const Match& m);

    QzGC::GCMember<String> source_;
    QzGC::GCMember<CompiledRegExp> compiled_;
    int32_t lastIndex_ = 0;
    uint32_t options_ = PcreAdapter::kUtf8;
    bool global_ = false;
    bool hasNamedGroups_ = false;
};

} // namespace skarvel
