/*
 * Compiles a pattern, or takes it from the core's cache, and carries out exec, match, search,
 * replace and split with it. Each operation turns the subject into UTF-8 and goes through matchAt,
 * which fills a Match with byte offsets into that text. These become character indices where
 * script sees them, as in lastIndex_ and index. exec and match move lastIndex_ for a global
 * pattern; search, replace and split leave it alone and work with local positions.
 */
#include "vm/builtins/RegExpObject.h"

#include "vm/AvmCore.h"
#include "vm/GCStringBuffer.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/UnicodeUtils.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <string>

namespace skarvel {

struct RegExpObject::Match {
    int32_t count; // PCRE's result: one more than the highest group that took part
    // Group g occupies entries 2g and 2g + 1 as byte offsets. PCRE hands back pairs in the first
    // two thirds only, here 66 entries for the whole match and 32 groups, and uses the last third
    // as workspace.
    int32_t ovector[PcreAdapter::kOvectorSize];
    int32_t start() const { return ovector[0]; }
    int32_t end() const { return ovector[1]; }
    // Group g took part (0 < g < count).
    bool took(int32_t g) const { return g < count && ovector[2 * g] >= 0; }
};

namespace {

// This is 33 + 4 = 37. The call of a replace function fills at most 36 slots: the receiver, the
// whole match, 32 groups, the index and the subject.
constexpr int32_t kMaxArgs = PcreAdapter::kOvectorSize / 3 + 4;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The pattern as the engine reads it: the script's "\uXXXX" escapes become
// "\x{XXXX}", which the engine knows (it would read "\u" as the letter u).
// The source the script sees stays as written. Returns `utf8` itself when
// there is nothing to change.
const char* pcrePattern(const char* utf8, std::string& out) {
    const char* p = utf8;
    for (; *p; p++) {
        if (*p == '\\') {
            if (p[1] == 'u')
                break;
            if (p[1])
                p++;
        }
    }
    if (!*p)
        return utf8;
    out.assign(utf8, size_t(p - utf8));
    for (; *p; p++) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        if (p[1] == 'u' && isHex(p[2]) && isHex(p[3]) && isHex(p[4]) && isHex(p[5])) {
            out += "\\x{";
            out.append(p + 2, 4);
            out += '}';
            p += 5;
            continue;
        }
        out += *p++;
        out += *p;
    }
    return out.c_str();
}

// Reads the flags letters into the fields.
void applyFlags(String* flags, int32_t from, uint32_t& options, bool& global) {
    for (int32_t i = from, n = flags->length(); i < n; i++) {
        switch (String::codeUnitAt(flags, i)) {
        case 'g': global = true; break;
        case 'i': options |= PcreAdapter::kCaseless; break;
        case 'm': options |= PcreAdapter::kMultiline; break;
        case 's': options |= PcreAdapter::kDotAll; break;
        case 'x': options |= PcreAdapter::kExtended; break;
        default: break;
        }
    }
}

// Bytes of the UTF-8 sequence led by `b`, for the step past an empty split
// match.
int32_t leadLength(uint8_t b) {
    // For example, 0xE2 leads three bytes. The terminating NUL counts as 1, which split relies on
    // at the end of the text.
    if (b >= 0xF0)
        return 4;
    if (b >= 0xE0)
        return 3;
    if (b >= 0xC0)
        return 2;
    return 1;
}

} // namespace

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, String* source, String* flags)
    : ScriptObject(ivtable, delegate) {
    compile(source, flags);
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {
    compile(core()->emptyString(), nullptr);
}

void RegExpObject::compile(String* source, String* flags) {
    AvmCore* c = core();
    source_ = source;
    bool found = false;
    RegExpCacheEntry* entry = c->regexpCacheLookup(source, flags, found);
    // An entry whose compile never finished (a stack overflow) has no holder.
    if (found && entry->holder) {
        options_ = uint32_t(entry->options);
        global_ = entry->global;
        hasNamedGroups_ = entry->hasNamedGroups;
        compiled_ = static_cast<CompiledRegExp*>(entry->holder);
        return;
    }
    // The source is kept as given; without flags, text after a second
    // unescaped "/" in it is read as the flags.
    int32_t slashes = 0;
    int32_t n = source->length();
    for (int32_t i = 0; i < n; i++) {
        uint32_t u = String::codeUnitAt(source, i);
        if (u == 0)
            break;
        // A purely textual test, so an escaped "(" can set the flag too; that only costs a lookup
        // in matchArray, where nameTable then reports no names.
        if (u == '(' && i + 3 < n && String::codeUnitAt(source, i + 1) == '?' &&
            String::codeUnitAt(source, i + 2) == 'P' && String::codeUnitAt(source, i + 3) == '<')
            hasNamedGroups_ = true;
        // For the source "/ab/gi" without flags, the slash at 0 makes the count 1 and the one at 3
        // makes it 2, so flags are read from index 4. Further slashes count past 2 and do nothing.
        if (!flags && u == '/' && (i == 0 || String::codeUnitAt(source, i - 1) != '\\') && ++slashes == 2)
            applyFlags(source, i + 1, options_, global_);
    }
    if (flags)
        applyFlags(flags, 0, options_, global_);
    CompiledRegExp* holder;
    {
        Utf8String pattern(source);
        std::string translated;
        // text may point into pattern or into translated, so both have to live until compile
        // returns. A rejected pattern still gets a holder, with null code, and is cached like any
        // other.
        const char* text = pcrePattern(pattern.c_str(), translated);
        holder = new (c->gc, QzGC::GC::kExact) CompiledRegExp(
            PcreAdapter::compile(toplevel(), text, int32_t(options_)));
    }
    compiled_ = holder;
    if (!c->regexpCacheDisabled()) {
        // Counts the cache entry as an owner, so the compiled code can outlive this object and be
        // shared by the next one with the same source and flags.
        QzGC::incrementRefOf(holder);
        entry->holder = holder;
        entry->options = int32_t(options_);
        entry->global = global_;
        entry->hasNamedGroups = hasNamedGroups_;
    }
}

RegExpObject::RegExpObject(VTable* ivtable, ScriptObject* delegate, RegExpObject* other)
    : ScriptObject(ivtable, delegate),
      options_(other->options_),
      global_(other->global_),
      hasNamedGroups_(other->hasNamedGroups_) {
    // The copy shares the compiled code instead of compiling again; lastIndex_ is not taken over.
    source_ = other->source_.value();
    compiled_ = other->compiled_.value();
}

RegExpObject::~RegExpObject() = default;

bool RegExpObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    if (String* s = source_.value())
        gc->markExact(s);
    if (CompiledRegExp* h = compiled_.value())
        gc->markExact(h);
    return false;
}

Atom RegExpObject::call(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    return exec(argc > 0 ? c->string(argv[1]) : c->emptyString());
}

// ---- Matching ---------------------------------------------------------------------

bool RegExpObject::matchAt(IndexedUtf8String& text, int32_t start, Match& m) {
    // Null code makes the adapter return -1, so a rejected pattern simply never matches. A count
    // of 0, when there are more groups than the vector holds, still passes as a hit here.
    CompiledRegExp* h = compiled_.value();
    m.count = PcreAdapter::exec(toplevel(), h ? h->code() : nullptr, text.c_str(), text.length(), start, m.ovector);
    return m.count >= 0;
}

String* RegExpObject::piece(IndexedUtf8String& text, String* subject, int32_t start, int32_t end) {
    if (end <= start)
        return core()->emptyString();
    // One byte per character: the offsets are character indices.
    if (text.length() == subject->length())
        return String::substringRange(core(), subject, start, end);
    // With U+00E9 in the middle, a three-letter word takes 4 bytes; its last letter sits at byte 3
    // but at index 2, so the subject can't be cut by these offsets.
    return core()->newStringUTF8(text.c_str() + start, end - start);
}

ArrayObject* RegExpObject::matchArray(IndexedUtf8String& text, String* subject, const Match& m) {
    AvmCore* c = core();
    ArrayObject* a = newArray(toplevel(), uint32_t(m.count));
    for (int32_t g = 0; g < m.count; g++) {
        // A group that took no part is undefined here but an empty string under its name below.
        // Groups above the highest one that took part add no element: /(a)|(b)/ on "a" pushes two.
        Atom v = m.ovector[2 * g] >= 0 ? piece(text, subject, m.ovector[2 * g], m.ovector[2 * g + 1])->toAtom()
                                       : undefinedAtom;
        a->push(v);
    }
    a->setAtomProperty(c->internConstantStringLatin1("index")->toAtom(), c->intToAtom(text.toCharIndex(m.start())));
    a->setAtomProperty(c->internConstantStringLatin1("input")->toAtom(), subject->toAtom());
    if (hasNamedGroups_) {
        int32_t entrySize = 0;
        const uint8_t* table = nullptr;
        CompiledRegExp* h = compiled_.value();
        int32_t names = PcreAdapter::nameTable(h ? h->code() : nullptr, entrySize, table);
        for (int32_t i = 0; i < names; i++) {
            const uint8_t* e = table + i * entrySize;
            int32_t g = (e[0] << 8) | e[1];
            String* name = c->internStringUTF8(reinterpret_cast<const char*>(e + 2));
            String* value = m.took(g) ? piece(text, subject, m.ovector[2 * g], m.ovector[2 * g + 1])
                                      : c->emptyString();
            a->setAtomProperty(name->toAtom(), value->toAtom());
        }
    }
    return a;
}

namespace {
String* subjectText(AvmCore* c, String* subject) { return subject ? subject : c->internConstantStringLatin1("null"); }
} // namespace

Atom RegExpObject::exec(String* subject) {
    subject = subjectText(core(), subject);
    IndexedUtf8String text(subject);
    // lastIndex_ counts characters while PCRE wants bytes. If the offset falls outside the text,
    // the match fails and lastIndex_ goes back to 0.
    int32_t start = global_ ? text.toByteOffset(lastIndex_) : 0;
    Match m;
    if (!matchAt(text, start, m)) {
        if (global_)
            lastIndex_ = 0;
        return nullObjectAtom;
    }
    if (global_)
        lastIndex_ = text.toCharIndex(m.end());
    return matchArray(text, subject, m)->toAtom();
}

int32_t RegExpObject::search(String* subject) {
    subject = subjectText(core(), subject);
    IndexedUtf8String text(subject);
    Match m;
    return matchAt(text, 0, m) ? text.toCharIndex(m.start()) : -1;
}

Atom RegExpObject::match(String* subject) {
    if (!global_)
        return exec(subject);
    subject = subjectText(core(), subject);
    IndexedUtf8String text(subject);
    ArrayObject* out = newArray(toplevel());
    int32_t oldLastIndex = lastIndex_;
    lastIndex_ = 0;
    int32_t p = 0;
    Match m;
    for (;;) {
        core()->checkNativeInterrupt(toplevel());
        bool hit = matchAt(text, text.toByteOffset(p), m);
        lastIndex_ = hit ? text.toCharIndex(m.end()) : 0;
        // An empty match at p would be found again forever, so it ends the loop. For /a/g on "aab"
        // the matches end at 1 and 2, then the miss sets lastIndex_ to 0.
        if (!hit || lastIndex_ == p)
            break;
        out->push(piece(text, subject, m.start(), m.end())->toAtom());
        p = lastIndex_;
    }
    if (lastIndex_ == oldLastIndex)
        lastIndex_++;
    return out->toAtom();
}

void RegExpObject::expandReplacement(PrintWriter& out, const char* repl, int32_t replLength,
                                     IndexedUtf8String& text, const Match& m) {
    const char* subject = text.c_str();
    int32_t highest = m.count - 1;
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    int32_t i = 0;
    while (i < replLength) {
        char ch = repl[i];
        // Copying byte by byte keeps multi-byte characters intact, since "$" can't occur inside a
        // UTF-8 sequence.
        if (ch != '$' || i + 1 >= replLength) {
            out.writeN(repl + i, 1);
            i++;
            continue;
        }
        char next = repl[i + 1];
        if (next == '&') {
            out.writeN(subject + m.start(), size_t(m.end() - m.start()));
            i += 2;
        } else if (next == '`') {
            out.writeN(subject, size_t(m.start()));
            i += 2;
        } else if (next == '\'') {
            out.writeN(subject + m.end(), size_t(text.length() - m.end()));
            i += 2;
        } else if (next == '$') {
            out.writeN("$", 1);
            i += 2;
        } else if (isDigit(next)) {
            int32_t group = next - '0';
            int32_t used = 1;
            if (i + 2 < replLength && isDigit(repl[i + 2])) {
                // When highest is 3, "$12" is group 1 followed by a literal "2"; when it is 12,
                // the same text is group 12.
                int32_t two = group * 10 + (repl[i + 2] - '0');
                // "$01" names group 1 and leaves the "1" as text: the second
                // digit is consumed only from 10 on.
                if (two <= highest) {
                    group = two;
                    used = two >= 10 ? 2 : 1;
                }
            }
            if (group >= 1 && group <= highest) {
                if (m.took(group))
                    out.writeN(subject + m.ovector[2 * group], size_t(m.ovector[2 * group + 1] - m.ovector[2 * group]));
                i += 1 + used;
            } else {
                out.writeN("$", 1);
                i++;
            }
        } else {
            out.writeN("$", 1);
            i++;
        }
    }
}

// Shared by both replace overloads; expand writes what takes the place of one match. With
// beforeEndOnly no match is tried from the very end of the text, so a replace function isn't
// called for an empty subject, while a replacement string can still go there.
template <class Expand>
String* RegExpObject::replaceMatches(String* subject, bool beforeEndOnly, Expand&& expand) {
    subject = subjectText(core(), subject);
    IndexedUtf8String text(subject);
    GCStringBuffer buffer(core());
    PrintWriter& out = buffer.writer();
    const char* bytes = text.c_str();
    int32_t length = text.length();
    int32_t p = 0;
    Match m;
    while (beforeEndOnly ? p < length : p <= length) {
        core()->checkNativeInterrupt(toplevel());
        if (!matchAt(text, p, m) || m.count == 0)
            break;
        out.writeN(bytes + p, size_t(m.start() - p));
        expand(out, text, subject, m);
        if (m.start() == m.end() && global_) {
            int32_t at = m.end();
            if (at >= length) {
                p = at + 1;
            } else {
                // Past one whole character: a start inside a sequence is not
                // a valid place for the next match.
                int32_t next = at + 1;
                while (next < length && (uint8_t(bytes[next]) & 0xC0) == 0x80)
                    next++;
                out.writeN(bytes + at, size_t(next - at));
                p = next;
            }
        } else {
            p = m.end();
        }
        if (!global_)
            break;
    }
    if (p < length)
        out.writeN(bytes + p, size_t(length - p));
    return buffer.toString();
}

String* RegExpObject::replace(String* subject, String* replacement) {
    Utf8String repl(replacement);
    return replaceMatches(subject, false,
                          [&](PrintWriter& out, IndexedUtf8String& text, String*, const Match& m) {
                              expandReplacement(out, repl.c_str(), repl.length(), text, m);
                          });
}

String* RegExpObject::replace(String* subject, ScriptObject* function) {
    AvmCore* c = core();
    if (!function)
        toplevel()->throwTypeError(1006, c->internConstantStringLatin1("replace"));
    return replaceMatches(subject, true, [&](PrintWriter& out, IndexedUtf8String& text, String* subj, const Match& m) {
        // The arguments stay on this stack, where the collector sees them.
        Atom argv[kMaxArgs];
        int32_t argc = 0;
        argv[0] = undefinedAtom;
        argv[++argc] = piece(text, subj, m.start(), m.end())->toAtom();
        for (int32_t g = 1; g < m.count; g++) {
            argv[++argc] =
                (m.took(g) ? piece(text, subj, m.ovector[2 * g], m.ovector[2 * g + 1]) : c->emptyString())->toAtom();
        }
        argv[++argc] = c->intToAtom(text.toCharIndex(m.start()));
        argv[++argc] = subj->toAtom();
        // The result goes in as it is, without expanding "$" sequences. For /(b)(c)/ on "abcd" the
        // function gets "bc", "b", "c", 1 and "abcd".
        Utf8String result(c->string(function->call(argc, argv)));
        out.writeN(result.c_str(), size_t(result.length()));
    });
}

ArrayObject* RegExpObject::split(String* subject, uint32_t limit) {
    subject = subjectText(core(), subject);
    IndexedUtf8String text(subject);
    ArrayObject* out = newArray(toplevel());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    int32_t length = text.length();
    bool emptySource = !source_.value() || source_->length() == 0;
    uint32_t count = 0;
    int32_t p = 0;
    Match m;
    while (matchAt(text, p, m)) {
        core()->checkNativeInterrupt(toplevel());
        int32_t matchStart = m.start(), matchEnd = m.end();
        int32_t pieceEnd = matchStart;
        if (matchStart == matchEnd) {
            // For an empty source the piece is one whole character. On "ab" the pieces are "a" and
            // "b"; then p is 2, the terminator gives a pieceEnd of 3, past length, and leaving
            // with p = 3 keeps a trailing empty piece from being pushed.
            pieceEnd = p + leadLength(bytes[p]);
            if (!emptySource)
                break;
            matchEnd = pieceEnd;
        }
        if (matchEnd > length) {
            p = matchEnd;
            break;
        }
        out->push(piece(text, subject, p, pieceEnd)->toAtom());
        if (++count >= limit)
            break;
        // Groups count against limit too: "a,b,c" with /(,)/ and a limit of 4 gives "a", ",", "b"
        // and ",".
        for (int32_t g = 1; g < m.count && count < limit; g++, count++) {
            Atom v = m.ovector[2 * g] >= 0 ? piece(text, subject, m.ovector[2 * g], m.ovector[2 * g + 1])->toAtom()
                                           : undefinedAtom;
            out->push(v);
        }
        if (count >= limit)
            break;
        p = matchEnd;
    }
    // p equal to length still adds a piece: "a," split at /,/ ends in an empty string.
    if (count < limit && p <= length)
        out->push(piece(text, subject, p, length)->toAtom());
    return out;
}

} // namespace skarvel
