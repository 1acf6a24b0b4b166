// The JSON natives on a core with the VM block: the error each failure
// raises and its message text, and text that only native code can make
// (lone surrogates, 16-bit sources).
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ErrorMessages.h"
#include "vm/ErrorObject.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/VTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/JSONClass.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace skarvel;

// Calls JSON parse and stringify directly on the native class and turns each outcome into plain
// C++ values that can be compared. Calls that may throw run inside the core's guard: a failure
// becomes a pair of class id and error id, and a result comes out through a captured local.
// Strings are built and compared as raw 16-bit units, because an unpaired surrogate has no valid
// UTF-8 form.
class JSONNatives : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started); }

    // The view carries its own length, so the units go in as they are, with no conversion that
    // could reject or replace an unpaired surrogate.
    String* utf16(std::u16string_view s) {
        return String::createUTF16(core, reinterpret_cast<const uint16_t*>(s.data()), int32_t(s.size()));
    }
    std::u16string units(String* s) {
        std::u16string r;
        for (int32_t i = 0; i < s->length(); i++)
            r += char16_t(String::codeUnitAt(s, i));
        return r;
    }
    // The class id and error id of what `work` threw (-1, -1 when nothing).
    template <class F>
    std::pair<int32_t, int32_t> thrown(F&& work) {
        // The guard returns true when the work ran to its end; otherwise the thrown value is left
        // in lastError.
        if (core->guarded(work))
            return {-1, -1};
        ScriptObject* e = AvmCore::atomToScriptObject(core->lastError);
        if (!e)
            return {-2, -2};
        // The traits must be identical, so a SyntaxError is reported as itself and not as the
        // Error it derives from. An object of none of these classes gives -3, and a thrown value
        // that is no object gave -2 above.
        for (int32_t id : {kSyntaxErrorClassId, kTypeErrorClassId, kErrorClassId})
            if (e->traits() == core->toplevel->getBuiltinClass(id)->ivtable()->traits())
                return {id, static_cast<ErrorObject*>(e)->m_slots_ErrorObject.m__errorID};
        return {-3, static_cast<ErrorObject*>(e)->m_slots_ErrorObject.m__errorID};
    }
    String* stringify(Atom v) { return json->stringifySpecializedToString(v, nullptr, nullptr, core->emptyString()); }

    qeltest::VmBlockSession session;
    // Members initialize in declaration order: core reads session, and json reads core, so the
    // three must stay in this order.
    qeltest::VmBlockCore* core = session.core;
    JSONClass* json = static_cast<JSONClass*>(core->toplevel->getBuiltinClass(kJSONClassId));
};

TEST_F(JSONNatives, FailuresRaiseTheirErrorsWithTheirTexts) {
    EXPECT_STREQ(ErrorMessages::text(1132), "Invalid JSON parse input.");
    EXPECT_STREQ(ErrorMessages::text(1129), "Cyclic structure cannot be converted to JSON string.");
    EXPECT_STREQ(ErrorMessages::text(1131),
                 "Replacer argument to JSON stringifier must be an array or a two parameter function.");
    // In turn: a trailing comma, a member without a value, an unknown escape, a cut-off literal,
    // empty input, and a second value after a complete one.
    for (const char* text : {"[1,]", "{\"a\":}", "\"\\q\"", "nul", "", "1 2"}) {
        String* s = core->newStringLatin1(text);
        auto r = thrown([&] { json->parseCore(s); });
        EXPECT_EQ(r, std::make_pair(int32_t(kSyntaxErrorClassId), 1132)) << text;
    }
    ArrayObject* loop = newArray(core->toplevel);
    loop->push(loop->toAtom());
    EXPECT_EQ(thrown([&] { stringify(loop->toAtom()); }), std::make_pair(int32_t(kTypeErrorClassId), 1129));
    // After a failure the next call starts clean.
    ArrayObject* plain = newArray(core->toplevel);
    plain->push(makeIntAtom(1));
    String* out = nullptr;
    ASSERT_TRUE(core->guarded([&] { out = stringify(plain->toAtom()); }));
    EXPECT_EQ(units(out), u"[1]");
}

TEST_F(JSONNatives, SixteenBitSourcesAndLoneSurrogates) {
    // A 16-bit source: non-Latin-1 text outside the literals still fails,
    // inside them it is kept; a lone surrogate survives parse and stringify.
    Atom v = undefinedAtom;
    // The first element holds raw units, while the second is a six-character escape that the
    // parser must decode to a single unit.
    ASSERT_TRUE(core->guarded([&] { v = json->parseCore(utf16(u"[\"\u4e2d\xd800\", \"\\udc00\"]")); }));
    ArrayObject* a = AvmCore::atomToScriptObject(v)->asArray();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(units(static_cast<String*>(atomPtr(a->getUintProperty(0)))), u"\u4e2d\xd800");
    EXPECT_EQ(units(static_cast<String*>(atomPtr(a->getUintProperty(1)))), u"\xdc00");
    String* out = nullptr;
    ASSERT_TRUE(core->guarded([&] { out = stringify(v); }));
    // The Chinese character is written as it is, but each unpaired surrogate comes out as a
    // lower-case escape, which the second parse below turns back into the raw unit.
    EXPECT_EQ(units(out), u"[\"\u4e2d\\ud800\",\"\\udc00\"]");
    Atom back = undefinedAtom;
    ASSERT_TRUE(core->guarded([&] { back = json->parseCore(out); }));
    EXPECT_EQ(units(static_cast<String*>(atomPtr(AvmCore::atomToScriptObject(back)->getUintProperty(0)))),
              u"\u4e2d\xd800");
    EXPECT_EQ(thrown([&] { json->parseCore(utf16(u"[1,\u4e2d]")); }), std::make_pair(int32_t(kSyntaxErrorClassId), 1132));
}

} // namespace
