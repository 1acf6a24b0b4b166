/*
 * Records, while a method is verified, which property instructions were bound to a fixed slot or
 * method, and later rewrites the method's working copy to use those bindings. The writer sits in a
 * chain of code writers: it notes sites and passes each call on unchanged. After verification
 * attach packs the sites into one collected block with an index by code offset. The rewriting step
 * then puts direct opcodes at the sites, after checking each against the decoded instructions.
 */
#include "vm/BoundSites.h"

#include "gc/GC.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/FrameState.h"
#include "vm/FusedCode.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <cstring>
#include <new>

namespace skarvel {

// One block holds the header, an index of one word per code byte, and the sites. The index is
// padded to 8 bytes: a code length of 3 takes 12 bytes, rounded up to 16. An entry is the site's
// byte distance from the start of the block, and 0 means no site.
BoundSites* BoundSites::create(QzGC::GC* gc, const std::vector<BoundSite>& sites, uint32_t codeLength) {
    size_t first = sizeof(BoundSites) + (size_t(codeLength) * sizeof(uint32_t) + 7) / 8 * 8;
    void* mem = gc->alloc(first + sites.size() * sizeof(BoundSite), QzGC::GC::kZero);
    auto* b = ::new (mem) BoundSites(codeLength);
    if (!sites.empty())
        std::memcpy(static_cast<char*>(mem) + first, sites.data(), sites.size() * sizeof(BoundSite));
    for (size_t i = 0; i < sites.size(); i++)
        if (sites[i].site < codeLength)
            b->index()[sites[i].site] = uint32_t(first + i * sizeof(BoundSite));
    return b;
}

// The slot count is tested first, because the recorded id may lie outside the table of this
// object's type.
bool placeMatches(ScriptObject* obj, const BoundSite& site) {
    TraitsBindings* tb = obj->traits()->getTraitsBindings();
    return site.id < tb->slotCount() && tb->getSlotOffset(site.id) == site.place && tb->getSlotSST(site.id) == site.sst;
}

// ---- collecting ------------------------------------------------------------------------------

BoundSitesWriter::BoundSitesWriter(MethodInfo* method, CodeWriter* next) : CodeWriter(next), method_(method) {}

// Starting over drops sites from an earlier pass, whose offsets belong to that pass's code start.
void BoundSitesWriter::writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier) {
    codeStart_ = codeStart;
    sites_.clear();
    CodeWriter::writePrologue(state, codeStart, verifier);
}

// A noted coercion counts only for the instruction it occurred in.
void BoundSitesWriter::writeInstructionStart(FrameState* state, const uint8_t* pc) {
    coerced_ = -1;
    CodeWriter::writeInstructionStart(state, pc);
}

void BoundSitesWriter::writeCoerce(FrameState* state, uint32_t index, Traits* type) {
    // Called before the verifier gives the value its new type.
    Traits* from = state->value(int32_t(index)).traits;
    // Remembers the last coerced stack position and whether the type changed. A null type counts
    // as no change. writeOp1 uses this to mark a stored value as exact.
    coerced_ = index;
    coerceChanges_ = type && from != type;
    CodeWriter::writeCoerce(state, index, type);
}

// Whether the property instruction at `pc` names a compile-time name; `next`
// is set after its name operand.
bool BoundSitesWriter::staticName(const uint8_t* pc, const uint8_t*& next) const {
    // Index 0 and indexes past the table are refused, as are names with a part taken from the
    // stack at run time.
    next = pc + 1;
    uint32_t index = PoolObject::readU30(next);
    const PrecomputedMultinames* names = method_->pool()->precomputedMultinames();
    if (!names || index == 0 || index >= names->count())
        return false;
    const Multiname* mn = names->get(index);
    return !mn->isRtname() && !mn->isRtns();
}

void BoundSitesWriter::add(BoundSite site, const uint8_t* pc, const uint8_t* next) {
    site.opcode = *pc;
    site.site = uint32_t(pc - codeStart_);
    site.next = uint32_t(next - codeStart_);
    sites_.push_back(site);
}

// Fills in the slot's position only when the type fixes it: an untyped receiver, an interface,
// incomplete bindings or an undefined slot gives no site.
bool slotPlace(Traits* t, uint32_t slot, BoundSite& site) {
    if (!t || t->isInterface())
        return false;
    TraitsBindings* tb = t->getTraitsBindings();
    if (!tb || !tb->isFull() || slot >= tb->slotCount() || !tb->getSlot(slot).isDefined())
        return false;
    site.id = slot;
    site.place = tb->getSlotOffset(slot);
    site.sst = uint8_t(tb->getSlotSST(slot));
    return true;
}

void BoundSitesWriter::writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) {
    const uint8_t* next;
    // The slot operand counts from one, hence operand - 1 below, and 0 names no slot.
    if (codeStart_ && operand > 0) {
        BoundSite site{};
        if (opcode == OP_getslot && *pc == OP_getproperty && staticName(pc, next)) {
            site.kind = BoundSite::kGetSlot;
            if (slotPlace(state->value(state->sp()).traits, operand - 1, site))
                add(site, pc, next);
        } else if (opcode == OP_setslot && (*pc == OP_setproperty || *pc == OP_initproperty) && staticName(pc, next)) {
            // The value is on top of the stack and the receiver just below it. kExact needs a
            // coercion of that very value, in this instruction, that left its type alone.
            site.kind = BoundSite::kSetSlot;
            site.flags = coerced_ == state->sp() && !coerceChanges_ ? BoundSite::kExact : 0;
            if (slotPlace(state->value(state->sp() - 1).traits, operand - 1, site))
                add(site, pc, next);
        }
    }
    CodeWriter::writeOp1(state, pc, opcode, operand, type);
}

void BoundSitesWriter::writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method,
                                       uint32_t dispId, uint32_t argc, Traits* type) {
    const uint8_t* next;
    bool call = opcode == OP_callproperty || opcode == OP_callpropvoid;
    // A property read or write arrives here when it was bound to a getter or setter, with no
    // argument or with one.
    bool accessor = (opcode == OP_getproperty && argc == 0) || (opcode == OP_setproperty && argc == 1);
    if (codeStart_ && (call || accessor) && *pc == opcode && staticName(pc, next)) {
        Traits* t = state->value(state->sp() - int32_t(argc)).traits;
        // Math calls may be bound to a typed variant under another name; the
        // interpreter calls the one the name stands for, so a Math call has a
        // site only when bound to its name's own method.
        BuiltinTraits* bt = method_->pool()->core->traits;
        bool variant = false;
        if (t && bt && t == bt->math_ctraits) {
            const uint8_t* at = pc + 1;
            const Multiname* mn = method_->pool()->precomputedMultinames()->get(PoolObject::readU30(at));
            TraitsBindings* tb = t->getTraitsBindings();
            Binding own = tb && mn->getName() ? tb->findBindingByName(mn->getName()) : BIND_NONE;
            variant = !isMethodBinding(own) || bindingToMethodId(own) != dispId;
        }
        if (t && !t->isInterface() && !variant) {
            // Only the call instructions carry an argument count after the name; reading it moves
            // next to the following instruction.
            if (call)
                PoolObject::readU30(next); // the argument count
            BoundSite site{};
            site.kind = BoundSite::kCall;
            site.flags = opcode == OP_callpropvoid || opcode == OP_setproperty ? BoundSite::kNoResult : 0;
            site.id = dispId;
            site.argc = argc;
            add(site, pc, next);
        }
    }
    CodeWriter::writeMethodCall(state, pc, opcode, method, dispId, argc, type);
}

void BoundSitesWriter::attach() {
    // A working copy made already was rewritten with the sites it has.
    if (sites_.empty() || !codeStart_ || method_->fusedCode())
        return;
    // The furthest end of a site is enough for the index, since each site starts before its own
    // end.
    uint32_t length = 0;
    for (const BoundSite& s : sites_)
        length = s.next > length ? s.next : length;
    QzGC::GC* gc = method_->pool()->core->gc;
    method_->setBoundSites(BoundSites::create(gc, sites_, length));
}

// ---- rewriting the working copy --------------------------------------------------------------

void rewriteBoundSites(BoundSites* sites, const uint8_t* code, uint8_t* copy,
                       const std::vector<DecodedInstruction>& insns, const std::vector<uint8_t>& target,
                       const std::vector<uint32_t>& fusedStarts) {
    if (!sites)
        return;
    // A fused sequence holds its side-table index in the two bytes after its
    // start; its later instructions are never run.
    enum : uint8_t { kFree, kIndexByte, kStart };
    // One mark per code byte. The three spare bytes keep the two index bytes of a late start
    // within range.
    std::vector<uint8_t> taken(size_t(insns.empty() ? 0 : insns.back().offset + insns.back().length) + 3, kFree);
    for (uint32_t start : fusedStarts) {
        taken[start] = kStart;
        taken[start + 1] = taken[start + 2] = kIndexByte;
    }
    for (size_t i = 0; i < insns.size(); i++) {
        const DecodedInstruction& in = insns[i];
        uint32_t local;
        BoundSite* s = sites->find(in.offset);
        // The lookup can also return a site through an alias made below, whose own offset differs;
        // such a hit is passed over.
        if (!s || s->site != in.offset || s->opcode != in.op || s->next != in.offset + in.length)
            continue;
        bool getter = s->kind == BoundSite::kCall && s->opcode == OP_getproperty;
        uint32_t before = i > 0 ? insns[i - 1].offset : 0;
        if (getter && i > 0 && taken[before] == kStart && copy[before] == FOP_getlocal_getprop) {
            // A call costs more than a dispatch: the fused pair becomes the
            // getlocal and this site again.
            const DecodedInstruction& prev = insns[i - 1];
            // Restores the operand bytes that the side-table index had overwritten. With the marks
            // cleared as well, the getter falls through to the plain rewrite at the end.
            std::memcpy(copy + prev.offset, code + prev.offset, s->next - prev.offset);
            for (uint32_t b = prev.offset; b < prev.offset + 3; b++)
                taken[b] = kFree;
        }
        // Neither the dup nor the getproperty may be a jump target, because the combined opcode
        // starts at the getlocal and a jump would enter it midway.
        if (s->kind == BoundSite::kGetSlot && i > 1 && !target[in.offset] && !target[insns[i - 1].offset] &&
            insns[i - 1].op == OP_dup && localOf(insns[i - 2], local)) {
            // getlocal; dup; getproperty: the receiver of a compound assignment.
            const DecodedInstruction& first = insns[i - 2];
            bool free = true;
            for (uint32_t b = first.offset; b < in.offset + 1; b++)
                free = free && taken[b] == kFree;
            if (free) {
                copy[first.offset] = FOP_getlocal_dup_getslot;
                s->local = local;
                // The interpreter will stand at the getlocal, so that offset has to lead to the
                // site too.
                sites->alias(first.offset, in.offset);
                continue;
            }
        }
        if (s->kind == BoundSite::kGetSlot && i > 0 && !target[in.offset]) {
            // getlocal; getproperty: as one, in place of the fused pair if there is one.
            const DecodedInstruction& prev = insns[i - 1];
            bool pairFused = taken[prev.offset] == kStart && copy[prev.offset] == FOP_getlocal_getprop;
            bool free = taken[prev.offset] == kFree && taken[in.offset] == kFree;
            if (localOf(prev, local) && (pairFused || free)) {
                // Brings back the original operands before the opcode is replaced; if the pair was
                // fused, its index bytes go away with this.
                std::memcpy(copy + prev.offset, code + prev.offset, s->next - prev.offset);
                copy[prev.offset] = FOP_getlocal_getslot;
                s->local = local;
                sites->alias(prev.offset, in.offset);
                continue;
            }
        }
        // A byte that starts a fused sequence or holds its index must stay as it is.
        if (taken[in.offset])
            continue;
        // Indexed by the site's kind, so the order here must follow the values of the kinds.
        static constexpr uint8_t kOpcodes[] = {FOP_getslot, FOP_setslot, FOP_callmethod};
        copy[in.offset] = kOpcodes[s->kind];
    }
}

} // namespace skarvel
