/*
 * Converts values to primitive strings and carries out match, search, replace and split for
 * String. For match and search, patternRegExp turns whatever pattern is given into a RegExpObject,
 * which does the work. Replace and split hand over to a RegExpObject only when they are given one;
 * otherwise they look for the pattern's literal text with indexOfString and build the result from
 * substrings.
 */
#include "vm/builtins/StringClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/RegExpClass.h"
#include "vm/builtins/RegExpObject.h"

#include <algorithm>

namespace skarvel {

StringClass::StringClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->stringClass = this;
    createDefaultPrototype();
}

StringClass::~StringClass() = default;

Atom StringClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    // Arguments start at argv[1], even though argc does not count argv[0]. The result is a string
    // atom, not a wrapper object, which is why call() can share this code.
    return (argc > 0 ? c->string(argv[1]) : c->emptyString())->toAtom();
}

Atom StringClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

namespace {

// The pattern itself when it is a RegExp, else a new one over its text with
// no flags.
RegExpObject* patternRegExp(Toplevel* toplevel, AvmCore* core, Atom pattern) {
    if (RegExpObject* re = RegExpClass::asRegExp(core, pattern))
        return re;
    auto* cls = static_cast<RegExpClass*>(toplevel->getBuiltinClass(kRegExpClassId));
    // Non-null flags matter here: with null, the constructor would look for flags after a second
    // "/" in the text.
    return cls->newRegExp(core->string(pattern), core->emptyString());
}

} // namespace

String* StringClass::fromCharCode(Atom* rest, int32_t restCount) {
    AvmCore* c = core();
    String* s = c->emptyString();
    for (int32_t i = 0; i < restCount; i++) {
        // Only the low 16 bits count, so 0x10041 gives the unit 0x41, "A".
        uint16_t unit = uint16_t(c->atomToInt32(rest[i]));
        if (unit <= 0xFF) {
            uint8_t u8 = uint8_t(unit);
            s = String::appendChars(c, s, nullptr, &u8, 1, String::k8);
        } else {
            s = String::appendChars(c, s, nullptr, &unit, 1, String::k16);
        }
    }
    return s;
}

ArrayObject* StringClass::_match(String* subject, Atom pattern) {
    Atom result = patternRegExp(toplevel(), core(), pattern)->match(subject);
    return static_cast<ArrayObject*>(AvmCore::atomToScriptObject(result));
}

int32_t StringClass::_search(String* subject, Atom pattern) {
    return patternRegExp(toplevel(), core(), pattern)->search(subject);
}

String* StringClass::_replace(String* subject, Atom pattern, Atom replacement) {
    AvmCore* c = core();
    if (!subject)
        subject = c->internConstantStringLatin1("null");
    ScriptObject* fn = c->isFunction(replacement) ? AvmCore::atomToScriptObject(replacement) : nullptr;
    // The replacement is converted before the search, so that conversion runs even when nothing
    // matches.
    String* replText = fn ? nullptr : c->string(replacement);
    if (RegExpObject* re = RegExpClass::asRegExp(c, pattern))
        return fn ? re->replace(subject, fn) : re->replace(subject, replText);
    String* p = c->string(pattern);
    // A text pattern replaces the first occurrence only, and the replacement goes in as it stands.
    // With "abcabc", "b" and "X", at is 1, head is "a", tail is "cabc" and the result is "aXcabc".
    int32_t at = String::indexOfString(subject, p, 0);
    if (at < 0)
        return subject;
    if (fn) {
        // argv[0] is the receiver and is left out of the count of 3; the function gets the matched
        // text, its index and the whole subject.
        Atom argv[4] = {undefinedAtom, p->toAtom(), c->uintToAtom(uint32_t(at)), subject->toAtom()};
        replText = c->string(fn->call(3, argv));
    }
    String* head = String::substringRange(c, subject, 0, at);
    String* tail = String::substringRange(c, subject, at + p->length(), subject->length());
    return c->concatStrings(c->concatStrings(head, replText), tail);
}

ArrayObject* StringClass::_split(String* subject, Atom delimiter, uint32_t limit) {
    AvmCore* c = core();
    ArrayClass* arrays = static_cast<ArrayClass*>(toplevel()->getBuiltinClass(kArrayClassId));
    ArrayObject* out = arrays->newArray(0);
    if (limit == 0)
        return out;
    if (!subject)
        subject = c->internConstantStringLatin1("null");
    // An empty subject gives one empty element whatever the delimiter is, since this test comes
    // before the delimiter is looked at.
    if (subject->length() == 0) {
        out->push(subject->toAtom());
        return out;
    }
    if (RegExpObject* re = RegExpClass::asRegExp(c, delimiter))
        return re->split(subject, limit);
    String* d = c->string(delimiter);
    int32_t len = subject->length();
    if (d->length() == 0) {
        uint32_t n = std::min(uint32_t(len), limit);
        for (uint32_t i = 0; i < n; i++) {
            c->checkNativeInterrupt(toplevel());
            out->push(String::substrRange(c, subject, int32_t(i), 1)->toAtom());
        }
        return out;
    }
    const bool unlimited = limit == 0xFFFFFFFFu;
    int32_t b = 0;
    uint32_t count = 0;
    // The bound is b <= len, not b < len, so that a trailing delimiter yields a last empty piece:
    // "a," pushes "a", then b is 2, equal to len, and "" is pushed.
    while (b <= len && (unlimited || count < limit)) {
        c->checkNativeInterrupt(toplevel());
        int32_t at = String::indexOfString(subject, d, b);
        int32_t end = at < 0 ? len : at;
        out->push(String::substringRange(c, subject, b, end)->toAtom());
        count++;
        if (at < 0)
            break;
        b = at + d->length();
    }
    return out;
}

} // namespace skarvel
