/*
 * Checks the error-message table and the functions that turn an error id and its arguments into
 * text. The table tests walk the sorted index directly and compare chosen ids with literal texts.
 * The fixture tests build messages as VM strings, where a debugger flag decides between the bare
 * id and the id followed by its text. The last tests send messages through a writer into a stream,
 * and check the helpers that turn atoms and strings into message arguments.
 */
#include "vm/ErrorMessages.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"

#include "vm_fixture.h"

#include <set>

namespace skarvelTest {

TEST(ErrorTableTest, IndexIsSortedCompleteAndEveryIdFindsItsText) {
    EXPECT_EQ(ErrorMessages::kCount, 165);
    std::set<int32_t> textIndexes;
    for (int32_t i = 0; i < ErrorMessages::kCount; i++) {
        const ErrorMessages::IndexEntry& e = ErrorMessages::kIndex[i];
        // The strict comparison rules out duplicate ids as well as disorder. Entry 0 has no
        // predecessor to compare with.
        if (i > 0) {
            EXPECT_LT(ErrorMessages::kIndex[i - 1].id, e.id) << "at " << i;
        }
        ASSERT_GE(e.textIndex, 0);
        ASSERT_LT(e.textIndex, ErrorMessages::kCount);
        textIndexes.insert(e.textIndex);
        // The result of find() is the position in the index, not the text index stored there.
        EXPECT_EQ(ErrorMessages::find(ErrorMessages::kIndex, ErrorMessages::kCount, e.id), i);
        const char* t = ErrorMessages::text(e.id);
        // A null here has to end the test, because strlen() on a null pointer is undefined.
        ASSERT_NE(t, nullptr) << e.id;
        EXPECT_GT(std::strlen(t), 0u) << e.id;
    }
    // Each text index lies in 0 to kCount - 1, so kCount different ones mean that each text
    // belongs to exactly one id.
    EXPECT_EQ(textIndexes.size(), size_t(ErrorMessages::kCount));
    EXPECT_EQ(ErrorMessages::kIndex[0].id, 1000);
    EXPECT_EQ(ErrorMessages::kIndex[ErrorMessages::kCount - 1].id, 2173);
}

TEST(ErrorTableTest, TextsByIdAreExact) {
    struct Case {
        int32_t id;
        const char* text;
    };
    // The comparison is byte for byte: the two spaces in 1042 and the final quote in 1513 belong
    // to the expected text, and tidying them here makes the test fail.
    const Case cases[] = {
        {1000, "The system is out of memory."},
        {1002, "Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a range "
               "of 0 to 20. Specified value is not within expected range."},
        {1009, "Cannot access a property or method of a null object reference."},
        {1015, "Method %1 cannot set default xml namespace"},
        {1026, "Slot %1 exceeds slotCount=%2 of %3."},
        {1034, "Type Coercion failed: cannot convert %1 to %2."},
        {1042, "Not an ABC file.  major_version=%1 minor_version=%2."},
        {1063, "Argument count mismatch on %1. Expected %2, got %3."},
        {1070, "Method %1 not found on %2"},
        {1083, "The prefix \"%1\" for element \"%2\" is not bound."},
        {1084, "Element or attribute (\"%1\") does not match QName production: QName::=(NCName':')?NCName."},
        {1085, "The element type \"%1\" must be terminated by the matching end-tag \"</%2>\"."},
        {1104, "Attribute \"%1\" was already specified for element \"%2\"."},
        {1112, "Argument count mismatch on class coercion.  Expected 1, got %1."},
        {1132, "Invalid JSON parse input."},
        {1500, "Error occurred opening file %1."},
        {1505, "The string index %1 is out of bounds; must be in range %2 to %3."},
        {1513, "Worker has terminated.\""},
        {1521, "Only the worker's parent may call start."},
        {2004, "One of the parameters is invalid."},
        {2030, "End of file was encountered."},
        {2107, "The Proxy class does not implement nextValue. It must be overridden by a subclass."},
        {2108, "The value %1 is not a valid Array length."},
        {2173, "Unable to read object in stream.  The class %1 does not implement tevix.utils.IExternalizable but "
               "is aliased to an externalizable class."},
    };
    for (const Case& c : cases) {
        const char* t = ErrorMessages::text(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_STREQ(t, c.text) << c.id;
    }
}

TEST(ErrorTableTest, IdsOutsideTheTableHaveNoText) {
    // The ids cover zero and negatives, the neighbours of both ends (999 and 2174), gaps inside
    // the range such as 1036, and the int32 extremes. 0x80000000 is an unsigned literal, so
    // without the cast the braced list would mix types and not compile.
    for (int32_t id : {0, -1, 999, 1036, 1048, 1099, 1133, 1509, 2005, 2174, 0x7FFFFFFF, int32_t(0x80000000)})
        EXPECT_EQ(ErrorMessages::text(id), nullptr) << id;
    // An unknown language reads the one table there is.
    EXPECT_STREQ(ErrorMessages::text(1009, 7), ErrorMessages::text(1009, 0));
    EXPECT_STREQ(ErrorMessages::text(1009, -1), ErrorMessages::text(1009, 0));
}

class ErrorMessageTest : public VmFixture {
protected:
    // The assertion returns from this helper only, so after a null string the calling test still
    // runs its next checks.
    void expectText(String* s, const char* expected) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(narrow(s), expected);
    }
};

TEST_F(ErrorMessageTest, WithoutDebuggerOnlyTheIdAppears) {
    expectText(ErrorMessages::errorMessage(core, 1009, false), "Error #1009");
    // Arguments are dropped together with the text when the debugger flag is false.
    expectText(ErrorMessages::formatErrorMessage(core, 1034, false, 0, latin1("x"), latin1("Number")),
               "Error #1034");
}

TEST_F(ErrorMessageTest, WithDebuggerTheTextFollowsWithArguments) {
    expectText(ErrorMessages::errorMessage(core, 1009, true),
               "Error #1009: Cannot access a property or method of a null object reference.");
    // The plain message keeps its placeholders.
    expectText(ErrorMessages::errorMessage(core, 1034, true),
               "Error #1034: Type Coercion failed: cannot convert %1 to %2.");
    expectText(ErrorMessages::formatErrorMessage(core, 1034, true, 0, latin1("x"), latin1("Number")),
               "Error #1034: Type Coercion failed: cannot convert x to Number.");
    expectText(ErrorMessages::formatErrorMessage(core, 1026, true, 0, latin1("7"), latin1("3"), latin1("A")),
               "Error #1026: Slot 7 exceeds slotCount=3 of A.");
}

TEST_F(ErrorMessageTest, MissingArgumentsWriteNothingAndArgumentsAreNotExpanded) {
    // Only %1 has an argument. %2 and %3 become empty while the text around them stays, which
    // gives "Expected , got .".
    expectText(ErrorMessages::formatErrorMessage(core, 1063, true, 0, latin1("f")),
               "Error #1063: Argument count mismatch on f. Expected , got .");
    // Inserted text is not scanned again. If it were, the "%2" put in for %1 would turn into B and
    // the message would read "cannot convert B to B."
    expectText(ErrorMessages::formatErrorMessage(core, 1034, true, 0, latin1("%2"), latin1("B")),
               "Error #1034: Type Coercion failed: cannot convert %2 to B.");
    // Text 1000 has no placeholder, so the extra argument leaves no trace.
    expectText(ErrorMessages::formatErrorMessage(core, 1000, true, 0, latin1("unused")),
               "Error #1000: The system is out of memory.");
}

TEST_F(ErrorMessageTest, UnknownIdsGiveOnlyTheIdEvenWithDebugger) {
    // 1036 is a gap inside the table's range, 99999 lies above it and -5 below. None of them gets
    // a colon or a text.
    expectText(ErrorMessages::errorMessage(core, 1036, true), "Error #1036");
    expectText(ErrorMessages::formatErrorMessage(core, 99999, true, 0, latin1("a")), "Error #99999");
    expectText(ErrorMessages::errorMessage(core, -5, true), "Error #-5");
}

TEST_F(ErrorMessageTest, NonLatinArgumentsSurviveTheUtf8Round) {
    // One character is inside Latin-1 and one outside; in UTF-8 they take two and three bytes. The
    // result is compared by UTF-16 units, so a byte left undecoded would show up.
    String* arg = utf16(u"\u00e9\u4e2d");
    String* s = ErrorMessages::formatErrorMessage(core, 1014, true, 0, arg);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(units(s), u"Error #1014: Class \u00e9\u4e2d could not be found.");
}

TEST_F(ErrorMessageTest, MessageWritesIntoAnyWriter) {
    StringOutputStream text(gc);
    PrintWriter out;
    out.setOutputStream(&text);
    // Both messages and the separator go to the same stream, so the expected text also checks that
    // each call appends.
    ErrorMessages::writeMessage(out, 2030, true);
    out.write(" | ");
    ErrorMessages::writeFormatted(out, 2007, true, 0, latin1("child"), nullptr, nullptr);
    EXPECT_STREQ(text.c_str(), "Error #2030: End of file was encountered. | Error #2007: Parameter child must be "
                               "non-null.");
}

TEST_F(ErrorMessageTest, ArgumentHelpers) {
    // Strings come back in quotes, other values without. The raw numbers are atoms with the type
    // in the low three bits: 42 is stored as 42 * 8 + 6 = 342.
    expectText(ErrorMessages::atomToErrorString(core, latin1("s")->toAtom()), "\"s\"");
    expectText(ErrorMessages::atomToErrorString(core, 4), "undefined");
    expectText(ErrorMessages::atomToErrorString(core, 1), "null");
    expectText(ErrorMessages::atomToErrorString(core, (uintptr_t(42) << 3) | 6), "42");
    expectText(ErrorMessages::concatStrings(core, latin1("a"), latin1("b")), "ab");
    // A null string pointer is written out as the word "null", so the result is a real string even
    // when both inputs are null.
    expectText(ErrorMessages::concatStrings(core, nullptr, latin1("b")), "nullb");
    expectText(ErrorMessages::concatStrings(core, latin1("a"), nullptr), "anull");
    expectText(ErrorMessages::concatStrings(core, nullptr, nullptr), "nullnull");
}

} // namespace skarvelTest
