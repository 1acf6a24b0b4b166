#include "player/kit/TevixString16.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "KitTestSupport.h"
#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "platform/base/CodePages.h"
#include "player/kit/StringRep16.h"
#include "vm/String.h"

using namespace coreplayer;
using kittest::HeapText;

namespace {

// One collector entered for the whole test, with its text space.
class String16Test : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeap::initGlobalLock();
        if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
        gc_ = new QzGC::GC(QzGC::GCHeap::getHeap());
        frame_ = std::make_unique<QzGC::GCEnterFrame>();
        enter_ = std::make_unique<QzGC::GCScopedEnter>(gc_);
        space_ = std::make_unique<StringRep16Space>(gc_);
    }
    void TearDown() override {
        space_.reset();
        enter_.reset();
        frame_.reset();
        delete gc_;
    }

    TevixString16 utf8(const char* text, int version = 10) {
        TevixString16 s;
        s.initFromCString(space_.get(), text, version);
        return s;
    }
    TevixString16 units(const char16_t* u, int version = 10) {
        TevixString16 s;
        s.initFromUTF16(space_.get(), u, version);
        return s;
    }
    static std::u16string text(const TevixString16& s) { return std::u16string(s.chars(), s.length()); }

    QzGC::GC* gc_ = nullptr;
    std::unique_ptr<QzGC::GCEnterFrame> frame_;
    std::unique_ptr<QzGC::GCScopedEnter> enter_;
    std::unique_ptr<StringRep16Space> space_;
};

TEST_F(String16Test, EmptyTextsShareOneRepresentation) {
    TevixString16 a, b, c;
    a.initEmpty(space_.get());
    b.initFromCString(space_.get(), "", 10);
    c.initFromUTF16(space_.get(), nullptr, 10);
    EXPECT_EQ(a.rep(), space_->emptyRep());
    EXPECT_EQ(b.rep(), a.rep());
    EXPECT_EQ(c.rep(), a.rep());
    TevixString16 cut = utf8("\xC3"); // only a cut-off sequence
    EXPECT_EQ(cut.rep(), a.rep());
    EXPECT_EQ(utf8("abc").substring(1, 1).rep(), a.rep());
    EXPECT_EQ(utf8("abc").substring(3, -1).rep(), a.rep());
}

TEST_F(String16Test, EmptyRepresentationOutlivesReaps) {
    // Reaping without a stack scan frees every uncounted representation; the
    // space's counted reference must keep its empty one.
    gc_->reapZCT(false);
    for (int i = 0; i < 100; ++i) units(u"xy");
    gc_->reapZCT(false);
    gc_->Collect(false);
    EXPECT_EQ(space_->emptyRep()->length(), 0);
    EXPECT_EQ(space_->emptyRep()->chars()[0], 0);
}

TEST_F(String16Test, FromCStringByVersion) {
    EXPECT_EQ(text(utf8("caf\xC3\xA9")), u"caf\u00E9");
    EXPECT_FALSE(utf8("x").rep()->isLegacy());
    EXPECT_EQ(text(utf8("ab\xE2\x82")), u"ab"); // cut-off last sequence
    TevixString16 legacy = utf8("caf\x8E", 5);
    EXPECT_TRUE(legacy.rep()->isLegacy());
    EXPECT_EQ(text(legacy), u"caf\u008E"); // MacRoman is single-byte: one unit per byte
    std::string big(300, 'q');
    big += "\xF0\x9F\x98\x80";
    TevixString16 longer = utf8(big.c_str());
    EXPECT_EQ(longer.length(), 302);
    EXPECT_EQ(longer.charCodeAt(301), 0xDE00);
    EXPECT_TRUE(units(u"abc", 5).rep()->isLegacy());
    TevixString16 limited;
    limited.initFromUTF16Length(space_.get(), u"abcdef", 3, 10);
    EXPECT_EQ(text(limited), u"abc");
}

TEST_F(String16Test, LegacyAndUnicodeComparison) {
    EXPECT_TRUE(units(u"abc", 5).equals(units(u"abc", 10)));
    EXPECT_EQ(units(u"\u00E9", 5).compare(units(u"\u00E9", 10)), 1);
    EXPECT_EQ(units(u"\u00E9", 10).compare(units(u"\u00E9", 5)), 1);
    EXPECT_LT(units(u"abc").compare(units(u"abd")), 0);
    EXPECT_GT(units(u"abcd").compare(units(u"abc")), 0);
    TevixString16 empty;
    empty.initEmpty(space_.get());
    EXPECT_EQ(empty.compare(units(u"a")), 1);
    EXPECT_EQ(units(u"a").compare(empty), -1);
    EXPECT_EQ(StringRep16::compare(units(u"ab").rep(), nullptr), 2);
    TevixString16 s = units(u"xy");
    EXPECT_EQ(StringRep16::compareWithUTF16(s.rep(), s.rep()->chars(), false), 0);
    EXPECT_EQ(StringRep16::compareWithUTF16(s.rep(), nullptr, false), -1);
    EXPECT_EQ(StringRep16::compareWithUTF16(s.rep(), u"xy", true), 0);
    EXPECT_EQ(StringRep16::compareWithUTF16(units(u"\u00E9").rep(), u"\u00E9", true), 1);
}

TEST_F(String16Test, CharCodeAtPastTheEnd) {
    TevixString16 u = units(u"ab"), l = units(u"ab", 5);
    EXPECT_TRUE(std::isnan(u.charCodeAt(2)));
    EXPECT_EQ(l.charCodeAt(2), 0);
    EXPECT_TRUE(std::isnan(l.charCodeAt(-1)));
    EXPECT_EQ(u.charCodeAt(1), 'b');
}

TEST_F(String16Test, ConcatenationBuildsAChainFlattenedOnRead) {
    TevixString16 s = units(u"a");
    StringRep16* first = s.rep();
    s.append(units(u"b"));
    StringRep16* middle = s.rep();
    s.append(units(u"c"));
    StringRep16* last = s.rep();
    EXPECT_EQ(last->length(), 3);
    EXPECT_FALSE(last->isFlat());
    EXPECT_EQ(last->left(), middle);
    EXPECT_EQ(middle->left(), first);
    EXPECT_EQ(text(s), u"abc");
    EXPECT_TRUE(last->isFlat());
    EXPECT_EQ(last->left(), nullptr);
    // Appending to or from the empty text moves no nodes.
    TevixString16 e;
    e.initEmpty(space_.get());
    e.append(s);
    EXPECT_EQ(e.rep(), s.rep());
    s.append(e.substring(0, 0));
    EXPECT_EQ(s.rep(), last);
}

TEST_F(String16Test, LongChainsFlattenInOrder) {
    TevixString16 s = units(u"0");
    std::u16string want = u"0";
    for (int i = 1; i < 2000; ++i) {
        char16_t part[3] = {static_cast<char16_t>(u'a' + i % 26), static_cast<char16_t>(u'A' + i % 7), 0};
        s.append(units(part));
        want += part;
    }
    EXPECT_EQ(text(s), want);
    TevixString16 head = utf8("head:");
    head.append(s);
    EXPECT_EQ(head.length(), static_cast<int32_t>(want.size()) + 5);
    EXPECT_EQ(text(head.substring(5, -1)), want);
}

TEST_F(String16Test, SubstringAndRegionEquals) {
    TevixString16 s = units(u"hello world");
    EXPECT_EQ(text(s.substring(6, -1)), u"world");
    EXPECT_EQ(text(s.substring(0, 5)), u"hello");
    EXPECT_EQ(text(s.substring(4, 2)), u""); // negative count
    EXPECT_EQ(text(s.substring(-3, 2)), u"he"); // clamped, nothing read outside
    EXPECT_EQ(text(s.substring(8, 50)), u"rld");
    EXPECT_TRUE(s.regionEquals(6, -1, units(u"world")));
    EXPECT_TRUE(s.regionEquals(0, 5, units(u"hello")));
    EXPECT_FALSE(s.regionEquals(0, 5, units(u"help!")));
    EXPECT_FALSE(s.regionEquals(0, 4, units(u"hello")));
    TevixString16 empty;
    empty.initEmpty(space_.get());
    EXPECT_TRUE(s.regionEquals(3, 3, empty));
    EXPECT_FALSE(s.regionEquals(3, 3, units(u"x")));
    EXPECT_TRUE(s.regionEquals(20, 25, empty));
    EXPECT_FALSE(s.regionEquals(8, 14, units(u"rld!!!"))); // would leave the text
    TevixString16 legacy = units(u"hello", 5);
    EXPECT_TRUE(legacy.regionEquals(1, 3, units(u"el")));
    EXPECT_TRUE(legacy.substring(1, 3).rep()->isLegacy());
}

TEST_F(String16Test, PrefixAndUnitSearch) {
    EXPECT_FALSE(units(u"xml").startsWithAscii("xmlns"));
    EXPECT_TRUE(units(u"xmlns:a").startsWithAscii("xmlns"));
    EXPECT_TRUE(units(u"x").startsWithAscii(""));
    EXPECT_FALSE(units(u"\u00E9").startsWithAscii("\xE9")); // signed byte never matches
    EXPECT_EQ(units(u"ns:").indexOfUnit(u':', 0), -1);
    EXPECT_EQ(units(u"ns:a").indexOfUnit(u':', 0), 2);
    EXPECT_EQ(units(u"a:b:c").indexOfUnit(u':', 2), 1);
    EXPECT_EQ(units(u"abc").indexOfUnit(u':', 0), -1);
}

// Case mapping follows the VM's tables, not the process locale: under the
// plain C locale, letters beyond ASCII still map, exactly as script
// toUpperCase/toLowerCase map them.
TEST_F(String16Test, CaseMappingIgnoresTheCLocale) {
    // Puts the process locale and LC_ALL back however the test ends.
    struct LocaleGuard {
        bool hadEnv = std::getenv("LC_ALL") != nullptr;
        std::string env = hadEnv ? std::getenv("LC_ALL") : "";
        std::string locale = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() {
            if (hadEnv)
                setenv("LC_ALL", env.c_str(), 1);
            else
                unsetenv("LC_ALL");
            std::setlocale(LC_ALL, locale.c_str());
        }
    } guard;
    setenv("LC_ALL", "C", 1);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");

    struct Case {
        const char16_t* text;
        const char16_t* upper;
        const char16_t* lower;
    };
    const Case cases[] = {
        {u"\u00E9t\u00E9", u"\u00C9T\u00C9", u"\u00E9t\u00E9"},          // Latin-1
        {u"\u0434\u043E\u041C", u"\u0414\u041E\u041C", u"\u0434\u043E\u043C"}, // Cyrillic
        {u"\u03B1\u03A9\u03C3", u"\u0391\u03A9\u03A3", u"\u03B1\u03C9\u03C3"}, // Greek
        {u"\u0131\u0130", u"I\u0130", u"\u0131i"},                      // dotless i, dotted I
        {u"\u212A\u01C5", u"\u212A\u01C4", u"k\u01C6"},                 // Kelvin sign, title-case digraph
        {u"\u00DF\u00FF", u"\u00DF\u0178", u"\u00DF\u00FF"},           // sharp s stays, y diaeresis
        {u"a\xD83D\xDE00" u"b", u"A\xD83D\xDE00" u"B", u"a\xD83D\xDE00" u"b"},      // surrogates untouched
        {u"\u4E2D\u6587", u"\u4E2D\u6587", u"\u4E2D\u6587"},           // no case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(units(c.text).toUpperCase()), c.upper);
        EXPECT_EQ(text(TevixString16(StringRep16::toLowerCase(units(c.text).rep()))), c.lower);
    }
    // Every unit of the basic plane maps as the VM maps it.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        uint32_t up = skarvel::unicodeToUpper(u), low = skarvel::unicodeToLower(u);
        ASSERT_EQ(unicodeToUpper(static_cast<char16_t>(u)), up <= 0xFFFF ? up : u) << std::hex << u;
        ASSERT_EQ(unicodeToLower(static_cast<char16_t>(u)), low <= 0xFFFF ? low : u) << std::hex << u;
    }
}

TEST_F(String16Test, CaseMapping) {
    EXPECT_EQ(text(units(u"abc\u00E9\u03B1").toUpperCase()), u"ABC\u00C9\u0391");
    EXPECT_EQ(text(TevixString16(StringRep16::toLowerCase(units(u"ABC\u00C9").rep()))), u"abc\u00E9");
    TevixString16 empty;
    empty.initEmpty(space_.get());
    EXPECT_EQ(empty.toUpperCase().rep(), empty.rep());
    TevixString16 legacy = units(u"ab", 5);
    EXPECT_TRUE(legacy.toUpperCase().rep()->isLegacy());

    TevixString16 lower = units(u"name");
    lower.rep()->ensureLowerCaseRep();
    EXPECT_EQ(lower.rep()->lowerCaseRep(), lower.rep());
    TevixString16 mixed = units(u"Name");
    mixed.rep()->ensureLowerCaseRep();
    StringRep16* l = mixed.rep()->lowerCaseRep();
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l, mixed.rep());
    EXPECT_EQ(text(TevixString16(l)), u"name");
    EXPECT_EQ(l->lowerCaseRep(), l);
}

TEST_F(String16Test, ConversionsOut) {
    TevixString16 s = utf8("caf\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(s.rep()->duplicateUTF8())), "caf\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(s.rep()->duplicateNative())), "caf\x8E");
    EXPECT_STREQ(s.rep()->utf8(), "caf\xC3\xA9");
    TevixString16 legacy = utf8("caf\x8E", 5);
    EXPECT_EQ(kittest::str(HeapText(legacy.rep()->duplicateNative())), "caf\x8E");
    EXPECT_EQ(kittest::str(HeapText(legacy.rep()->duplicateUTF8())), "caf\xC3\xA9");
}

TEST_F(String16Test, ChainsAndCasesSurviveCollection) {
    // Only the handle is on the stack: the left parts, the units buffers and
    // the lower-case form are reachable through the representation alone.
    TevixString16 s = units(u"keep");
    s.append(units(u" ME"));
    s.append(units(u" ALIVE"));
    s.rep()->left()->ensureLowerCaseRep();
    gc_->Collect();
    gc_->reapZCT();
    for (int i = 0; i < 2000; ++i) units(u"garbage that reuses freed memory");
    gc_->Collect();
    StringRep16* lower = s.rep()->left()->lowerCaseRep();
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, s.rep()->left());
    EXPECT_EQ(text(TevixString16(lower)), u"keep me");
    EXPECT_EQ(text(s), u"keep ME ALIVE");
}

} // namespace
