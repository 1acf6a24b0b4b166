// The VM's error-message table and the building of error texts. An error's
// message is "Error #" and its id; the table's text follows (": " and the text
// with "%1" to "%3" filled in) only when a debugger is attached.
//
// Creating and throwing the error object (constructing the error class with
// the message and the id, then unwinding to the innermost try frame) belongs
// to the core and its toplevel; they build the message here.
#pragma once

#include <cstdint>

namespace skarvel {

class PrintWriter;
class String;
class StringFactory;

class ErrorMessages {
public:
    struct IndexEntry {
        int32_t id;
        int32_t textIndex;
    };
    static constexpr int32_t kCount = 165;
    static constexpr int32_t kLanguageCount = 1;
    // Sorted by id.
    static const IndexEntry kIndex[kCount];
    // One table of kCount texts per language, the tables one after another.
    static const char* const kTexts[kLanguageCount * kCount];

    // Binary search of a sorted index; -1 when the id is not there.
    static int32_t find(const IndexEntry* index, int32_t count, int32_t id);
    // The text of an id in a language (an unknown language reads as 0), or
    // null when the id is not in the table.
    static const char* text(int32_t id, int32_t language = 0);

    // "Error #" and the id, then ": " and the text (placeholders left as
    // they are) when `withText` and the id has one.
    static void writeMessage(PrintWriter& out, int32_t id, bool withText, int32_t language = 0);
    // The message with "%1" to "%3" replaced by the arguments (nothing for a
    // missing one). Without the text there is nothing to replace.
    static void writeFormatted(PrintWriter& out, int32_t id, bool withText, int32_t language,
                               const String* a1, const String* a2, const String* a3);

    static String* errorMessage(StringFactory* core, int32_t id, bool withText, int32_t language = 0);
    static String* formatErrorMessage(StringFactory* core, int32_t id, bool withText, int32_t language = 0,
                                      const String* a1 = nullptr, const String* a2 = nullptr,
                                      const String* a3 = nullptr);

    // Argument texts of messages: a value in its diagnostic form (strings
    // quoted), and a concatenation where a missing operand reads "null".
    static String* atomToErrorString(StringFactory* core, uintptr_t atom);
    static String* concatStrings(StringFactory* core, String* left, String* right);
};

} // namespace skarvel
