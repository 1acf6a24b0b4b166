/*
 * Renders an ABC block, or the blocks inside a SWF movie, as readable text. The input is first
 * parsed into a model, then the constant pools, methods, metadata, classes, scripts and bodies are
 * printed in that order, with each body's code decoded one instruction at a time. Pool indexes are
 * resolved to text by small formatters that call each other: a multiname needs its namespace,
 * which needs its string. These formatters print a marker for an index outside its pool, so one
 * bad reference does not end the dump.
 */
#include "tools/qelc/Disassembler.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/Opcodes.h"
#include "tools/qelc/SwfWrapper.h"

namespace qelc {

using namespace abc;

namespace {

// Escapes a string so that it stays on one output line: a newline byte comes out as \x0A, and a
// quote or backslash gets a backslash in front. Bytes from 0x80 up pass through unchanged, which
// keeps UTF-8 text intact.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative, pass
        // the u < 0x20 test and be escaped as control characters.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Returned in place of the formatted entry, so the reader of the dump sees the offending number,
// for example #bad(12).
std::string badIndex(uint32_t i) { return "#bad(" + std::to_string(i) + ")"; }

const char* nsKindName(NsKind k) {
    switch (k) {
    case NsKind::Private: return "private";
    case NsKind::Namespace: return "namespace";
    case NsKind::PackageNamespace: return "package";
    case NsKind::PackageInternal: return "internal";
    case NsKind::Protected: return "protected";
    case NsKind::Explicit: return "explicit";
    case NsKind::StaticProtected: return "staticprotected";
    }
    return "?";
}

std::string formatString(const AbcFile& abc, uint32_t i) {
    // Index 0 means that there is no string. It prints differently from an empty string stored in
    // the pool, which comes out as a pair of quotes.
    if (i == 0) return "(none)";
    if (i >= abc.strings.size()) return badIndex(i);
    return quoted(abc.strings[i]);
}

std::string formatNsSet(const AbcFile& abc, uint32_t i) {
    // Unlike namespaces and multinames, where 0 prints as a wildcard, a set index of 0 counts as
    // bad.
    if (i == 0 || i >= abc.nsSets.size()) return badIndex(i);
    std::string out = "{";
    const auto& set = abc.nsSets[i].namespaces;
    for (size_t k = 0; k < set.size(); ++k) {
        if (k) out += ", ";
        out += formatNamespace(abc, set[k]);
    }
    return out + "}";
}

// Builds the text by kind: parts that the instruction stream supplies at run time appear as [rtns]
// and [rtname], and attribute names start with @. A type name formats its base and its parameters
// by calling this function again with depth + 1.
std::string formatMultinameDepth(const AbcFile& abc, uint32_t i, int depth) {
    if (i == 0) return "*";
    if (i >= abc.multinames.size()) return badIndex(i);
    // Type names refer to other multinames by index and could form a cycle, which would recurse
    // without end. Depths 0 to 8 are expanded and depth 9 prints "...".
    if (depth > 8) return "...";
    const Multiname& m = abc.multinames[i];
    // The local name is inserted raw, without quotes or escapes, unlike the namespace URI beside
    // it. Name index 0 is the wildcard.
    std::string name = m.name == 0 ? "*" : (m.name < abc.strings.size() ? abc.strings[m.name] : badIndex(m.name));
    std::string at = m.isAttribute() ? "@" : "";
    switch (m.kind) {
    case MnKind::QName: case MnKind::QNameA:
        return at + (m.ns == 0 ? std::string("*") : formatNamespace(abc, m.ns)) + "::" + name;
    case MnKind::RTQName: case MnKind::RTQNameA:
        return at + "[rtns]::" + name;
    case MnKind::RTQNameL: case MnKind::RTQNameLA:
        return at + "[rtns]::[rtname]";
    case MnKind::Multiname: case MnKind::MultinameA:
        return at + formatNsSet(abc, m.nsSet) + "::" + name;
    case MnKind::MultinameL: case MnKind::MultinameLA:
        return at + formatNsSet(abc, m.nsSet) + "::[rtname]";
    case MnKind::TypeName: {
        std::string out = formatMultinameDepth(abc, m.base, depth + 1) + ".<";
        for (size_t k = 0; k < m.params.size(); ++k) {
            if (k) out += ", ";
            out += formatMultinameDepth(abc, m.params[k], depth + 1);
        }
        return out + ">";
    }
    }
    return "?";
}

std::string formatDouble(double d) {
    // NaN and infinities are handled first because the text printf gives for them varies between C
    // libraries.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    char buf[40];
    // Seventeen significant digits are enough to read the same double back; the price is that 0.1
    // prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

std::string formatConst(const AbcFile& abc, const ConstValue& v) {
    // Shared bounds check for the numeric pools. Entry 0 is reserved in them, so an index of 0 is
    // reported as bad, just like one past the end.
    auto pick = [&](auto& pool, auto fmt) -> std::string {
        if (v.index == 0 || v.index >= pool.size()) return badIndex(v.index);
        return fmt(pool[v.index]);
    };
    switch (v.kind) {
    case ConstKind::Undefined: return "undefined";
    case ConstKind::Utf8: return formatString(abc, v.index);
    case ConstKind::Int: return pick(abc.ints, [](int32_t x) { return std::to_string(x); });
    // The suffix tells a uint default from an int one: 5 prints as 5u here and as 5 in the case
    // above.
    case ConstKind::UInt: return pick(abc.uints, [](uint32_t x) { return std::to_string(x) + "u"; });
    case ConstKind::Double: return pick(abc.doubles, formatDouble);
    case ConstKind::False: return "false";
    case ConstKind::True: return "true";
    case ConstKind::Null: return "null";
    case ConstKind::PrivateNs: case ConstKind::Namespace: case ConstKind::PackageNamespace:
    case ConstKind::PackageInternalNs: case ConstKind::ProtectedNs: case ConstKind::ExplicitNs:
    case ConstKind::StaticProtectedNs:
        return formatNamespace(abc, v.index);
    }
    return "kind(" + std::to_string(static_cast<int>(v.kind)) + ")";
}

const char* traitKindName(TraitKind k) {
    switch (k) {
    case TraitKind::Slot: return "slot";
    case TraitKind::Method: return "method";
    case TraitKind::Getter: return "getter";
    case TraitKind::Setter: return "setter";
    case TraitKind::Class: return "class";
    case TraitKind::Function: return "function";
    case TraitKind::Const: return "const";
    }
    return "?";
}

void dumpTraits(const AbcFile& abc, const std::vector<Trait>& traits, const char* indent, std::ostream& out) {
    for (const Trait& t : traits) {
        out << indent << traitKindName(t.kind) << ' ' << formatMultiname(abc, t.name);
        switch (t.kind) {
        case TraitKind::Slot: case TraitKind::Const:
            out << " slot_id=" << t.slotId << " type=" << formatMultiname(abc, t.typeName);
            // Value index 0 means that the slot has no initial value, so the value's kind is
            // ignored in that case.
            if (t.value.index != 0) out << " value=" << formatConst(abc, t.value);
            break;
        case TraitKind::Method: case TraitKind::Getter: case TraitKind::Setter:
            out << " disp_id=" << t.dispId << " method=" << t.method;
            break;
        case TraitKind::Class:
            out << " slot_id=" << t.slotId << " class=" << t.classIndex;
            break;
        case TraitKind::Function:
            out << " slot_id=" << t.slotId << " function=" << t.function;
            break;
        }
        if (t.attrs & kTraitFinal) out << " final";
        if (t.attrs & kTraitOverride) out << " override";
        for (uint32_t m : t.metadata) out << " [metadata " << m << "]";
        out << '\n';
    }
}

// Bit i of the flags selects names[i], so the table order must follow the bit order. For example
// 0x09 has bits 0 and 3 set and gives NEED_ARGUMENTS|HAS_OPTIONAL.
std::string methodFlags(uint8_t f) {
    static const char* names[8] = {"NEED_ARGUMENTS", "NEED_ACTIVATION", "NEED_REST", "HAS_OPTIONAL",
                                   "IGNORE_REST", "NATIVE", "SET_DXNS", "HAS_PARAM_NAMES"};
    std::string out;
    for (int i = 0; i < 8; ++i)
        if (f & (1 << i)) out += (out.empty() ? "" : "|") + std::string(names[i]);
    return out;
}

// Turns one decoded operand into text according to its declared kind. The body is passed in
// because exception operands index that body's own handler table, while pool operands index the
// block.
std::string operandText(const AbcFile& abc, const MethodBody& body, Operand kind, uint32_t v) {
    switch (kind) {
    // Signed operands arrive in an unsigned variable, so the cast restores the sign: 0xFFFFFFFF
    // prints as -1.
    case Operand::S8: case Operand::Offset: return std::to_string(static_cast<int32_t>(v));
    case Operand::String: return formatString(abc, v);
    // The trailing test on v rejects the reserved entry 0 as well as indexes past the end.
    case Operand::Int: return v < abc.ints.size() && v ? std::to_string(abc.ints[v]) : badIndex(v);
    case Operand::UInt: return v < abc.uints.size() && v ? std::to_string(abc.uints[v]) : badIndex(v);
    case Operand::Double: return v < abc.doubles.size() && v ? formatDouble(abc.doubles[v]) : badIndex(v);
    case Operand::Namespace: return formatNamespace(abc, v);
    case Operand::Multiname: return formatMultiname(abc, v);
    case Operand::Method: return "method " + std::to_string(v);
    case Operand::Class: return "class " + std::to_string(v);
    case Operand::Exception:
        return "handler " + std::to_string(v) + (v < body.exceptions.size() ? "" : " (bad)");
    case Operand::Local: return "r" + std::to_string(v);
    case Operand::ArgCount: return "argc=" + std::to_string(v);
    case Operand::DispId: return "disp " + std::to_string(v);
    default: return std::to_string(v);
    }
}

}  // namespace

std::string formatNamespace(const AbcFile& abc, uint32_t i) {
    if (i == 0) return "*";
    if (i >= abc.namespaces.size()) return badIndex(i);
    const Namespace& ns = abc.namespaces[i];
    std::string uri = ns.name == 0 ? std::string("(none)")
                                   : (ns.name < abc.strings.size() ? quoted(abc.strings[ns.name]) : badIndex(ns.name));
    std::string out = std::string(nsKindName(ns.kind)) + ":" + uri;
    // Two private namespaces with the same URI are still different namespaces. Adding the pool
    // index keeps them apart in the dump, as in private:"a"#3 and private:"a"#7.
    if (ns.kind == NsKind::Private) out += "#" + std::to_string(i);  // private namespaces are distinct
    return out;
}

std::string formatMultiname(const AbcFile& abc, uint32_t i) { return formatMultinameDepth(abc, i, 0); }

// Walks the code linearly from offset 0. Each line starts with the byte offset of its instruction,
// and the decoded length leads to the next one.
void disassembleCode(const AbcFile& abc, const MethodBody& body, std::ostream& out) {
    size_t pos = 0;
    const uint8_t* code = body.code.data();
    size_t len = body.code.size();
    Instruction ins;
    std::string err;
    while (pos < len) {
        char off[32];
        std::snprintf(off, sizeof off, "%6zu  ", pos);
        out << "        " << off;
        // After a failed decode the length of the instruction is unknown, so the start of the next
        // one cannot be found. The opcode name and the reason are printed and the rest of this
        // body is skipped; the caller still goes on with its exceptions and traits.
        if (!decodeInstruction(code, len, pos, ins, &err)) {
            out << opInfo(code[pos]).name << "  ; " << err << '\n';
            return;
        }
        const OpInfo& info = opInfo(ins.op);
        out << info.name;
        // lookupswitch has a variable number of targets, which the operand loop below cannot
        // express. Entry 0 of targets is the default and the cases follow, so targets of 40, 12,
        // 20 print as default:40 cases:[12, 20].
        if (ins.op == static_cast<uint8_t>(Op::lookupswitch)) {
            out << " default:" << ins.targets[0] << " cases:[";
            for (size_t k = 1; k < ins.targets.size(); ++k) out << (k > 1 ? ", " : "") << ins.targets[k];
            out << ']';
        } else {
            for (int k = 0; k < info.operandCount(); ++k) {
                // Branches print the target from ins.targets instead of the operand value, which
                // is why offsets do not go through operandText here.
                if (info.operands[k] == Operand::Offset) out << " ->" << ins.targets[0];
                else out << ' ' << operandText(abc, body, info.operands[k], ins.operands[k]);
            }
        }
        out << '\n';
        pos += ins.length;
    }
}

// Pool listings start at 1 because entry 0 is reserved, yet the count in each heading is the full
// vector size: ints (3) is followed by entries 1 and 2. Methods, metadata, classes, scripts and
// bodies are numbered from 0.
void disassembleAbc(const AbcFile& abc, std::ostream& out) {
    out << "abc version " << abc.majorVersion << '.' << abc.minorVersion << '\n';
    out << "ints (" << abc.ints.size() << ")\n";
    for (size_t i = 1; i < abc.ints.size(); ++i) out << "    [" << i << "] " << abc.ints[i] << '\n';
    out << "uints (" << abc.uints.size() << ")\n";
    for (size_t i = 1; i < abc.uints.size(); ++i) out << "    [" << i << "] " << abc.uints[i] << '\n';
    out << "doubles (" << abc.doubles.size() << ")\n";
    for (size_t i = 1; i < abc.doubles.size(); ++i) out << "    [" << i << "] " << formatDouble(abc.doubles[i]) << '\n';
    out << "strings (" << abc.strings.size() << ")\n";
    for (size_t i = 1; i < abc.strings.size(); ++i) out << "    [" << i << "] " << quoted(abc.strings[i]) << '\n';
    out << "namespaces (" << abc.namespaces.size() << ")\n";
    for (uint32_t i = 1; i < abc.namespaces.size(); ++i)
        out << "    [" << i << "] " << formatNamespace(abc, i) << '\n';
    out << "namespace sets (" << abc.nsSets.size() << ")\n";
    for (uint32_t i = 1; i < abc.nsSets.size(); ++i) out << "    [" << i << "] " << formatNsSet(abc, i) << '\n';
    out << "multinames (" << abc.multinames.size() << ")\n";
    for (uint32_t i = 1; i < abc.multinames.size(); ++i)
        out << "    [" << i << "] " << formatMultiname(abc, i) << '\n';

    out << "methods (" << abc.methods.size() << ")\n";
    for (size_t i = 0; i < abc.methods.size(); ++i) {
        const MethodInfo& m = abc.methods[i];
        out << "    [" << i << "] " << formatString(abc, m.name) << " (";
        for (size_t p = 0; p < m.paramTypes.size(); ++p) {
            if (p) out << ", ";
            // Names can be absent or fewer than the parameters, so this check has to come before
            // the lookup.
            if (p < m.paramNames.size()) out << abc.stringAt(m.paramNames[p]) << ':';
            out << formatMultiname(abc, m.paramTypes[p]);
            // Default values belong to the last parameters. With 3 parameters and 1 option
            // firstOpt is 2, so only the third parameter shows options[0]. The min() keeps the
            // unsigned subtraction from wrapping when there are more options than parameters;
            // firstOpt is then 0.
            size_t firstOpt = m.paramTypes.size() - std::min(m.paramTypes.size(), m.options.size());
            if (p >= firstOpt) out << " = " << formatConst(abc, m.options[p - firstOpt]);
        }
        out << "): " << formatMultiname(abc, m.returnType);
        if (m.flags) out << "  flags=" << methodFlags(m.flags);
        out << '\n';
    }
    out << "metadata (" << abc.metadata.size() << ")\n";
    for (size_t i = 0; i < abc.metadata.size(); ++i) {
        const Metadata& md = abc.metadata[i];
        out << "    [" << i << "] " << abc.stringAt(md.name) << '(';
        for (size_t k = 0; k < md.items.size(); ++k) {
            if (k) out << ", ";
            // Key index 0 marks an item without a key, so the value is printed alone.
            if (md.items[k].key) out << abc.stringAt(md.items[k].key) << '=';
            out << formatString(abc, md.items[k].value);
        }
        out << ")\n";
    }
    out << "classes (" << abc.classes.size() << ")\n";
    // An instance and the class with the same index describe one class together. The loop runs
    // over the instances, so each access to classes is guarded in case that vector is shorter.
    for (size_t i = 0; i < abc.instances.size(); ++i) {
        const InstanceInfo& in = abc.instances[i];
        out << "    [" << i << "] " << formatMultiname(abc, in.name);
        if (in.superName) out << " extends " << formatMultiname(abc, in.superName);
        for (size_t k = 0; k < in.interfaces.size(); ++k)
            out << (k ? ", " : " implements ") << formatMultiname(abc, in.interfaces[k]);
        if (in.flags & kClassSealed) out << " sealed";
        if (in.flags & kClassFinal) out << " final";
        if (in.flags & kClassInterface) out << " interface";
        if (in.protectedNs) out << " protected_ns=" << formatNamespace(abc, in.protectedNs);
        out << " iinit=" << in.iinit;
        if (i < abc.classes.size()) out << " cinit=" << abc.classes[i].cinit;
        out << '\n';
        out << "      instance traits:\n";
        dumpTraits(abc, in.traits, "        ", out);
        if (i < abc.classes.size()) {
            out << "      class traits:\n";
            dumpTraits(abc, abc.classes[i].traits, "        ", out);
        }
    }
    out << "scripts (" << abc.scripts.size() << ")\n";
    for (size_t i = 0; i < abc.scripts.size(); ++i) {
        out << "    [" << i << "] init=" << abc.scripts[i].init << '\n';
        dumpTraits(abc, abc.scripts[i].traits, "        ", out);
    }
    out << "bodies (" << abc.bodies.size() << ")\n";
    for (size_t i = 0; i < abc.bodies.size(); ++i) {
        const MethodBody& b = abc.bodies[i];
        out << "    [" << i << "] method=" << b.method;
        // The method index comes from the input, so it is checked before it is used to fetch the
        // name.
        if (b.method < abc.methods.size()) out << ' ' << formatString(abc, abc.methods[b.method].name);
        out << " max_stack=" << b.maxStack << " local_count=" << b.localCount
            << " init_scope_depth=" << b.initScopeDepth << " max_scope_depth=" << b.maxScopeDepth
            << " code_length=" << b.code.size() << '\n';
        disassembleCode(abc, b, out);
        for (size_t k = 0; k < b.exceptions.size(); ++k) {
            const ExceptionInfo& e = b.exceptions[k];
            // Without the varName test a handler that has no variable would show "*", which is
            // what formatMultiname gives for index 0.
            out << "        exception[" << k << "] from=" << e.from << " to=" << e.to << " target=" << e.target
                << " type=" << formatMultiname(abc, e.excType)
                << " name=" << (e.varName ? formatMultiname(abc, e.varName) : std::string("(none)")) << '\n';
        }
        if (!b.traits.empty()) {
            out << "      activation traits:\n";
            dumpTraits(abc, b.traits, "        ", out);
        }
    }
}

// Picks the SWF or the bare ABC path from the leading bytes. An AbcError ends the dump with an
// error line and a false result, but text written before it stays in the stream; in a movie, the
// blocks after the defective one are not printed. Other exception types pass through to the
// caller.
bool disassemble(const std::vector<uint8_t>& bytes, std::ostream& out) {
    try {
        if (swf::isSwf(bytes.data(), bytes.size())) {
            swf::SwfMovie movie = swf::readSwf(bytes);
            // The frame rate is an 8.8 fixed-point number, so dividing by 256 gives frames per
            // second: 7808 prints as 30.5.
            out << "swf " << movie.signature << "WS version " << int(movie.version) << " length "
                << movie.fileLength << " frame " << movie.frame.xmin << ',' << movie.frame.ymin << ' '
                << movie.frame.xmax << ',' << movie.frame.ymax << " rate " << (movie.frameRate88 / 256.0)
                << " frames " << movie.frameCount << '\n';
            for (const swf::SwfTag& t : movie.tags) out << "tag " << t.code << " length " << t.body.size() << '\n';
            for (const swf::SymbolClassEntry& e : swf::symbolClasses(movie))
                out << "symbol " << e.id << ' ' << quoted(e.name) << '\n';
            for (const swf::AbcBlock& b : swf::abcBlocks(movie)) {
                out << "\nabc block " << quoted(b.name) << " flags " << b.flags << '\n';
                disassembleAbc(readAbc(b.bytes), out);
            }
        } else {
            disassembleAbc(readAbc(bytes), out);
        }
    } catch (const AbcError& e) {
        out << "error: " << e.what() << '\n';
        return false;
    }
    return true;
}

}  // namespace qelc
