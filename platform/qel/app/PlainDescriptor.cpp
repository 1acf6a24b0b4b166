#include "platform/qel/app/PlainDescriptor.h"

#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/builtins/XMLParser16.h"

#include <vector>

namespace qelapp {

namespace {

using skarvel::String;
using skarvel::XMLParser16;
using skarvel::XMLParserToken;

const char16_t kDescriptorNamespace[] = u"http://ns.vexli.com/qel/application/";

std::u16string unitsOf(const String* s, int32_t from = 0) {
    std::u16string out;
    int32_t n = s ? s->length() : 0;
    out.reserve(size_t(n > from ? n - from : 0));
    for (int32_t i = from; i < n; i++)
        out.push_back(char16_t(String::codeUnitAt(s, i)));
    return out;
}

// Names XML's parse takes as they stand: no prefix, nothing a name could
// not hold.
bool plainName(const std::u16string& name) {
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); i++) {
        char16_t u = name[i];
        bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
        bool more = (u >= '0' && u <= '9') || u == '-' || u == '.';
        if (!letter && (i == 0 || !more))
            return false;
    }
    return true;
}

// One child element of the root, as far as the texts need it.
struct Child {
    std::u16string name;
    std::u16string text;
    bool plainText = true; // holds no element and no CDATA
};

} // namespace

bool readPlainDescriptor(skarvel::AvmCore* core, String* text, PlainDescriptor& out) {
    if (!text || String::indexOfCharCode(text, 0) >= 0)
        return false;
    // The tokenizer as XML's parse sets it up under the default settings.
    XMLParser16 parser(core, text, false);
    parser.setIgnoreWhitespace(true);
    parser.setTrimText(true);
    XMLParserToken token(core->gc);
    std::vector<std::u16string> open; // the names of the open elements
    std::vector<Child> children;      // the root's child elements, in order
    bool rootSeen = false;
    int32_t r;
    while ((r = parser.getNext(token)) == XMLParser16::kOk) {
        switch (token.type) {
        case XMLParserToken::kTag: {
            std::u16string name = unitsOf(token.text);
            if (!name.empty() && name[0] == u'/') {
                if (open.empty() || name.compare(1, std::u16string::npos, open.back()) != 0)
                    return false;
                open.pop_back();
                break;
            }
            if (!plainName(name) || (open.empty() && rootSeen))
                return false;
            const bool root = open.empty();
            if (root && name != u"application")
                return false;
            std::vector<std::u16string> names;
            bool inDescriptorNamespace = false;
            uint32_t cursor = 0;
            String* attrName = nullptr;
            String* attrValue = nullptr;
            while (token.nextAttribute(cursor, attrName, attrValue)) {
                std::u16string a = unitsOf(attrName);
                if (a == u"xmlns") {
                    if (!root)
                        return false;
                    std::u16string uri = unitsOf(attrValue);
                    inDescriptorNamespace = uri.rfind(kDescriptorNamespace, 0) == 0;
                } else if (!plainName(a) || (a.size() >= 3 && (a[0] | 0x20) == 'x' && (a[1] | 0x20) == 'm' &&
                                             (a[2] | 0x20) == 'l')) {
                    return false;
                }
                for (const std::u16string& seen : names)
                    if (seen == a)
                        return false;
                names.push_back(std::move(a));
            }
            if (root && !inDescriptorNamespace)
                return false;
            if (open.size() == 1)
                children.push_back({name, {}, true});
            else if (open.size() == 2)
                children.back().plainText = false;
            rootSeen = true;
            if (!token.empty)
                open.push_back(std::move(name));
            break;
        }
        case XMLParserToken::kText:
            if (open.empty())
                return false;
            if (open.size() == 2)
                children.back().text += unitsOf(token.text);
            break;
        case XMLParserToken::kCDATA:
            if (open.empty())
                return false;
            if (open.size() == 2)
                children.back().plainText = false;
            break;
        case XMLParserToken::kComment:
        case XMLParserToken::kProcessingInstruction:
        case XMLParserToken::kXMLDeclaration:
            break; // left out of the tree under the default settings
        default:
            return false; // a document type declaration
        }
    }
    if (r != XMLParser16::kEnd || !open.empty() || !rootSeen)
        return false;
    auto textOf = [&](const char16_t* name, std::u16string& into) {
        for (const Child& c : children) {
            if (c.name != name)
                continue;
            if (!c.plainText)
                return false;
            into = c.text;
            return true;
        }
        into.clear();
        return true;
    };
    return textOf(u"id", out.id) && textOf(u"versionNumber", out.versionNumber) &&
           textOf(u"version", out.version);
}

} // namespace qelapp
