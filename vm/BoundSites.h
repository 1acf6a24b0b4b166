// Property sites the verifier bound statically: a getproperty or setproperty
// of a slot of the receiver's declared type, a callproperty or callpropvoid
// of a method of it, and a getproperty or setproperty of an accessor of it.
// The slot's place in the object and the
// method's dispatch id are the same in every subclass, so the interpreter's
// working copy reaches them without the property cache. A receiver that is
// not an object (null, undefined, a primitive) takes the instruction's own
// path, with its errors.
#pragma once

#include "vm/CodeWriter.h"
#include "vm/OpcodePrinter.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace QzGC {
class GC;
}

namespace skarvel {

// Opcode bytes of the working copy for bound sites; no body uses them. The
// bytes after the opcode stay as written: the generic path reads them.
enum BoundOpcode : uint8_t {
    FOP_getslot = 0xE0,
    FOP_getlocal_getslot = 0xE1, // getlocal a; getproperty of a slot
    FOP_setslot = 0xE2,
    FOP_callmethod = 0xE3, // also a getter's getproperty and a setter's setproperty
    FOP_getlocal_dup_getslot = 0xE4, // getlocal a; dup; getproperty of a slot
};

struct BoundSite {
    enum Kind : uint8_t { kGetSlot, kSetSlot, kCall };
    enum Flags : uint8_t {
        kExact = 1,    // slot store: the value already has the slot's type
        kNoResult = 2, // call: callpropvoid or a setter
    };
    Kind kind;
    uint8_t opcode; // the instruction's own opcode
    uint8_t sst;    // slot storage form
    uint8_t flags;
    uint32_t id;    // slot index, or the dispatch id of a method or accessor
    uint32_t place; // byte offset of the slot in the object
    uint32_t argc;
    uint32_t site;  // offset of the property instruction
    uint32_t next;  // offset after it
    uint32_t local; // FOP_getlocal_getslot, FOP_getlocal_dup_getslot: the register
};

// One collected, pointer-free block: header, an index from code offset to
// the byte offset of its site in the block, then the sites.
class alignas(8) BoundSites {
public:
    static BoundSites* create(QzGC::GC* gc, const std::vector<BoundSite>& sites, uint32_t codeLength);

    // The site at `offset`, known to be one.
    const BoundSite& at(uint32_t offset) const {
        return *reinterpret_cast<const BoundSite*>(reinterpret_cast<const char*>(this) + index()[offset]);
    }
    // The site at `offset`, if one was recorded there.
    BoundSite* find(uint32_t offset) {
        return offset < length_ && index()[offset]
                   ? reinterpret_cast<BoundSite*>(reinterpret_cast<char*>(this) + index()[offset])
                   : nullptr;
    }
    // Lets the site at `site` also be found at `offset`.
    void alias(uint32_t offset, uint32_t site) { index()[offset] = index()[site]; }

private:
    explicit BoundSites(uint32_t length) : length_(length) {}
    uint32_t* index() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* index() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint32_t length_;
    uint32_t unused_ = 0;
};

// Collects the bound sites of one method while it is verified.
class BoundSitesWriter final : public CodeWriter {
public:
    BoundSitesWriter(MethodInfo* method, CodeWriter* next);

    void writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier) override;
    void writeInstructionStart(FrameState* state, const uint8_t* pc) override;
    void writeCoerce(FrameState* state, uint32_t index, Traits* type) override;
    void writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) override;
    void writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method, uint32_t dispId,
                         uint32_t argc, Traits* type) override;

    // After a successful verification: puts the sites on the method.
    void attach();

private:
    bool staticName(const uint8_t* pc, const uint8_t*& next) const;
    void add(BoundSite site, const uint8_t* pc, const uint8_t* next);

    MethodInfo* method_;
    const uint8_t* codeStart_ = nullptr;
    std::vector<BoundSite> sites_;
    // The last coercion seen in the current instruction.
    int64_t coerced_ = -1;
    bool coerceChanges_ = false;
};

// The place of slot `slot` in objects of type `t` (and of its subclasses)
// into `site`; false when the type does not define it.
bool slotPlace(Traits* t, uint32_t slot, BoundSite& site);
// Whether slot `site` is where `obj`'s own layout has it.
bool placeMatches(ScriptObject* obj, const BoundSite& site);
// Debug builds check every bound slot access against the receiver's layout.
inline ScriptObject* checkedPlace(ScriptObject* obj, [[maybe_unused]] const BoundSite& site) {
    assert(placeMatches(obj, site));
    return obj;
}

// Puts the instruction's own opcode back at the bound site `at` of a working
// copy: a receiver the binding does not cover has been seen there, and the
// generic path reads the opcode from the instruction. The copy is the
// method's own, pointer-free block.
inline void unbindSite(const uint8_t* at, const BoundSite& site) { *const_cast<uint8_t*>(at) = site.opcode; }

// Rewrites the recorded sites in the working copy `copy` of `code`, whose
// instructions are `insns`; `target` marks offsets branches or handlers
// enter, and `fusedStarts` the offsets where fused sequences begin. Sites
// another fused sequence starts at are left alone, and a
// getlocal with the property fetch after it replaces a fused getlocal and
// getproperty.
void rewriteBoundSites(BoundSites* sites, const uint8_t* code, uint8_t* copy,
                       const std::vector<DecodedInstruction>& insns, const std::vector<uint8_t>& target,
                       const std::vector<uint32_t>& fusedStarts);

} // namespace skarvel
