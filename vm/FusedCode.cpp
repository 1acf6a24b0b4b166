/*
 * Rewrites a copy of a method's bytecode so that common instruction runs become single fused
 * instructions with a side table of operands. FusedCode::build decodes the body, marks the offsets
 * that control can reach from elsewhere, retargets branches past labels, then fuses in two passes:
 * straight runs first, loop jumps second, since a loop jump copies the operands of its already
 * fused test. Rewriting is done in place, so the code keeps its length and its offsets stay valid.
 * Operand records, expression items and bytes are gathered in vectors and finally copied into one
 * garbage-collected block.
 */
#include "vm/FusedCode.h"

#include "gc/GC.h"
#include "vm/BoundSites.h"
#include "vm/Exception.h"
#include "vm/Multiname.h"
#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"

#include <cstring>
#include <new>
#include <vector>

namespace skarvel {

namespace {

using Insn = DecodedInstruction;

bool isRelationalBranch(uint8_t op) {
    switch (op) {
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifeq:
    case OP_ifne:
    case OP_ifstricteq:
    case OP_ifstrictne:
        return true;
    default:
        return false;
    }
}

// For a relational branch on two ints: bit 0, 1, 2 set when it is taken
// for less, equal and greater.
uint8_t intOutcomes(uint8_t op) {
    // Ints have no NaN, so a negated branch shares the mask of its opposite: ifnlt on 3 and 3 is
    // taken, as ifge is, through the middle bit of 0b110.
    switch (op) {
    case OP_iflt:
    case OP_ifnge:
        return 0b001;
    case OP_ifnlt:
    case OP_ifge:
        return 0b110;
    case OP_ifle:
    case OP_ifngt:
        return 0b011;
    case OP_ifnle:
    case OP_ifgt:
        return 0b100;
    case OP_ifeq:
    case OP_ifstricteq:
        return 0b010;
    default: // ifne, ifstrictne
        return 0b101;
    }
}

bool isFusableArith(uint8_t op) {
    switch (op) {
    case OP_add:
    case OP_subtract:
    case OP_multiply:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals:
    case OP_equals:
    case OP_strictequals:
        return true;
    default:
        return false;
    }
}

// The value an int or uint constant instruction pushes.
bool integerValueOf(const Insn& in, PoolObject* pool, int64_t& v) {
    // The casts sign-extend the raw operand: 0xFF as a byte and 0xFFFF as a short both give -1.
    // The 64-bit result keeps a uint such as 4294967295 positive. With a pool index out of range
    // the instruction counts as no constant.
    if (in.op == OP_pushbyte)
        v = int8_t(uint8_t(in.imm8));
    else if (in.op == OP_pushshort)
        v = int16_t(uint16_t(in.imm30));
    else if (in.op == OP_pushint && in.imm30 < pool->cpool_int.length())
        v = pool->cpool_int.get(in.imm30);
    else if (in.op == OP_pushuint && in.imm30 < pool->cpool_uint.length())
        v = pool->cpool_uint.get(in.imm30);
    else
        return false;
    return true;
}

// An int constant that is an int atom.
bool intConstantOf(const Insn& in, PoolObject* pool, Atom& k) {
    int64_t v;
    if (!integerValueOf(in, pool, v) || !atomIsIntRange(v))
        return false;
    k = makeIntAtom(int32_t(v));
    return true;
}

bool isBitwiseOp(uint8_t op) {
    switch (op) {
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_lshift:
    case OP_rshift:
    case OP_urshift:
        return true;
    default:
        return false;
    }
}

bool isExprOp(uint8_t op) {
    return op == OP_add || op == OP_subtract || op == OP_multiply || op == OP_divide || isBitwiseOp(op);
}

// The number conversions an expression may apply to its last value.
bool isExprConversion(uint8_t op) {
    switch (op) {
    case OP_convert_i:
    case OP_convert_u:
    case OP_convert_d:
    case OP_coerce_i:
    case OP_coerce_u:
    case OP_coerce_d:
        return true;
    default:
        return false;
    }
}

ExprStep stepOf(uint8_t op) {
    switch (op) {
    case OP_add:
        return kStepAdd;
    case OP_subtract:
        return kStepSubtract;
    case OP_multiply:
        return kStepMultiply;
    case OP_divide:
        return kStepDivide;
    case OP_bitand:
        return kStepBitAnd;
    case OP_bitor:
        return kStepBitOr;
    case OP_bitxor:
        return kStepBitXor;
    case OP_lshift:
        return kStepLeftShift;
    case OP_rshift:
        return kStepRightShift;
    case OP_urshift:
        return kStepUnsignedRightShift;
    case OP_convert_i:
    case OP_coerce_i:
        return kStepToInt;
    case OP_convert_u:
    case OP_coerce_u:
        return kStepToUint;
    default: // convert_d, coerce_d
        return kStepToNumber;
    }
}

// Relies on the order of ExprItem's kinds: leaves go up to kDouble, while kOp and kUnary come
// after it.
bool isLeaf(const ExprItem& item) { return item.kind <= ExprItem::kDouble; }

// The steps in doubles of the expression `in`, onto `out`: an arithmetic
// operation takes its leaves with it, and an end step follows.
void foldSteps(const std::vector<ExprItem>& in, std::vector<ExprItem>& out) {
    // Each kStepArith group must list its variants in the same order as the steps from kStepAdd to
    // kStepDivide, because the distance from kStepAdd is added to the group's first step.
    auto arith = [](const ExprItem& item) { return item.kind == ExprItem::kOp && item.step <= kStepDivide; };
    for (size_t i = 0; i < in.size();) {
        const ExprItem& x = in[i];
        // Two leaves and their operation become one step unless both leaves are constants; then
        // the first is pushed alone and the second is folded by the next branch. For (a + b) * 2
        // with locals a and b the result is a local-local add, a multiply by the constant 2, and
        // the end step.
        if (isLeaf(x) && i + 2 < in.size() && isLeaf(in[i + 1]) && arith(in[i + 2]) &&
            !(x.kind != ExprItem::kLocal && in[i + 1].kind != ExprItem::kLocal)) {
            const ExprItem& y = in[i + 1];
            ExprItem s = x;
            uint32_t which = uint32_t(in[i + 2].step - kStepAdd);
            if (x.kind == ExprItem::kLocal && y.kind == ExprItem::kLocal) {
                s.step = ExprStep(kStepArithLocalLocal + which);
                s.index2 = y.index;
            } else if (x.kind == ExprItem::kLocal) {
                s.step = ExprStep(kStepArithLocalConstant + which);
                s.value = y.value;
            } else {
                s.step = ExprStep(kStepArithConstantLocal + which);
                s.index = y.index;
            }
            out.push_back(s);
            i += 3;
        } else if (isLeaf(x) && i > 0 && i + 1 < in.size() && arith(in[i + 1])) {
            ExprItem s = x;
            uint32_t which = uint32_t(in[i + 1].step - kStepAdd);
            s.step = ExprStep((x.kind == ExprItem::kLocal ? kStepArithLocal : kStepArithConstant) + which);
            out.push_back(s);
            i += 2;
        } else {
            out.push_back(x);
            i++;
        }
    }
    out.push_back({ExprItem::kOp, 0, kStepEnd, 0, 0, 0});
}

bool setLocalOf(const Insn& in, uint32_t& r) {
    if (in.op >= OP_setlocal0 && in.op <= OP_setlocal3) {
        r = uint32_t(in.op - OP_setlocal0);
        return true;
    }
    if (in.op == OP_setlocal) {
        r = in.imm30;
        return true;
    }
    return false;
}

// The expression leaf `in` stands for, if it is one.
bool exprLeaf(const Insn& in, PoolObject* pool, ExprItem& item) {
    uint32_t r;
    if (localOf(in, r)) {
        item = {ExprItem::kLocal, 0, kStepLocal, r, 0, 0};
        return true;
    }
    int64_t v;
    if (integerValueOf(in, pool, v)) {
        item = {ExprItem::kInt, 0, kStepConstant, 0, double(v), 0};
        return true;
    }
    if (in.op == OP_pushdouble && in.imm30 < pool->cpool_double.length()) {
        item = {ExprItem::kDouble, 0, kStepConstant, in.imm30, *pool->cpool_double.get(in.imm30), 0};
        return true;
    }
    return false;
}

bool staticName(PoolObject* pool, uint32_t index) {
    // A runtime name or namespace is taken from the operand stack, so such a getproperty needs
    // more than the object that the fused form supplies. Index 0 is refused as well.
    const PrecomputedMultinames* names = pool->precomputedMultinames();
    if (!names || index == 0 || index >= names->count())
        return false;
    const Multiname* mn = names->get(index);
    return !mn->isRtname() && !mn->isRtns();
}

} // namespace

// A fused sequence overwrites only its first three bytes, with an opcode and a 16-bit operand
// index; the remaining bytes stay in place, and the record's next holds the offset behind them.
// The caller's code is only read.
const FusedCode* FusedCode::build(QzGC::GC* gc, PoolObject* pool, const uint8_t* code, uint32_t length,
                                  const ExceptionHandlerTable* handlers, BoundSites* bound) {
    // Decode the body front to back; dead bytes that do not decode end the
    // walk, and nothing after them is changed.
    std::vector<Insn> insns;
    // The extra entry lets offset length itself be marked, for example as the end of a handler's
    // range.
    std::vector<uint8_t> target(size_t(length) + 1, 0);
    std::vector<uint8_t> copy(code, code + length);
    auto mark = [&](int64_t t) {
        if (t >= 0 && t <= int64_t(length))
            target[size_t(t)] = 1;
    };
    forEachInstruction(code, length, [&](const Insn& in) {
        if (in.op == OP_lookupswitch) {
            // The default offset, then count + 1 case offsets, all from the instruction's start.
            const uint8_t* table = code + in.offset + in.length - (uint64_t(in.imm30b) + 1) * 3;
            mark(int64_t(in.offset) + in.imm24);
            for (uint64_t i = 0; i <= in.imm30b; i++)
                mark(int64_t(in.offset) + readS24(table + 3 * i));
        } else if (in.op >= OP_ifnlt && in.op <= OP_ifstrictne) {
            // These offsets count from the following instruction, not from their own start as in
            // lookupswitch: a 4-byte branch at 10 with offset 6 marks 20.
            mark(int64_t(in.offset) + in.length + in.imm24);
        }
        insns.push_back(in);
    });
    if (handlers) {
        for (int32_t i = 0; i < handlers->exception_count; i++) {
            const ExceptionHandler& h = handlers->exceptions[i];
            // Both ends of the range are marked as well as the handler entry, so no fused sequence
            // straddles the edge of a protected range.
            for (int32_t t : {h.target, h.from, h.to})
                mark(t);
        }
    }

    // Branches to a label go past it.
    for (const Insn& in : insns) {
        if (!(in.op >= OP_ifnlt && in.op <= OP_ifstrictne))
            continue;
        uint32_t from = in.offset + in.length;
        int64_t t = int64_t(from) + in.imm24;
        if (t < 0 || t >= int64_t(length) || code[t] != OP_label)
            continue;
        // A label is one byte, so adding 1 lands behind it: offset 5 becomes 6. Only one label is
        // skipped, and an offset that would no longer fit the signed 24-bit field is left as it
        // was.
        int32_t moved = in.imm24 + 1;
        if (moved > 0x7FFFFF)
            continue;
        uint8_t* s = &copy[in.offset + 1];
        s[0] = uint8_t(moved);
        s[1] = uint8_t(moved >> 8);
        s[2] = uint8_t(moved >> 16);
        // The branch now lands one byte later, so that offset becomes a target too; otherwise
        // fusion could swallow it into the middle of a sequence.
        target[size_t(t) + 1] = 1;
    }

    std::vector<FusedOperands> ops;
    std::vector<ExprItem> items;
    // The offsets where fused sequences start, and the instructions inside
    // them, whose first bytes may now be index bytes.
    std::vector<uint32_t> starts;
    std::vector<uint8_t> inside(size_t(length) + 1, 0);
    // Changes nothing when it returns false, so the caller can go on to another shape. The
    // sequence must span at least the three bytes of opcode and index. Its first instruction may
    // be a branch target but no later one may, since control arriving there would enter halfway
    // through the fused work.
    auto fuse = [&](size_t first, size_t count, uint8_t fop, const FusedOperands& f) {
        const Insn& a = insns[first];
        const Insn& z = insns[first + count - 1];
        uint32_t next = z.offset + z.length;
        if (next - a.offset < 3 || ops.size() >= 0xFFFF)
            return false;
        for (size_t i = first + 1; i < first + count; i++)
            if (target[insns[i].offset])
                return false;
        FusedOperands o = f;
        o.next = next;
        o.opcode = z.op;
        o.site = z.offset;
        if (isRelationalBranch(z.op))
            o.outcomes = intOutcomes(z.op);
        if (z.op >= OP_ifnlt && z.op <= OP_ifstrictne) {
            // The offset as it stands in the copy: it may have moved past a label.
            o.target = int32_t(next) + readS24(&copy[z.offset + 1]);
        }
        copy[a.offset] = fop;
        copy[a.offset + 1] = uint8_t(ops.size());
        copy[a.offset + 2] = uint8_t(ops.size() >> 8);
        ops.push_back(o);
        starts.push_back(a.offset);
        for (size_t i = first + 1; i < first + count; i++)
            inside[insns[i].offset] = 1;
        return true;
    };

    // The number of instructions from `first` that form the longest
    // expression with at least three leaves, and its items; 0 if none.
    // Boxing is what it saves, so int arithmetic of two steps is left alone.
    auto expression = [&](size_t first, std::vector<ExprItem>& out) -> size_t {
        // Scans forward while tracking the stack depth the instructions would leave, and remembers
        // the last acceptable point where exactly one value was left. Anything scanned after that
        // point is cut off by the resize.
        out.clear();
        size_t best = 0, bestItems = 0;
        uint32_t depth = 0, leaves = 0, ops = 0;
        bool number = false; // a double constant, a wide int one or a division: not int arithmetic
        for (size_t j = first; j < insns.size() && out.size() < FusedCode::kMaxItems; j++) {
            if (j > first && target[insns[j].offset])
                break;
            ExprItem item;
            if (exprLeaf(insns[j], pool, item)) {
                if (++depth > FusedCode::kMaxDepth)
                    break;
                // A local's item holds value 0 and so leaves number unset. The kind is tested
                // first, so a NaN double is not converted to int64_t.
                leaves++;
                // An int constant beyond the int atoms makes wide values too.
                number |= item.kind == ExprItem::kDouble || !atomIsIntRange(int64_t(item.value));
            } else if (isExprOp(insns[j].op) && depth >= 2) {
                depth--;
                // Int bitwise steps box nothing: they do not make an expression worth fusing.
                ops += !isBitwiseOp(insns[j].op);
                number |= insns[j].op == OP_divide;
                item = {ExprItem::kOp, insns[j].op, stepOf(insns[j].op), 0, 0, 0};
            } else if (isExprConversion(insns[j].op) && depth >= 1 && leaves >= 2) {
                item = {ExprItem::kUnary, insns[j].op, stepOf(insns[j].op), 0, 0, 0};
            } else {
                break;
            }
            out.push_back(item);
            // With locals only, (a + b) * c has three leaves but two steps and is left to the
            // smaller forms, while (a + b) * c - d has three steps and qualifies. With 0.5 in
            // place of c, number is set and the first qualifies too.
            if (depth == 1 && item.kind >= ExprItem::kOp && leaves >= 3 && (number || ops >= 3)) {
                best = j - first + 1;
                bestItems = out.size();
            }
        }
        out.resize(bestItems);
        return best;
    };
    std::vector<ExprItem> expr;
    // Whether instruction `j` stores the value into a local, and which.
    auto storedAt = [&](size_t j, uint32_t& r) { return j < insns.size() && setLocalOf(insns[j], r); };

    // The order of attempts matters: expressions, then forms led by a local, then those whose left
    // operand is already on the stack. A successful fuse moves i past the whole sequence, so a
    // shorter form tried earlier would take the head of a longer one.
    for (size_t i = 0; i < insns.size(); i++) {
        if (size_t count = expression(i, expr)) {
            FusedOperands f{};
            f.a = uint32_t(items.size());
            f.b = uint32_t(expr.size());
            uint8_t fop = FOP_expr;
            if (i + count < insns.size() && setLocalOf(insns[i + count], f.c)) {
                fop = FOP_expr_set;
                count++;
            }
            if (fuse(i, count, fop, f)) {
                // Items are added only once fuse has succeeded, so f.a, taken from items.size()
                // earlier, names the first of them. The folded steps follow in the same vector,
                // and steps records where they begin.
                items.insert(items.end(), expr.begin(), expr.end());
                ops.back().steps = uint32_t(items.size());
                foldSteps(expr, items);
                i += count - 1;
                continue;
            }
        }
        uint32_t ra, rb;
        Atom k;
        FusedOperands f{};
        size_t n = insns.size() - i;
        if (n >= 3 && localOf(insns[i], ra)) {
            const Insn& second = insns[i + 1];
            const Insn& third = insns[i + 2];
            f.a = ra;
            size_t used = 0;
            // The operation, stored into a local when the next instruction does that.
            auto arith = [&](uint8_t fop, uint8_t fopSet) {
                if (storedAt(i + 3, f.c) && fuse(i, 4, fopSet, f)) {
                    // fuse recorded the setlocal's opcode, as that instruction comes last; the
                    // specialising switch further down needs the operation itself.
                    ops.back().opcode = third.op;
                    return size_t(4);
                }
                return fuse(i, 3, fop, f) ? size_t(3) : size_t(0);
            };
            if (intConstantOf(second, pool, k)) {
                f.k = k;
                // A form of 1 says the second operand is the constant k; with two locals it stays
                // 0 and b holds the second register.
                f.form = 1;
                if (isRelationalBranch(third.op))
                    used = fuse(i, 3, FOP_cmpbranch_lk, f) ? 3 : 0;
                else if (isFusableArith(third.op))
                    used = arith(FOP_arith_lk, FOP_arith_lk_set);
            } else if (localOf(second, rb)) {
                f.b = rb;
                if (isRelationalBranch(third.op))
                    used = fuse(i, 3, FOP_cmpbranch_ll, f) ? 3 : 0;
                else if (isFusableArith(third.op))
                    used = arith(FOP_arith_ll, FOP_arith_ll_set);
            }
            if (used) {
                i += used - 1;
                continue;
            }
        }
        if (n >= 2 && localOf(insns[i], ra) && insns[i + 1].op == OP_getproperty &&
            staticName(pool, insns[i + 1].imm30)) {
            f.a = ra;
            f.b = insns[i + 1].imm30;
            if (fuse(i, 2, FOP_getlocal_getprop, f)) {
                i += 1;
                continue;
            }
        }
        if (n >= 2 && intConstantOf(insns[i], pool, k) && isRelationalBranch(insns[i + 1].op)) {
            f.k = k;
            f.form = 1;
            if (fuse(i, 2, FOP_cmpbranch_k, f)) {
                i += 1;
                continue;
            }
        }
        if (n >= 2 && intConstantOf(insns[i], pool, k) && isFusableArith(insns[i + 1].op)) {
            f.k = k;
            if (storedAt(i + 2, f.c) && fuse(i, 3, FOP_arith_k_set, f)) {
                ops.back().opcode = insns[i + 1].op;
                i += 2;
                continue;
            }
            if (fuse(i, 2, FOP_arith_k, f)) {
                i += 1;
                continue;
            }
        }
    }

    // A loop's jump back to its fused test, with the counter step before it.
    for (size_t i = 0; i < insns.size(); i++) {
        const Insn& in = insns[i];
        // A counter step qualifies only when a jump follows directly. If that jump is itself a
        // branch target, fusing the pair fails and the next round takes the jump alone.
        bool counted = (in.op == OP_inclocal_i || in.op == OP_declocal_i) && i + 1 < insns.size() &&
                       insns[i + 1].op == OP_jump;
        if (!counted && in.op != OP_jump)
            continue;
        const Insn& jump = counted ? insns[i + 1] : in;
        // The first pass may have replaced these bytes with a fused opcode or an index, so both
        // instructions must still read as they were decoded.
        if (inside[in.offset] || inside[jump.offset] || copy[in.offset] != in.op || copy[jump.offset] != OP_jump)
            continue;
        // The offset comes from the copy because it may have been moved past a label onto the
        // test. Only a backward jump to a fused comparison led by a local qualifies.
        int64_t t = int64_t(jump.offset) + jump.length + readS24(&copy[jump.offset + 1]);
        if (t < 0 || t >= int64_t(jump.offset) || (copy[t] != FOP_cmpbranch_lk && copy[t] != FOP_cmpbranch_ll))
            continue;
        // Taken by value: fuse appends to ops, which may reallocate and leave a reference
        // dangling.
        FusedOperands test = ops[fusedIndex(&copy[t + 1])];
        FusedOperands f = test;
        f.c = counted ? in.imm30 : 0;
        if (!fuse(i, counted ? 2 : 1, counted ? FOP_loop_inc : FOP_loop, f))
            continue;
        // fuse filled these fields from the jump, so the test's own are put back. For a test at 20
        // that branches to 70 or falls through to 27, the record of a jump at 60 gets target 70,
        // next 27 and head 20.
        FusedOperands& loop = ops.back();
        loop.opcode = test.opcode;
        loop.next = test.next;
        loop.target = test.target;
        loop.site = test.site;
        loop.head = uint32_t(t);
        loop.step = in.op;
        if (counted)
            i++;
    }

    // The common operations get an opcode of their own.
    for (uint32_t start : starts) {
        uint8_t& fop = copy[start];
        int form;
        if (fop == FOP_arith_lk || fop == FOP_arith_ll)
            form = FOP_add_l;
        else if (fop == FOP_arith_lk_set || fop == FOP_arith_ll_set)
            form = FOP_add_l_set;
        else if (fop == FOP_arith_k)
            form = FOP_add_k;
        else if (fop == FOP_arith_k_set)
            form = FOP_add_k_set;
        else
            continue;
        // The local form holds the add opcode of the group, so subtract, multiply and bitand must
        // directly follow each add in the opcode list. Constant and local second operands share
        // the FOP_add_l groups; the record's own form field still tells them apart. Other
        // operations, such as bitor and lessthan, keep the generic opcode.
        switch (ops[fusedIndex(&fop + 1)].opcode) {
        case OP_add:
            fop = uint8_t(form);
            break;
        case OP_subtract:
            fop = uint8_t(form + 1);
            break;
        case OP_multiply:
            fop = uint8_t(form + 2);
            break;
        case OP_bitand:
            fop = uint8_t(form + 3);
            break;
        default:
            break;
        }
    }

    rewriteBoundSites(bound, code, copy.data(), insns, target, starts);

    size_t opsBytes = ops.size() * sizeof(FusedOperands);
    size_t itemBytes = items.size() * sizeof(ExprItem);
    // An expression finds its items from the side table's start.
    for (uint32_t start : starts) {
        if (copy[start] != FOP_expr && copy[start] != FOP_expr_set)
            continue;
        // Item indexes become byte offsets past the operand records: with 400 bytes of records and
        // 32-byte items, index 3 becomes 496. This has to wait until ops has its final size.
        FusedOperands& f = ops[fusedIndex(&copy[start + 1])];
        f.a = uint32_t(opsBytes + f.a * sizeof(ExprItem));
        f.steps = uint32_t(opsBytes + f.steps * sizeof(ExprItem));
    }
    // One block holds the header, the operand records, the items, the code and a last byte that
    // stays zero.
    void* mem = gc->alloc(sizeof(FusedCode) + opsBytes + itemBytes + length + 1, QzGC::GC::kZero);
    auto* fc = ::new (mem) FusedCode(uint32_t(ops.size()), uint32_t(items.size()));
    if (opsBytes)
        std::memcpy(static_cast<void*>(const_cast<FusedOperands*>(fc->operands())), ops.data(), opsBytes);
    if (itemBytes)
        std::memcpy(static_cast<void*>(const_cast<ExprItem*>(fc->items())), items.data(), itemBytes);
    if (length)
        std::memcpy(const_cast<uint8_t*>(fc->code()), copy.data(), length);
    return fc;
}

} // namespace skarvel
