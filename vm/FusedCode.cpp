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

bool localOf(const Insn& in, uint32_t& r) {
    if (in.op >= OP_getlocal0 && in.op <= OP_getlocal3) {
        r = uint32_t(in.op - OP_getlocal0);
        return true;
    }
    if (in.op == OP_getlocal) {
        r = in.imm30;
        return true;
    }
    return false;
}

bool intConstantOf(const Insn& in, PoolObject* pool, Atom& k) {
    int32_t v;
    if (in.op == OP_pushbyte)
        v = int8_t(uint8_t(in.imm8));
    else if (in.op == OP_pushshort)
        v = int16_t(uint16_t(in.imm30));
    else if (in.op == OP_pushint && in.imm30 < pool->cpool_int.length())
        v = pool->cpool_int.get(in.imm30);
    else
        return false;
    if (!atomIsIntRange(v))
        return false;
    k = makeIntAtom(v);
    return true;
}

bool isExprOp(uint8_t op) { return op == OP_add || op == OP_subtract || op == OP_multiply || op == OP_divide; }

// The expression leaf `in` stands for, if it is one.
bool exprLeaf(const Insn& in, PoolObject* pool, ExprItem& item) {
    uint32_t r;
    Atom k;
    if (localOf(in, r)) {
        item = {ExprItem::kLocal, 0, r, 0};
        return true;
    }
    if (intConstantOf(in, pool, k)) {
        item = {ExprItem::kInt, 0, 0, double(atomInt(k))};
        return true;
    }
    if (in.op == OP_pushdouble && in.imm30 < pool->cpool_double.length()) {
        item = {ExprItem::kDouble, 0, in.imm30, atomDouble(pool->getDoubleAtom(in.imm30))};
        return true;
    }
    return false;
}

bool staticName(PoolObject* pool, uint32_t index) {
    const PrecomputedMultinames* names = pool->precomputedMultinames();
    if (!names || index == 0 || index >= names->count())
        return false;
    const Multiname* mn = names->get(index);
    return !mn->isRtname() && !mn->isRtns();
}

} // namespace

const FusedCode* FusedCode::build(QzGC::GC* gc, PoolObject* pool, const uint8_t* code, uint32_t length,
                                  const ExceptionHandlerTable* handlers, BoundSites* bound) {
    // Decode the body front to back; dead bytes that do not decode end the
    // walk, and nothing after them is changed.
    std::vector<Insn> insns;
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
            mark(int64_t(in.offset) + in.length + in.imm24);
        }
        insns.push_back(in);
    });
    if (handlers) {
        for (int32_t i = 0; i < handlers->exception_count; i++) {
            const ExceptionHandler& h = handlers->exceptions[i];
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
        int32_t moved = in.imm24 + 1;
        if (moved > 0x7FFFFF)
            continue;
        uint8_t* s = &copy[in.offset + 1];
        s[0] = uint8_t(moved);
        s[1] = uint8_t(moved >> 8);
        s[2] = uint8_t(moved >> 16);
        target[size_t(t) + 1] = 1;
    }

    std::vector<FusedOperands> ops;
    std::vector<ExprItem> items;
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
        o.op = z.op;
        o.site = z.offset;
        if (z.op >= OP_ifnlt && z.op <= OP_ifstrictne) {
            // The offset as it stands in the copy: it may have moved past a label.
            o.target = int32_t(next) + readS24(&copy[z.offset + 1]);
        }
        copy[a.offset] = fop;
        copy[a.offset + 1] = uint8_t(ops.size());
        copy[a.offset + 2] = uint8_t(ops.size() >> 8);
        ops.push_back(o);
        return true;
    };

    // The number of instructions from `first` that form the longest
    // expression with at least three leaves, and its items; 0 if none.
    // Boxing is what it saves, so int arithmetic of two steps is left alone.
    auto expression = [&](size_t first, std::vector<ExprItem>& out) -> size_t {
        out.clear();
        size_t best = 0, bestItems = 0;
        uint32_t depth = 0, leaves = 0, ops = 0;
        bool number = false; // a double constant or a division: not int arithmetic
        for (size_t j = first; j < insns.size() && out.size() < FusedCode::kMaxItems; j++) {
            if (j > first && target[insns[j].offset])
                break;
            ExprItem item;
            if (exprLeaf(insns[j], pool, item)) {
                if (++depth > FusedCode::kMaxDepth)
                    break;
                leaves++;
                number |= item.kind == ExprItem::kDouble;
            } else if (isExprOp(insns[j].op) && depth >= 2) {
                depth--;
                ops++;
                number |= insns[j].op == OP_divide;
                item = {ExprItem::kOp, insns[j].op, 0, 0};
            } else {
                break;
            }
            out.push_back(item);
            if (depth == 1 && item.kind == ExprItem::kOp && leaves >= 3 && (number || ops >= 3)) {
                best = j - first + 1;
                bestItems = out.size();
            }
        }
        out.resize(bestItems);
        return best;
    };
    std::vector<ExprItem> expr;

    for (size_t i = 0; i < insns.size(); i++) {
        if (size_t count = expression(i, expr)) {
            FusedOperands f{};
            f.a = uint32_t(items.size());
            f.b = uint32_t(expr.size());
            if (fuse(i, count, FOP_expr, f)) {
                items.insert(items.end(), expr.begin(), expr.end());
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
            bool done = false;
            if (intConstantOf(second, pool, k)) {
                f.k = k;
                if (isRelationalBranch(third.op))
                    done = fuse(i, 3, FOP_cmpbranch_lk, f);
                else if (isFusableArith(third.op))
                    done = fuse(i, 3, FOP_arith_lk, f);
            } else if (localOf(second, rb)) {
                f.b = rb;
                if (isRelationalBranch(third.op))
                    done = fuse(i, 3, FOP_cmpbranch_ll, f);
                else if (isFusableArith(third.op))
                    done = fuse(i, 3, FOP_arith_ll, f);
            }
            if (done) {
                i += 2;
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
        if (n >= 2 && intConstantOf(insns[i], pool, k) && isFusableArith(insns[i + 1].op)) {
            f.k = k;
            if (fuse(i, 2, FOP_arith_k, f)) {
                i += 1;
                continue;
            }
        }
    }

    rewriteBoundSites(bound, code, copy.data(), insns, target);

    size_t opsBytes = ops.size() * sizeof(FusedOperands);
    size_t itemBytes = items.size() * sizeof(ExprItem);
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
