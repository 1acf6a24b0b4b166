#include "tools/qelc/Opcodes.h"

#include <array>
#include <cstdio>

#include "tools/qelc/AbcModel.h"

namespace qelc::abc {

namespace {

using O = Operand;

struct Row {
    uint8_t op;
    const char* name;
    bool canThrow;
    bool endsBlock;
    Operand a, b;
};

// T: may throw or call out. E: control does not fall through.
constexpr bool T = true, N = false;

constexpr Row kRows[] = {
    {0x01, "bkpt", N, N, O::None, O::None},
    {0x02, "nop", N, N, O::None, O::None},
    {0x03, "throw", T, T, O::None, O::None},
    {0x04, "getsuper", T, N, O::Multiname, O::None},
    {0x05, "setsuper", T, N, O::Multiname, O::None},
    {0x06, "dxns", T, N, O::String, O::None},
    {0x07, "dxnslate", T, N, O::None, O::None},
    {0x08, "kill", N, N, O::Local, O::None},
    {0x09, "label", N, N, O::None, O::None},
    {0x0C, "ifnlt", T, N, O::Offset, O::None},
    {0x0D, "ifnle", T, N, O::Offset, O::None},
    {0x0E, "ifngt", T, N, O::Offset, O::None},
    {0x0F, "ifnge", T, N, O::Offset, O::None},
    {0x10, "jump", N, T, O::Offset, O::None},
    {0x11, "iftrue", N, N, O::Offset, O::None},
    {0x12, "iffalse", N, N, O::Offset, O::None},
    {0x13, "ifeq", T, N, O::Offset, O::None},
    {0x14, "ifne", T, N, O::Offset, O::None},
    {0x15, "iflt", T, N, O::Offset, O::None},
    {0x16, "ifle", T, N, O::Offset, O::None},
    {0x17, "ifgt", T, N, O::Offset, O::None},
    {0x18, "ifge", T, N, O::Offset, O::None},
    {0x19, "ifstricteq", N, N, O::Offset, O::None},
    {0x1A, "ifstrictne", N, N, O::Offset, O::None},
    {0x1B, "lookupswitch", N, T, O::Switch, O::None},
    {0x1C, "pushwith", T, N, O::None, O::None},
    {0x1D, "popscope", N, N, O::None, O::None},
    {0x1E, "nextname", T, N, O::None, O::None},
    {0x1F, "hasnext", T, N, O::None, O::None},
    {0x20, "pushnull", N, N, O::None, O::None},
    {0x21, "pushundefined", N, N, O::None, O::None},
    {0x23, "nextvalue", T, N, O::None, O::None},
    {0x24, "pushbyte", N, N, O::S8, O::None},
    {0x25, "pushshort", N, N, O::U30, O::None},
    {0x26, "pushtrue", N, N, O::None, O::None},
    {0x27, "pushfalse", N, N, O::None, O::None},
    {0x28, "pushnan", N, N, O::None, O::None},
    {0x29, "pop", N, N, O::None, O::None},
    {0x2A, "dup", N, N, O::None, O::None},
    {0x2B, "swap", N, N, O::None, O::None},
    {0x2C, "pushstring", N, N, O::String, O::None},
    {0x2D, "pushint", N, N, O::Int, O::None},
    {0x2E, "pushuint", N, N, O::UInt, O::None},
    {0x2F, "pushdouble", N, N, O::Double, O::None},
    {0x30, "pushscope", T, N, O::None, O::None},
    {0x31, "pushnamespace", N, N, O::Namespace, O::None},
    {0x32, "hasnext2", T, N, O::Local, O::Local},
    {0x35, "li8", T, N, O::None, O::None},
    {0x36, "li16", T, N, O::None, O::None},
    {0x37, "li32", T, N, O::None, O::None},
    {0x38, "lf32", T, N, O::None, O::None},
    {0x39, "lf64", T, N, O::None, O::None},
    {0x3A, "si8", T, N, O::None, O::None},
    {0x3B, "si16", T, N, O::None, O::None},
    {0x3C, "si32", T, N, O::None, O::None},
    {0x3D, "sf32", T, N, O::None, O::None},
    {0x3E, "sf64", T, N, O::None, O::None},
    {0x40, "newfunction", T, N, O::Method, O::None},
    {0x41, "call", T, N, O::ArgCount, O::None},
    {0x42, "construct", T, N, O::ArgCount, O::None},
    {0x43, "callmethod", T, N, O::DispId, O::ArgCount},
    {0x44, "callstatic", T, N, O::Method, O::ArgCount},
    {0x45, "callsuper", T, N, O::Multiname, O::ArgCount},
    {0x46, "callproperty", T, N, O::Multiname, O::ArgCount},
    {0x47, "returnvoid", T, T, O::None, O::None},
    {0x48, "returnvalue", T, T, O::None, O::None},
    {0x49, "constructsuper", T, N, O::ArgCount, O::None},
    {0x4A, "constructprop", T, N, O::Multiname, O::ArgCount},
    {0x4C, "callproplex", T, N, O::Multiname, O::ArgCount},
    {0x4E, "callsupervoid", T, N, O::Multiname, O::ArgCount},
    {0x4F, "callpropvoid", T, N, O::Multiname, O::ArgCount},
    {0x50, "sxi1", N, N, O::None, O::None},
    {0x51, "sxi8", N, N, O::None, O::None},
    {0x52, "sxi16", N, N, O::None, O::None},
    {0x53, "applytype", T, N, O::ArgCount, O::None},
    {0x55, "newobject", T, N, O::ArgCount, O::None},
    {0x56, "newarray", T, N, O::ArgCount, O::None},
    {0x57, "newactivation", T, N, O::None, O::None},
    {0x58, "newclass", T, N, O::Class, O::None},
    {0x59, "getdescendants", T, N, O::Multiname, O::None},
    {0x5A, "newcatch", T, N, O::Exception, O::None},
    {0x5D, "findpropstrict", T, N, O::Multiname, O::None},
    {0x5E, "findproperty", T, N, O::Multiname, O::None},
    {0x5F, "finddef", T, N, O::Multiname, O::None},
    {0x60, "getlex", T, N, O::Multiname, O::None},
    {0x61, "setproperty", T, N, O::Multiname, O::None},
    {0x62, "getlocal", N, N, O::Local, O::None},
    {0x63, "setlocal", N, N, O::Local, O::None},
    {0x64, "getglobalscope", N, N, O::None, O::None},
    {0x65, "getscopeobject", N, N, O::ScopeIndex, O::None},
    {0x66, "getproperty", T, N, O::Multiname, O::None},
    {0x67, "getouterscope", N, N, O::OuterIndex, O::None},
    {0x68, "initproperty", T, N, O::Multiname, O::None},
    {0x6A, "deleteproperty", T, N, O::Multiname, O::None},
    {0x6C, "getslot", T, N, O::Slot, O::None},
    {0x6D, "setslot", T, N, O::Slot, O::None},
    {0x6E, "getglobalslot", T, N, O::Slot, O::None},
    {0x6F, "setglobalslot", T, N, O::Slot, O::None},
    {0x70, "convert_s", T, N, O::None, O::None},
    {0x71, "esc_xelem", T, N, O::None, O::None},
    {0x72, "esc_xattr", T, N, O::None, O::None},
    {0x73, "convert_i", T, N, O::None, O::None},
    {0x74, "convert_u", T, N, O::None, O::None},
    {0x75, "convert_d", T, N, O::None, O::None},
    {0x76, "convert_b", T, N, O::None, O::None},
    {0x77, "convert_o", T, N, O::None, O::None},
    {0x78, "checkfilter", T, N, O::None, O::None},
    {0x80, "coerce", T, N, O::Multiname, O::None},
    {0x81, "coerce_b", T, N, O::None, O::None},
    {0x82, "coerce_a", N, N, O::None, O::None},
    {0x83, "coerce_i", T, N, O::None, O::None},
    {0x84, "coerce_d", T, N, O::None, O::None},
    {0x85, "coerce_s", T, N, O::None, O::None},
    {0x86, "astype", T, N, O::Multiname, O::None},
    {0x87, "astypelate", T, N, O::None, O::None},
    {0x88, "coerce_u", T, N, O::None, O::None},
    {0x89, "coerce_o", T, N, O::None, O::None},
    {0x90, "negate", T, N, O::None, O::None},
    {0x91, "increment", T, N, O::None, O::None},
    {0x92, "inclocal", T, N, O::Local, O::None},
    {0x93, "decrement", T, N, O::None, O::None},
    {0x94, "declocal", T, N, O::Local, O::None},
    {0x95, "typeof", N, N, O::None, O::None},
    {0x96, "not", N, N, O::None, O::None},
    {0x97, "bitnot", T, N, O::None, O::None},
    {0xA0, "add", T, N, O::None, O::None},
    {0xA1, "subtract", T, N, O::None, O::None},
    {0xA2, "multiply", T, N, O::None, O::None},
    {0xA3, "divide", T, N, O::None, O::None},
    {0xA4, "modulo", T, N, O::None, O::None},
    {0xA5, "lshift", T, N, O::None, O::None},
    {0xA6, "rshift", T, N, O::None, O::None},
    {0xA7, "urshift", T, N, O::None, O::None},
    {0xA8, "bitand", T, N, O::None, O::None},
    {0xA9, "bitor", T, N, O::None, O::None},
    {0xAA, "bitxor", T, N, O::None, O::None},
    {0xAB, "equals", T, N, O::None, O::None},
    {0xAC, "strictequals", N, N, O::None, O::None},
    {0xAD, "lessthan", T, N, O::None, O::None},
    {0xAE, "lessequals", T, N, O::None, O::None},
    {0xAF, "greaterthan", T, N, O::None, O::None},
    {0xB0, "greaterequals", T, N, O::None, O::None},
    {0xB1, "instanceof", T, N, O::None, O::None},
    {0xB2, "istype", T, N, O::Multiname, O::None},
    {0xB3, "istypelate", T, N, O::None, O::None},
    {0xB4, "in", T, N, O::None, O::None},
    {0xC0, "increment_i", T, N, O::None, O::None},
    {0xC1, "decrement_i", T, N, O::None, O::None},
    {0xC2, "inclocal_i", T, N, O::Local, O::None},
    {0xC3, "declocal_i", T, N, O::Local, O::None},
    {0xC4, "negate_i", T, N, O::None, O::None},
    {0xC5, "add_i", T, N, O::None, O::None},
    {0xC6, "subtract_i", T, N, O::None, O::None},
    {0xC7, "multiply_i", T, N, O::None, O::None},
    {0xD0, "getlocal0", N, N, O::None, O::None},
    {0xD1, "getlocal1", N, N, O::None, O::None},
    {0xD2, "getlocal2", N, N, O::None, O::None},
    {0xD3, "getlocal3", N, N, O::None, O::None},
    {0xD4, "setlocal0", N, N, O::None, O::None},
    {0xD5, "setlocal1", N, N, O::None, O::None},
    {0xD6, "setlocal2", N, N, O::None, O::None},
    {0xD7, "setlocal3", N, N, O::None, O::None},
    {0xEF, "debug", N, N, O::U8, O::String},  // then U8, U30 (see table build)
    {0xF0, "debugline", N, N, O::U30, O::None},
    {0xF1, "debugfile", N, N, O::String, O::None},
    {0xF2, "bkptline", N, N, O::U30, O::None},
    {0xF3, "timestamp", N, N, O::None, O::None},
};

struct Reserved {
    uint8_t op;
    const char* name;
};
constexpr Reserved kReserved[] = {
    {0x0A, "DISABLED_lf32x4"}, {0x0B, "DISABLED_sf32x4"}, {0x22, "DISABLED_pushfloat"},
    {0x33, "lix8"}, {0x34, "lix16"}, {0x4B, "callsuperid"}, {0x4D, "callinterface"},
    {0x54, "DISABLED_pushfloat4"}, {0x5B, "findpropglobalstrict"}, {0x5C, "findpropglobal"},
    {0x79, "DISABLED_convert_f"}, {0x7A, "DISABLED_unplus"}, {0x7B, "DISABLED_convert_f4"},
    {0xF4, "restargc"}, {0xF5, "restarg"},
};

struct Table {
    std::array<OpInfo, 256> info{};
    std::array<std::array<char, 5>, 256> hexNames{};
    Table() {
        for (int i = 0; i < 256; ++i) {
            std::snprintf(hexNames[i].data(), hexNames[i].size(), "0x%02X", i);
            info[i] = OpInfo{hexNames[i].data(), false, false, false, {O::None, O::None, O::None, O::None}};
        }
        for (const Reserved& r : kReserved) info[r.op].name = r.name;
        for (const Row& r : kRows)
            info[r.op] = OpInfo{r.name, true, r.canThrow, r.endsBlock, {r.a, r.b, O::None, O::None}};
        info[0xEF].operands[2] = O::U8;
        info[0xEF].operands[3] = O::U30;
    }
};

const Table& table() {
    static const Table t;
    return t;
}

bool readU30(const uint8_t* code, size_t len, size_t& pos, uint32_t& out, bool allowLarge) {
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos >= len) return false;
        uint8_t b = code[pos++];
        v |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80) || i == 4) break;
    }
    out = static_cast<uint32_t>(v);
    return allowLarge || out <= 0x3FFFFFFF;
}

bool readS24(const uint8_t* code, size_t len, size_t& pos, int32_t& out) {
    if (len < 3 || pos > len - 3) return false;
    uint32_t v = uint32_t(code[pos]) | (uint32_t(code[pos + 1]) << 8) | (uint32_t(code[pos + 2]) << 16);
    pos += 3;
    out = (v & 0x800000) ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
    return true;
}

}  // namespace

int OpInfo::operandCount() const {
    int n = 0;
    while (n < 4 && operands[n] != O::None) ++n;
    return n;
}

const OpInfo& opInfo(uint8_t op) { return table().info[op]; }

bool isBranch(uint8_t op) { return (op >= 0x0C && op <= 0x1A); }

bool decodeInstruction(const uint8_t* code, size_t len, size_t pos, Instruction& out,
                       std::string* error) {
    auto fail = [&](const char* msg) {
        if (error) *error = msg;
        return false;
    };
    if (pos >= len) return fail("instruction outside the code");
    out = Instruction{};
    out.offset = static_cast<uint32_t>(pos);
    out.op = code[pos];
    const OpInfo& info = opInfo(out.op);
    if (!info.valid) return fail("illegal opcode");
    size_t p = pos + 1;
    for (int i = 0; i < 4 && info.operands[i] != O::None; ++i) {
        Operand k = info.operands[i];
        if (k == O::U8 || k == O::S8 || k == O::ScopeIndex) {
            if (p >= len) return fail("the last instruction exceeds the code size");
            uint8_t b = code[p++];
            out.operands[i] = (k == O::S8) ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b))) : b;
        } else if (k == O::Offset) {
            int32_t off;
            if (!readS24(code, len, p, off)) return fail("the last instruction exceeds the code size");
            out.operands[i] = static_cast<uint32_t>(off);
            out.targets.push_back(static_cast<int64_t>(p) + off);
        } else if (k == O::Switch) {
            int32_t def;
            size_t base = pos;  // lookupswitch offsets are relative to its own start
            if (!readS24(code, len, p, def)) return fail("the last instruction exceeds the code size");
            uint32_t count;
            size_t before = p;
            if (!readU30(code, len, p, count, false)) {
                return fail(p >= len && before < len ? "the last instruction exceeds the code size"
                                                     : "operand out of range");
            }
            // Each case needs three bytes; reject before reserving anything.
            if (uint64_t(count) + 1 > (len - p) / 3) return fail("the case table exceeds the code size");
            out.operands[0] = static_cast<uint32_t>(def);
            out.operands[1] = count;
            out.targets.push_back(static_cast<int64_t>(base) + def);
            out.targets.reserve(count + 2);
            for (uint64_t c = 0; c <= count; ++c) {
                int32_t off;
                readS24(code, len, p, off);
                out.targets.push_back(static_cast<int64_t>(base) + off);
            }
        } else {
            size_t before = p;
            uint32_t v;
            bool allowLarge = (out.op == static_cast<uint8_t>(Op::pushshort));
            if (!readU30(code, len, p, v, allowLarge)) {
                if (p >= len && (before >= len || (code[p - 1] & 0x80)))
                    return fail("the last instruction exceeds the code size");
                return fail("operand out of range");
            }
            out.operands[i] = v;
        }
    }
    out.length = static_cast<uint32_t>(p - pos);
    return true;
}

StackEffect stackEffect(const Instruction& ins, const AbcFile& abc) {
    auto rt = [&](uint32_t mn) -> int {
        return mn < abc.multinames.size() && mn != 0 ? abc.multinames[mn].runtimeParts() : 0;
    };
    const int a0 = static_cast<int>(ins.operands[0] & 0x3FFFFFFF);
    const int a1 = static_cast<int>(ins.operands[1] & 0x3FFFFFFF);
    switch (static_cast<Op>(ins.op)) {
    case Op::throw_: case Op::dxnslate: case Op::iftrue: case Op::iffalse: case Op::lookupswitch:
    case Op::pop: case Op::returnvalue: case Op::setlocal: case Op::setlocal0: case Op::setlocal1:
    case Op::setlocal2: case Op::setlocal3: case Op::setglobalslot:
        return {1, 0, 0, 0};
    case Op::getsuper: case Op::getproperty: case Op::getdescendants: case Op::deleteproperty:
        return {1 + rt(ins.operands[0]), 1, 0, 0};
    case Op::setsuper: case Op::setproperty: case Op::initproperty:
        return {2 + rt(ins.operands[0]), 0, 0, 0};
    case Op::ifnlt: case Op::ifnle: case Op::ifngt: case Op::ifnge: case Op::ifeq: case Op::ifne:
    case Op::iflt: case Op::ifle: case Op::ifgt: case Op::ifge: case Op::ifstricteq:
    case Op::ifstrictne: case Op::si8: case Op::si16: case Op::si32: case Op::sf32: case Op::sf64:
    case Op::setslot:
        return {2, 0, 0, 0};
    case Op::pushwith: case Op::pushscope:
        return {1, 0, 0, 1};
    case Op::popscope:
        return {0, 0, 1, 0};
    case Op::nextname: case Op::hasnext: case Op::nextvalue:
        return {2, 1, 0, 0};
    case Op::pushnull: case Op::pushundefined: case Op::pushbyte: case Op::pushshort:
    case Op::pushtrue: case Op::pushfalse: case Op::pushnan: case Op::pushstring: case Op::pushint:
    case Op::pushuint: case Op::pushdouble: case Op::pushnamespace: case Op::hasnext2:
    case Op::newfunction: case Op::newactivation: case Op::newcatch: case Op::finddef:
    case Op::getlex: case Op::getlocal: case Op::getglobalscope: case Op::getscopeobject:
    case Op::getouterscope: case Op::getglobalslot: case Op::getlocal0: case Op::getlocal1:
    case Op::getlocal2: case Op::getlocal3:
        return {0, 1, 0, 0};
    case Op::dup:
        return {1, 2, 0, 0};
    case Op::swap:
        return {2, 2, 0, 0};
    case Op::li8: case Op::li16: case Op::li32: case Op::lf32: case Op::lf64: case Op::sxi1:
    case Op::sxi8: case Op::sxi16: case Op::newclass: case Op::getslot: case Op::convert_s:
    case Op::esc_xelem: case Op::esc_xattr: case Op::convert_i: case Op::convert_u:
    case Op::convert_d: case Op::convert_b: case Op::convert_o: case Op::checkfilter:
    case Op::coerce: case Op::coerce_b: case Op::coerce_a: case Op::coerce_i: case Op::coerce_d:
    case Op::coerce_s: case Op::astype: case Op::coerce_u: case Op::coerce_o: case Op::negate:
    case Op::increment: case Op::decrement: case Op::typeof_: case Op::not_: case Op::bitnot:
    case Op::istype: case Op::increment_i: case Op::decrement_i: case Op::negate_i:
        return {1, 1, 0, 0};
    case Op::call:
        return {a0 + 2, 1, 0, 0};
    case Op::construct: case Op::applytype:
        return {a0 + 1, 1, 0, 0};
    case Op::callmethod: case Op::callstatic:
        return {a1 + 1, 1, 0, 0};
    case Op::callsuper: case Op::callproperty: case Op::constructprop: case Op::callproplex:
        return {a1 + 1 + rt(ins.operands[0]), 1, 0, 0};
    case Op::callsupervoid: case Op::callpropvoid:
        return {a1 + 1 + rt(ins.operands[0]), 0, 0, 0};
    case Op::constructsuper:
        return {a0 + 1, 0, 0, 0};
    case Op::newobject:
        return {2 * a0, 1, 0, 0};
    case Op::newarray:
        return {a0, 1, 0, 0};
    case Op::findpropstrict: case Op::findproperty:
        return {rt(ins.operands[0]), 1, 0, 0};
    case Op::astypelate: case Op::add: case Op::subtract: case Op::multiply: case Op::divide:
    case Op::modulo: case Op::lshift: case Op::rshift: case Op::urshift: case Op::bitand_:
    case Op::bitor_: case Op::bitxor: case Op::equals: case Op::strictequals: case Op::lessthan:
    case Op::lessequals: case Op::greaterthan: case Op::greaterequals: case Op::instanceof:
    case Op::istypelate: case Op::in: case Op::add_i: case Op::subtract_i: case Op::multiply_i:
        return {2, 1, 0, 0};
    default:
        return {0, 0, 0, 0};
    }
}

}  // namespace qelc::abc
