/*
 * Decodes ABC bytecode one instruction at a time and writes it as text. readInstruction does the
 * shared decoding: guided by the operand count in opcodeInfo, it moves pc past the opcode and its
 * fixed operands and returns false when the bytes run out. printOpcode decodes through it, then
 * picks a format by opcode and looks constants up in the pool after range checks. The case table
 * of a lookupswitch is not among the fixed operands and has to be read afterwards, from where pc
 * was left.
 */
#include "vm/OpcodePrinter.h"

#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/String.h"
#include "vm/Traits.h"

namespace skarvel {

namespace {

// A u30 bounded by `end`; the value keeps 30 bits like the parser's reader.
bool readU30(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    uint32_t result = 0;
    // Each byte gives seven bits, lowest group first, for at most five bytes: AC 02 gives 0x2C |
    // (2 << 7) = 300. The fifth byte ends the value even if its top bit is set.
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    value = result & 0x3FFFFFFF;
    return true;
}

bool readS24(const uint8_t*& p, const uint8_t* end, int32_t& value) {
    // On a short read p moves to end, so that a caller reading on finds nothing more.
    if (end - p < 3) {
        p = end;
        return false;
    }
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    p += 3;
    // The shift up puts bit 23, the sign, into bit 31, and the shift back extends it: FE FF FF is
    // read as 0xFFFFFE and becomes -2.
    value = int32_t(v << 8) >> 8;
    return true;
}

// Relies on the branch opcodes being numbered in one run. A branch outside this range would have
// its offset decoded as a u30.
bool isBranch(uint32_t op) { return op >= OP_ifnlt && op <= OP_lookupswitch; }

// A null argc leaves the count out. An index the pool does not have is still printed, after the
// word "invalid", but no method is looked up for it.
void printMethodRef(PrintWriter& out, PoolObject* pool, uint32_t index, const uint32_t* argc) {
    bool valid = pool && index < pool->methodCount();
    if (!valid)
        out.write(" invalid");
    out.write(" method_id=").writeUInt(index);
    if (argc)
        out.write(" argc=").writeUInt(*argc);
    if (valid) {
        MethodInfo* m = pool->getMethodInfo(index);
        String* name = m ? m->getMethodName() : nullptr;
        out.write(" ");
        if (name)
            out.writeString(name);
        else
            out.write("null");
    }
}

} // namespace

bool readInstruction(const uint8_t*& pc, const uint8_t* end, uint32_t& imm30, int32_t& imm24, uint32_t& imm30b,
                     int32_t& imm8) {
    imm30 = imm30b = 0;
    imm24 = imm8 = 0;
    if (pc >= end)
        return false;
    uint32_t opcode = *pc++;
    // This is only a peek, and pc stays where it is. For instructions that do not begin with a
    // byte operand, imm8 is just the first raw byte of whatever follows.
    if (pc < end)
        imm8 = *pc;
    int n = opcodeInfo[opcode].operandCount;
    if (n == 255)
        return true; // not an instruction: no operands to decode
    // Both begin with a single byte, already held in imm8, so it is stepped over here and taken
    // off the count.
    if (opcode == OP_debug || opcode == OP_pushbyte) {
        if (pc >= end)
            return false;
        pc++;
        n--;
    }
    if (n <= 0)
        return true;
    // For lookupswitch this reads the default offset alone and leaves pc at the case count, where
    // readCaseCount can go on.
    if (isBranch(opcode)) {
        if (!readS24(pc, end, imm24))
            return false;
    } else if (!readU30(pc, end, imm30)) {
        return false;
    }
    // The operands of debug are byte, u30, byte, u30. Its count goes 4, 3, 2, which is still above
    // 1, so the last u30 is read into imm30b below. The second byte is skipped without being
    // returned.
    if (opcode == OP_debug) {
        if (pc >= end)
            return false;
        pc++;
        n--;
    }
    if (n > 1 && !readU30(pc, end, imm30b))
        return false;
    return true;
}

bool readCaseCount(const uint8_t*& pc, const uint8_t* end, uint32_t& count) { return readU30(pc, end, count); }

void printMultinameIndex(PrintWriter& out, uint32_t index, PoolObject* pool) {
    // Index 0 names no entry and is reported like one past the end.
    if (pool && index >= 1 && index < pool->constantMnCount()) {
        Multiname m;
        pool->parseMultiname(m, index);
        m.format(out);
    } else {
        out.write("invalid multiname index ").writeUInt(index);
    }
}

void printOpcode(PrintWriter& out, const uint8_t* pc, const uint8_t* codeEnd, AbcOpcode opcode, ptrdiff_t off,
                 PoolObject* pool) {
    out.write(opcodeInfo[opcode].name);
    // Decoding moves a copy, so that p - pc remains the instruction's length for the jump targets
    // below.
    const uint8_t* p = pc;
    uint32_t imm30 = 0, imm30b = 0;
    int32_t imm24 = 0, imm8 = 0;
    if (!readInstruction(p, codeEnd, imm30, imm24, imm30b, imm8)) {
        if (opcodeInfo[opcode].operandCount != 255 && opcodeInfo[opcode].operandCount != 0)
            out.write(" invalid");
        return;
    }
    const int32_t base = int32_t(off);
    switch (opcode) {
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_jump:
    case OP_iftrue:
    case OP_iffalse:
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        // Jump offsets count from the end of the instruction: a four-byte jump at 10 with offset 6
        // prints 10 + 4 + 6 = 20.
        out.write(" ").writeInt(base + int32_t(p - pc) + imm24);
        return;
    case OP_lookupswitch: {
        // Switch offsets count from the opcode itself, unlike those of the jumps, so no length is
        // added.
        out.write(" default:").writeInt(base + imm24);
        uint32_t count = 0;
        if (!readU30(p, codeEnd, count)) {
            out.write(" invalid");
            return;
        }
        count &= 0x3FFFFFF;
        out.write(" maxcase:").writeUInt(count);
        // The count is the highest case index, so one more target than that follows: maxcase 2 is
        // followed by three. The loop stops at the first target that is cut off.
        for (uint64_t i = 0; i <= count; i++) {
            int32_t target = 0;
            if (!readS24(p, codeEnd, target)) {
                out.write(" invalid");
                return;
            }
            out.write(" ").writeInt(base + target);
        }
        return;
    }
    case OP_pushbyte:
        // The cast brings the sign back: the byte FF arrives in imm8 as 255 and prints as -1.
        out.write(" ").writeInt(int8_t(imm8));
        return;
    case OP_pushstring:
    case OP_debugfile:
        if (pool && imm30 >= 1 && imm30 < pool->constantStringCount)
            out.write(" \"").writeString(pool->getString(imm30)).write("\"");
        else
            out.write(" invalid string index=").writeUInt(imm30);
        return;
    case OP_pushint:
        // The pool's declared count and the list's own length are separate values, so the index
        // must pass both. Index 0 is accepted here, unlike for strings and doubles.
        if (pool && imm30 < pool->constantIntCount && imm30 < pool->cpool_int.length())
            out.write(" ").writeInt(pool->cpool_int.get(imm30));
        else
            out.write(" invalid index=").writeUInt(imm30);
        return;
    case OP_pushuint:
        // A double holds each 32-bit unsigned value exactly, so 4294967295 prints in full and not
        // as a negative number.
        if (pool && imm30 < pool->constantUIntCount && imm30 < pool->cpool_uint.length())
            out.write(" ").writeDouble(double(pool->cpool_uint.get(imm30)));
        else
            out.write(" invalid index=").writeUInt(imm30);
        return;
    case OP_pushdouble:
        // The list holds pointers to the doubles, so an entry must also be non-null before it is
        // dereferenced.
        if (pool && imm30 >= 1 && imm30 < pool->constantDoubleCount && imm30 < pool->cpool_double.length() &&
            pool->cpool_double.get(imm30))
            out.write(" ").writeDouble(*pool->cpool_double.get(imm30));
        else
            out.write(" invalid_index=").writeUInt(imm30);
        return;
    case OP_pushnamespace: {
        Namespace* ns = pool && imm30 < pool->constantNsCount ? pool->getNamespace(imm30) : nullptr;
        if (ns)
            out.write(" ").writeString(ns->getURI());
        else
            out.write(" invalid index=").writeUInt(imm30);
        return;
    }
    case OP_callsuper:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callsupervoid:
    case OP_callpropvoid:
        out.write(" ");
        printMultinameIndex(out, imm30, pool);
        // The second operand is the argument count of the call.
        out.write(" ").writeUInt(imm30b);
        return;
    case OP_callstatic:
        printMethodRef(out, pool, imm30, &imm30b);
        return;
    case OP_newfunction:
        printMethodRef(out, pool, imm30, nullptr);
        return;
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_getsuper:
    case OP_setsuper:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
        out.write(" ");
        printMultinameIndex(out, imm30, pool);
        return;
    case OP_newclass:
        if (pool && imm30 < pool->classCount()) {
            Traits* t = pool->getClassTraits(imm30);
            out.write(" ");
            if (t)
                t->format(out);
            else
                out.write("null");
        }
        return;
    default:
        // Opcodes without a case of their own show their operands as raw numbers. With any count
        // but 1 or 2 the name stands alone, as it does for debug.
        switch (opcodeInfo[opcode].operandCount) {
        case 1:
            out.write(" ").writeUInt(imm30);
            break;
        case 2:
            out.write(" ").writeUInt(imm30).write(" ").writeUInt(imm30b);
            break;
        default:
            break;
        }
        return;
    }
}

} // namespace skarvel
