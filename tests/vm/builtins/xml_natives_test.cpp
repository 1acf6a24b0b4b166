// XML natives that script cannot reach directly: the attribute-name
// conversion of the toplevel and the one-line description of XML objects.
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/Multiname.h"
#include "vm/PrintWriter.h"
#include "vm/String.h"
#include "vm/StringOutputStream.h"
#include "vm/Utf8String.h"
#include "vm/builtins/QNameClass.h"
#include "vm/builtins/XMLClass.h"
#include "vm/builtins/XMLObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace skarvel;

// GoogleTest builds a fresh fixture object for each test, so each test gets its own VM session and
// no state carries over.
class XMLNatives : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started); }

    Atom str(const char* s) { return core->internStringLatin1(s)->toAtom(); }
    std::string text(String* s) { return Utf8String(s).c_str(); }
    // localName and uri of a QName atom.
    std::string nameOf(Atom q) {
        // The cast comes before the kind check, so o must not be read through until isQName has
        // confirmed the atom.
        auto* o = static_cast<QNameObject*>(AvmCore::atomToScriptObject(q));
        if (!o || !core->isQName(q))
            return "<not a QName>";
        Atom uri = o->get_uri();
        // A QName in no namespace therefore reads as "::" followed by its local name.
        return text(core->atomToString(uri)) + "::" + text(o->get_localName());
    }

    // Declared before core, because core's initializer reads session.core and members are
    // initialized in declaration order.
    qeltest::VmBlockSession session;
    qeltest::VmBlockCore* core = session.core;
};

TEST_F(XMLNatives, ToAttributeName) {
    Toplevel* tl = core->toplevel;
    Atom r = undefinedAtom;
    // The lambda's result goes into r by reference, and guarded answers true if the lambda ran
    // without a script error.
    ASSERT_TRUE(core->guarded([&] { r = tl->toAttributeName(str("id")); }));
    EXPECT_EQ(nameOf(r), "::id") << "a string names an attribute in no namespace";
    Atom ns = undefinedAtom;
    ASSERT_TRUE(core->guarded([&] {
        ns = core->newNamespace(str("urn:x"))->toAtom();
        r = tl->toAttributeName(ns);
    }));
    EXPECT_EQ(nameOf(r), "::urn:x") << "a namespace gives its URI as the name";
    Atom q = undefinedAtom;
    ASSERT_TRUE(core->guarded([&] {
        auto* qc = static_cast<QNameClass*>(tl->getBuiltinClass(kQNameClassId));
        q = qc->newQName(ns, str("a"))->toAtom();
        r = tl->toAttributeName(q);
    }));
    EXPECT_EQ(r, q) << "a QName is used as it is";
    // A plain object is converted to its string, which then becomes the local name in no
    // namespace.
    ASSERT_TRUE(core->guarded([&] { r = tl->toAttributeName(tl->objectClass->newObject()->toAtom()); }));
    EXPECT_EQ(nameOf(r), "::[object Object]");
    // Undefined, null, a boolean and a number are refused with error 1010 and not turned into
    // names such as "null" or "3".
    for (Atom bad : {undefinedAtom, nullObjectAtom, trueAtom, makeIntAtom(3)}) {
        EXPECT_FALSE(core->guarded([&] { tl->toAttributeName(bad); }));
        EXPECT_EQ(core->lastErrorId(), 1010);
    }
}

TEST_F(XMLNatives, DescribeGivesKindAndStartTag) {
    auto* xc = static_cast<XMLClass*>(core->toplevel->getBuiltinClass(kXMLClassId));
    std::string element, textNode;
    ASSERT_TRUE(core->guarded([&] {
        // Slot 0 holds the class itself as the receiver, and the count of 1 passed to construct
        // covers just the argument after it.
        Atom argv[2] = {xc->toAtom(), str("<a b='1'><c>t</c></a>")};
        ScriptObject* x = AvmCore::atomToScriptObject(xc->construct(1, argv));
        StringOutputStream out(core->gc);
        PrintWriter w(&out);
        x->describe(w);
        // Copied to a std::string here because the stream is local to the lambda.
        element = out.c_str();
        argv[1] = str("plain");
        x = AvmCore::atomToScriptObject(xc->construct(1, argv));
        StringOutputStream out2(core->gc);
        PrintWriter w2(&out2);
        x->describe(w2);
        textNode = out2.c_str();
    }));
    EXPECT_EQ(element.substr(0, 4), "XML@");
    // The part between "XML@" and the first space is left unchecked. The start tag shows the
    // attribute with double quotes although the source used single ones, and leaves out the child
    // c.
    EXPECT_EQ(element.substr(element.find(' ')), " element <a b=\"1\">");
    EXPECT_EQ(textNode.substr(textNode.find(' ')), " text plain");
}

} // namespace
