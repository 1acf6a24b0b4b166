// The request header block built from content's name/value lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/RequestHeaders.h"

using namespace avm1;

namespace {

// The list goes in flat and in order, with names and values alternating, and nothing here checks
// the pairing. A row can therefore hold an odd count and leave a last name without a value.
struct Headers : avm1test::Natives {
    ScriptObject* list(std::vector<const char*> items) {
        std::vector<ScriptAtom> v;
        for (const char* s : items) v.push_back(str(s));
        return array(v).object();
    }
};

} // namespace

TEST(RequestHeaders, BlocksFromLists) {
    // Later pairs stand ahead of earlier ones, so X-A then X-B gives a block with X-B first. A
    // name that returns in another case keeps its first spelling and takes the last value: x-a=1
    // then X-A=2 leaves one line, "x-a: 2".
    const struct { std::vector<const char*> items; const char* type; const char* block; bool typeSet; } cases[] = {
        {{"X-A", "1", "X-B", "2"}, nullptr, "application/x-www-form-urlencoded\r\nX-B: 2\r\nX-A: 1", false},
        {{"x-a", "1", "X-A", "2"}, nullptr, "application/x-www-form-urlencoded\r\nx-a: 2", false},
        {{"Content_Length", "5", "sec-fetch", "x", "Cookie", "c", "X-Ok", "1"}, nullptr,
         "application/x-www-form-urlencoded\r\nX-Ok: 1", false},
        {{"Content-Type", "text/xml"}, "text/plain", "text/xml", true},
        {{}, "text/plain", "text/plain", true},
        {{"X-A", "a\nb", "X-B", "\x7f", "X-C", "\xc3\xa9", "X:D", "1", "X E", "1", "", "1", "X-F", ""}, nullptr,
         "application/x-www-form-urlencoded", false},
        {{"X-A", "1", "X-B"}, "", "application/x-www-form-urlencoded\r\nX-A: 1", false},  // a lone name is ignored
        {{}, "bad\ttype", "application/x-www-form-urlencoded", false},
        {{"My_Header", "v"}, nullptr, "application/x-www-form-urlencoded\r\nMy_Header: v", false},
    };
    for (const auto& c : cases) {
        Headers h;
        // Starts true, so a row that expects false passes only if the call writes the flag itself.
        bool typeSet = true;
        RequestHeaderOptions options;
        options.contentTypeSet = &typeSet;
        // Left unset for a nullptr row, which differs from the row that passes an empty type; both
        // end up with the form type.
        std::optional<std::string_view> type;
        if (c.type) type = c.type;
        auto block = buildRequestHeaders(h.rt, type, h.list(c.items), options);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(*block, c.block) << c.block;
        EXPECT_EQ(typeSet, c.typeSet) << c.block;
    }
    Headers h;
    // With no list at all the block is the bare type, without a line break after it.
    EXPECT_EQ(*buildRequestHeaders(h.rt, std::nullopt, nullptr), "application/x-www-form-urlencoded");
    // Elements that are not text are skipped.
    ScriptObject* mixed = h.array({h.num(1), h.str("v"), h.str("X-A"), h.str("1")}).object();
    // The value "v" goes with its skipped name. Dropping the number alone would shift the pairs
    // and give "v: X-A".
    EXPECT_EQ(*buildRequestHeaders(h.rt, std::nullopt, mixed), "application/x-www-form-urlencoded\r\nX-A: 1");
}

TEST(RequestHeaders, ErrorsWhenAsked) {
    // With an error to fill, one bad pair costs the whole block, even after a good X-A pair. The
    // argument is the name when the name is refused or malformed, the value when the value is bad,
    // and the type when the type is bad.
    const struct { std::vector<const char*> items; const char* type; const char* argument; } cases[] = {
        {{"X-A", "1", "Host", "h"}, nullptr, "Host"},
        {{"X-A", "a\rb"}, nullptr, "a\rb"},
        {{"Bad Name", "1"}, nullptr, "Bad Name"},
        {{"X-A", "1"}, "t\x01", "t\x01"},
    };
    for (const auto& c : cases) {
        Headers h;
        HeaderError error;
        RequestHeaderOptions options;
        options.error = &error;
        std::optional<std::string_view> type;
        if (c.type) type = c.type;
        EXPECT_FALSE(buildRequestHeaders(h.rt, type, h.list(c.items), options).has_value());
        EXPECT_EQ(error.code, 2096);
        EXPECT_EQ(error.argument, c.argument);
    }
    // A filter replaces the built-in list: it sees the name with "_" as "-".
    Headers h;
    RequestHeaderOptions options;
    std::vector<std::string> seen;
    // Returning true refuses the name. Host passes here although the built-in list turns it down
    // above.
    options.refuse = [&](std::string_view n) {
        seen.emplace_back(n);
        return n == "X-No";
    };
    EXPECT_EQ(*buildRequestHeaders(h.rt, std::nullopt, h.list({"Host", "h", "X_No", "1"}), options),
              "application/x-www-form-urlencoded\r\nHost: h");
    EXPECT_EQ(seen, (std::vector<std::string>{"Host", "X-No"}));
}
