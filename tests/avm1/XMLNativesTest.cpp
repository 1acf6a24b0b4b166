// XML documents and nodes of old content through the native dispatch:
// parse outcomes, serialising, tree operations, properties and memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/XMLNatives.h"

using namespace avm1;

namespace {

struct XMLNatives : avm1test::Natives {
    explicit XMLNatives(int version = 7) : Natives(version) { installXMLNatives(rt); }
    ScriptAtom xml(const char* text) {
        const ScriptAtom a[1] = {str(text)};
        return rt.construct(global("XML"), a);
    }
    ScriptAtom node(int type, const char* text) {
        const ScriptAtom a[2] = {rt.integer(type), str(text)};
        return rt.construct(global("XMLNode"), a);
    }
    ScriptAtom get(ScriptAtom o, const char* name) { return rt.getMember(rt.toScriptObject(o), name); }
    std::string text(ScriptAtom o) { return show(method(o, "toString")); }
    int status(ScriptAtom doc) { return rt.toInt32(get(doc, "status")); }
};

} // namespace

TEST(XMLParse, StatusCodes) {
    const struct { const char* text; int status; } cases[] = {
        {"<a>", -9},
        {"<a></b>", -10},
        {"<a><b></a>", -9},
        {"</a>", -10},
        {"<a><b/></a>", 0},
        {"text only", 0},
        {"<a><![CDATA[x", -2},
        {"<?xml version='1.0'", -3},
        {"<!DOCTYPE a [<!ENTITY b 'c'>", -4},
        {"<a><!-- open", -5},
        {"<a b>", -6},
        {"< a>", -6},
        {"<a", -6},
        {"<a b='1<'/>", -8},
        {"<a b='1", -8},
        {"<a b='x\ny'/>", -8},  // line breaks in values are refused up to SWF 6
        {"<a b=1/>", -6},
    };
    for (const auto& c : cases) {
        XMLNatives n(6);
        EXPECT_EQ(n.status(n.xml(c.text)), c.status) << c.text;
    }
    XMLNatives seven(7);
    EXPECT_EQ(seven.status(seven.xml("<a b='x\ny'/>")), 0);
}

TEST(XMLParse, NodesMadeFromTokens) {
    XMLNatives n;
    // A comment makes no node; CDATA keeps its ampersands; text references decode on read.
    ScriptAtom doc = n.xml("<r><!-- c --><![CDATA[a&amp;b]]>x&lt;y</r>");
    ScriptAtom r = n.get(doc, "firstChild");
    ScriptAtom kids = n.get(r, "childNodes");
    ASSERT_EQ(kids.object()->arrayLength(), 2);
    ScriptAtom cdata, text;
    kids.object()->getElement(0, cdata);
    kids.object()->getElement(1, text);
    EXPECT_EQ(n.show(n.get(cdata, "nodeValue")), "a&amp;b");
    EXPECT_EQ(n.rt.toInt32(n.get(cdata, "nodeType")), 3);
    EXPECT_EQ(n.show(n.get(text, "nodeValue")), "x<y");
    EXPECT_TRUE(n.get(text, "nodeName").isNull());
    EXPECT_TRUE(n.get(r, "nodeValue").isNull());
    EXPECT_EQ(n.text(doc), "<r>a&amp;amp;bx&lt;y</r>");
}

TEST(XMLParse, IgnoreWhite) {
    const char* source = "<a>\n  <b> w </b>\n</a>\n";
    struct { bool set; const char* expected; } cases[] = {
        {false, "<a>\n  <b> w </b>\n</a>\n"},
        {true, "<a><b> w </b></a>"},
    };
    for (const auto& c : cases) {
        XMLNatives n;
        ScriptAtom doc = n.xml("");
        EXPECT_EQ(n.show(n.get(doc, "ignoreWhite")), "false");
        n.rt.setMember(doc.object(), "ignoreWhite", ScriptAtom::boolean(c.set));
        const ScriptAtom a[1] = {n.str(source)};
        n.method(doc, "parseXML", {a[0]});
        EXPECT_EQ(n.text(doc), c.expected);
    }
    // The usual prototype setting reaches documents that set nothing themselves.
    XMLNatives n;
    ScriptObject* proto = n.rt.getMember(n.global("XML").object(), "prototype").object();
    n.rt.setMember(proto, "ignoreWhite", ScriptAtom::boolean(true));
    ScriptAtom doc = n.xml(source);
    EXPECT_EQ(n.show(n.get(doc, "ignoreWhite")), "true");
    EXPECT_EQ(n.text(doc), "<a><b> w </b></a>");
}

TEST(XMLParse, Declarations) {
    XMLNatives n;
    ScriptAtom doc = n.xml("<?xml a?><?xml b?><!DOCTYPE x><!DOCTYPE y [<!ENTITY z 'q'>]><r/>");
    EXPECT_EQ(n.show(n.get(doc, "xmlDecl")), "<?xml a?><?xml b?>");
    EXPECT_EQ(n.show(n.get(doc, "docTypeDecl")), "<!DOCTYPE y [<!ENTITY z 'q'>]>");
    EXPECT_EQ(n.text(doc), "<?xml a?><?xml b?><!DOCTYPE y [<!ENTITY z 'q'>]><r />");
    EXPECT_TRUE(n.get(n.xml("<r/>"), "xmlDecl").isUndefined());
    // SWF 5 content gets placeholders: childNodes shows undefined there,
    // while the sibling links skip them.
    XMLNatives five(5);
    ScriptAtom old = five.xml("<?xml v?><r/>");
    ScriptObject* kids = five.get(old, "childNodes").object();
    ASSERT_EQ(kids->arrayLength(), 3);  // old content ends with an empty text
    ScriptAtom first, second;
    kids->getElement(0, first);
    kids->getElement(1, second);
    EXPECT_TRUE(first.isUndefined());
    EXPECT_EQ(five.show(second), "<r />");
    EXPECT_EQ(five.show(five.get(old, "firstChild")), "<r />");
}

TEST(XMLParse, IdRule) {
    for (int version : {7, 8}) {
        XMLNatives n(version);
        ScriptAtom doc = n.xml("<a><b id='7'>x</b><c id=''/><d id='7'/></a>");
        ScriptAtom holder = version >= 8 ? n.get(doc, "idMap") : doc;
        ASSERT_TRUE(holder.isObject()) << version;
        // A later element with the same id replaces the earlier one.
        EXPECT_EQ(n.text(n.get(holder, "7")), "<d id=\"7\" />") << version;
        EXPECT_TRUE(n.get(holder, "").isUndefined());
        if (version >= 8) {
            EXPECT_TRUE(n.get(doc, "7").isUndefined());
        }
    }
}

TEST(XMLParse, EntityDecoding) {
    const struct { const char* in; const char* out; } cases[] = {
        {"&#65;&#x41;", "AA"},
        {"&#X41;", "&#X41;"},       // upper-case X is no hexadecimal reference
        {"&bogus;x", "&bogus;x"},   // unknown names stay
        {"&AMP;", "&AMP;"},         // names are matched in lower case only
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"a & b", "a & b"},         // no later ";"
        {"& b; &lt;", "& b; <"},
        {"&# 66;", "B"},            // blanks before the number
        {"&#66z;", "B"},            // digits up to the first non-digit
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#65601;", "A"},          // the low 16 bits
    };
    for (const auto& c : cases) {
        std::u16string t = utf16(c.in);
        decodeXMLEntities(t, 7, false);
        EXPECT_EQ(utf8(t), c.out) << c.in;
    }
    std::u16string nbsp = u"&nbsp;";
    decodeXMLEntities(nbsp, 7, false);
    EXPECT_EQ(nbsp, u"\u00a0");
    // Through the code page (one byte a character here): a value past 255 gives two units.
    std::u16string wide = u"&#16706;";
    decodeXMLEntities(wide, 6, true);
    EXPECT_EQ(wide, u"AB");
}

TEST(XMLSerialize, Forms) {
    XMLNatives n;
    // Attributes: parsed ones in source order, values escaped, names as
    // written; a no-break space stays raw.
    EXPECT_EQ(n.text(n.xml("<a y='1' x='&quot;2' Z='3'>\xc2\xa0<b/></a>")), "<a y=\"1\" x=\"&quot;2\" Z=\"3\">\xc2\xa0<b /></a>");
    // Of two equal names the first value wins; it keeps the place the later one took.
    EXPECT_EQ(n.text(n.xml("<a y='1' x='2' y='3'/>")), "<a x=\"2\" y=\"1\" />");
    ScriptAtom e = n.node(1, "e");
    EXPECT_EQ(n.text(e), "<e />");
    n.method(e, "appendChild", {n.node(3, "t<")});
    EXPECT_EQ(n.text(e), "<e>t&lt;</e>");
    // Attributes script adds come out last added first.
    ScriptAtom attrs = n.get(e, "attributes");
    n.rt.setMember(attrs.object(), "a", n.str("1"));
    n.rt.setMember(attrs.object(), "b", n.str("2"));
    EXPECT_EQ(n.text(e), "<e b=\"2\" a=\"1\">t&lt;</e>");
    // A text node given a name has no value and writes nothing.
    ScriptAtom t = n.node(3, "v");
    n.rt.setMember(t.object(), "nodeName", n.str("nm"));
    EXPECT_EQ(n.show(n.get(t, "nodeName")), "nm");
    EXPECT_TRUE(n.get(t, "nodeValue").isNull());
    EXPECT_EQ(n.text(t), "");
}

TEST(XMLSerialize, DeepDocumentsStayOffTheNativeStack) {
    XMLNatives n;
    std::string deep;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) deep += "<a>";
    deep += "x";
    for (int i = 0; i < depth; ++i) deep += "</a>";
    ScriptAtom doc = n.xml(deep.c_str());
    EXPECT_EQ(n.status(doc), 0);
    EXPECT_EQ(n.text(doc), deep);
    ScriptAtom copy = n.method(n.get(doc, "firstChild"), "cloneNode", {ScriptAtom::boolean(true)});
    EXPECT_EQ(n.text(copy).size(), deep.size());
}

TEST(XMLTree, Operations) {
    XMLNatives n;
    ScriptAtom doc = n.xml("<p><a/><b/></p>");
    ScriptAtom p = n.get(doc, "firstChild");
    ScriptAtom a = n.get(p, "firstChild");
    ScriptAtom b = n.get(p, "lastChild");
    ScriptAtom c = n.node(1, "c");
    ScriptAtom d = n.node(1, "d");
    // An ancestor never becomes a child.
    n.method(a, "appendChild", {p});
    EXPECT_EQ(n.text(doc), "<p><a /><b /></p>");
    n.method(p, "appendChild", {p});
    EXPECT_EQ(n.text(doc), "<p><a /><b /></p>");
    // insertBefore: one argument or a null reference does nothing, undefined appends.
    n.method(p, "insertBefore", {c});
    n.method(p, "insertBefore", {c, ScriptAtom::null()});
    EXPECT_EQ(n.text(p), "<p><a /><b /></p>");
    n.method(p, "insertBefore", {c, ScriptAtom::undefined()});
    EXPECT_EQ(n.text(p), "<p><a /><b /><c /></p>");
    n.method(p, "insertBefore", {c, a});  // already a child here: nothing
    EXPECT_EQ(n.text(p), "<p><a /><b /><c /></p>");
    n.method(p, "insertBefore", {d, a});
    EXPECT_EQ(n.text(p), "<p><d /><a /><b /><c /></p>");
    EXPECT_EQ(n.show(n.get(p, "firstChild")), "<d />");
    EXPECT_EQ(n.show(n.get(a, "previousSibling")), "<d />");
    EXPECT_EQ(n.show(n.get(d, "nextSibling")), "<a />");
    // A node that belongs elsewhere moves.
    n.method(a, "appendChild", {b});
    EXPECT_EQ(n.text(p), "<p><d /><a><b /></a><c /></p>");
    EXPECT_EQ(n.show(n.get(a, "nextSibling")), "<c />");
    EXPECT_EQ(n.show(n.get(b, "parentNode")), "<a><b /></a>");
    n.method(c, "removeNode");
    ScriptAtom kids = n.get(p, "childNodes");
    EXPECT_EQ(n.show(kids), "[<d />|<a><b /></a>]");
    n.method(d, "removeNode");
    EXPECT_EQ(n.show(kids), "[<a><b /></a>]");  // kept up to date
    EXPECT_TRUE(n.get(d, "parentNode").isNull());
    EXPECT_TRUE(n.get(d, "nextSibling").isNull());
    EXPECT_EQ(n.show(n.get(p, "firstChild")), "<a><b /></a>");
    EXPECT_TRUE(n.get(n.get(p, "firstChild"), "previousSibling").isNull());
    EXPECT_EQ(n.show(n.method(p, "hasChildNodes")), "true");
    EXPECT_EQ(n.show(n.method(b, "hasChildNodes")), "false");
    // Shallow and deep clones.
    EXPECT_EQ(n.text(n.method(p, "cloneNode")), "<p />");
    EXPECT_EQ(n.text(n.method(p, "cloneNode", {ScriptAtom::boolean(true)})), "<p><a><b /></a></p>");
    // Documents make free nodes.
    ScriptAtom made = n.method(doc, "createElement", {n.str("m")});
    EXPECT_EQ(n.text(made), "<m />");
    EXPECT_TRUE(n.get(made, "parentNode").isNull());
    EXPECT_EQ(n.text(n.method(doc, "createTextNode", {n.str("&")})), "&amp;");
    EXPECT_TRUE(n.method(p, "createElement", {n.str("m")}).isUndefined());  // needs a document
}

TEST(XMLTree, Namespaces) {
    XMLNatives n;
    ScriptAtom doc = n.xml("<r xmlns='urn:d' xmlns:p='urn:p'><p:a><b:/></p:a></r>");
    ScriptAtom r = n.get(doc, "firstChild");
    ScriptAtom a = n.get(r, "firstChild");
    ScriptAtom b = n.get(a, "firstChild");
    const struct { ScriptAtom node; const char *prefix, *local, *uri; } cases[] = {
        {r, "", "r", "urn:d"},
        {a, "p", "a", "urn:p"},
        {b, "", "b:", "urn:d"},  // a colon at the end is no separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(n.show(n.get(c.node, "prefix")), c.prefix);
        EXPECT_EQ(n.show(n.get(c.node, "localName")), c.local);
        EXPECT_EQ(n.show(n.get(c.node, "namespaceURI")), c.uri);
    }
    EXPECT_EQ(n.show(n.method(b, "getNamespaceForPrefix", {n.str("p")})), "urn:p");
    EXPECT_TRUE(n.method(b, "getNamespaceForPrefix", {n.str("q")}).isNull());
    EXPECT_TRUE(n.method(b, "getNamespaceForPrefix").isNull());
    EXPECT_EQ(n.show(n.method(b, "getPrefixForNamespace", {n.str("urn:p")})), "p");
    EXPECT_EQ(n.show(n.method(b, "getPrefixForNamespace", {n.str("urn:d")})), "");
    EXPECT_TRUE(n.method(b, "getPrefixForNamespace", {n.str("urn:x")}).isNull());
}

TEST(XMLDocument, Properties) {
    for (int version : {5, 6}) {
        XMLNatives n(version);
        ScriptAtom doc = n.xml("");
        ScriptObject* proto = n.rt.getMember(n.global("XML").object(), "prototype").object();
        n.rt.setMember(proto, "contentType", n.str("text/xml"));
        // A prototype's type counts from SWF 6 on.
        EXPECT_EQ(n.show(n.get(doc, "contentType")), version >= 6 ? "text/xml" : "application/x-www-form-urlencoded");
        n.rt.setMember(doc.object(), "contentType", n.str("a/b"));
        EXPECT_EQ(n.show(n.get(doc, "contentType")), "a/b");
        EXPECT_TRUE(n.get(doc, "loaded").isUndefined());
        n.rt.setMember(doc.object(), "loaded", n.num(1));
        EXPECT_EQ(n.show(n.get(doc, "loaded")), "true");
        n.rt.setMember(doc.object(), "status", n.num(-3.7));
        EXPECT_EQ(n.show(n.get(doc, "status")), "-3");
        n.rt.setMember(doc.object(), "status", ScriptAtom::undefined());
        EXPECT_EQ(n.show(n.get(doc, "status")), "-3");
        EXPECT_EQ(n.rt.toInt32(n.get(doc, "nodeType")), 1);
        EXPECT_TRUE(n.get(doc, "nodeName").isNull());
    }
    // LoadVars only marks its objects.
    XMLNatives n;
    ScriptAtom lv = n.rt.construct(n.global("LoadVars"), {});
    EXPECT_EQ(lv.object()->kind(), ObjectKindXML::LoadVars);
    // Methods on objects that are not nodes do nothing.
    ScriptObject* plain = n.rt.newObject();
    ScriptAtom fn = n.rt.getMember(n.rt.getMember(n.global("XMLNode").object(), "prototype").object(), "toString");
    EXPECT_TRUE(n.rt.call(fn, n.rt.objectValue(plain), {}).isUndefined());
    // A node needs both its arguments.
    ScriptAtom half = n.rt.construct(n.global("XMLNode"), std::vector<ScriptAtom>{n.rt.integer(1)});
    EXPECT_EQ(half.object()->kind(), ObjectKind::Plain);
}

TEST(XMLMemory, TreesAreCollected) {
    XMLNatives n;
    n.rt.collect();
    const size_t before = n.rt.objectCount();
    {
        ScriptRoot doc(n.rt, n.xml("<a x='1'><b/><c>t</c></a>"));
        n.get(n.get(doc.get(), "firstChild"), "childNodes");
        n.rt.collect();
        EXPECT_GT(n.rt.objectCount(), before + 5);
        EXPECT_EQ(n.text(doc.get()), "<a x=\"1\"><b /><c>t</c></a>");
    }
    n.rt.reap();
    n.rt.collect();
    EXPECT_EQ(n.rt.objectCount(), before);
}
