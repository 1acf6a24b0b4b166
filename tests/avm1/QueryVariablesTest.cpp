// URL-encoded variables: the character decoder's rules and the split into
// members of an object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/QueryVariables.h"

using namespace avm1;

namespace {

std::string decodeAll(std::string_view t, const UrlDecodeOptions& o) {
    std::string out;
    for (size_t p = 0; p < t.size();) p = urlDecodeChar(t, p, out, o);
    return out;
}

} // namespace

TEST(QueryVariables, CharacterDecoding) {
    UrlDecodeOptions plain;
    UrlDecodeOptions old;
    old.swfVersion = 8;
    UrlDecodeOptions reserved;
    reserved.keepReserved = true;
    UrlDecodeOptions keepNul;
    keepNul.swfVersion = 8;
    keepNul.keepNul = true;
    UrlDecodeOptions collect;
    collect.collectBytes = true;
    const struct { const char* in; const UrlDecodeOptions* o; const char* out; } cases[] = {
        {"a+b%41%62", &plain, "a bAb"},
        {"%zz1", &plain, "z1"},    // a bad escape takes the next character
        {"%4z1", &plain, "1"},     // and one more when that one is a digit
        {"%4", &plain, ""},
        {"%", &plain, ""},
        {"%00x", &plain, "%00x"},  // from SWF 9 a zero escape stays written
        {"%00x", &keepNul, "%00x"},
        {"+%25%26%2B%3D%41", &reserved, "+%25%26%2B%3DA"},
        {"%e9t\xc3\xa9", &collect, "\xc3\xa9t\xc3\xa9"},  // escapes are code-page bytes
        {"%e9%e8", &collect, "\xc3\xa9\xc3\xa8"},
        {"%e9%zz!", &collect, "z!"},                     // a bad escape drops the whole run
        {"\xc3", &plain, "\xc3"},                        // a cut sequence ends at the end
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAll(c.in, *c.o), c.out) << c.in;
    std::string zero;
    urlDecodeChar("%00", 0, zero, old);
    EXPECT_EQ(zero, std::string(1, '\0'));
}

TEST(QueryVariables, Pairs) {
    const struct { int version; const char* text; const char* members; } cases[] = {
        {8, "a=1&b=two+words&&=x&c", "a=1;b=two words;c=;"},
        {8, "n=%C3%A9", "n=\xc3\xa9;"},                  // UTF-8 from SWF 6
        {5, "n=%E9", "n=\xc3\xa9;"},                     // one unit a byte before
        {8, "useCodepage=TRUE&n=%E9", "useCodepage=TRUE;n=\xc3\xa9;"},
        {8, "a=1&a=2", "a=2;"},
    };
    for (const auto& c : cases) {
        avm1test::Natives n(c.version);
        ScriptObject* o = n.rt.newObject();
        QueryParseOptions options;
        options.swfVersion = c.version;
        parseQueryVariables(n.rt, o, c.text, options);
        std::string got;
        o->forEachMember([&](ScriptVariable& v) { got += utf8(v.name->text) + "=" + n.rt.toUtf8(v.value) + ";"; }, true);
        EXPECT_EQ(got, c.members) << c.text;
    }
    // The click tag is told once, only as a variable name; the other world hears every pair.
    for (const char* text : {"clickTAG=http://x&b=1", "b=1&clicktag=u", "b=1;clicktag=u", "xclicktag=1"}) {
        avm1test::Natives n;
        QueryParseOptions o;
        std::vector<std::string> told, also;
        o.clickTag = [&](std::string_view t) { told.emplace_back(t); };
        o.alsoSet = [&](const std::string& k, const std::string& v) { also.push_back(k + "=" + v); };
        parseQueryVariables(n.rt, n.rt.newObject(), text, o);
        EXPECT_EQ(told.size(), std::string(text).find("xclick") == 0 ? 0u : 1u) << text;
        EXPECT_FALSE(also.empty());
    }
}
