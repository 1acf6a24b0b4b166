#include "tools/qelc/NativeTableGenerator.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tools/qelc/AbcError.h"

namespace qelc {

using namespace abc;

namespace {

enum class ValueKind { Void, Int, UInt, Bool, Double, String, Namespace, Atom, Object };

struct CppType {
    ValueKind kind = ValueKind::Atom;
    std::string type;  // the C++ type of the unboxed value
};

struct ClassNative {
    std::string cls;       // class-object type
    std::string instance;  // instance type
    std::string construct;
};

struct NativeMethod {
    uint32_t id = 0;
    std::string owner;     // C++ type of the receiver; empty for a package function
    std::string cppName;   // member or free function name
    std::string scriptName;  // for messages: Class.member or package function name
    bool isStatic = false;
};

struct Slot {
    std::string member;
    std::string type;
    std::string scriptName;
    size_t offset = 0;
    size_t size = 0;
};

[[noreturn]] void fail(const std::string& msg) { throw AbcError(0, "nativegen: " + msg); }

std::string identifier(std::string_view s) {
    std::string out;
    for (char c : s) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
    return out;
}

std::string cString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string doubleLiteral(double d) {
    if (std::isnan(d)) return "std::numeric_limits<double>::quiet_NaN()";
    if (std::isinf(d)) return d < 0 ? "-std::numeric_limits<double>::infinity()" : "std::numeric_limits<double>::infinity()";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

class Generator {
public:
    Generator(const AbcFile& abc, const std::vector<uint8_t>& bytes, const NativeGenOptions& o)
        : abc_(abc), bytes_(bytes), o_(o) {}

    NativeGenOutput run();

private:
    // Name and URI of a QName multiname (version mark stripped); false otherwise.
    bool qname(uint32_t mn, std::string* uri, std::string* name) const {
        if (mn == 0 || mn >= abc_.multinames.size()) return false;
        const Multiname& m = abc_.multinames[mn];
        if (m.kind != MnKind::QName || m.ns == 0 || m.ns >= abc_.namespaces.size()) return false;
        std::string_view u;
        splitVersionMark(abc_.stringAt(abc_.namespaces[m.ns].name), &u);
        *uri = std::string(u);
        *name = std::string(abc_.stringAt(m.name));
        return true;
    }
    std::string scriptName(uint32_t mn) const {
        std::string uri, name;
        if (!qname(mn, &uri, &name)) return "#" + std::to_string(mn);
        return uri.empty() ? name : uri + "." + name;
    }
    const Metadata* nativeMetadata(const Trait& t) const {
        for (uint32_t m : t.metadata)
            if (m < abc_.metadata.size() && abc_.stringAt(abc_.metadata[m].name) == "native") return &abc_.metadata[m];
        return nullptr;
    }
    std::string metaValue(const Metadata& md, std::string_view key) const {
        for (const MetadataItem& it : md.items)
            if (abc_.stringAt(it.key) == key) return std::string(abc_.stringAt(it.value));
        return {};
    }
    CppType typeOf(uint32_t mn, bool isReturn) const;
    std::string argExpr(const CppType& t, const std::string& word) const;
    std::string resultExpr(const CppType& t, const std::string& value) const;
    std::string defaultExpr(const CppType& t, const ConstValue& v, const std::string& what) const;

    void collectClasses();
    void collectMethods(const std::vector<Trait>& traits, const std::string& owner, bool isStatic,
                        const std::string& className);
    std::vector<Slot> layoutSlots(const std::vector<Trait>& traits) const;
    void emitSlotStruct(std::ostream& h, const std::string& type, const std::vector<Trait>& traits);
    void emitMethod(std::ostream& s, const NativeMethod& nm);
    void emitTraitsIndex(std::ostringstream& s) const;

    const AbcFile& abc_;
    const std::vector<uint8_t>& bytes_;
    const NativeGenOptions& o_;
    std::map<uint32_t, ClassNative> classes_;  // by class index
    std::vector<NativeMethod> methods_;
    std::set<std::string> slotStructs_;        // C++ types that hold a slot struct
};

CppType Generator::typeOf(uint32_t mn, bool isReturn) const {
    if (mn == 0) return {ValueKind::Atom, "skarvel::Atom"};
    // An applied type such as Vector.<int> is a class type to the VM, which
    // passes (and expects) such values as object pointers, not atoms.
    if (mn < abc_.multinames.size() && abc_.multinames[mn].kind == MnKind::TypeName)
        return {ValueKind::Object, "skarvel::ScriptObject*"};
    std::string uri, name;
    if (!qname(mn, &uri, &name)) return {ValueKind::Atom, "skarvel::Atom"};
    if (uri.empty()) {
        if (name == "int") return {ValueKind::Int, "int32_t"};
        if (name == "uint") return {ValueKind::UInt, "uint32_t"};
        if (name == "Boolean") return {ValueKind::Bool, "bool"};
        if (name == "Number") return {ValueKind::Double, "double"};
        if (name == "String") return {ValueKind::String, "skarvel::String*"};
        if (name == "Namespace") return {ValueKind::Namespace, "skarvel::Namespace*"};
        if (name == "Object") return {ValueKind::Atom, "skarvel::Atom"};
        if (name == "void") return isReturn ? CppType{ValueKind::Void, "void"} : CppType{ValueKind::Atom, "skarvel::Atom"};
    }
    for (const auto& [index, cn] : classes_) {
        std::string u, n;
        if (!cn.instance.empty() && qname(abc_.instances[index].name, &u, &n) && u == uri && n == name)
            return {ValueKind::Object, cn.instance + "*"};
    }
    return {ValueKind::Object, "skarvel::ScriptObject*"};
}

std::string Generator::argExpr(const CppType& t, const std::string& w) const {
    switch (t.kind) {
    case ValueKind::Int: return "static_cast<int32_t>(static_cast<uint32_t>(" + w + "))";
    case ValueKind::UInt: return "static_cast<uint32_t>(" + w + ")";
    case ValueKind::Bool: return "(static_cast<uint32_t>(" + w + ") != 0)";
    case ValueKind::Double: return "std::bit_cast<double>(static_cast<uint64_t>(" + w + "))";
    case ValueKind::Atom: return w;
    default: return "reinterpret_cast<" + t.type + ">(" + w + ")";
    }
}

std::string Generator::resultExpr(const CppType& t, const std::string& v) const {
    switch (t.kind) {
    case ValueKind::Int: return "static_cast<skarvel::Atom>(static_cast<uint32_t>(" + v + "))";
    case ValueKind::UInt: return "static_cast<skarvel::Atom>(" + v + ")";
    case ValueKind::Bool: return "static_cast<skarvel::Atom>((" + v + ") ? 1u : 0u)";
    case ValueKind::Double: return "static_cast<skarvel::Atom>(std::bit_cast<uint64_t>(" + v + "))";
    case ValueKind::Atom: return v;
    default: return "reinterpret_cast<skarvel::Atom>(" + v + ")";
    }
}

std::string Generator::defaultExpr(const CppType& t, const ConstValue& v, const std::string& what) const {
    auto number = [&]() -> double {
        switch (v.kind) {
        case ConstKind::Int: if (v.index < abc_.ints.size()) return abc_.ints[v.index]; break;
        case ConstKind::UInt: if (v.index < abc_.uints.size()) return abc_.uints[v.index]; break;
        case ConstKind::Double: if (v.index < abc_.doubles.size()) return abc_.doubles[v.index]; break;
        default: break;
        }
        fail("default value of " + what + " is not a number");
    };
    bool isNull = v.kind == ConstKind::Null || v.kind == ConstKind::Undefined;
    switch (t.kind) {
    case ValueKind::Int: {
        double d = number();
        if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) fail("default value of " + what + " is not an int");
        return "int32_t(" + std::to_string(static_cast<int32_t>(d)) + ")";
    }
    case ValueKind::UInt: {
        double d = number();
        if (d != std::floor(d) || d < 0 || d > UINT32_MAX) fail("default value of " + what + " is not a uint");
        return "uint32_t(" + std::to_string(static_cast<uint32_t>(d)) + "u)";
    }
    case ValueKind::Double:
        return doubleLiteral(number());
    case ValueKind::Bool:
        if (v.kind == ConstKind::True) return "true";
        if (v.kind == ConstKind::False) return "false";
        fail("default value of " + what + " is not a Boolean");
    case ValueKind::String:
        if (isNull) return "static_cast<skarvel::String*>(nullptr)";
        if (v.kind != ConstKind::Utf8) fail("default value of " + what + " is not a String");
        return "skarvel::nativeConstantString(env, " + std::to_string(v.index) + ")";
    case ValueKind::Namespace:
        if (isNull) return "static_cast<skarvel::Namespace*>(nullptr)";
        return "skarvel::nativeConstantNamespace(env, " + std::to_string(v.index) + ")";
    case ValueKind::Atom:
        if (v.kind == ConstKind::Undefined) return "skarvel::kUndefinedAtom";
        return "skarvel::nativeConstantAtom(env, " + std::to_string(static_cast<int>(v.kind)) + ", " +
               std::to_string(v.index) + ")";
    default:
        if (isNull) return "static_cast<" + t.type + ">(nullptr)";
        fail("default value of " + what + " must be null");
    }
}

void Generator::collectClasses() {
    for (const ScriptInfo& s : abc_.scripts) {
        for (const Trait& t : s.traits) {
            if (t.kind != TraitKind::Class || t.classIndex >= abc_.classes.size()) continue;
            const Metadata* md = nativeMetadata(t);
            if (!md) continue;
            ClassNative cn{metaValue(*md, "cls"), metaValue(*md, "instance"), metaValue(*md, "construct")};
            static const std::set<std::string> kConstruct = {"",      "override", "instance", "abstract",
                                                             "abstract-restricted", "restricted-check",
                                                             "check", "none", "native"};
            if (!kConstruct.count(cn.construct))
                fail("class " + scriptName(t.name) + ": unknown construct value \"" + cn.construct + "\"");
            classes_[t.classIndex] = cn;
        }
    }
}

void Generator::collectMethods(const std::vector<Trait>& traits, const std::string& owner, bool isStatic,
                               const std::string& className) {
    for (const Trait& t : traits) {
        if (t.kind != TraitKind::Method && t.kind != TraitKind::Getter && t.kind != TraitKind::Setter) continue;
        if (t.method >= abc_.methods.size() || !(abc_.methods[t.method].flags & kNative)) continue;
        std::string uri, name;
        qname(t.name, &uri, &name);
        NativeMethod nm;
        nm.id = t.method;
        nm.owner = owner;
        nm.isStatic = isStatic;
        nm.scriptName = className.empty() ? scriptName(t.name) : className + "." + name;
        const Metadata* md = nativeMetadata(t);
        std::string rename;
        if (md)
            for (const MetadataItem& it : md->items)
                if (it.key == 0) rename = std::string(abc_.stringAt(it.value));
        if (!rename.empty()) nm.cppName = rename;
        else if (t.kind == TraitKind::Getter) nm.cppName = "get_" + name;
        else if (t.kind == TraitKind::Setter) nm.cppName = "set_" + name;
        else nm.cppName = name;
        if (!className.empty() && owner.empty())
            fail("native method " + nm.scriptName + " (method " + std::to_string(t.method) + ") belongs to a class without " +
                 (isStatic ? "a cls" : "an instance") + " type in its native metadata");
        if (className.empty() && rename.empty())
            fail("native function " + nm.scriptName + " (method " + std::to_string(t.method) +
                 ") needs [native(\"name\")] naming its implementation");
        methods_.push_back(nm);
    }
}

std::vector<Slot> Generator::layoutSlots(const std::vector<Trait>& traits) const {
    // Runs in this order: 32-bit values, references, Numbers (see the VM's slot layout).
    std::vector<Slot> runs[3];
    std::set<std::string> used;
    for (const Trait& t : traits) {
        if (t.kind != TraitKind::Slot && t.kind != TraitKind::Const && t.kind != TraitKind::Class) continue;
        std::string uri, name;
        qname(t.name, &uri, &name);
        Slot s;
        s.scriptName = name;
        s.member = "m_" + identifier(name);
        if (!used.insert(s.member).second) s.member += "_" + std::to_string(t.slotId);
        int run = 1;
        if (t.kind == TraitKind::Class) {
            s.type = "skarvel::ScriptObject*";
        } else {
            CppType ct = typeOf(t.typeName, false);
            switch (ct.kind) {
            case ValueKind::Int: s.type = "int32_t"; run = 0; break;
            case ValueKind::UInt: s.type = "uint32_t"; run = 0; break;
            case ValueKind::Bool: s.type = "uint32_t"; run = 0; break;  // stored as a 32-bit word
            case ValueKind::Double: s.type = "double"; run = 2; break;
            case ValueKind::Atom: s.type = "uintptr_t"; break;
            case ValueKind::String: s.type = "skarvel::String*"; break;
            case ValueKind::Namespace: s.type = "skarvel::Namespace*"; break;
            default: s.type = "skarvel::ScriptObject*"; break;
            }
        }
        s.size = run == 0 ? 4 : 8;
        runs[run].push_back(s);
    }
    std::vector<Slot> out;
    size_t offset = 0;
    for (int r = 0; r < 3; ++r) {
        if (r > 0) offset = (offset + 7) & ~size_t(7);
        for (Slot& s : runs[r]) {
            s.offset = offset;
            offset += s.size;
            out.push_back(s);
        }
    }
    return out;
}

void Generator::emitSlotStruct(std::ostream& h, const std::string& type, const std::vector<Trait>& traits) {
    std::vector<Slot> slots = layoutSlots(traits);
    if (slots.empty() || type.empty()) return;
    std::string sname = identifier(type) + "Slots";
    slotStructs_.insert(type);
    h << "\n// Declared slots of " << type << ", in the VM's slot order.\n";
    h << "struct " << sname << " {\n";
    for (const Slot& s : slots) h << "    " << s.type << ' ' << s.member << ";\n";
    h << "};\n";
    for (const Slot& s : slots)
        h << "static_assert(offsetof(" << sname << ", " << s.member << ") == " << s.offset << " && sizeof(" << sname
          << "::" << s.member << ") == " << s.size << ", " << cString("slot " + s.scriptName + " of " + type +
                                                                      " does not match the VM's slot layout")
          << ");\n";
}

void Generator::emitMethod(std::ostream& s, const NativeMethod& nm) {
    const MethodInfo& m = abc_.methods[nm.id];
    std::string id = std::to_string(nm.id);
    size_t params = m.paramTypes.size();
    size_t firstOptional = params - std::min(params, m.options.size());
    bool rest = (m.flags & (kNeedRest | kNeedArguments)) != 0;
    CppType ret = typeOf(m.returnType, true);

    std::vector<CppType> types;
    for (uint32_t t : m.paramTypes) types.push_back(typeOf(t, false));

    // Implementation check, in a template so a missing member is a clean false.
    std::string callArgs, declArgs;
    if (nm.owner.empty()) {
        callArgs = "env";
        declArgs = "skarvel::MethodEnv* env";
    }
    for (size_t i = 0; i < params; ++i) {
        if (!callArgs.empty()) callArgs += ", ";
        if (!declArgs.empty()) declArgs += ", ";
        callArgs += "a" + std::to_string(i);
        declArgs += types[i].type + " a" + std::to_string(i);
    }
    if (rest) {
        if (!callArgs.empty()) callArgs += ", ";
        if (!declArgs.empty()) declArgs += ", ";
        callArgs += "rest, restCount";
        declArgs += "skarvel::Atom* rest, int32_t restCount";
    }
    if (!nm.owner.empty()) {
        s << "template <class T>\nconstexpr bool implements_" << id << " = requires(T* self" << (declArgs.empty() ? "" : ", ")
          << declArgs << ") { self->" << nm.cppName << "(" << callArgs << "); };\n";
        s << "static_assert(implements_" << id << "<" << nm.owner << ">, "
          << cString("native method " + nm.scriptName + " (method " + id + ") has no implementation " + nm.owner +
                     "::" + nm.cppName)
          << ");\n";
    }

    s << "skarvel::Atom thunk_" << id << "(skarvel::MethodEnv* env, int32_t argc, skarvel::Atom* argv) {\n";
    s << "    (void)env;\n    (void)argc;\n    (void)argv;\n";
    if (!nm.owner.empty()) s << "    " << nm.owner << "* self = reinterpret_cast<" << nm.owner << "*>(argv[0]);\n";
    for (size_t i = 0; i < params; ++i) {
        std::string word = "argv[" + std::to_string(i + 1) + "]";
        s << "    " << types[i].type << " a" << i << " = ";
        if (i >= firstOptional)
            s << "argc > " << i << " ? " << argExpr(types[i], word) << " : "
              << defaultExpr(types[i], m.options[i - firstOptional],
                             "parameter " + std::to_string(i + 1) + " of " + nm.scriptName);
        else
            s << argExpr(types[i], word);
        s << ";\n";
    }
    if (rest) {
        s << "    skarvel::Atom* rest = argc > " << params << " ? argv + " << params + 1 << " : nullptr;\n";
        s << "    int32_t restCount = argc > " << params << " ? argc - " << params << " : 0;\n";
    }
    std::string call = (nm.owner.empty() ? nm.cppName : "self->" + nm.cppName) + "(" + callArgs + ")";
    if (ret.kind == ValueKind::Void) {
        s << "    " << call << ";\n    return skarvel::kUndefinedAtom;\n";
    } else {
        s << "    return " << resultExpr(ret, call) << ";\n";
    }
    s << "}\n";
    s << "skarvel::Atom twin_" << id << "(skarvel::MethodEnv* env, int32_t argc, skarvel::Atom* argv) {\n"
      << "    skarvel::NativeMethodFrame frame(env);\n"
      << "    return thunk_" << id << "(env, argc, argv);\n}\n\n";
}

NativeGenOutput Generator::run() {
    collectClasses();
    for (const auto& [index, cn] : classes_) {
        std::string cname = scriptName(abc_.instances[index].name);
        collectMethods(abc_.instances[index].traits, cn.instance, false, cname);
        collectMethods(abc_.classes[index].traits, cn.cls, true, cname);
    }
    for (size_t i = 0; i < abc_.instances.size(); ++i) {
        if (classes_.count(static_cast<uint32_t>(i))) continue;
        std::string cname = scriptName(abc_.instances[i].name);
        collectMethods(abc_.instances[i].traits, "", false, cname);
        collectMethods(abc_.classes[i].traits, "", true, cname);
    }
    for (const ScriptInfo& sc : abc_.scripts) collectMethods(sc.traits, "", false, "");
    std::set<uint32_t> bound;
    for (const NativeMethod& nm : methods_)
        if (!bound.insert(nm.id).second) fail("native method " + std::to_string(nm.id) + " is bound twice");
    for (uint32_t i = 0; i < abc_.methods.size(); ++i)
        if ((abc_.methods[i].flags & kNative) && !bound.count(i))
            fail("native method " + std::to_string(i) + " (" + std::string(abc_.stringAt(abc_.methods[i].name)) +
                 ") is not a method, getter or setter of a class or script");

    const std::string& n = o_.name;
    std::ostringstream h;
    h << "// Generated by nativegen for the built-in block \"" << n << "\". Do not edit.\n#pragma once\n\n"
      << "#include <cstddef>\n#include <cstdint>\n\nnamespace skarvel {\nclass String;\nclass Namespace;\n"
      << "class ScriptObject;\nstruct NativeMethodInfo;\nstruct NativeClassInfo;\n}  // namespace skarvel\n";
    for (const auto& [index, cn] : classes_) {
        emitSlotStruct(h, cn.instance, abc_.instances[index].traits);
        emitSlotStruct(h, cn.cls, abc_.classes[index].traits);
    }
    h << "\nextern const skarvel::NativeMethodInfo " << n << "_methodTable[];\n"
      << "extern const skarvel::NativeClassInfo " << n << "_classTable[];\n"
      << "extern const char* const " << n << "_uriList[];\n"
      << "extern const uint8_t " << n << "_abcData[];\n"
      << "extern const uint32_t " << n << "_abcLength;\n"
      << "extern const uint32_t " << n << "_methodCount;\n"
      << "extern const uint32_t " << n << "_classCount;\n"
      << "extern const uint32_t " << n << "_bodyIndex[];\n"
      << "extern const uint32_t " << n << "_bodyCount;\n"
      << "extern const uint32_t " << n << "_methodIndex[];\n"
      << "extern const uint32_t " << n << "_methodIndexCount;\n"
      << "extern const uint32_t " << n << "_stringIndex[];\n"
      << "extern const uint32_t " << n << "_stringIndexCount;\n"
      << "extern const uint32_t " << n << "_multinameIndex[];\n"
      << "extern const uint32_t " << n << "_multinameIndexCount;\n"
      << "extern const uint32_t " << n << "_traitsIndex[];\n";

    std::ostringstream s;
    s << "// Generated by nativegen for the built-in block \"" << n << "\". Do not edit.\n";
    if (!o_.headerInclude.empty()) s << "#include \"" << o_.headerInclude << "\"\n";
    s << "\n#include <bit>\n#include <concepts>\n#include <cstddef>\n#include <cstdint>\n#include <limits>\n\n";
    for (const std::string& inc : o_.includes) s << "#include \"" << inc << "\"\n";
    s << "\n#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"\n\n";
    for (const std::string& u : o_.usings) s << "using namespace " << u << ";\n";
    s << "\nnamespace qel_native_" << identifier(n) << " {\n";
    s << "static_assert(sizeof(skarvel::Atom) == 8, \"argument words hold a double\");\n\n";
    for (const std::string& type : slotStructs_) {
        std::string sname = identifier(type) + "Slots", member = "m_slots_" + identifier(type);
        s << "template <class T>\nconstexpr bool holdsSlots_" << identifier(type) << " = requires(T* t) { { t->" << member
          << " } -> std::same_as<" << sname << "&>; };\n";
        s << "static_assert(holdsSlots_" << identifier(type) << "<" << type << ">, "
          << cString("native class " + type + " must hold its declared slots in a member " + member + " of type " + sname)
          << ");\n\n";
    }
    for (const NativeMethod& nm : methods_) emitMethod(s, nm);
    for (const auto& [index, cn] : classes_)
        if (!cn.cls.empty())
            s << "skarvel::ClassClosure* factory_" << index << "(skarvel::VTable* cvtable) {\n"
              << "    return skarvel::createNativeClass<" << cn.cls << ">(cvtable);\n}\n";
    s << "}  // namespace qel_native_" << identifier(n) << "\n\n";

    std::string ns = "qel_native_" + identifier(n) + "::";
    s << "const skarvel::NativeMethodInfo " << n << "_methodTable[] = {\n";
    for (const NativeMethod& nm : methods_)
        s << "    {&" << ns << "thunk_" << nm.id << ", &" << ns << "twin_" << nm.id << ", " << nm.id << "},\n";
    s << "    {nullptr, nullptr, -1},\n};\n\n";

    s << "const skarvel::NativeClassInfo " << n << "_classTable[] = {\n";
    for (const auto& [index, cn] : classes_) {
        auto sizeOf = [&](const std::string& t) { return t.empty() ? std::string("0") : "sizeof(" + t + ")"; };
        auto slotsOf = [&](const std::string& t) {
            if (t.empty()) return std::string("0");
            if (slotStructs_.count(t)) return "offsetof(" + t + ", m_slots_" + identifier(t) + ")";
            return "sizeof(" + t + ")";
        };
        const std::string& c = cn.construct;
        int custom = (c == "override" || c == "instance") ? 1 : 0;
        int restricted = (c == "abstract-restricted" || c == "restricted-check") ? 1 : 0;
        int abstractBase = (c == "abstract" || c == "abstract-restricted") ? 1 : 0;
        s << "    {" << (cn.cls.empty() ? std::string("nullptr") : "&" + ns + "factory_" + std::to_string(index)) << ", "
          << index << ", static_cast<uint16_t>(" << sizeOf(cn.cls) << "), static_cast<uint16_t>(" << slotsOf(cn.cls)
          << "), static_cast<uint16_t>(" << sizeOf(cn.instance) << "), static_cast<uint16_t>(" << slotsOf(cn.instance)
          << "), " << custom << ", " << restricted << ", " << abstractBase << ", 0},\n";
    }
    s << "    {nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0},\n};\n\n";
    for (const auto& [index, cn] : classes_)
        for (const std::string* t : {&cn.cls, &cn.instance})
            if (!t->empty())
                s << "static_assert(sizeof(" << *t << ") < 65536, "
                  << cString("native type " + *t + " is too large for the class table") << ");\n";

    s << "\nconst char* const " << n << "_uriList[] = {";
    for (const std::string& u : o_.uris) s << cString(u) << ", ";
    s << "nullptr};\n\n";
    s << "const uint8_t " << n << "_abcData[] = {";
    for (size_t i = 0; i < bytes_.size(); ++i) s << (i % 16 == 0 ? "\n    " : " ") << unsigned(bytes_[i]) << ",";
    if (bytes_.empty()) s << "0";
    s << "\n};\n";
    s << "const uint32_t " << n << "_abcLength = " << bytes_.size() << ";\n";
    s << "const uint32_t " << n << "_methodCount = " << abc_.methods.size() << ";\n";
    s << "const uint32_t " << n << "_classCount = " << abc_.classes.size() << ";\n";
    // The method bodies in block order, three words each: the method (bit 31
    // set when the body has exception handlers), the offset of the body and
    // the offset of its activation traits' count. The loader reads the bodies
    // through it instead of walking the section.
    bool indexed = abc_.bodyPositions.size() == abc_.bodies.size();
    s << "\n// method | handlers << 31, body offset, activation traits offset\n";
    s << "const uint32_t " << n << "_bodyIndex[] = {";
    if (indexed) {
        for (size_t i = 0; i < abc_.bodies.size(); ++i) {
            const MethodBody& b = abc_.bodies[i];
            uint32_t word = b.method | (b.exceptions.empty() ? 0u : 0x80000000u);
            s << (i % 4 == 0 ? "\n    " : " ") << word << "u, " << abc_.bodyPositions[i].body << "u, "
              << abc_.bodyPositions[i].traits << "u,";
        }
    }
    if (!indexed || abc_.bodies.empty()) s << "0";
    s << "\n};\n";
    s << "const uint32_t " << n << "_bodyCount = " << (indexed ? abc_.bodies.size() : 0) << ";\n";
    // The method infos, two words each: the offset of the info and its flags
    // byte with the name's string index above it; then the section's end.
    bool methodsIndexed = abc_.methodPositions.size() == abc_.methods.size() && !abc_.methods.empty();
    for (const MethodInfo& m : abc_.methods)
        if (m.name >= (1u << 24)) methodsIndexed = false;
    s << "\n// method info offset, flags | name << 8; the section's end\n";
    s << "const uint32_t " << n << "_methodIndex[] = {";
    if (methodsIndexed) {
        for (size_t i = 0; i < abc_.methods.size(); ++i)
            s << (i % 6 == 0 ? "\n    " : " ") << abc_.methodPositions[i] << "u, "
              << (uint32_t(abc_.methods[i].flags) | (abc_.methods[i].name << 8)) << "u,";
        s << "\n    " << abc_.methodsEnd << "u";
    } else {
        s << "0";
    }
    s << "\n};\n";
    s << "const uint32_t " << n << "_methodIndexCount = " << (methodsIndexed ? abc_.methods.size() : 0) << ";\n";
    // The strings' and the multinames' offsets from index 1, then the end of
    // their section; the count is the block's (the entries and one). A
    // string's entry is two words: its offset, with bit 31 set when its text
    // has a byte above 0x7F, and the runtime's hash of a 7-bit text (0 for
    // the others), so the loader interns it without reading it twice.
    auto emitPositions = [&](const char* what, const std::vector<uint32_t>& at, size_t entries, uint32_t end,
                             const std::vector<std::string>* texts) {
        bool ok = at.size() == entries && entries > 1;
        s << "\nconst uint32_t " << n << "_" << what << "Index[] = {";
        if (ok) {
            size_t perLine = texts ? 6 : 12;
            for (size_t i = 1; i < at.size(); ++i) {
                s << (i % perLine == 1 ? "\n    " : " ");
                if (!texts) {
                    s << at[i] << "u,";
                    continue;
                }
                const std::string& t = (*texts)[i];
                bool sevenBit = true;
                uint32_t hash = 0;
                for (unsigned char c : t) {
                    sevenBit = sevenBit && c < 0x80;
                    // The runtime's string hash over the text's units (as
                    // String::hashLatin1): four bits a unit, the top four
                    // folded back in.
                    hash = uint32_t(int32_t(hash) >> 28) ^ (hash << 4) ^ c;
                }
                s << (at[i] | (sevenBit ? 0u : 0x80000000u)) << "u, " << (sevenBit ? hash : 0u) << "u,";
            }
            s << "\n    " << end << "u";
        } else {
            s << "0";
        }
        s << "\n};\n";
        s << "const uint32_t " << n << "_" << what << "IndexCount = " << (ok ? entries : 0) << ";\n";
    };
    emitPositions("string", abc_.stringPositions, abc_.strings.size(), abc_.stringsEnd, &abc_.strings);
    emitPositions("multiname", abc_.multinamePositions, abc_.multinames.size(), abc_.multinamesEnd, nullptr);
    emitTraitsIndex(s);
    s << "\n#pragma GCC diagnostic pop\n";
    return {h.str(), s.str()};
}

// The instance and class trait lists for the loader, which reads them when a
// class is first used instead of while the block loads, and what the lists
// and bodies give each method, which it makes at first use. The index is the
// class count and the method count; where each class's instance list and
// class list end; then four words a method: what its place in an instance
// or class list gives it (bits 0-4: getter, setter, final, override, sets
// the default XML namespace; from bit 8: 0, or the declaring type, 2i+1 the
// instance and 2i+2 the class of class i); the name it is shown by (the
// negated multiname of the trait that binds it, else its info's string);
// its body's offset (0 without), bit 31 set when the body has exception
// handlers and bit 30 when it declares activation traits; and the offset of
// its body's activation trait list (0 without a body). A block whose lists
// hold what only a read at load handles (a class trait, an exec policy, a
// method in an activation list) gets the index "0".
void Generator::emitTraitsIndex(std::ostringstream& s) const {
    const std::string& n = o_.name;
    const size_t classes = abc_.classes.size(), methods = abc_.methods.size();
    bool ok = classes && methods && abc_.instanceTraitsEnds.size() == classes &&
              abc_.classTraitsEnds.size() == classes && classes < (1u << 22) && methods < (1u << 30);
    std::vector<uint32_t> code(methods, 0), body(methods, 0), activation(methods, 0);
    std::vector<int64_t> name(methods, 0);
    ok = ok && abc_.bodyPositions.size() == abc_.bodies.size();
    for (size_t i = 0; ok && i < abc_.bodies.size(); ++i) {
        const MethodBody& b = abc_.bodies[i];
        const uint32_t at = abc_.bodyPositions[i].body;
        if (b.method >= methods || at == 0 || at >= (1u << 30) || body[b.method]) {
            ok = false;
            break;
        }
        body[b.method] = at | (b.exceptions.empty() ? 0u : 0x80000000u) | (b.traits.empty() ? 0u : 0x40000000u);
        activation[b.method] = abc_.bodyPositions[i].traits;
        for (const Trait& t : b.traits)
            if (t.kind != TraitKind::Slot && t.kind != TraitKind::Const) ok = false;
    }
    for (size_t i = 0; ok && i < methods; ++i) name[i] = abc_.methods[i].name;
    auto metaNamed = [&](const Trait& t, const char* what) {
        for (uint32_t m : t.metadata)
            if (m < abc_.metadata.size() && abc_.stringAt(abc_.metadata[m].name) == what) return true;
        return false;
    };
    auto list = [&](const std::vector<Trait>& traits, uint32_t declarer, bool final) {
        for (const Trait& t : traits) {
            if (declarer && (t.kind == TraitKind::Class || metaNamed(t, "ExecPolicy"))) ok = false;
            if (t.kind != TraitKind::Method && t.kind != TraitKind::Getter && t.kind != TraitKind::Setter) continue;
            if (t.method >= methods) {
                ok = false;
                continue;
            }
            name[t.method] = -int64_t(t.name);
            if (!declarer) continue;
            uint32_t bits = (t.kind == TraitKind::Getter ? 1u : 0u) | (t.kind == TraitKind::Setter ? 2u : 0u) |
                            ((t.attrs & kTraitFinal) || final ? 4u : 0u) | ((t.attrs & kTraitOverride) ? 8u : 0u) |
                            (metaNamed(t, "NeedsDxns") ? 16u : 0u);
            code[t.method] = bits | (declarer << 8);
        }
    };
    for (size_t i = 0; ok && i < classes; ++i) {
        list(abc_.instances[i].traits, uint32_t(2 * i + 1), (abc_.instances[i].flags & kClassFinal) != 0);
        list(abc_.classes[i].traits, uint32_t(2 * i + 2), true);
    }
    for (const ScriptInfo& script : abc_.scripts) list(script.traits, 0, true);
    for (const MethodBody& body : abc_.bodies) list(body.traits, 0, true);
    s << "\n// class and method counts; instance and class list ends; per method: declarer << 8 | flags, name, body, activation\n";
    s << "const uint32_t " << n << "_traitsIndex[] = {";
    if (ok) {
        s << "\n    " << classes << "u, " << methods << "u,";
        for (size_t i = 0; i < classes; ++i)
            s << (i % 6 == 0 ? "\n    " : " ") << abc_.instanceTraitsEnds[i] << "u, " << abc_.classTraitsEnds[i] << "u,";
        for (size_t i = 0; i < methods; ++i)
            s << (i % 3 == 0 ? "\n    " : " ") << code[i] << "u, " << uint32_t(int32_t(name[i])) << "u, " << body[i]
              << "u, " << activation[i] << "u,";
        s << "\n";
    } else {
        s << "0";
    }
    s << "};\n";
}

}  // namespace

NativeGenOutput generateNativeTables(const AbcFile& abc, const std::vector<uint8_t>& bytes,
                                     const NativeGenOptions& options) {
    return Generator(abc, bytes, options).run();
}

}  // namespace qelc
