// The instruction set: one table entry per opcode byte (name, operand kinds,
// whether the instruction may throw), the decoder shared by the disassembler
// and the validator, and the stack and scope effect of a decoded instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelc::abc {

class AbcFile;

enum class Op : uint8_t {
    bkpt = 0x01, nop = 0x02, throw_ = 0x03, getsuper = 0x04, setsuper = 0x05, dxns = 0x06,
    dxnslate = 0x07, kill = 0x08, label = 0x09,
    ifnlt = 0x0C, ifnle = 0x0D, ifngt = 0x0E, ifnge = 0x0F, jump = 0x10, iftrue = 0x11,
    iffalse = 0x12, ifeq = 0x13, ifne = 0x14, iflt = 0x15, ifle = 0x16, ifgt = 0x17, ifge = 0x18,
    ifstricteq = 0x19, ifstrictne = 0x1A, lookupswitch = 0x1B, pushwith = 0x1C, popscope = 0x1D,
    nextname = 0x1E, hasnext = 0x1F, pushnull = 0x20, pushundefined = 0x21, nextvalue = 0x23,
    pushbyte = 0x24, pushshort = 0x25, pushtrue = 0x26, pushfalse = 0x27, pushnan = 0x28,
    pop = 0x29, dup = 0x2A, swap = 0x2B, pushstring = 0x2C, pushint = 0x2D, pushuint = 0x2E,
    pushdouble = 0x2F, pushscope = 0x30, pushnamespace = 0x31, hasnext2 = 0x32,
    li8 = 0x35, li16 = 0x36, li32 = 0x37, lf32 = 0x38, lf64 = 0x39,
    si8 = 0x3A, si16 = 0x3B, si32 = 0x3C, sf32 = 0x3D, sf64 = 0x3E,
    newfunction = 0x40, call = 0x41, construct = 0x42, callmethod = 0x43, callstatic = 0x44,
    callsuper = 0x45, callproperty = 0x46, returnvoid = 0x47, returnvalue = 0x48,
    constructsuper = 0x49, constructprop = 0x4A, callproplex = 0x4C, callsupervoid = 0x4E,
    callpropvoid = 0x4F, sxi1 = 0x50, sxi8 = 0x51, sxi16 = 0x52, applytype = 0x53,
    newobject = 0x55, newarray = 0x56, newactivation = 0x57, newclass = 0x58,
    getdescendants = 0x59, newcatch = 0x5A, findpropstrict = 0x5D, findproperty = 0x5E,
    finddef = 0x5F, getlex = 0x60, setproperty = 0x61, getlocal = 0x62, setlocal = 0x63,
    getglobalscope = 0x64, getscopeobject = 0x65, getproperty = 0x66, getouterscope = 0x67,
    initproperty = 0x68, deleteproperty = 0x6A, getslot = 0x6C, setslot = 0x6D,
    getglobalslot = 0x6E, setglobalslot = 0x6F,
    convert_s = 0x70, esc_xelem = 0x71, esc_xattr = 0x72, convert_i = 0x73, convert_u = 0x74,
    convert_d = 0x75, convert_b = 0x76, convert_o = 0x77, checkfilter = 0x78,
    coerce = 0x80, coerce_b = 0x81, coerce_a = 0x82, coerce_i = 0x83, coerce_d = 0x84,
    coerce_s = 0x85, astype = 0x86, astypelate = 0x87, coerce_u = 0x88, coerce_o = 0x89,
    negate = 0x90, increment = 0x91, inclocal = 0x92, decrement = 0x93, declocal = 0x94,
    typeof_ = 0x95, not_ = 0x96, bitnot = 0x97,
    add = 0xA0, subtract = 0xA1, multiply = 0xA2, divide = 0xA3, modulo = 0xA4, lshift = 0xA5,
    rshift = 0xA6, urshift = 0xA7, bitand_ = 0xA8, bitor_ = 0xA9, bitxor = 0xAA, equals = 0xAB,
    strictequals = 0xAC, lessthan = 0xAD, lessequals = 0xAE, greaterthan = 0xAF,
    greaterequals = 0xB0, instanceof = 0xB1, istype = 0xB2, istypelate = 0xB3, in = 0xB4,
    increment_i = 0xC0, decrement_i = 0xC1, inclocal_i = 0xC2, declocal_i = 0xC3,
    negate_i = 0xC4, add_i = 0xC5, subtract_i = 0xC6, multiply_i = 0xC7,
    getlocal0 = 0xD0, getlocal1 = 0xD1, getlocal2 = 0xD2, getlocal3 = 0xD3,
    setlocal0 = 0xD4, setlocal1 = 0xD5, setlocal2 = 0xD6, setlocal3 = 0xD7,
    debug = 0xEF, debugline = 0xF0, debugfile = 0xF1, bkptline = 0xF2, timestamp = 0xF3,
};

// How an operand is encoded and what it refers to.
enum class Operand : uint8_t {
    None,
    U8,          // raw byte (debug kind and register)
    S8,          // pushbyte: one signed byte
    U30,         // plain number (debugline, bkptline, pushshort)
    Offset,      // s24 branch offset, relative to the end of the instruction
    String,      // u30 string index
    Int,         // u30 integer pool index
    UInt,        // u30 unsigned pool index
    Double,      // u30 double pool index
    Namespace,   // u30 namespace index
    Multiname,   // u30 multiname index
    Method,      // u30 method index
    Class,       // u30 class index
    Exception,   // u30 exception handler index
    Local,       // u30 register
    Slot,        // u30 slot id (1-based)
    ArgCount,    // u30 argument count
    DispId,      // u30 dispatch id
    ScopeIndex,  // getscopeobject: one byte
    OuterIndex,  // getouterscope: u30
    Switch,      // lookupswitch: s24 default, u30 case count, count+1 s24
};

struct OpInfo {
    const char* name;
    bool valid;      // may appear in a method body
    bool canThrow;
    bool endsBlock;  // control does not fall through
    Operand operands[4];
    int operandCount() const;
};

// Table entry of an opcode byte; invalid bytes have valid == false and the
// name "0x" and two upper-case hex digits (or the reserved name).
const OpInfo& opInfo(uint8_t op);
inline const OpInfo& opInfo(Op op) { return opInfo(static_cast<uint8_t>(op)); }

bool isBranch(uint8_t op);  // the conditional branches and jump

struct Instruction {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t op = 0;
    uint32_t operands[4] = {0, 0, 0, 0};  // Offset/S8 operands hold the sign-extended value as int32 bits
    // Branch targets as absolute code offsets (may lie outside the code for a
    // defective block): the target of a branch, or default then cases of a
    // lookupswitch.
    std::vector<int64_t> targets;

    int32_t operandSigned(int i) const { return static_cast<int32_t>(operands[i]); }
};

// Decodes the instruction at pos. Returns false (with a message) when the
// opcode is invalid, an operand is over 0x3FFFFFFF, or the instruction runs
// past the end of the code.
bool decodeInstruction(const uint8_t* code, size_t length, size_t pos, Instruction& out,
                       std::string* error);

struct StackEffect {
    int pops = 0;
    int pushes = 0;
    int scopePops = 0;
    int scopePushes = 0;
};

// Exact effect of an instruction; multiname operands are looked up in abc
// for their run-time parts (an index out of range counts as no parts).
StackEffect stackEffect(const Instruction& ins, const AbcFile& abc);

}  // namespace qelc::abc
