/*
 * Turns error numbers into message text and builds the strings that error reporting needs. An id
 * is located in the sorted kIndex by binary search, and the row found there leads to a template in
 * kTexts, which holds one block of texts for each language. The write methods send the number and
 * optional text to a PrintWriter; the methods returning a String run them, or write an atom, into
 * a temporary stream and convert its contents. An id without a text still gives a usable message,
 * the bare number.
 */
#include "vm/ErrorMessages.h"

#include "vm/PrintWriter.h"
#include "vm/String.h"
#include "vm/StringFactory.h"
#include "vm/StringOutputStream.h"

namespace skarvel {

// Binary search that returns the row, not the text position, or -1 when the id is absent. The rows
// must be in ascending id order, or existing ids can be missed. Among three rows 1034, 1035 and
// 1037, a search for 1036 first looks at row 1 and moves low to 2, then looks at row 2 and moves
// high to 1, which ends the loop with -1.
int32_t ErrorMessages::find(const IndexEntry* index, int32_t count, int32_t id) {
    int32_t low = 0;
    // With a count of 0 this is -1, so the loop does not run and the result is -1.
    int32_t high = count - 1;
    while (low <= high) {
        // Written as an offset from low so that the sum of two large indexes cannot overflow.
        int32_t middle = low + (high - low) / 2;
        if (index[middle].id == id)
            return middle;
        if (id < index[middle].id)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

// Returns a pointer into the static table, so callers must not free it. The result is the raw
// template, with its %1 to %3 placeholders still in place, or null when the id is unknown.
const char* ErrorMessages::text(int32_t id, int32_t language) {
    int32_t i = find(kIndex, kCount, id);
    // This test must come before the table access below, because -1 is no valid row of kIndex.
    if (i < 0)
        return nullptr;
    // A language number outside the table selects block 0, the English texts, so a bad setting
    // changes the wording but does not lose the message.
    if (language < 0 || language >= kLanguageCount)
        language = 0;
    // Each language occupies kCount consecutive slots, and textIndex is the position within a
    // block. Id 1065 is in row 61 with textIndex 61, so language 0 reads kTexts[61], "Variable %1
    // is not defined.", while language 1 would read the slot kCount places further on.
    return kTexts[language * kCount + kIndex[i].textIndex];
}

// Writes the template as it stands, without filling in placeholders. Id 1009 gives "Error #1009:
// Cannot access a property or method of a null object reference.", but id 1003 would end in a
// literal "got %1.", so texts with arguments belong in writeFormatted.
void ErrorMessages::writeMessage(PrintWriter& out, int32_t id, bool withText, int32_t language) {
    out.write("Error #").writeInt(id);
    // The colon is written only together with a text. When withText is false the table is not
    // searched, and both that case and an unknown id leave just "Error #" and the number.
    if (const char* t = withText ? text(id, language) : nullptr)
        out.write(": ").write(t);
}

// Same layout as writeMessage, but the template goes through PrintWriter::format with the three
// arguments. No template in the table uses a placeholder above %3, so a text needing a fourth
// value would require a wider signature here and in formatErrorMessage.
void ErrorMessages::writeFormatted(PrintWriter& out, int32_t id, bool withText, int32_t language,
                                   const String* a1, const String* a2, const String* a3) {
    out.write("Error #").writeInt(id);
    // The arguments appear only as part of the text. If the text is left out or the id is unknown,
    // a1 to a3 are dropped and the output is the number alone.
    if (const char* t = withText ? text(id, language) : nullptr)
        out.write(": ").format(t, a1, a2, a3);
}

namespace {
// Shared last step of the methods that return a String. The stream is a local variable of the
// caller, so the conversion has to happen before that caller returns. The bytes are read as UTF-8,
// and the length is passed explicitly rather than found from a terminator.
String* toString(StringFactory* core, const StringOutputStream& text) {
    return String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
}
} // namespace

// Builds the unformatted message as a String: the writer sends its output to the stream, and
// toString converts what has been collected. Use formatErrorMessage when the template has
// placeholders.
String* ErrorMessages::errorMessage(StringFactory* core, int32_t id, bool withText, int32_t language) {
    // The local name hides the static lookup text() inside this method; the lookup still takes
    // place, within writeMessage.
    StringOutputStream text(core->gc());
    PrintWriter out;
    // The writer starts without a target here, so this must come before the first write.
    out.setOutputStream(&text);
    writeMessage(out, id, withText, language);
    return toString(core, text);
}

// Counterpart of errorMessage for templates with arguments. For id 1063, "Argument count mismatch
// on %1. Expected %2, got %3.", a1 is the method, a2 the expected count and a3 the actual one, so
// numbers have to be turned into strings by the caller.
String* ErrorMessages::formatErrorMessage(StringFactory* core, int32_t id, bool withText, int32_t language,
                                          const String* a1, const String* a2, const String* a3) {
    StringOutputStream text(core->gc());
    PrintWriter out;
    out.setOutputStream(&text);
    writeFormatted(out, id, withText, language, a1, a2, a3);
    return toString(core, text);
}

// Gives the writer's textual form of an atom, with no "Error #" prefix and no table lookup. The
// result can serve as one of the string arguments of formatErrorMessage.
String* ErrorMessages::atomToErrorString(StringFactory* core, uintptr_t atom) {
    StringOutputStream text(core->gc());
    PrintWriter out;
    out.setOutputStream(&text);
    out.writeAtom(atom);
    return toString(core, text);
}

// Joins two strings and accepts null on either side, spelling it out as the word null. A null left
// with "x" on the right gives "nullx", and two nulls give "nullnull". An empty String object is
// not null and adds nothing.
String* ErrorMessages::concatStrings(StringFactory* core, String* left, String* right) {
    if (!left)
        left = String::createLatin1(core, "null");
    if (!right)
        right = String::createLatin1(core, "null");
    return String::concat(core, left, right);
}

// Rows must stay sorted by id because find halves the range. Ids have gaps, such as 1036 and 1048,
// so an id cannot be turned into a position by subtraction. In the rows below textIndex equals the
// row number, but lookups go through textIndex, so a new row can be inserted in id order while its
// text is appended at the end of the block. A new entry also raises kCount, which moves the start
// of each later language block, so every language needs a text in the same slot.
const ErrorMessages::IndexEntry ErrorMessages::kIndex[ErrorMessages::kCount] = {
    {1000, 0},
    {1001, 1},
    {1002, 2},
    {1003, 3},
    {1004, 4},
    {1005, 5},
    {1006, 6},
    {1007, 7},
    {1008, 8},
    {1009, 9},
    {1010, 10},
    {1011, 11},
    {1012, 12},
    {1013, 13},
    {1014, 14},
    {1015, 15},
    {1016, 16},
    {1017, 17},
    {1018, 18},
    {1019, 19},
    {1020, 20},
    {1021, 21},
    {1022, 22},
    {1023, 23},
    {1024, 24},
    {1025, 25},
    {1026, 26},
    {1027, 27},
    {1028, 28},
    {1029, 29},
    {1030, 30},
    {1031, 31},
    {1032, 32},
    {1033, 33},
    {1034, 34},
    {1035, 35},
    {1037, 36},
    {1038, 37},
    {1039, 38},
    {1040, 39},
    {1041, 40},
    {1042, 41},
    {1043, 42},
    {1044, 43},
    {1045, 44},
    {1046, 45},
    {1047, 46},
    {1049, 47},
    {1050, 48},
    {1051, 49},
    {1052, 50},
    {1053, 51},
    {1054, 52},
    {1056, 53},
    {1057, 54},
    {1058, 55},
    {1059, 56},
    {1060, 57},
    {1061, 58},
    {1063, 59},
    {1064, 60},
    {1065, 61},
    {1066, 62},
    {1067, 63},
    {1068, 64},
    {1069, 65},
    {1070, 66},
    {1071, 67},
    {1072, 68},
    {1073, 69},
    {1074, 70},
    {1075, 71},
    {1076, 72},
    {1077, 73},
    {1078, 74},
    {1079, 75},
    {1080, 76},
    {1081, 77},
    {1082, 78},
    {1083, 79},
    {1084, 80},
    {1085, 81},
    {1086, 82},
    {1087, 83},
    {1088, 84},
    {1089, 85},
    {1090, 86},
    {1091, 87},
    {1092, 88},
    {1093, 89},
    {1094, 90},
    {1095, 91},
    {1096, 92},
    {1097, 93},
    {1098, 94},
    {1100, 95},
    {1101, 96},
    {1102, 97},
    {1103, 98},
    {1104, 99},
    {1107, 100},
    {1108, 101},
    {1109, 102},
    {1110, 103},
    {1111, 104},
    {1112, 105},
    {1113, 106},
    {1114, 107},
    {1115, 108},
    {1116, 109},
    {1117, 110},
    {1118, 111},
    {1119, 112},
    {1120, 113},
    {1121, 114},
    {1122, 115},
    {1123, 116},
    {1124, 117},
    {1125, 118},
    {1126, 119},
    {1127, 120},
    {1128, 121},
    {1129, 122},
    {1131, 123},
    {1132, 124},
    {1500, 125},
    {1501, 126},
    {1502, 127},
    {1503, 128},
    {1504, 129},
    {1505, 130},
    {1506, 131},
    {1507, 132},
    {1508, 133},
    {1510, 134},
    {1511, 135},
    {1512, 136},
    {1513, 137},
    {1514, 138},
    {1515, 139},
    {1516, 140},
    {1517, 141},
    {1518, 142},
    {1519, 143},
    {1520, 144},
    {1521, 145},
    {2004, 146},
    {2006, 147},
    {2007, 148},
    {2008, 149},
    {2012, 150},
    {2030, 151},
    {2058, 152},
    {2085, 153},
    {2088, 154},
    {2089, 155},
    {2090, 156},
    {2091, 157},
    {2092, 158},
    {2093, 159},
    {2105, 160},
    {2106, 161},
    {2107, 162},
    {2108, 163},
    {2173, 164},
};

// English.
const char* const ErrorMessages::kTexts[ErrorMessages::kLanguageCount * ErrorMessages::kCount] = {
    "The system is out of memory.",
    "The method %1 is not implemented.",
    "Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a range of 0 to 20. Specified value is not within expected range.",
    "The radix argument must be between 2 and 36; got %1.",
    "Method %1 was invoked on an incompatible object.",
    "Array index is not a positive integer (%1).",
    "%1 is not a function.",
    "Instantiation attempted on a non-constructor.",
    "%1 is ambiguous; Found more than one matching binding.",
    "Cannot access a property or method of a null object reference.",
    "A term is undefined and has no properties.",
    "Method %1 contained illegal opcode %2 at offset %3.",
    "The last instruction exceeded code size.",
    "Cannot call OP_findproperty when scopeDepth is 0.",
    "Class %1 could not be found.",
    "Method %1 cannot set default xml namespace",
    "Descendants operator (..) not supported on type %1.",
    "Scope stack overflow occurred.",
    "Scope stack underflow occurred.",
    "Getscopeobject %1 is out of bounds.",
    "Code cannot fall off the end of a method.",
    "At least one branch target was not on a valid instruction in the method.",
    "Type void may only be used as a function return type.",
    "Stack overflow occurred.",
    "Stack underflow occurred.",
    "An invalid register %1 was accessed.",
    "Slot %1 exceeds slotCount=%2 of %3.",
    "Method_info %1 exceeds method_count=%2.",
    "Disp_id %1 exceeds max_disp_id=%2 of %3.",
    "Disp_id %1 is undefined on %2.",
    "Stack depth is unbalanced. %1 != %2.",
    "Scope depth is unbalanced. %1 != %2.",
    "Cpool index %1 is out of range %2.",
    "Cpool entry %1 is wrong type.",
    "Type Coercion failed: cannot convert %1 to %2.",
    "Illegal super expression found in method %1.",
    "Cannot assign to a method %1 on %2.",
    "%1 is already defined.",
    "Cannot verify method until it is referenced.",
    "The right-hand side of instanceof must be a class or function.",
    "The right-hand side of operator must be a class.",
    "Not an ABC file.  major_version=%1 minor_version=%2.",
    "Invalid code_length=%1.",
    "MethodInfo-%1 unsupported flags=%2.",
    "Unsupported traits kind=%1.",
    "MethodInfo-%1 referenced before definition.",
    "No entry point was found.",
    "Prototype objects must be vanilla Objects.",
    "Cannot convert %1 to primitive.",
    "Illegal early binding access to %1.",
    "Invalid URI passed to %1 function.",
    "Illegal override of %1 in %2.",
    "Illegal range or target offsets in exception handler.",
    "Cannot create property %1 on %2.",
    "%1 can only contain methods.",
    "Illegal operand type: %1 must be %2.",
    "ClassInfo-%1 is referenced before definition.",
    "ClassInfo %1 exceeds class_count=%2.",
    "The value %1 cannot be converted to %2 without losing precision.",
    "Argument count mismatch on %1. Expected %2, got %3.",
    "Cannot call method %1 as constructor.",
    "Variable %1 is not defined.",
    "The form function('function body') is not supported.",
    "Native method %1 has illegal method body.",
    "%1 and %2 cannot be reconciled.",
    "Property %1 not found on %2 and there is no default value.",
    "Method %1 not found on %2",
    "Function %1 has already been bound to %2.",
    "Disp_id 0 is illegal.",
    "Non-override method %1 replaced because of duplicate disp_id %2.",
    "Illegal write to read-only property %1 on %2.",
    "Math is not a function.",
    "Math is not a constructor.",
    "Illegal read of write-only property %1 on %2.",
    "Illegal opcode/multiname combination: %1<%2>.",
    "Native methods are not allowed in loaded code.",
    "Illegal value for namespace.",
    "Property %1 not found on %2 and there is no default value.",
    "No default namespace has been set.",
    "The prefix \"%1\" for element \"%2\" is not bound.",
    "Element or attribute (\"%1\") does not match QName production: QName::=(NCName':')?NCName.",
    "The element type \"%1\" must be terminated by the matching end-tag \"</%2>\".",
    "The %1 method only works on lists containing one item.",
    "Assignment to indexed XML is not allowed.",
    "The markup in the document following the root element must be well-formed.",
    "Assignment to lists with more than one item is not supported.",
    "XML parser failure: element is malformed.",
    "XML parser failure: Unterminated CDATA section.",
    "XML parser failure: Unterminated XML declaration.",
    "XML parser failure: Unterminated DOCTYPE declaration.",
    "XML parser failure: Unterminated comment.",
    "XML parser failure: Unterminated attribute.",
    "XML parser failure: Unterminated element.",
    "XML parser failure: Unterminated processing instruction.",
    "Illegal prefix %1 for no namespace.",
    "Cannot supply flags when constructing one RegExp from another.",
    "Cannot verify method %1 with unknown scope.",
    "Illegal default value for type %1.",
    "Class %1 cannot extend final base class.",
    "Attribute \"%1\" was already specified for element \"%2\".",
    "The ABC data is corrupt, attempt to read out of bounds.",
    "The OP_newclass opcode was used with the incorrect base class.",
    "Attempt to directly call unbound function %1 from method %2.",
    "%1 cannot extend %2.",
    "%1 cannot implement %2.",
    "Argument count mismatch on class coercion.  Expected 1, got %1.",
    "OP_newactivation used in method without NEED_ACTIVATION flag.",
    "OP_getglobalslot or OP_setglobalslot used with no global scope.",
    "%1 is not a constructor.",
    "second argument to Function.prototype.apply must be an array.",
    "Invalid XML name: %1.",
    "Illegal cyclical loop between nodes.",
    "Delete operator is not supported with operand of type %1.",
    "Cannot delete property %1 on %2.",
    "Method %1 has a duplicate method body.",
    "Interface method %1 has illegal method body.",
    "Filter operator not supported on type %1.",
    "OP_hasnext2 requires object and index to be distinct registers.",
    "The index %1 is out of range %2.",
    "Cannot change the length of a fixed Vector.",
    "Type application attempted on a non-parameterized type.",
    "Incorrect number of type parameters for %1. Expected %2, got %3.",
    "Cyclic structure cannot be converted to JSON string.",
    "Replacer argument to JSON stringifier must be an array or a two parameter function.",
    "Invalid JSON parse input.",
    "Error occurred opening file %1.",
    "Error occurred writing to file %1.",
    "A script has executed for longer than the default timeout period of 15 seconds.",
    "A script failed to exit after 30 seconds and was terminated.",
    "End of file.",
    "The string index %1 is out of bounds; must be in range %2 to %3.",
    "The specified range is invalid.",
    "Argument %1 cannot be null.",
    "The value specified for argument %1 is invalid.",
    "When the callback argument is a method of a class, the optional this argument must be null.",
    "Worker is already started.",
    "Starting a worker that already failed is not supported.",
    "Worker has terminated.\"",
    "unlock() with no preceding matching lock().",
    "Invalid condition timeout value: %1.",
    "Condition cannot notify if associated mutex is not owned.",
    "Condition cannot notifyAll if associated mutex is not owned.",
    "Condition cannot wait if associated mutex is not owned.",
    "Condition cannot be initialized.",
    "Mutex cannot be initialized.",
    "Only the worker's parent may call start.",
    "One of the parameters is invalid.",
    "The supplied index is out of bounds.",
    "Parameter %1 must be non-null.",
    "Parameter %1 must be one of the accepted values.",
    "%1 class cannot be instantiated.",
    "End of file was encountered.",
    "There was an error decompressing the data.",
    "Parameter %1 must be non-empty string.",
    "The Proxy class does not implement getProperty. It must be overridden by a subclass.",
    "The Proxy class does not implement setProperty. It must be overridden by a subclass.",
    "The Proxy class does not implement callProperty. It must be overridden by a subclass.",
    "The Proxy class does not implement hasProperty. It must be overridden by a subclass.",
    "The Proxy class does not implement deleteProperty. It must be overridden by a subclass.",
    "The Proxy class does not implement getDescendants. It must be overridden by a subclass.",
    "The Proxy class does not implement nextNameIndex. It must be overridden by a subclass.",
    "The Proxy class does not implement nextName. It must be overridden by a subclass.",
    "The Proxy class does not implement nextValue. It must be overridden by a subclass.",
    "The value %1 is not a valid Array length.",
    "Unable to read object in stream.  The class %1 does not implement tevix.utils.IExternalizable but is aliased to an externalizable class.",
};

} // namespace skarvel
