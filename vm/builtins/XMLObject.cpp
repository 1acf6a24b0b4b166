/*
 * Gives a single XML value its behaviour over a tree of E4XNode: property access, the script
 * methods and conversion to text. Names arrive as an atom or a compiled Multiname, are resolved by
 * toE4XName or getDefaultNamespaceMultiname, and then go to the matching routines, which test
 * nodes with e4xNameMatches. Name lookups answer with a new XMLListObject filled with the tree's
 * own nodes, while assigned XML is deep-copied first. Edits change the tree and then call
 * e4xNotify, which climbs from the changed node through its parents. Text comes from a TextOutput
 * made for each call, whose buffer, nesting count and scope stack are shared by a recursive walk.
 */
#include "vm/builtins/XMLObject.h"

#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/NamespaceSet.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/QNameClass.h"
#include "vm/builtins/XMLClass.h"
#include "vm/builtins/XMLListClass.h"
#include "vm/builtins/XMLListObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace skarvel {

namespace {

// Tab, line feed, carriage return and space, the four characters XML counts as white space. Other
// Unicode spaces, such as a no-break space, are kept when text is trimmed.
bool isSpace(uint32_t u) { return u == 9 || u == 10 || u == 13 || u == 32; }

// The prefix is a tagged atom: the low three bits give the type, the rest the pointer. A value of
// 7 or less has no pointer behind its tag, so it gives null like a prefix that is not a string.
// The empty prefix of a default namespace is a real string, so callers must tell null from length
// 0.
String* prefixOf(const Namespace* ns) {
    uintptr_t p = ns->getPrefix();
    return (p & 7) == kStringType && p > 7 ? static_cast<String*>(atomPtr(p)) : nullptr;
}

// Null-tolerant equality: two nulls are equal, a null and a string are not, and String::equals
// sees only real strings.
bool sameString(const String* a, const String* b) { return a == b || (a && b && String::equals(a, b)); }

// A node without a namespace gives the empty string instead of null, so callers can test length()
// == 0 directly.
const String* uriOf(AvmCore* core, const E4XNode* n) {
    Namespace* ns = n->nameNamespace();
    return ns ? ns->getURI() : core->kEmptyString;
}

// An index name of the E4X protocol: a non-attribute name that is an array index.
bool indexName(const Multiname& mn, uint32_t& index) {
    // The name is tested before parsing because a wildcard has a null name. The index is
    // meaningful to the caller only when the result is true.
    return !mn.isAttr() && mn.getName() && String::parseIndex(mn.getName(), index);
}

// Null namespace and null name are both wildcards, so this matches text, comments and processing
// instructions as well as elements, but no attributes.
Multiname anyChildName() { return Multiname(static_cast<Namespace*>(nullptr), nullptr, false); }

XMLListObject* newList(Toplevel* tl, ScriptObject* target = nullptr, const Multiname* prop = nullptr) {
    return xmlListClassOf(tl)->newList(target, prop);
}

// ---- XML text output --------------------------------------------------------------------

// The text of an XML tree. Elements nest at most kMaxNesting deep in it:
// indented text grows with the square of the depth (a chain of 40,000
// elements would need gigabytes before the stack ran out), so a deeper tree
// ends in the stack-overflow error while what was written is still small.
// Each element finds its namespaces in scope among the declaring elements on
// the path to it, kept as the walk goes down, not by climbing to the root.
class TextOutput {
public:
    static constexpr uint32_t kMaxNesting = 4096;

    // The printing settings are read once, so one output uses the same settings throughout. A
    // negative indent turns pretty printing off altogether, while an indent of 0 still trims text
    // and breaks lines, only without leading spaces.
    TextOutput(Toplevel* tl, bool stopAfterStartTag) : tl_(tl), core_(tl->core()), stop_(stopAfterStartTag) {
        XMLClass* xc = xmlClassOf(tl);
        indent_ = xc->get_prettyIndent();
        pretty_ = xc->get_prettyPrinting() && indent_ >= 0;
    }

    // The text of `n` and what it holds, as the top of the output.
    void top(E4XNode* n, RCList<Namespace>& declared) {
        // Starts at the parent because startTag() pushes n itself. Ancestors that declare nothing
        // are left out, which keeps the later scans short.
        for (const E4XNode* p = n->getParent(); p; p = p->getParent())
            if (p->numNamespaces() != 0)
                scopes_.push_back(p);
        // The climb collected the innermost ancestor first. The stack needs the outermost first,
        // since deeper elements are pushed and popped at the back.
        std::reverse(scopes_.begin(), scopes_.end());
        node(n, 0, declared);
    }

    // The walk recurses through node() and element() once per level of
    // nesting. What a level does not keep across its children's output is
    // written by helpers that are not inlined, so that those two frames stay
    // small and kMaxNesting levels fit the stack in every build, the
    // sanitizers' optimised one included (one level there took 2.3 KB with
    // everything inlined, 4096 of them more than the stack).
    void node(E4XNode* n, int64_t level, RCList<Namespace>& declared, bool lineFirst = false) {
        // Covers a native stack that was already deep when the output began, which the nesting
        // limit cannot see.
        core_->stackCheck(tl_);
        // The parent passes lineFirst when its children go on their own lines. The top node gets
        // the default false, so the text does not begin with a line break.
        startLine(lineFirst, level);
        if (E4XNode::isNodeKind(n, E4XNode::kNonElement))
            leaf(n);
        else
            element(n, level, declared);
    }

    String* result() {
        return out_.empty() ? core_->kEmptyString : core_->newStringUTF16(out_.data(), int32_t(out_.size()));
    }
    bool stopped() const { return stopped_; }

private:
    // A node that holds no other: text, CDATA, comment, PI or attribute.
    __attribute__((noinline)) void leaf(E4XNode* n) {
        switch (n->getClass()) {
        case E4XNode::kText: {
            String* v = n->getValue();
            int32_t s = 0, e = v->length();
            // Trimming moves only the two ends: inner white space stays. Text made of white space
            // alone ends with s equal to e and writes nothing.
            if (pretty_) {
                while (s < e && isSpace(String::codeUnitAt(v, s)))
                    s++;
                while (e > s && isSpace(String::codeUnitAt(v, e - 1)))
                    e--;
            }
            escape(v, s, e, false);
            return;
        }
        // CDATA goes out without escaping, because characters such as the ampersand are literal
        // inside it. Comments and processing instructions are written raw for the same reason.
        case E4XNode::kCDATA:
            latin1("<![CDATA[");
            str(n->getValue());
            latin1("]]>");
            return;
        case E4XNode::kComment:
            latin1("<!--");
            str(n->getValue());
            latin1("-->");
            return;
        case E4XNode::kProcessingInstruction:
            latin1("<?");
            if (n->localName()) {
                str(n->localName());
                out_.push_back(' ');
            }
            str(n->getValue());
            latin1("?>");
            return;
        // startTag() writes the attributes of an element itself, so this case serves an attribute
        // given as the top node. Only its escaped value is written, without name or quotes.
        default: // an attribute
            escape(n->getValue(), 0, n->getValue()->length(), true);
        }
    }

    // True when an entry has both the URI and the prefix of ns. The first test compares prefix
    // atoms, which also pairs two prefixes that are not strings; the second compares the text, for
    // equal prefixes held in different String objects.
    static bool declaredHas(RCList<Namespace>& d, const Namespace* ns) {
        for (uint32_t i = 0; i < d.length(); i++) {
            Namespace* o = d.get(i);
            if (sameString(o->getURI(), ns->getURI()) && o->getPrefix() == ns->getPrefix())
                return true;
            String *a = prefixOf(o), *b = prefixOf(ns);
            if (a && b && String::equals(a, b) && sameString(o->getURI(), ns->getURI()))
                return true;
        }
        return false;
    }
    // An entry whose prefix is not a string takes up no prefix, so it does not count as a use.
    static bool prefixUsed(RCList<Namespace>& d, const String* p) {
        for (uint32_t i = 0; i < d.length(); i++) {
            String* o = prefixOf(d.get(i));
            if (o && String::equals(o, p))
                return true;
        }
        return false;
    }
    // The declared namespace with `uri`, or a new one with a generated prefix.
    Namespace* namespaceFor(RCList<Namespace>& d, const String* uri) {
        // An entry without a string prefix cannot be written in a tag, so it is passed over even
        // if its URI matches. The empty prefix is accepted here, unlike in attributeNamespace().
        for (uint32_t i = 0; i < d.length(); i++) {
            Namespace* o = d.get(i);
            if (prefixOf(o) && sameString(o->getURI(), uri))
                return o;
        }
        // A new URI becomes the default namespace if no entry has the empty prefix yet. Otherwise
        // it gets a generated prefix, so the existing default is not bound twice in the list.
        String* prefix = prefixUsed(d, core_->kEmptyString) ? freshPrefix(d) : core_->kEmptyString;
        return declare(d, prefix, uri);
    }

    // The first of "aaa" .. "zzz" that no declared namespace uses.
    String* freshPrefix(RCList<Namespace>& d) {
        // k is read as three base-26 digits, 676 being 26 times 26. For k = 27 they are 0, 1 and
        // 1, which gives "abb"; the last k, 17575, gives "zzz".
        char p[4] = {'a', 'a', 'a', 0};
        for (int32_t k = 0; k < 26 * 26 * 26; k++) {
            p[0] = char('a' + k / 676);
            p[1] = char('a' + (k / 26) % 26);
            p[2] = char('a' + k % 26);
            String* s = core_->internStringLatin1(p, 3);
            if (!prefixUsed(d, s))
                return s;
        }
        // Every generated prefix is in use within this one output.
        tl_->throwError(1001, core_->newConstantStringLatin1("namespace prefix"));
    }

    // The new entry lands past the element's base length in the list. That is what makes
    // startTag() write it as a declaration and leave() drop it again.
    Namespace* declare(RCList<Namespace>& d, String* prefix, const String* uri) {
        auto* ns = new (core_->gc) Namespace(Namespace::stringAtom(prefix), core_->internString(const_cast<String*>(uri)),
                                             Namespace::kPublic, core_->currentApiVersion());
        d.add(ns);
        return ns;
    }

    // A null namespace, a non-string prefix and the empty prefix all give the bare local name,
    // with no colon.
    void qualified(const Namespace* ns, String* local) {
        if (String* p = ns ? prefixOf(ns) : nullptr; p && p->length() != 0) {
            str(p);
            out_.push_back(':');
        }
        if (local)
            str(local);
    }

    // What startTag() leaves for the rest of an element's output.
    struct Open {
        // Stays null for an element in no namespace. endTag() uses this same pointer, so a
        // generated prefix is the same in both tags.
        Namespace* ens = nullptr;
        uint32_t base = 0;  // the declared list's length before this element
        uint32_t added = 0; // and after its own declarations
        // Whether startTag() pushed the element on scopes_, so that leave() pops exactly what was
        // pushed.
        bool declaring = false;
    };

    // The order is fixed: startTag() fills open, then either endEmpty() or openChildren(), the
    // children and endTag() follow. Both ways out call leave(), which undoes the changes
    // startTag() made to declared, scopes_ and nesting_; skipping it would leak this element's
    // scope into its siblings.
    void element(E4XNode* n, int64_t level, RCList<Namespace>& declared) {
        Open open;
        startTag(n, declared, open);
        // Asking for the start tag alone is treated as having no children, so the walk does not
        // descend.
        uint32_t count = stop_ ? 0 : n->numChildren();
        if (count == 0) {
            endEmpty();
            leave(open.declaring, declared, open.base);
            return;
        }
        // The children get a list of their own because redeclared prefixes must vanish for them
        // while this element's list stays intact for its end.
        RCList<Namespace> inner(core_->gc, open.added);
        bool breaks = openChildren(n, declared, open, inner);
        uint32_t innerBase = inner.length();
        for (uint32_t i = 0; i < count; i++) {
            E4XNode* c = n->getChildAt(i);
            if (!c)
                continue;
            // Without line breaks the children start at level 0, so a lone text child follows the
            // start tag directly, with no spaces in between.
            node(c, breaks ? level + indent_ : 0, inner, breaks);
            // Returns the list to what all children share, so a declaration made in one child is
            // not taken as in scope for the next.
            inner.setLength(innerBase);
        }
        endTag(n, level, breaks, open);
        leave(open.declaring, declared, open.base);
    }

    __attribute__((noinline)) void startLine(bool lineFirst, int64_t level) {
        if (lineFirst)
            out_.push_back('\n');
        if (pretty_)
            spaces(level);
    }

    // The end of a start tag without children (or of the one start tag asked for).
    __attribute__((noinline)) void endEmpty() {
        if (stop_) {
            out_.push_back('>');
            stopped_ = true;
        } else {
            latin1("/>");
        }
    }

    // The end of a start tag with children, and the declared list they start
    // from: the inherited entries whose prefix the element did not declare
    // again, then the element's own. True when the children go on lines of
    // their own.
    __attribute__((noinline)) bool openChildren(E4XNode* n, RCList<Namespace>& declared, const Open& open,
                                                RCList<Namespace>& inner) {
        // Suppose base is 2, added is 3, and the entries bind p to u1, q to u2 and then p to u3.
        // The inner list becomes q to u2 and p to u3. Were the first entry kept, a child in u1
        // would be written with prefix p, which now means u3.
        out_.push_back('>');
        for (uint32_t i = 0; i < open.base; i++) {
            Namespace* ns = declared.get(i);
            String* p = prefixOf(ns);
            bool shadowed = false;
            for (uint32_t j = open.base; j < open.added && !shadowed; j++) {
                String* q = prefixOf(declared.get(j));
                shadowed = p && q && String::equals(p, q);
            }
            if (!shadowed)
                inner.add(ns);
        }
        for (uint32_t j = open.base; j < open.added; j++)
            inner.add(declared.get(j));
        // An element whose one child is text or CDATA stays on one line. Mixed content is broken
        // into lines when pretty printing is on.
        return pretty_ && !(n->numChildren() == 1 && E4XNode::isNodeKind(n->getChildAt(0), E4XNode::kTextOrCDATA));
    }

    __attribute__((noinline)) void endTag(E4XNode* n, int64_t level, bool breaks, const Open& open) {
        if (breaks) {
            out_.push_back('\n');
            spaces(level);
        }
        latin1("</");
        qualified(open.ens, n->localName());
        out_.push_back('>');
    }

    // The namespaces in scope at n entered in `declared`, and the start tag
    // up to (without) its closing ">" or "/>".
    __attribute__((noinline)) void startTag(E4XNode* n, RCList<Namespace>& declared, Open& open) {
        // Counts before the test, so 4096 open elements pass and the next one reports the
        // overflow. Text and other leaves are not counted.
        if (++nesting_ > kMaxNesting)
            core_->reportStackOverflow(tl_);
        bool declaring = n->numNamespaces() != 0;
        open.declaring = declaring;
        // Pushed before the scan below, so the element's own declarations are among those
        // collected.
        if (declaring)
            scopes_.push_back(n);
        uint32_t base = declared.length();
        open.base = base;
        {
            // What a walk from n up to the root would collect.
            RCList<Namespace> inScope(core_->gc, 4);
            // Goes from the element's own declarations outward. The test happens before the
            // decrement, so the unsigned index handles entry 0 and then stops without wrapping.
            for (size_t i = scopes_.size(); i-- > 0;)
                scopes_[i]->addDeclarationsTo(inScope);
            for (uint32_t i = 0; i < inScope.length(); i++) {
                Namespace* ns = inScope.get(i);
                // What an enclosing element has already written is in declared and is not
                // repeated. At the top the list is still empty, so declarations inherited from
                // ancestors outside the output are written on the top element.
                if (!prefixOf(ns) || declaredHas(declared, ns))
                    continue;
                // XML namespaces have no way to bind a non-empty prefix to an empty URI, so such
                // an entry is not declared.
                if (ns->getURI()->length() == 0 && prefixOf(ns)->length() != 0)
                    continue;
                declared.add(ns);
            }
        }
        const String* uri = uriOf(core_, n);
        Namespace* ens = nullptr;
        bool undeclareDefault = false;
        if (uri->length() == 0) {
            // No namespace: unprefixed, and the default namespace undone when
            // an enclosing element made another URI the default.
            for (uint32_t i = 0; i < declared.length(); i++) {
                Namespace* o = declared.get(i);
                String* p = prefixOf(o);
                // There is no break on purpose of the result: later entries are the inner ones, so
                // the last empty prefix decides which default is in force.
                if (p && p->length() == 0)
                    undeclareDefault = o->getURI()->length() != 0;
            }
            // For an element in no namespace inside one whose default is "u", this entry is
            // written as an empty xmlns. It then stands in the list as the current default, so
            // children in no namespace do not repeat it.
            if (undeclareDefault)
                declared.add(new (core_->gc) Namespace(Namespace::stringAtom(core_->kEmptyString), core_->kEmptyString,
                                                       Namespace::kPublic, core_->currentApiVersion()));
        } else {
            ens = namespaceFor(declared, uri);
        }
        open.ens = ens;
        std::vector<Namespace*> attrNs;
        for (uint32_t i = 0; i < n->numAttributes(); i++) {
            E4XNode* a = n->getAttribute(i);
            const String* au = uriOf(core_, a);
            // Null marks an unprefixed attribute. The entries run parallel to the attributes, and
            // both this step and namespaceFor() may add declarations, so they come before the
            // added length is taken.
            attrNs.push_back(au->length() == 0 ? nullptr : attributeNamespace(declared, au));
        }
        out_.push_back('<');
        qualified(ens, n->localName());
        for (uint32_t i = 0; i < n->numAttributes(); i++) {
            E4XNode* a = n->getAttribute(i);
            out_.push_back(' ');
            qualified(attrNs[i], a->localName());
            latin1("=\"");
            escape(a->getValue(), 0, a->getValue()->length(), true);
            out_.push_back('"');
        }
        // Entries from base up to here are new with this element. Earlier ones were written by an
        // enclosing start tag.
        uint32_t added = declared.length();
        open.added = added;
        for (uint32_t i = base; i < added; i++) {
            Namespace* ns = declared.get(i);
            String* p = prefixOf(ns);
            // An empty URI is written only when it has to undo an outer default; elsewhere it
            // would state what already holds.
            if (ns->getURI()->length() == 0 && !(undeclareDefault && p && p->length() == 0))
                continue;
            latin1(" xmlns");
            if (p && p->length() != 0) {
                out_.push_back(':');
                str(p);
            }
            latin1("=\"");
            str(ns->getURI());
            out_.push_back('"');
        }
    }

    // The counterpart of startTag(): each successful start needs exactly one call, with the base
    // that startTag() recorded.
    void leave(bool declaring, RCList<Namespace>& declared, uint32_t base) {
        declared.setLength(base);
        if (declaring)
            scopes_.pop_back();
        nesting_--;
    }

    // Reuses an entry only if its prefix is non-empty. With "u" bound just as the default, an
    // attribute in "u" gets a generated prefix such as "aaa", declared on the same element.
    Namespace* attributeNamespace(RCList<Namespace>& d, const String* uri) {
        for (uint32_t i = 0; i < d.length(); i++) {
            Namespace* o = d.get(i);
            String* p = prefixOf(o);
            if (p && p->length() != 0 && sameString(o->getURI(), uri))
                return o;
        }
        // Attributes take no default namespace: always a real prefix.
        return declare(d, freshPrefix(d), uri);
    }

    // The most units a string of 16-bit units holds: longer text is the
    // too-large object, found before the memory is spent.
    static constexpr uint64_t kMaxUnits = INT32_MAX / 2;
    // Called with the size about to be added, before the buffer grows. The sum is made in 64 bits
    // so that it does not wrap.
    void room(uint64_t more) {
        if (out_.size() + more > kMaxUnits)
            QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    }

    // Level 0 needs nothing, and stopping at negative values keeps them from turning into a huge
    // size_t.
    void spaces(int64_t n) {
        if (n <= 0)
            return;
        room(uint64_t(n));
        out_.insert(out_.end(), size_t(n), uint16_t(' '));
    }
    // Has no size check of its own because its callers pass short fixed pieces of markup. The cast
    // to uint8_t prevents sign extension of a byte above 127.
    void latin1(const char* s) {
        while (*s)
            out_.push_back(uint8_t(*s++));
    }
    void str(const String* s) {
        room(uint64_t(s->length()));
        for (int32_t i = 0; i < s->length(); i++)
            out_.push_back(uint16_t(String::codeUnitAt(s, i)));
    }
    void escape(const String* s, int32_t from, int32_t to, bool attribute) {
        escapeUnits(s, from, to, attribute);
        // At most six units for one went past the limit.
        room(0);
    }
    void escapeUnits(const String* s, int32_t from, int32_t to, bool attribute) {
        for (int32_t i = from; i < to; i++) {
            uint32_t u = String::codeUnitAt(s, i);
            switch (u) {
            // A zero unit cannot stand in XML text, so it is spelled as a character reference.
            case 0:
                latin1("&#x0;");
                break;
            case '&':
                latin1("&amp;");
                break;
            case '<':
                latin1("&lt;");
                break;
            // Escaped in text but plain in attribute values, where it cannot be taken for the end
            // of markup.
            case '>':
                if (attribute)
                    out_.push_back('>');
                else
                    latin1("&gt;");
                break;
            // Attribute values are written between double quotes, so a quote inside one would end
            // it early. In text it needs no escape.
            case '"':
                if (attribute)
                    latin1("&quot;");
                else
                    out_.push_back('"');
                break;
            case 9:
            case 10:
            case 13:
                // XML parsers turn a literal tab or line break in an attribute value into a space.
                // Writing it as a reference lets it survive a round trip; text keeps it literally.
                if (attribute) {
                    latin1(u == 9 ? "&#x9;" : u == 10 ? "&#xA;" : "&#xD;");
                    break;
                }
                out_.push_back(uint16_t(u));
                break;
            default:
                out_.push_back(uint16_t(u));
            }
        }
    }

    Toplevel* tl_;
    AvmCore* core_;
    // The output as UTF-16 code units, turned into a String once by result().
    std::vector<uint16_t> out_;
    // The elements with namespace declarations from the root of the node's
    // tree down to the element being written, outermost first.
    std::vector<const E4XNode*> scopes_;
    // Elements open at the moment, raised in startTag() and lowered in leave().
    uint32_t nesting_ = 0;
    int32_t indent_ = 2;
    bool pretty_ = true;
    bool stop_ = false;
    bool stopped_ = false;
};

} // namespace

// ---- Free helpers ------------------------------------------------------------------------

XMLObject* asXML(AvmCore* core, Atom a) { return static_cast<XMLObject*>(core->isXML(a)); }

// Callers use the null result as the test for "not an XMLList".
XMLListObject* asXMLList(AvmCore* core, Atom a) { return static_cast<XMLListObject*>(core->isXMLList(a)); }

// Turns a script value into an E4X name. "id" is an element name, "@id" an attribute name, "*" any
// child and "@*" any attribute. A QName is taken as it stands, without looking for these signs,
// and null or undefined throws.
void toE4XName(Toplevel* tl, Atom name, Multiname& out) {
    AvmCore* core = tl->core();
    if (QNameObject* q = asQName(core, name)) {
        out = q->multiname();
        return;
    }
    if (isNullOrUndefined(name))
        tl->throwTypeError(1010);
    // A Namespace value is read by its URI, which then goes through the same parsing as any other
    // string.
    String* s = isNamespace(name) ? static_cast<Namespace*>(atomPtr(name))->getURI() : core->atomToString(name);
    bool attr = false;
    // The length is tested first because an empty string has no unit 0. The name is interned
    // either way, which lets e4xNameMatches often succeed on the pointer comparison alone.
    if (s->length() > 0 && String::codeUnitAt(s, 0) == '@') {
        attr = true;
        s = core->internSubstring(s, 1, s->length());
    } else {
        s = core->internString(s);
    }
    if (String::equals(s, core->kAsterisk)) {
        out = Multiname(static_cast<Namespace*>(nullptr), nullptr, attr);
        return;
    }
    // The default XML namespace applies to elements but not to attributes. Without one, and for
    // attributes, the public namespace is used.
    Namespace* ns = attr ? nullptr : core->dxns();
    out = Multiname(ns ? ns : core->findPublicNamespace(), s, attr);
}

// Tests in order: attribute against attribute, node kind, local name, then namespace. A null node
// matches nothing, so callers can pass getChildAt() results unchecked.
bool e4xNameMatches(const Multiname& mn, E4XNode* node, Namespace*) {
    if (!node)
        return false;
    uint32_t kind = node->getClass();
    bool attrNode = kind == E4XNode::kAttribute;
    if (mn.isAttr() != attrNode)
        return false;
    // Nodes that are neither element nor attribute match only a wildcard name whose namespace is a
    // wildcard or a set. A wildcard limited to one single namespace therefore finds no text.
    if (!attrNode && kind != E4XNode::kElement)
        return mn.isAnyName() && (mn.isAnyNamespace() || mn.isNsset());
    // Pointer equality is tried before the text is compared. A node without a local name cannot
    // match a specific name.
    if (!mn.isAnyName()) {
        String* ln = node->localName();
        if (!ln || (ln != mn.getName() && !String::equals(ln, mn.getName())))
            return false;
    }
    if (mn.isAnyNamespace())
        return true;
    Namespace* own = node->nameNamespace();
    const String* uri = own ? own->getURI() : nullptr;
    // One matching namespace of the set is enough. A node in no namespace matches an entry whose
    // URI is null or empty.
    for (uint32_t i = 0, n = mn.namespaceCount(); i < n; i++) {
        Namespace* ns = mn.getNamespace(i);
        if (!ns)
            continue;
        const String* u = ns->getURI();
        if (uri ? sameString(u, uri) : (!u || u->length() == 0))
            return true;
    }
    return false;
}

// Reports a change at node to it and to each ancestor that has a notification function, innermost
// first. Callers make the change before calling, so a function sees the tree already altered.
void e4xNotify(Toplevel* tl, E4XNode* node, const char* type, Atom value, Atom detail) {
    // Leaves before anything is allocated when nobody on the path listens.
    if (!node || !node->hasNotificationInChain())
        return;
    AvmCore* core = tl->core();
    // Types that begin with "node" are sent only with an XML or XMLList value. An append of a
    // plain value in legacy mode thus changes the tree without this event.
    bool nodeValued = std::strncmp(type, "node", 4) == 0;
    if (nodeValued && !core->isXML(value) && !core->isXMLList(value))
        return;
    XMLClass* xc = xmlClassOf(tl);
    Atom target = xc->newXML(node)->toAtom();
    Atom typeAtom = core->internConstantStringLatin1(type)->toAtom();
    ScriptObject* global = tl->global();
    // The parent is read after the function returns. If the function detaches c, the climb ends
    // there.
    for (E4XNode* c = node; c; c = c->getParent()) {
        ScriptObject* f = c->getNotification();
        if (!f)
            continue;
        // Slot 0 is the receiver and the other five are the arguments, hence call(5). The second
        // argument changes with each ancestor, while the target stays the node that changed.
        Atom argv[6] = {global ? global->toAtom() : nullObjectAtom, xc->newXML(c)->toAtom(), typeAtom, target, value,
                        detail};
        f->call(5, argv);
    }
}

// Legacy handling is on either for the whole core or through the current compatibility flags,
// which may be null.
bool e4xLegacy(AvmCore* core) {
    const CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return core->legacyE4X || (flags && flags->has(CompatibilityFlags::kE4XChildValues));
}

// Outside legacy mode a plain value becomes XML by way of its string, so the "nodeAdded" event
// that follows has an XML value to carry. XML, XMLList and legacy values pass unchanged.
Atom e4xChildValue(Toplevel* tl, Atom value) {
    AvmCore* core = tl->core();
    if (core->isXML(value) || core->isXMLList(value) || e4xLegacy(core))
        return value;
    return xmlClassOf(tl)->toXML(core->atomToString(value)->toAtom());
}

// ---- XMLObject ------------------------------------------------------------------------------

XMLObject::XMLObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

// During a sweep the member is cleared through its raw address. Its own destructor runs after this
// body and then finds null instead of a Namespace.
XMLObject::~XMLObject() {
    if (dyingInSweep())
        *publicNs_.address() = nullptr;
}

// Both collected members are marked here after the base class. A new collected field has to be
// added, or its object could be freed while still referenced.
bool XMLObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->markExact(node_.value());
    gc->markExact(publicNs_.value());
    return false;
}

// The constructor leaves the node unset, so this has to run before the property and method calls,
// which use the node without a null check. bytesUsed() and describe() accept an object without
// one.
void XMLObject::init(E4XNode* node, Namespace* publicNs) {
    node_ = node;
    publicNs_ = publicNs;
}

uint64_t XMLObject::bytesUsed() const {
    return ScriptObject::bytesUsed() + (node_ ? node_->treeBytesUsed() : 0);
}

// No match gives an empty list, not undefined. The list carries this object and the name as its
// target, so a later assignment through an empty result knows where to create the property.
XMLListObject* XMLObject::getMatching(const Multiname& mn) {
    Toplevel* tl = toplevel();
    XMLListObject* l = newList(tl, this, &mn);
    E4XNode* n = getNode();
    if (mn.isAttr()) {
        for (uint32_t i = 0; i < n->numAttributes(); i++)
            if (e4xNameMatches(mn, n->getAttribute(i), publicNs()))
                l->appendNode(n->getAttribute(i));
    } else {
        for (uint32_t i = 0, c = n->numChildren(); i < c; i++)
            if (e4xNameMatches(mn, n->getChildAt(i), publicNs()))
                l->appendNode(n->getChildAt(i));
    }
    return l;
}

// Assigns to the attributes or children that match mn. The first match is kept and receives the
// value, further matches are removed, and without a match something new is added if the name
// allows it.
void XMLObject::putMatching(const Multiname& mn, Atom value) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    uint32_t index;
    // A single XML value cannot be assigned by index, so this throws before any change.
    if (indexName(mn, index))
        tl->throwTypeError(1087);
    E4XNode* n = getNode();
    // Attributes, text and other leaves have no properties to set, so the assignment is ignored.
    if (n->getClass() != E4XNode::kElement)
        return;
    auto* e = static_cast<ElementE4XNode*>(n);
    XMLObject* vx = asXML(c, value);
    XMLListObject* vl = asXMLList(c, value);
    constexpr uint32_t kAttrOrText = E4XNode::kAttribute | E4XNode::kText;
    // XML that is just an attribute or a text node, alone or as the one item of a list, counts as
    // its string. Assigning a list with a single text node "hi" therefore behaves like assigning
    // "hi".
    bool primitive = (!vx && !vl) || (vx && (vx->getNode()->getClass() & kAttrOrText)) ||
                     (vl && vl->length() == 1 && (vl->nodeAt(0)->getClass() & kAttrOrText));
    if (primitive) {
        value = c->atomToString(value)->toAtom();
    } else if (vx) {
        // Copied before the tree is touched, so the source keeps its nodes and may even be part of
        // the tree being changed.
        value = xmlClassOf(tl)->newXML(vx->getNode()->deepCopy(c, tl, vx->publicNs()))->toAtom();
    } else {
        value = vl->copy();
    }
    if (mn.isAttr()) {
        String* s;
        // An attribute holds one string, so list items are joined with single spaces: "1" and "2"
        // give "1 2", and an empty list gives the empty string.
        if (XMLListObject* list = asXMLList(c, value)) {
            s = c->kEmptyString;
            for (uint32_t i = 0; i < list->length(); i++) {
                if (i)
                    s = c->concatStrings(s, c->internConstantStringLatin1(" "));
                s = c->concatStrings(s, list->itemAt(i)->toString());
            }
        } else {
            s = c->atomToString(value);
        }
        // Assigning to the attribute wildcard overwrites the attributes that exist. It has no name
        // to create one with.
        if (mn.isAnyName()) {
            for (uint32_t i = 0; i < e->numAttributes(); i++)
                e->getAttribute(i)->setValue(s);
            return;
        }
        int32_t found = -1;
        // The index moves on only when the attribute stays. After a removal the next attribute has
        // shifted into position i.
        for (uint32_t i = 0; i < e->numAttributes();) {
            E4XNode* a = e->getAttribute(i);
            if (!e4xNameMatches(mn, a, publicNs())) {
                i++;
                continue;
            }
            if (found < 0) {
                found = int32_t(i);
                String* old = a->getValue();
                a->setValue(s);
                e4xNotify(tl, e, "attributeChanged", mn.getName()->toAtom(), old ? old->toAtom() : undefinedAtom);
                i++;
            } else {
                a->setParent(nullptr);
                e->removeAttributeAt(i);
            }
        }
        if (found >= 0)
            return;
        // A name that is not valid in XML creates nothing and raises no error.
        if (!AvmCore::isXMLName(mn.getName()->toAtom()))
            return;
        E4XNode* a = newE4XValueNode(c, e, E4XNode::kAttribute, s);
        // A name with exactly one namespace is explicit and keeps it. With several there is no
        // single choice, so the object's public namespace is used.
        Namespace* ns = mn.namespaceCount() == 1 ? mn.getNamespace(0) : nullptr;
        a->setQName(c, mn.getName(), ns ? ns : publicNs());
        e->addAttribute(a);
        e4xNotify(tl, e, "attributeAdded", mn.getName()->toAtom(), s->toAtom());
        return;
    }
    // Checked before the loop below, so an invalid name leaves the existing children alone.
    if (!mn.isAnyName() && !AvmCore::isXMLName(mn.getName()->toAtom()))
        return;
    // Walks backward so that deletions do not disturb positions still to be visited. With matches
    // at 1, 3 and 5, keep becomes 5; at 3, child 5 is deleted and keep is 3; at 1, child 3 is
    // deleted and keep ends as 1, the first match.
    int32_t keep = -1;
    for (int32_t i = int32_t(e->numChildren()) - 1; i >= 0; i--) {
        if (!e4xNameMatches(mn, e->getChildAt(uint32_t(i)), publicNs()))
            continue;
        if (keep >= 0) {
            E4XNode* gone = e->getChildAt(uint32_t(keep));
            e->deleteByIndex(uint32_t(keep));
            // Removed text and other leaves go without an event; only elements are reported.
            if (gone && gone->getClass() == E4XNode::kElement)
                e4xNotify(tl, e, "nodeRemoved", xmlClassOf(tl)->newXML(gone)->toAtom(), undefinedAtom);
        }
        keep = i;
    }
    if (keep < 0) {
        keep = int32_t(e->numChildren());
        // A plain value needs an element to hold its text, so setting a missing "b" to 1 first
        // adds an empty b. The new child lands at position keep and is then filled below.
        if (primitive && !mn.isAnyName()) {
            ElementE4XNode* child = newE4XElement(c, nullptr);
            Namespace* ns = mn.namespaceCount() == 1 ? mn.getNamespace(0) : c->dxns();
            child->setQName(c, mn.getName(), ns);
            e->appendChild(child);
            if (ns)
                child->addInScopeNamespace(c, ns);
            e4xNotify(tl, e, "nodeAdded", xmlClassOf(tl)->newXML(child)->toAtom(), undefinedAtom);
        }
    }
    // When nothing matched and no element was made, keep is one past the last child. The code
    // below relies on getting null there and takes the case as an append.
    E4XNode* target = e->getChildAt(uint32_t(keep));
    // The element itself survives, with its attributes and identity; only its content is replaced.
    if (primitive && target && target->getClass() == E4XNode::kElement) {
        // Each child's parent link is cut before the list is cleared, so a child still held by
        // script does not point back to an element that no longer contains it.
        for (uint32_t i = 0; i < target->numChildren(); i++)
            if (E4XNode* ch = target->getChildAt(i))
                ch->setParent(nullptr);
        target->clearChildren();
        String* s = c->atomToString(value);
        // An empty string leaves the element with no children, not with an empty text node.
        if (s->length() != 0)
            target->appendChild(newE4XValueNode(c, nullptr, E4XNode::kText, s));
        return;
    }
    bool existed = target != nullptr;
    e->replaceValue(tl, uint32_t(keep), value);
    // With a previous child the event is "nodeChanged" and carries the old node as detail; for an
    // append it is "nodeAdded" with undefined.
    if (!primitive)
        e4xNotify(tl, e, existed ? "nodeChanged" : "nodeAdded", value,
                  existed ? xmlClassOf(tl)->newXML(target)->toAtom() : undefinedAtom);
}

// Every path returns true, including index names and nodes that are not elements, where nothing is
// deleted.
bool XMLObject::deleteMatching(const Multiname& mn) {
    Toplevel* tl = toplevel();
    uint32_t index;
    if (indexName(mn, index))
        return true;
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return true;
    auto* e = static_cast<ElementE4XNode*>(n);
    if (mn.isAttr()) {
        // As in putMatching(), i stays put after a removal because the next attribute moves into
        // its place.
        for (uint32_t i = 0; i < e->numAttributes();) {
            E4XNode* a = e->getAttribute(i);
            if (!e4xNameMatches(mn, a, publicNs())) {
                i++;
                continue;
            }
            a->setParent(nullptr);
            e->removeAttributeAt(i);
            // The local pointer still reaches the removed attribute, so its name and value can be
            // reported after the removal.
            e4xNotify(tl, e, "attributeRemoved", a->localName()->toAtom(), a->getValue()->toAtom());
        }
        return true;
    }
    for (uint32_t i = 0; i < e->numChildren();) {
        E4XNode* ch = e->getChildAt(i);
        if (!e4xNameMatches(mn, ch, publicNs())) {
            i++;
            continue;
        }
        e->deleteByIndex(i);
        if (ch && ch->getClass() == E4XNode::kElement)
            e4xNotify(tl, e, "nodeRemoved", xmlClassOf(tl)->newXML(ch)->toAtom(), undefinedAtom);
    }
    return true;
}

bool XMLObject::hasMatching(const Multiname& mn) {
    uint32_t index;
    // A single XML value counts as a list of one, so index 0 exists and no other does.
    if (indexName(mn, index))
        return index == 0;
    E4XNode* n = getNode();
    if (mn.isAttr()) {
        for (uint32_t i = 0; i < n->numAttributes(); i++)
            if (e4xNameMatches(mn, n->getAttribute(i), publicNs()))
                return true;
        return false;
    }
    for (uint32_t i = 0, c = n->numChildren(); i < c; i++)
        if (e4xNameMatches(mn, n->getChildAt(i), publicNs()))
            return true;
    return false;
}

// The root itself is not a candidate, but its attributes are when an attribute name is asked for.
// The list is made without a target, so it records no place for an assignment to create a
// property.
XMLListObject* XMLObject::descendantsMatching(const Multiname& mn) {
    XMLListObject* l = newList(toplevel());
    // Document order by an explicit stack, so deep trees cannot exhaust the native stack.
    std::vector<std::pair<E4XNode*, uint32_t>> stack;
    E4XNode* root = getNode();
    if (mn.isAttr())
        for (uint32_t i = 0; i < root->numAttributes(); i++)
            if (e4xNameMatches(mn, root->getAttribute(i), publicNs()))
                l->appendNode(root->getAttribute(i));
    // Each entry pairs a node with the index of its next child. For a root holding b, which holds
    // c, followed by d, the wildcard visits b, c, d: c is pushed with b still waiting below it.
    stack.push_back({root, 0});
    while (!stack.empty()) {
        auto& top = stack.back();
        E4XNode* n = top.first;
        if (top.second >= n->numChildren()) {
            stack.pop_back();
            continue;
        }
        // The index advances through the reference before anything is pushed. A push may move the
        // vector's storage, so top must not be used after it.
        E4XNode* c = n->getChildAt(top.second++);
        if (!c)
            continue;
        if (mn.isAttr()) {
            for (uint32_t i = 0; i < c->numAttributes(); i++)
                if (e4xNameMatches(mn, c->getAttribute(i), publicNs()))
                    l->appendNode(c->getAttribute(i));
        } else if (e4xNameMatches(mn, c, publicNs())) {
            l->appendNode(c);
        }
        // Leaves are tested above but not entered.
        if (c->getClass() == E4XNode::kElement)
            stack.push_back({c, 0});
    }
    return l;
}

Atom XMLObject::getDescendants(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    return descendantsMatching(mn)->toAtom();
}

// Index 0 is the value itself and other indexes are undefined, which lets code written for lists
// accept a single XML value. Other names go to getMatching().
Atom XMLObject::getMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    uint32_t index;
    if (indexName(mn, index))
        return index == 0 ? toAtom() : undefinedAtom;
    return getMatching(mn)->toAtom();
}

void XMLObject::setMultinameProperty(const Multiname* name, Atom value) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    putMatching(mn, value);
}

bool XMLObject::deleteMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    return deleteMatching(mn);
}

bool XMLObject::hasMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    return hasMatching(mn);
}

// The counterpart for names computed at run time: toE4XName reads the "@" and "*" signs, which a
// compiled Multiname already carries as flags.
Atom XMLObject::getAtomProperty(Atom name) {
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    uint32_t index;
    if (indexName(mn, index))
        return index == 0 ? toAtom() : undefinedAtom;
    return getMatching(mn)->toAtom();
}

void XMLObject::setAtomProperty(Atom name, Atom value) {
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    putMatching(mn, value);
}

bool XMLObject::deleteAtomProperty(Atom name) {
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return deleteMatching(mn);
}

bool XMLObject::hasAtomProperty(Atom name) {
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return hasMatching(mn);
}

Atom XMLObject::getUintProperty(uint32_t index) { return index == 0 ? toAtom() : undefinedAtom; }

// Refuses index 0 too, with the same error putMatching() gives for an index name.
void XMLObject::setUintProperty(uint32_t, Atom) { toplevel()->throwTypeError(1087); }

bool XMLObject::delUintProperty(uint32_t) { return true; }

bool XMLObject::hasUintProperty(uint32_t index) { return index == 0; }

// The delegate chain is searched before the children, so a child element that shares a method's
// name does not hide the method.
Atom XMLObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    Atom f = undefinedAtom;
    bool found = false;
    for (ScriptObject* o = getDelegate(); o && !found; o = o->getDelegate()) {
        if (o->hasMultinameProperty(name)) {
            f = o->getMultinameProperty(name);
            found = true;
        }
    }
    if (!found) {
        f = getMultinameProperty(name);
        XMLListObject* l = asXMLList(c, f);
        // When no child has the name either and the content is simple, the call is tried on the
        // text instead. An element holding "hi" can thus answer a String method such as
        // toUpperCase.
        if (l && l->length() == 0 && getNode()->hasSimpleContent()) {
            Atom s = toString()->toAtom();
            Atom m = tl->getProperty(s, name, tl->toVTable(s));
            if (!isObject(m))
                tl->throwTypeError(1006, c->multinameToString(name));
            // The receiver in slot 0 becomes the string, since the method belongs to it and not to
            // the XML object.
            argv[0] = s;
            return AvmCore::atomToScriptObject(m)->call(argc, argv);
        }
    }
    if (!isObject(f) || !c->isFunction(f))
        tl->throwTypeError(1006, c->multinameToString(name));
    argv[0] = toAtom();
    return AvmCore::atomToScriptObject(f)->call(argc, argv);
}

Atom XMLObject::defaultValue() { return toString()->toAtom(); }

// Attributes, text and CDATA give their value, and an element with simple content gives the joined
// text of its children. Other content gives markup. An element holding "x", a comment and "y"
// becomes "xy".
String* XMLObject::nodeToString(Toplevel* tl, E4XNode* n) {
    AvmCore* c = tl->core();
    uint32_t k = n->getClass();
    if (k & (E4XNode::kAttribute | E4XNode::kTextOrCDATA))
        return n->getValue();
    if (n->hasSimpleContent()) {
        String* s = c->kEmptyString;
        for (uint32_t i = 0, cnt = n->numChildren(); i < cnt; i++) {
            E4XNode* ch = n->getChildAt(i);
            if (ch && !(ch->getClass() & E4XNode::kCommentOrPI))
                s = c->concatStrings(s, nodeToString(tl, ch));
        }
        return s;
    }
    return toXMLString(tl, n);
}

String* XMLObject::toString() { return nodeToString(toplevel(), getNode()); }

// Each call starts with an empty declared list, so the top element's tag repeats the namespaces it
// inherits and the text can stand on its own.
String* XMLObject::toXMLString(Toplevel* tl, E4XNode* node, bool stopAfterStartTag) {
    TextOutput out(tl, stopAfterStartTag);
    RCList<Namespace> declared(tl->core()->gc, 4);
    out.top(node, declared);
    return out.result();
}

String* XMLObject::toXMLString() { return toXMLString(toplevel(), getNode()); }

// Enumeration positions start at 1, so position 1 carries the name 0.
Atom XMLObject::nextName(int32_t index) { return index == 1 ? core()->internInt(0)->toAtom() : nullStringAtom; }

Atom XMLObject::nextValue(int32_t index) { return index == 1 ? toAtom() : undefinedAtom; }

// 0 both starts and ends an enumeration: 0 leads to 1, and 1 leads back to 0 after the single
// item.
int32_t XMLObject::nextNameIndex(int32_t index) { return index == 0 ? 1 : 0; }

void XMLObject::describe(PrintWriter& out) {
    ScriptObject::describe(out);
    E4XNode* node = getNode();
    if (!node)
        return;
    out.writeChar(' ').writeString(node->nodeKind(toplevel())).writeChar(' ');
    // Only the start tag is written, so describing a large tree does not print all of it.
    out.writeString(toXMLString(toplevel(), node, true));
}

// ---- Methods --------------------------------------------------------------------------------

Atom XMLObject::addNamespace(Atom ns) {
    AvmCore* c = core();
    Namespace* n = isNamespace(ns) ? static_cast<Namespace*>(atomPtr(ns)) : c->newNamespace(ns);
    getNode()->addInScopeNamespace(c, n);
    e4xNotify(toplevel(), getNode(), "namespaceAdded", n->toAtom(), undefinedAtom);
    return toAtom();
}

Atom XMLObject::appendChild(Atom child) {
    Toplevel* tl = toplevel();
    E4XNode* n = getNode();
    // Only elements have children; on other nodes the call changes nothing and still returns the
    // object for chaining.
    if (n->getClass() != E4XNode::kElement)
        return toAtom();
    Atom v = e4xChildValue(tl, child);
    // Replacing at the position one past the last child appends.
    n->replaceValue(tl, n->numChildren(), v);
    e4xNotify(tl, n, "nodeAdded", v, undefinedAtom);
    return toAtom();
}

Atom XMLObject::attribute(Atom name) {
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    // Set after parsing, so "id" and "@id" both name the same attribute.
    mn.setAttr(true);
    return getMatching(mn)->toAtom();
}

Atom XMLObject::attributes() { return getMatching(Multiname(static_cast<Namespace*>(nullptr), nullptr, true))->toAtom(); }

Atom XMLObject::child(Atom name) {
    AvmCore* c = core();
    uint32_t index;
    // The comma expression stores the index as part of the test. Non-negative integers and strings
    // that parse as an index count as positions; a negative integer falls through and is used as a
    // name.
    bool isIndex = (isInteger(name) && atomInt(name) >= 0 && (index = uint32_t(atomInt(name)), true)) ||
                   (isString(name) && String::parseIndex(c->atomToString(name), index));
    if (isIndex) {
        XMLListObject* l = newList(toplevel(), this, nullptr);
        // The position counts all child nodes, text included. One past the end gives an empty
        // list.
        if (E4XNode* ch = getNode()->getChildAt(index))
            l->appendNode(ch);
        return l->toAtom();
    }
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return getMatching(mn)->toAtom();
}

int32_t XMLObject::childIndex() { return getNode()->childIndex(); }

Atom XMLObject::children() { return getMatching(anyChildName())->toAtom(); }

namespace {

// The mask may combine several node kinds. The list gets this object as target but no property
// name, since a node kind is not a name that could be assigned to.
XMLListObject* childrenOfKind(XMLObject* x, uint32_t mask) {
    XMLListObject* l = newList(x->toplevel(), x, nullptr);
    E4XNode* n = x->getNode();
    for (uint32_t i = 0, c = n->numChildren(); i < c; i++)
        if (E4XNode::isNodeKind(n->getChildAt(i), mask))
            l->appendNode(n->getChildAt(i));
    return l;
}

} // namespace

Atom XMLObject::comments() { return childrenOfKind(this, E4XNode::kComment)->toAtom(); }

// The object itself is found by identity; other XML values go through the node comparison, so a
// separate but equal tree also counts.
bool XMLObject::contains(Atom value) {
    if (value == toAtom())
        return true;
    XMLObject* o = asXML(core(), value);
    return o && getNode()->equals(toplevel(), core(), o->getNode());
}

Atom XMLObject::copy() {
    return xmlClassOf(toplevel())->newXML(getNode()->deepCopy(core(), toplevel(), publicNs()))->toAtom();
}

Atom XMLObject::descendants(Atom name) {
    // An omitted name arrives as undefined and means all descendants. The string "*" is used
    // because toE4XName would throw on undefined.
    if (name == undefinedAtom)
        name = core()->kAsterisk->toAtom();
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return descendantsMatching(mn)->toAtom();
}

Atom XMLObject::elements(Atom name) {
    if (name == undefinedAtom)
        name = core()->kAsterisk->toAtom();
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    XMLListObject* l = newList(toplevel(), this, &mn);
    E4XNode* n = getNode();
    for (uint32_t i = 0, c = n->numChildren(); i < c; i++) {
        E4XNode* ch = n->getChildAt(i);
        // The kind is tested separately because a wildcard name also matches text, comments and
        // processing instructions.
        if (E4XNode::isNodeKind(ch, E4XNode::kElement) && e4xNameMatches(mn, ch, publicNs()))
            l->appendNode(ch);
    }
    return l->toAtom();
}

bool XMLObject::hasComplexContent() { return getNode()->hasComplexContent(); }

bool XMLObject::hasSimpleContent() { return getNode()->hasSimpleContent(); }

Atom XMLObject::inScopeNamespaces() {
    AvmCore* c = core();
    RCList<Namespace> list(c->gc, 4);
    getNode()->collectInScopeNamespaces(c, list);
    ArrayObject* a = newArray(toplevel());
    // With nothing declared in scope the array still gets one entry, the object's public
    // namespace.
    if (list.length() == 0)
        a->push(publicNs()->toAtom());
    for (uint32_t i = 0; i < list.length(); i++)
        a->push(list.get(i)->toAtom());
    return a->toAtom();
}

namespace {

// The child position of an XML value or a one-item XMLList value, or -1.
int32_t childPosition(AvmCore* c, E4XNode* parent, Atom child) {
    E4XNode* node = nullptr;
    if (XMLObject* x = asXML(c, child))
        node = x->getNode();
    else if (XMLListObject* l = asXMLList(c, child); l && l->length() == 1)
        node = l->nodeAt(0);
    if (!node)
        return -1;
    // Looks for the very same node, so an equal copy is not found. A list of zero or several items
    // has no single position and gives -1 above.
    for (uint32_t i = 0, n = parent->numChildren(); i < n; i++)
        if (parent->getChildAt(i) == node)
            return int32_t(i);
    return -1;
}

} // namespace

Atom XMLObject::insertChildAfter(Atom child1, Atom child2) {
    Toplevel* tl = toplevel();
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return undefinedAtom;
    Atom v = e4xChildValue(tl, child2);
    // A null child1 inserts at the front. Otherwise the position after it is used: a child found
    // at 2 puts the new one at 3. If child1 is not a child here, the result is undefined and the
    // tree stays unchanged.
    uint32_t at = 0;
    if (!isNull(child1)) {
        int32_t i = childPosition(core(), n, child1);
        if (i < 0)
            return undefinedAtom;
        at = uint32_t(i) + 1;
    }
    n->insertValue(tl, at, v);
    e4xNotify(tl, n, "nodeAdded", v, undefinedAtom);
    return toAtom();
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2) {
    Toplevel* tl = toplevel();
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return undefinedAtom;
    Atom v = e4xChildValue(tl, child2);
    // The mirror of insertChildAfter: a null child1 means the end, and a found child's own
    // position is used, which pushes that child one place on.
    uint32_t at = n->numChildren();
    if (!isNull(child1)) {
        int32_t i = childPosition(core(), n, child1);
        if (i < 0)
            return undefinedAtom;
        at = uint32_t(i);
    }
    n->insertValue(tl, at, v);
    e4xNotify(tl, n, "nodeAdded", v, undefinedAtom);
    return toAtom();
}

Atom XMLObject::localName() {
    String* s = getNode()->localName();
    return s ? s->toAtom() : nullObjectAtom;
}

// Nodes without a qualified name give null instead of an empty QName.
Atom XMLObject::name() {
    Multiname mn;
    if (!getNode()->getQName(mn, publicNs()))
        return nullObjectAtom;
    return qnameClassOf(toplevel())->newQName(mn)->toAtom();
}

Atom XMLObject::_namespace(Atom prefix, bool hasPrefix) {
    AvmCore* c = core();
    E4XNode* n = getNode();
    RCList<Namespace> list(c->gc, 4);
    n->collectInScopeNamespaces(c, list);
    // With a prefix, the answer is the in-scope namespace bound to it, or undefined if there is
    // none.
    if (hasPrefix) {
        String* p = c->atomToString(prefix);
        for (uint32_t i = 0; i < list.length(); i++) {
            String* q = prefixOf(list.get(i));
            if (q && String::equals(q, p))
                return list.get(i)->toAtom();
        }
        return undefinedAtom;
    }
    if (n->getClass() & (E4XNode::kTextOrCDATA | E4XNode::kCommentOrPI))
        return nullObjectAtom;
    const String* uri = uriOf(c, n);
    // Prefers a namespace already in scope, which keeps its prefix. The new one made below is
    // built from the URI alone.
    for (uint32_t i = 0; i < list.length(); i++)
        if (sameString(list.get(i)->getURI(), uri))
            return list.get(i)->toAtom();
    return c->newNamespace(const_cast<String*>(uri)->toAtom())->toAtom();
}

// Lists the declarations this element adds to what its ancestors already declare. Nodes that are
// not elements give an empty array.
Atom XMLObject::namespaceDeclarations() {
    AvmCore* c = core();
    ArrayObject* a = newArray(toplevel());
    E4XNode* n = getNode();
    E4XNamespaceList* decls = n->getNamespaces();
    if (n->getClass() != E4XNode::kElement || !decls)
        return a->toAtom();
    RCList<Namespace> ancestors(c->gc, 4);
    if (n->getParent())
        n->getParent()->collectInScopeNamespaces(c, ancestors);
    for (uint32_t i = 0; i < decls->list.length(); i++) {
        Namespace* ns = decls->list.get(i);
        String* p = prefixOf(ns);
        bool skip = false;
        for (uint32_t j = 0; j < ancestors.length() && !skip; j++) {
            Namespace* o = ancestors.get(j);
            String* q = prefixOf(o);
            bool sameUriHere = sameString(o->getURI(), ns->getURI());
            // A declaration that repeats an ancestor's prefix and URI adds nothing. For the
            // default namespace the URI alone decides, whatever prefix the ancestor used.
            skip = sameUriHere && p && q && String::equals(p, q);
            if (!skip && p && p->length() == 0)
                skip = sameUriHere;
        }
        // An empty prefix with an empty URI names no namespace, so it is not reported.
        if (!skip && p && p->length() == 0 && ns->getURI()->length() == 0)
            skip = true;
        if (!skip)
            a->push(ns->toAtom());
    }
    return a->toAtom();
}

String* XMLObject::nodeKind() { return getNode()->nodeKind(toplevel()); }

namespace {

// Joins neighbouring text and CDATA nodes and drops empty ones in the whole subtree. Elements wait
// on an explicit stack, so depth costs heap memory, not native stack.
void normalizeElement(Toplevel* tl, E4XNode* root) {
    AvmCore* c = tl->core();
    std::vector<E4XNode*> stack{root};
    while (!stack.empty()) {
        E4XNode* n = stack.back();
        stack.pop_back();
        uint32_t i = 0;
        while (i < n->numChildren()) {
            E4XNode* ch = n->getChildAt(i);
            if (!ch) {
                n->removeChild(i);
                continue;
            }
            if (ch->getClass() == E4XNode::kElement) {
                stack.push_back(ch);
                i++;
                continue;
            }
            if (!(ch->getClass() & E4XNode::kTextOrCDATA)) {
                i++;
                continue;
            }
            String* before = ch->getValue();
            String* merged = before;
            // i stays on the first node of the run while each following node is appended to the
            // string and deleted, which brings the next one to i + 1. Children "a", "b", an
            // element and an empty text end as "ab" and the element.
            while (i + 1 < n->numChildren() && E4XNode::isNodeKind(n->getChildAt(i + 1), E4XNode::kTextOrCDATA)) {
                E4XNode* next = n->getChildAt(i + 1);
                merged = c->concatStrings(merged, next->getValue());
                n->deleteByIndex(i + 1);
            }
            // Nothing is left to keep, and i does not move because the next child now sits at this
            // position.
            if (merged->length() == 0) {
                n->deleteByIndex(i);
                continue;
            }
            // A node whose string object did not change is left alone and raises no event.
            if (merged != before) {
                ch->setValue(merged);
                e4xNotify(tl, ch, "textSet", merged->toAtom(), before->toAtom());
            }
            i++;
        }
    }
}

} // namespace

Atom XMLObject::normalize() {
    if (getNode()->getClass() == E4XNode::kElement)
        normalizeElement(toplevel(), getNode());
    return toAtom();
}

// A root gives undefined, not null.
Atom XMLObject::parent() {
    E4XNode* p = getNode()->getParent();
    return p ? xmlClassOf(toplevel())->newXML(p)->toAtom() : undefinedAtom;
}

Atom XMLObject::processingInstructions(Atom name) {
    if (name == undefinedAtom)
        name = core()->kAsterisk->toAtom();
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    XMLListObject* l = newList(toplevel(), this, nullptr);
    // A processing instruction is not an attribute, so a name with "@" has an empty result.
    if (mn.isAttr())
        return l->toAtom();
    E4XNode* n = getNode();
    for (uint32_t i = 0, c = n->numChildren(); i < c; i++) {
        E4XNode* ch = n->getChildAt(i);
        if (!E4XNode::isNodeKind(ch, E4XNode::kProcessingInstruction))
            continue;
        // Only the local name is compared; the namespace that toE4XName filled in plays no part.
        if (mn.isAnyName() || sameString(ch->localName(), mn.getName()))
            l->appendNode(ch);
    }
    return l->toAtom();
}

Atom XMLObject::prependChild(Atom value) {
    Toplevel* tl = toplevel();
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return toAtom();
    Atom v = e4xChildValue(tl, value);
    // Position 0 puts the value before existing children, text included.
    n->insertValue(tl, 0, v);
    e4xNotify(tl, n, "nodeAdded", v, undefinedAtom);
    return toAtom();
}

bool XMLObject::propertyIsEnumerable(Atom name) {
    // The single item of an XML value has the name "0", the same one nextName() reports.
    return String::equalsLatin1(core()->atomToString(name), "0");
}

Atom XMLObject::removeNamespace(Atom ns) {
    AvmCore* c = core();
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return toAtom();
    Namespace* target = isNamespace(ns) ? static_cast<Namespace*>(atomPtr(ns)) : c->newNamespace(ns);
    std::vector<E4XNode*> stack{n};
    while (!stack.empty()) {
        E4XNode* e = stack.back();
        stack.pop_back();
        // An element uses the namespace if its own name or the name of one of its attributes has
        // the URI. Removing the declaration there would leave that name without one.
        bool used = sameString(uriOf(c, e), target->getURI());
        // The null test matters when the target's URI is empty: uriOf() gives the empty string for
        // an attribute without a namespace, which would otherwise count as a use.
        for (uint32_t i = 0; i < e->numAttributes() && !used; i++)
            used = e->getAttribute(i)->nameNamespace() && sameString(uriOf(c, e->getAttribute(i)), target->getURI());
        // Skips the whole subtree, since its elements may still depend on declarations at or above
        // this one.
        if (used)
            continue;
        int32_t i = e->findNamespaceIndex(c, target);
        if (i >= 0)
            static_cast<ElementE4XNode*>(e)->removeNamespaceAt(uint32_t(i));
        for (uint32_t k = 0; k < e->numChildren(); k++)
            if (E4XNode::isNodeKind(e->getChildAt(k), E4XNode::kElement))
                stack.push_back(e->getChildAt(k));
    }
    e4xNotify(toplevel(), n, "namespaceRemoved", target->toAtom(), undefinedAtom);
    return toAtom();
}

// Unlike appendChild(), this copies an XML or XMLList value before inserting it, so the caller's
// nodes stay where they were.
Atom XMLObject::replace(Atom name, Atom value) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    E4XNode* n = getNode();
    if (n->getClass() != E4XNode::kElement)
        return toAtom();
    if (XMLObject* vx = asXML(c, value))
        value = xmlClassOf(tl)->newXML(vx->getNode()->deepCopy(c, tl, vx->publicNs()))->toAtom();
    else if (XMLListObject* vl = asXMLList(c, value))
        value = vl->copy();
    else if (!e4xLegacy(c))
        value = xmlClassOf(tl)->toXML(c->atomToString(value)->toAtom());
    else
        value = c->atomToString(value)->toAtom();
    uint32_t index;
    bool isIndex = (isInteger(name) && atomInt(name) >= 0 && (index = uint32_t(atomInt(name)), true)) ||
                   (isString(name) && String::parseIndex(c->atomToString(name), index));
    if (isIndex) {
        // The old child is fetched before the replacement, because afterwards the position holds
        // the new value. It is null past the end, and the event then carries undefined.
        E4XNode* old = n->getChildAt(index);
        n->replaceValue(tl, index, value);
        e4xNotify(tl, n, "nodeChanged", value, old ? xmlClassOf(tl)->newXML(old)->toAtom() : undefinedAtom);
        return toAtom();
    }
    Multiname mn;
    toE4XName(tl, name, mn);
    // The same backward scan as in putMatching(), leaving keep on the first match. Here only
    // elements qualify, so replacing "*" does not remove text or comments.
    int32_t keep = -1;
    for (int32_t i = int32_t(n->numChildren()) - 1; i >= 0; i--) {
        E4XNode* ch = n->getChildAt(uint32_t(i));
        if (!E4XNode::isNodeKind(ch, E4XNode::kElement) || !e4xNameMatches(mn, ch, publicNs()))
            continue;
        if (keep >= 0) {
            E4XNode* gone = n->getChildAt(uint32_t(keep));
            n->deleteByIndex(uint32_t(keep));
            e4xNotify(tl, n, "nodeRemoved", xmlClassOf(tl)->newXML(gone)->toAtom(), undefinedAtom);
        }
        keep = i;
    }
    // Without a match the value is appended and reported as added, not changed.
    if (keep < 0) {
        n->replaceValue(tl, n->numChildren(), value);
        e4xNotify(tl, n, "nodeAdded", value, undefinedAtom);
        return toAtom();
    }
    E4XNode* old = n->getChildAt(uint32_t(keep));
    n->replaceValue(tl, uint32_t(keep), value);
    e4xNotify(tl, n, "nodeChanged", value, xmlClassOf(tl)->newXML(old)->toAtom());
    return toAtom();
}

// The wildcard matches all the children, so putMatching() removes those after the first and puts
// the value at the first, or appends it when there are none.
Atom XMLObject::setChildren(Atom value) {
    putMatching(anyChildName(), value);
    return toAtom();
}

void XMLObject::setLocalName(Atom name) {
    AvmCore* c = core();
    E4XNode* n = getNode();
    // Text, CDATA and comments have no name to set. A processing instruction does and goes on.
    if (n->getClass() & (E4XNode::kTextOrCDATA | E4XNode::kComment))
        return;
    String* s;
    if (QNameObject* q = asQName(c, name))
        s = q->get_localName();
    else
        s = c->internAtom(name);
    // Thrown before the node is touched, so a bad name leaves the old one in place.
    if (!AvmCore::isXMLName(s->toAtom()))
        toplevel()->throwTypeError(1117, s);
    String* old = n->localName();
    // The namespace is passed back in unchanged; a QName argument contributes its local part only.
    n->setQName(c, s, n->nameNamespace());
    e4xNotify(toplevel(), n, "nameSet", s->toAtom(), old ? old->toAtom() : undefinedAtom);
}

void XMLObject::setName(Atom name) {
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    E4XNode* n = getNode();
    if (n->getClass() & (E4XNode::kTextOrCDATA | E4XNode::kComment))
        return;
    QNameObject* q = asQName(c, name);
    // A QName with a null URI stands for any namespace and cannot name one node, so it is reduced
    // to its local name and resolved like a plain string.
    if (q && isNull(q->get_uri()))
        name = q->get_localName()->toAtom();
    QNameObject* qn = asQName(c, name) ? asQName(c, name) : qnameClassOf(tl)->newQName(undefinedAtom, name);
    String* local = qn->get_localName();
    if (!AvmCore::isXMLName(local->toAtom()))
        tl->throwTypeError(1117, local);
    String* old = n->localName();
    // A processing instruction takes no namespace from the given name; the object's public one is
    // stored.
    if (n->getClass() == E4XNode::kProcessingInstruction) {
        n->setQName(c, local, publicNs());
    } else {
        Atom uri = qn->get_uri();
        Namespace* ns = isNull(uri) ? nullptr : c->newNamespace(uri);
        n->setQName(c, local, ns ? ns : publicNs());
        if (ns && ns->getURI()->length() != 0) {
            // Declarations belong to elements, so an attribute's namespace is declared on its
            // parent. A detached attribute has no parent, and the declaration is skipped.
            E4XNode* holder = n->getClass() == E4XNode::kAttribute ? n->getParent() : n;
            if (holder)
                holder->addInScopeNamespace(c, ns);
        }
    }
    e4xNotify(tl, n, "nameSet", local->toAtom(), old ? old->toAtom() : undefinedAtom);
}

void XMLObject::setNamespace(Atom ns) {
    AvmCore* c = core();
    E4XNode* n = getNode();
    if (n->getClass() & (E4XNode::kTextOrCDATA | E4XNode::kCommentOrPI))
        return;
    // A value that is not a Namespace is made into one first. The local name stays, and the
    // namespace is then declared on the element, or on the parent for an attribute, as in
    // setName().
    Namespace* target = isNamespace(ns) ? static_cast<Namespace*>(atomPtr(ns)) : c->newNamespace(ns);
    n->setQName(c, n->localName(), target);
    E4XNode* holder = n->getClass() == E4XNode::kAttribute ? n->getParent() : n;
    if (holder)
        holder->addInScopeNamespace(c, target);
    e4xNotify(toplevel(), n, "namespaceSet", target->toAtom(), undefinedAtom);
}

Atom XMLObject::text() { return childrenOfKind(this, E4XNode::kTextOrCDATA)->toAtom(); }

Atom XMLObject::notification() {
    ScriptObject* f = getNode()->getNotification();
    return f ? f->toAtom() : nullObjectAtom;
}

Atom XMLObject::setNotification(Atom f) {
    AvmCore* c = core();
    // Null is allowed and clears the function. Anything else must be callable, and is refused
    // before it is stored.
    if (!isNull(f) && !c->isFunction(f))
        toplevel()->throwArgumentError(1508, "f");
    getNode()->setNotification(isNull(f) ? nullptr : AvmCore::atomToScriptObject(f));
    return undefinedAtom;
}

bool XMLObject::hasOwnProperty(Atom name) { return hasAtomProperty(name); }

} // namespace skarvel
