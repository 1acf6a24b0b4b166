// The VM's built-in block as the build produces it: it reads and validates,
// holds every class id at its place (checked against abc/vm/class-ids.txt and
// vm/BuiltinClassIds.h), and its native tables can be generated.
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/ClassIds.h"
#include "tools/qelc/Compiler.h"
#include "tools/qelc/NativeTableGenerator.h"
#include "tools/qelc/Validator.h"
#include "vm/BuiltinClassIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace qelc;
using namespace qelc::abc;

// QEL_VM_ABC, else where the build puts the block next to this program.
fs::path blockPath() {
    // The variable wins without a check that the file exists. A wrong path shows up later as empty
    // bytes, which SetUp reports together with the path.
    if (const char* env = std::getenv("QEL_VM_ABC")) return env;
    std::error_code ec;
    // With the error code overload a failed read gives an empty path and no exception. For a
    // program at out/tests/prog the block is looked for at out/abc/vm/vm/builtin.abc.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "abc/vm/vm/builtin.abc";
}

fs::path sourcePath(const std::string& rel) {
    // Allows the tests to be started from the source root or from one or two directories below it;
    // the first base that has the file wins.
    for (fs::path base : {fs::path("."), fs::path(".."), fs::path("../..")})
        if (fs::exists(base / rel)) return base / rel;
    // Nothing matched, so the relative path goes back as it came and the caller's attempt to read
    // it reports the failure.
    return rel;
}

std::vector<uint8_t> readBytes(const fs::path& p) {
    // A missing file is no error here: the stream yields no characters and the vector stays empty.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes and the id table are read once for the suite, while the block is parsed anew before
// each test, so a test has an AbcFile of its own.
class VmBlock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = readBytes(blockPath());
        std::string text;
        // The table is wanted by the id test, which compares it with the header and the block. It
        // is parsed here once, and the parser's own message is shown on failure.
        ASSERT_TRUE(readFile(sourcePath("abc/vm/class-ids.txt").string(), text));
        std::string err;
        ASSERT_TRUE(parseClassIds(text, ids_, err)) << err;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // parsed block. The check has to come before readAbc, which would otherwise report a mere
        // missing file as corrupt data.
        ASSERT_FALSE(bytes_.empty()) << "no block at " << blockPath();
        abc_ = readAbc(bytes_);
    }
    std::string nameOf(uint32_t mn) const {
        // Expects a name with a single namespace, as class names have; m.ns is used directly as an
        // index into the namespaces.
        const Multiname& m = abc_.multinames[mn];
        const Namespace& ns = abc_.namespaces[m.ns];
        std::string name(abc_.stringAt(m.name));
        // The URI of a private namespace is left out, so a helper class compares as private:: and
        // its name whichever source file it comes from.
        if (ns.kind == NsKind::Private) return "private::" + name;
        return qualifiedClassName(std::string(abc_.stringAt(ns.name)), name);
    }
    std::string classNameAt(size_t id) const { return nameOf(abc_.instances[id].name); }

    static std::vector<uint8_t> bytes_;
    static ClassIdTable ids_;
    AbcFile abc_;
};

std::vector<uint8_t> VmBlock::bytes_;
ClassIdTable VmBlock::ids_;

// Every id with its enumerator, whether its class is written yet and whether
// it has a native class record (script-only classes and interfaces do not).
struct IdCase {
    // Has to equal the row's own index in kIds, which the id test checks.
    skarvel::BuiltinClassId id;
    const char* name;
    // When false, the block holds a placeholder named by reservedClassName at this index, so the
    // ids after it keep their places.
    bool written;
    // Decides in both directions: a native class must have a record in the generated class table,
    // and any other must have none.
    bool native;
    bool filePrivate = false; // a helper of the block, in its file's private namespace
};
// The rows stand in id order, because one index is used for this table, for the ids read from the
// text file and for the classes of the block. A new class needs its row at the matching index, not
// simply at the end of its group.
const IdCase kIds[] = {
    {skarvel::kObjectClassId, "Object", true, true},
    {skarvel::kClassClassId, "Class", true, true},
    {skarvel::kFunctionClassId, "Function", true, true},
    {skarvel::kNamespaceClassId, "Namespace", true, true},
    {skarvel::kBooleanClassId, "Boolean", true, true},
    {skarvel::kNumberClassId, "Number", true, true},
    {skarvel::kIntClassId, "int", true, true},
    {skarvel::kUIntClassId, "uint", true, true},
    {skarvel::kStringClassId, "String", true, true},
    {skarvel::kArrayClassId, "Array", true, true},
    {skarvel::kVectorClassId, "__AS3__.vec.Vector", true, true},
    {skarvel::kObjectVectorClassId, "__AS3__.vec.Vector$object", true, true},
    {skarvel::kIntVectorClassId, "__AS3__.vec.Vector$int", true, true},
    {skarvel::kUIntVectorClassId, "__AS3__.vec.Vector$uint", true, true},
    {skarvel::kDoubleVectorClassId, "__AS3__.vec.Vector$double", true, true},
    {skarvel::kMethodClosureClassId, "MethodClosure", true, true, true},
    {skarvel::kMathClassId, "Math", true, true},
    {skarvel::kErrorClassId, "Error", true, true},
    {skarvel::kDefinitionErrorClassId, "DefinitionError", true, true},
    {skarvel::kEvalErrorClassId, "EvalError", true, true},
    {skarvel::kRangeErrorClassId, "RangeError", true, true},
    {skarvel::kReferenceErrorClassId, "ReferenceError", true, true},
    {skarvel::kSecurityErrorClassId, "SecurityError", true, true},
    {skarvel::kSyntaxErrorClassId, "SyntaxError", true, true},
    {skarvel::kTypeErrorClassId, "TypeError", true, true},
    {skarvel::kURIErrorClassId, "URIError", true, true},
    {skarvel::kVerifyErrorClassId, "VerifyError", true, true},
    {skarvel::kUninitializedErrorClassId, "UninitializedError", true, true},
    {skarvel::kArgumentErrorClassId, "ArgumentError", true, true},
    {skarvel::kIOErrorClassId, "tevix.errors.IOError", true, false},
    {skarvel::kMemoryErrorClassId, "tevix.errors.MemoryError", true, false},
    {skarvel::kIllegalOperationErrorClassId, "tevix.errors.IllegalOperationError", true, false},
    {skarvel::kEOFErrorClassId, "tevix.errors.EOFError", true, false},
    {skarvel::kRegExpClassId, "RegExp", true, true},
    {skarvel::kDateClassId, "Date", true, true},
    {skarvel::kXMLClassId, "XML", true, true},
    {skarvel::kXMLListClassId, "XMLList", true, true},
    {skarvel::kQNameClassId, "QName", true, true},
    {skarvel::kIDataInputClassId, "tevix.utils.IDataInput", true, false},
    {skarvel::kIDataOutputClassId, "tevix.utils.IDataOutput", true, false},
    {skarvel::kJSONClassId, "JSON", true, true},
    {skarvel::kWalkerClassId, "Walker", true, false, true},
    {skarvel::kProxyClassId, "tevix.utils.Proxy", true, true},
    {skarvel::kDictionaryClassId, "tevix.utils.Dictionary", true, true},
    {skarvel::kIExternalizableClassId, "tevix.utils.IExternalizable", true, false},
    {skarvel::kIDynamicPropertyOutputClassId, "tevix.net.IDynamicPropertyOutput", true, false},
    {skarvel::kIDynamicPropertyWriterClassId, "tevix.net.IDynamicPropertyWriter", true, false},
    {skarvel::kObjectEncodingClassId, "tevix.net.ObjectEncoding", true, true},
    {skarvel::kObjectInputClassId, "ObjectInput", true, true, true},
    {skarvel::kObjectOutputClassId, "ObjectOutput", true, true, true},
    {skarvel::kMutexClassId, "tevix.concurrent.Mutex", true, true},
    {skarvel::kConditionClassId, "tevix.concurrent.Condition", true, true},
    {skarvel::kCompressionAlgorithmClassId, "tevix.utils.CompressionAlgorithm", true, false},
    {skarvel::kEndianClassId, "tevix.utils.Endian", true, false},
    {skarvel::kByteArrayClassId, "tevix.utils.ByteArray", true, true},
    {skarvel::kReserved55ClassId, "", false, false},
    {skarvel::kDynamicPropertyOutputClassId, "DynamicPropertyOutput", true, true, true},
};

TEST_F(VmBlock, ReadsAndValidates) {
    EXPECT_EQ(abc_.majorVersion, 46);
    EXPECT_EQ(abc_.minorVersion, 16);
    auto issues = validateAbc(abc_);
    EXPECT_TRUE(issues.empty()) << formatIssues(abc_, issues);
}

TEST_F(VmBlock, HeaderTableAndBlockAgreeOnEveryId) {
    // The three sizes are fatal checks since the loop uses one index for all the tables; a shorter
    // one would be read past its end.
    ASSERT_EQ(std::size(kIds), size_t(skarvel::kBuiltinClassIdCount));
    ASSERT_EQ(ids_.size(), size_t(skarvel::kBuiltinClassIdCount));
    ASSERT_EQ(abc_.classes.size(), size_t(skarvel::kBuiltinClassIdCount));
    for (size_t i = 0; i < std::size(kIds); ++i) {
        const IdCase& c = kIds[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(size_t(c.id), i);
        EXPECT_EQ(ids_[i], c.name);
        if (c.written) {
            EXPECT_EQ(classNameAt(i), (c.filePrivate ? "private::" : "") + std::string(c.name));
        } else {
            // The placeholder name is built from the index, so a reserved entry that moved to
            // another id would be noticed.
            EXPECT_EQ(classNameAt(i), "private::" + reservedClassName(i));
        }
    }
}

// The VM resolves a class's base and interfaces when it reads the class.
TEST_F(VmBlock, BasesAndInterfacesComeFirst) {
    // Holds the classes met so far by name. A class is entered after its own check, so it cannot
    // count as its own predecessor.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < abc_.instances.size(); ++i) {
        const InstanceInfo& in = abc_.instances[i];
        SCOPED_TRACE(classNameAt(i));
        // Only Object and interfaces have no base.
        if (i == 0) {
            EXPECT_EQ(in.superName, 0u);
        } else if (!(in.flags & kClassInterface)) {
            ASSERT_NE(in.superName, 0u);
        }
        // The base is treated like one more interface: both have to be earlier in the block. For a
        // class at index 9 with one interface and a base, two names must be found among indexes 0
        // to 8.
        std::vector<uint32_t> before = in.interfaces;
        if (in.superName) before.push_back(in.superName);
        for (uint32_t mn : before) {
            // The lookup goes by resolved name and not by multiname index, so a reference made
            // through a different pool entry with the same name still matches.
            auto it = index.find(nameOf(mn));
            EXPECT_TRUE(it != index.end()) << nameOf(mn) << " is not an earlier class";
        }
        // operator[] overwrites without complaint, so a repeated name is not reported here; the id
        // test compares the names one by one.
        index[classNameAt(i)] = i;
    }
}

TEST_F(VmBlock, EntryScriptDefinesObjectAndClass) {
    ASSERT_FALSE(abc_.scripts.empty());
    // The last script of a block is its entry script. The comparison is of ordered lists, so
    // Object has to be defined before Class.
    std::vector<uint32_t> classes;
    for (const Trait& t : abc_.scripts.back().traits)
        if (t.kind == TraitKind::Class) classes.push_back(t.classIndex);
    EXPECT_EQ(classes, (std::vector<uint32_t>{skarvel::kObjectClassId, skarvel::kClassClassId}));
}

TEST_F(VmBlock, NativeTablesGenerate) {
    // A block without any native method would make the rest of the test meaningless, so at least
    // one is required before the tables are generated.
    size_t natives = 0;
    for (const MethodInfo& m : abc_.methods)
        if (m.flags & kNative) ++natives;
    EXPECT_GT(natives, 0u);

    NativeGenOptions o;
    o.name = "vm";
    // The generated uriList is expected to repeat these names in this order and to end in nullptr,
    // so the list and the expected text below have to change together.
    o.uris = {"__AS3__.vec", "avm2.intrinsics.memory", "skarvel", "tevix.concurrent", "tevix.errors", "tevix.net",
              "tevix.utils"};
    NativeGenOutput out = generateNativeTables(abc_, bytes_, o);
    EXPECT_NE(out.source.find("vm_uriList[] = {\"__AS3__.vec\", \"avm2.intrinsics.memory\", \"skarvel\", "
                              "\"tevix.concurrent\", \"tevix.errors\", \"tevix.net\", \"tevix.utils\", nullptr};"),
              std::string::npos);
    // a class-table record for each native class written so far
    for (const IdCase& c : kIds) {
        bool native = c.written && c.native;
        // For id 5 the text is "factory_5, 5,". The comma right after the first number keeps it
        // from matching inside the record of id 55.
        std::string record = "factory_" + std::to_string(int(c.id)) + ", " + std::to_string(int(c.id)) + ",";
        // Compares found with wanted, so a surplus record fails the test just as a missing one
        // does.
        EXPECT_EQ(out.source.find(record) != std::string::npos, native) << c.name;
    }
    // a few bindings that the class objects' authors rely on
    for (const char* impl : {"ObjectClass::_hasOwnProperty", "FunctionObject::apply", "StringClass::fromCharCode",
                             "String::_indexOf", "ArrayClass::_sortOn", "ArrayObject::push", "MathClass::_min",
                             "NumberClass::_convert", "ErrorObject::getStackTrace", "ErrorClass::getErrorMessage",
                             "Namespace::get_uri", "ClassClosure::get_prototype"})
        EXPECT_NE(out.source.find(std::string("has no implementation ") + impl + "\""), std::string::npos) << impl;
    // The header side is checked too: the slots of the error objects have to be declared there as
    // a struct.
    EXPECT_NE(out.header.find("struct ErrorObjectSlots {"), std::string::npos);
}

}  // namespace
