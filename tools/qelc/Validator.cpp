/*
 * Checks an ABC block without changing it and collects problems as a list of issues instead of
 * stopping at the first. One pass covers the block's tables: each index stored in a pool entry,
 * method, class, script or trait is tested against the table it points into. A second pass runs
 * per method body: it decodes the code linearly to find instruction boundaries, then follows
 * control flow from offset 0 and from the exception handlers, carrying stack and scope depths.
 * Where paths meet, the depths must agree. The two passes share only the block and the output
 * list, so body checks do their own bounds tests and run even when the tables have issues.
 */
#include "tools/qelc/Validator.h"

#include <algorithm>
#include <sstream>

#include "tools/qelc/Opcodes.h"

namespace qelc::abc {

namespace {

// Cap for one body's issues, so that one damaged method cannot flood the list. Block-level issues
// are not capped.
constexpr size_t kMaxIssuesPerBody = 20;

// Table-level pass. It holds references to the block and the output list, so both must outlive it.
// Its issues carry body -1 and offset -1, which formatIssues prints without a location prefix.
class BlockChecker {
public:
    BlockChecker(const AbcFile& abc, std::vector<ValidationIssue>& out) : abc_(abc), out_(out) {}

    void run() {
        // Pool loops start at 1 because entry 0 of these pools is reserved and has no content to
        // check. The method, metadata, class and script tables below are zero-based and are walked
        // from 0.
        for (size_t i = 1; i < abc_.namespaces.size(); ++i) str(abc_.namespaces[i].name, true, "namespace name");
        for (size_t i = 1; i < abc_.nsSets.size(); ++i)
            for (uint32_t ns : abc_.nsSets[i].namespaces) nonZero(ns, abc_.namespaces.size(), "namespace set member");
        for (size_t i = 1; i < abc_.multinames.size(); ++i) multiname(abc_.multinames[i]);
        for (size_t i = 0; i < abc_.methods.size(); ++i) method(abc_.methods[i]);
        for (const Metadata& md : abc_.metadata) {
            nonZero(md.name, abc_.strings.size(), "metadata name");
            for (const MetadataItem& it : md.items) {
                str(it.key, true, "metadata key");
                str(it.value, true, "metadata value");
            }
        }
        if (abc_.instances.size() != abc_.classes.size()) issue("instance and class tables differ in length");
        for (const InstanceInfo& in : abc_.instances) {
            qname(in.name, "class name");
            // Base class 0 is accepted and means no base, as for a root class or an interface. An
            // implemented interface must be named.
            mn(in.superName, true, "base class");
            for (uint32_t i : in.interfaces) mn(i, false, "interface");
            if (in.protectedNs) nonZero(in.protectedNs, abc_.namespaces.size(), "protected namespace");
            methodRef(in.iinit, "iinit");
            traits(in.traits);
        }
        for (const ClassInfo& c : abc_.classes) {
            methodRef(c.cinit, "cinit");
            traits(c.traits);
        }
        if (abc_.scripts.empty()) issue("the block has no script");
        for (const ScriptInfo& s : abc_.scripts) {
            methodRef(s.init, "script init");
            traits(s.traits);
        }
        // Counts bodies per method. The index test comes first and skips the rest on failure,
        // because both seen and abc_.methods are then indexed by b.method.
        std::vector<uint8_t> seen(abc_.methods.size(), 0);
        for (const MethodBody& b : abc_.bodies) {
            if (!methodRef(b.method, "body method")) continue;
            if (seen[b.method]++) issue("method " + std::to_string(b.method) + " has two bodies");
            if (abc_.methods[b.method].flags & kNative)
                issue("native method " + std::to_string(b.method) + " has a body");
            traits(b.traits);
        }
    }

private:
    void issue(const std::string& msg) { out_.push_back({-1, -1, msg}); }

    // Tests a reference that must name a real entry: with a count of 5, indices 1 to 4 pass, while
    // 0 and 5 are reported. The result tells callers whether the index may be used to read the
    // table.
    bool nonZero(uint32_t i, size_t count, const char* what) {
        if (i == 0 || i >= count) {
            issue(std::string(what) + ": index " + std::to_string(i) + " out of range " + std::to_string(count));
            return false;
        }
        return true;
    }
    // Index 0 passes silently when zeroOk is set; any other index goes through nonZero, which does
    // the reporting.
    void str(uint32_t i, bool zeroOk, const char* what) {
        if ((i != 0 || !zeroOk) && !nonZero(i, abc_.strings.size(), what)) return;
    }
    void mn(uint32_t i, bool zeroOk, const char* what) {
        if (i == 0 && zeroOk) return;
        nonZero(i, abc_.multinames.size(), what);
    }
    // Class and trait names must be fully static: kind QName with both a name and a namespace. The
    // attribute form, runtime names and a zero name or namespace are reported even when the index
    // itself is in range.
    void qname(uint32_t i, const char* what) {
        if (!nonZero(i, abc_.multinames.size(), what)) return;
        const Multiname& m = abc_.multinames[i];
        if (m.kind != MnKind::QName || m.name == 0 || m.ns == 0)
            issue(std::string(what) + ": multiname " + std::to_string(i) + " is not a plain QName");
    }
    // Unlike pool references, 0 is a valid method index, so only the upper bound is tested.
    bool methodRef(uint32_t i, const char* what) {
        if (i >= abc_.methods.size()) {
            issue(std::string(what) + ": method " + std::to_string(i) + " out of range " +
                  std::to_string(abc_.methods.size()));
            return false;
        }
        return true;
    }
    // Tests only the fields that the kind uses. A type name's base and parameters are checked as
    // indices and not followed, since run() visits each pool entry itself; a type name that refers
    // back to itself therefore causes no recursion here.
    void multiname(const Multiname& m) {
        switch (m.kind) {
        case MnKind::QName: case MnKind::QNameA:
            // Namespace 0 and name 0 stand for "any" and are allowed here; qname() is stricter for
            // declarations.
            if (m.ns) nonZero(m.ns, abc_.namespaces.size(), "QName namespace");
            str(m.name, true, "QName name");
            break;
        case MnKind::RTQName: case MnKind::RTQNameA:
            str(m.name, true, "RTQName name");
            break;
        case MnKind::Multiname: case MnKind::MultinameA:
            str(m.name, true, "multiname name");
            nonZero(m.nsSet, abc_.nsSets.size(), "multiname namespace set");
            break;
        case MnKind::MultinameL: case MnKind::MultinameLA:
            nonZero(m.nsSet, abc_.nsSets.size(), "multiname namespace set");
            break;
        case MnKind::TypeName:
            nonZero(m.base, abc_.multinames.size(), "type name base");
            // Exactly one type parameter is accepted, as in Vector.<T>. Parameter index 0 is
            // allowed and means the any type.
            if (m.params.size() != 1) issue("type name with " + std::to_string(m.params.size()) + " parameters");
            for (uint32_t p : m.params) mn(p, true, "type name parameter");
            break;
        default:
            break;
        }
    }
    // The kind selects the pool that the index refers to. Undefined, true, false and null carry
    // their value in the kind, so their index is ignored. The remaining legal kinds are namespace
    // kinds, which index the namespace pool.
    void constValue(const ConstValue& v, const char* what) {
        switch (v.kind) {
        case ConstKind::Utf8: nonZero(v.index, abc_.strings.size(), what); break;
        case ConstKind::Int: nonZero(v.index, abc_.ints.size(), what); break;
        case ConstKind::UInt: nonZero(v.index, abc_.uints.size(), what); break;
        case ConstKind::Double: nonZero(v.index, abc_.doubles.size(), what); break;
        case ConstKind::Undefined: case ConstKind::False: case ConstKind::True: case ConstKind::Null: break;
        default:
            if (isValidNsKind(static_cast<uint8_t>(v.kind))) nonZero(v.index, abc_.namespaces.size(), what);
            else issue(std::string(what) + ": unknown value kind " + std::to_string(int(v.kind)));
        }
    }
    void method(const MethodInfo& m) {
        mn(m.returnType, true, "return type");
        for (uint32_t t : m.paramTypes) mn(t, true, "parameter type");
        str(m.name, true, "method name");
        // Optional values belong to the last parameters, so there may be fewer of them than
        // parameters but not more: 3 parameters with 2 values leaves the first one required.
        if (m.options.size() > m.paramTypes.size()) issue("more optional values than parameters");
        for (const ConstValue& v : m.options) constValue(v, "optional parameter value");
        // Parameter names are all or nothing: an empty list is fine, otherwise there must be one
        // per parameter.
        if (!m.paramNames.empty() && m.paramNames.size() != m.paramTypes.size())
            issue("parameter names do not match the parameter count");
        for (uint32_t n : m.paramNames) str(n, true, "parameter name");
    }
    void traits(const std::vector<Trait>& ts) {
        for (const Trait& t : ts) {
            qname(t.name, "trait name");
            switch (t.kind) {
            case TraitKind::Slot: case TraitKind::Const:
                mn(t.typeName, true, "slot type");
                // Value index 0 means that the slot has no explicit default, and the kind is then
                // not looked at.
                if (t.value.index != 0) constValue(t.value, "slot default");
                break;
            case TraitKind::Method: case TraitKind::Getter: case TraitKind::Setter:
                methodRef(t.method, "trait method");
                break;
            case TraitKind::Class:
                if (t.classIndex >= abc_.classes.size()) issue("class trait index out of range");
                break;
            case TraitKind::Function:
                issue("function traits are not accepted");
                break;
            }
            for (uint32_t m : t.metadata)
                if (m >= abc_.metadata.size()) issue("trait metadata index out of range");
        }
    }

    const AbcFile& abc_;
    std::vector<ValidationIssue>& out_;
};

// Checks one body by simulating depths, not types. index must be valid before construction,
// because the initializer list already reads abc.bodies[index]. An object serves one run() and
// keeps references to the block and the output list.
class BodyChecker {
public:
    BodyChecker(const AbcFile& abc, uint32_t index, std::vector<ValidationIssue>& out)
        : abc_(abc), body_(abc.bodies[index]), index_(index), out_(out) {}

    void run();

private:
    // Depths on entry to an instruction. The scope count is relative to the method's initial scope
    // depth, so it starts at 0. A stack of -1 marks an offset with no recorded state, which is why
    // simulated depths must not go negative.
    struct State {
        int stack = -1;  // -1: not reached yet
        int scope = 0;
    };

    void issue(int64_t offset, const std::string& msg) {
        if (count_++ < kMaxIssuesPerBody) out_.push_back({index_, offset, msg});
    }
    void operand(const Instruction& ins, Operand kind, uint32_t v);
    // Delivers state s to target. The first arrival records it and queues the offset; later
    // arrivals only compare depths, so no offset is queued twice from here and loops in the code
    // cannot keep the walk going.
    void flowTo(int64_t from, int64_t target, State s, bool isBranch);

    const AbcFile& abc_;
    const MethodBody& body_;
    int64_t index_;
    std::vector<ValidationIssue>& out_;
    size_t count_ = 0;
    std::vector<uint8_t> boundary_;
    std::vector<uint8_t> forwardTarget_;
    std::vector<State> states_;
    std::vector<uint32_t> work_;
    int maxScope_ = 0;
};

void BodyChecker::operand(const Instruction& ins, Operand kind, uint32_t v) {
    // zeroOk separates zero-based tables (methods, classes, handlers, registers) from constant
    // pools with a reserved entry 0. With localCount 3, registers 0 to 2 pass.
    auto check = [&](size_t count, bool zeroOk, const char* what) {
        if ((v == 0 && !zeroOk) || v >= count)
            issue(ins.offset, std::string(opInfo(ins.op).name) + ": " + what + " index " + std::to_string(v) +
                                  " out of range " + std::to_string(count));
    };
    switch (kind) {
    case Operand::String: check(abc_.strings.size(), false, "string"); break;
    case Operand::Int: check(abc_.ints.size(), false, "int"); break;
    case Operand::UInt: check(abc_.uints.size(), false, "uint"); break;
    case Operand::Double: check(abc_.doubles.size(), false, "double"); break;
    case Operand::Namespace: check(abc_.namespaces.size(), false, "namespace"); break;
    case Operand::Multiname: check(abc_.multinames.size(), false, "multiname"); break;
    case Operand::Method: check(abc_.methods.size(), true, "method"); break;
    case Operand::Class: check(abc_.classes.size(), true, "class"); break;
    case Operand::Exception: check(body_.exceptions.size(), true, "exception handler"); break;
    case Operand::Local: check(body_.localCount, true, "register"); break;
    // Slot indices count from 1. Only 0 is rejected, since the object that owns the slot is not
    // tracked here.
    case Operand::Slot: if (v == 0) issue(ins.offset, "slot index 0"); break;
    default: break;
    }
}

void BodyChecker::flowTo(int64_t from, int64_t target, State s, bool branch) {
    const int64_t len = static_cast<int64_t>(body_.code.size());
    if (target < 0 || target >= len) {
        issue(from, branch ? "branch target " + std::to_string(target) + " outside the code"
                           : "code falls off the end of the method");
        return;
    }
    if (!boundary_[static_cast<size_t>(target)]) {
        issue(from, "branch target " + std::to_string(target) + " is not on an instruction boundary");
        return;
    }
    // A branch back, or to itself, may land only on a label instruction or on an offset already
    // known as a block start through a forward branch or a handler. A jump from 20 to 8 passes if
    // a label is at 8 or if an instruction before 8 branches to it. Fall-through and handler entry
    // skip this rule.
    if (branch && target <= from && body_.code[static_cast<size_t>(target)] != static_cast<uint8_t>(Op::label) &&
        !forwardTarget_[static_cast<size_t>(target)]) {
        issue(from, "backward branch to " + std::to_string(target) + " which is neither a label nor a block start");
        return;
    }
    State& t = states_[static_cast<size_t>(target)];
    if (t.stack < 0) {
        t = s;
        work_.push_back(static_cast<uint32_t>(target));
    } else if (t.stack != s.stack) {
        issue(from, "stack depth is unbalanced at " + std::to_string(target) + ": " + std::to_string(s.stack) +
                        " != " + std::to_string(t.stack));
    } else if (t.scope != s.scope) {
        issue(from, "scope depth is unbalanced at " + std::to_string(target) + ": " + std::to_string(s.scope) +
                        " != " + std::to_string(t.scope));
    }
}

void BodyChecker::run() {
    if (body_.method >= abc_.methods.size()) {
        issue(-1, "body names method " + std::to_string(body_.method) + " out of range");
        return;
    }
    const MethodInfo& mi = abc_.methods[body_.method];
    const size_t len = body_.code.size();
    if (len == 0) {
        issue(-1, "empty code");
        return;
    }
    // Registers are needed for the receiver, each parameter and, if flagged, one arguments or rest
    // array. Two parameters plus a rest array need 2 + 1 + 1 = 4.
    uint64_t minLocals = mi.paramTypes.size() + 1 + ((mi.flags & (kNeedArguments | kNeedRest)) ? 1 : 0);
    if (body_.localCount < minLocals)
        issue(-1, "local_count " + std::to_string(body_.localCount) + " below the " + std::to_string(minLocals) +
                      " registers of the receiver and parameters");
    // Returning here keeps the unsigned subtraction below from wrapping around.
    if (body_.maxScopeDepth < body_.initScopeDepth) {
        issue(-1, "max_scope_depth below init_scope_depth");
        return;
    }
    // Number of scopes the method itself may push: a maximum of 7 with an initial depth of 4
    // allows 3. The clamp keeps the value within int.
    maxScope_ = static_cast<int>(std::min<uint32_t>(body_.maxScopeDepth - body_.initScopeDepth, 0x3FFFFFFF));

    // Linear decode: instruction boundaries and forward branch targets.
    std::vector<Instruction> insns;
    // Maps a code offset to its index in insns; -1 marks bytes inside an instruction.
    std::vector<int64_t> at(len, -1);
    boundary_.assign(len, 0);
    forwardTarget_.assign(len, 0);
    std::string err;
    for (size_t pos = 0; pos < len;) {
        Instruction ins;
        // Later boundaries cannot be known once decoding fails, so the body is abandoned before
        // any flow is followed.
        if (!decodeInstruction(body_.code.data(), len, pos, ins, &err)) {
            issue(static_cast<int64_t>(pos), err + " (" + opInfo(body_.code[pos]).name + ")");
            return;
        }
        boundary_[pos] = 1;
        at[pos] = static_cast<int64_t>(insns.size());
        // Only targets ahead of the instruction and inside the code are marked. The array must be
        // complete before the walk starts, because both the backward-branch rule and the block
        // splitting read it. Targets outside the code are reported by flowTo when the branch is
        // reached.
        for (int64_t t : ins.targets)
            if (t > static_cast<int64_t>(pos) && t < static_cast<int64_t>(len)) forwardTarget_[static_cast<size_t>(t)] = 1;
        pos += ins.length;
        insns.push_back(std::move(ins));
    }

    states_.assign(len, State{});
    states_[0] = {0, 0};
    work_.push_back(0);
    for (size_t k = 0; k < body_.exceptions.size(); ++k) {
        const ExceptionInfo& e = body_.exceptions[k];
        // The protected range must come before its handler, and the handler must lie inside the
        // code. Passing this test also makes the boundary_ lookups that follow stay in bounds.
        if (!(e.from <= e.to && e.to <= e.target && e.target < len)) {
            issue(-1, "exception handler " + std::to_string(k) + " has an illegal range or target");
            continue;
        }
        if (!boundary_[e.from] || (e.to < len && !boundary_[e.to]) || !boundary_[e.target]) {
            issue(-1, "exception handler " + std::to_string(k) + " is not on instruction boundaries");
            continue;
        }
        // Type 0 catches everything and name 0 declares no variable, so only nonzero indices are
        // tested.
        if (e.excType != 0 && e.excType >= abc_.multinames.size())
            issue(-1, "exception handler " + std::to_string(k) + " type out of range");
        if (e.varName != 0 && e.varName >= abc_.multinames.size())
            issue(-1, "exception handler " + std::to_string(k) + " name out of range");
        forwardTarget_[e.target] = 1;
        // A handler starts with just the caught exception on the stack and with the method's own
        // scopes gone. Seeding it here makes the handler reachable even if no branch leads to it.
        flowTo(e.target, e.target, State{1, 0}, false);
    }

    while (!work_.empty()) {
        uint32_t pos = work_.back();
        work_.pop_back();
        State s = states_[pos];
        // Walk straight-line code until a transfer or a known state.
        while (true) {
            const Instruction& ins = insns[static_cast<size_t>(at[pos])];
            const OpInfo& info = opInfo(ins.op);
            for (int k = 0; k < info.operandCount(); ++k) operand(ins, info.operands[k], ins.operands[k]);
            // The second operand of debug is a string index only when the first is 1, so the
            // general operand loop cannot decide this alone.
            if (ins.op == static_cast<uint8_t>(Op::debug) && ins.operands[0] == 1)
                operand(ins, Operand::String, ins.operands[1]);
            switch (static_cast<Op>(ins.op)) {
            case Op::getlocal0: case Op::setlocal0: case Op::getlocal1: case Op::setlocal1:
            case Op::getlocal2: case Op::setlocal2: case Op::getlocal3: case Op::setlocal3: {
                // The short forms carry the register in the opcode: 0xD0 to 0xD3 read and 0xD4 to
                // 0xD7 write registers 0 to 3. For 0xD6, 6 & 3 gives register 2.
                uint32_t r = (ins.op - 0xD0u) & 3u;
                if (r >= body_.localCount) issue(ins.offset, "register " + std::to_string(r) + " out of range");
                break;
            }
            case Op::hasnext2:
                if (ins.operands[0] == ins.operands[1]) issue(ins.offset, "hasnext2 needs two distinct registers");
                break;
            case Op::getscopeobject:
                // The index counts from the first scope pushed by this method, so with two scopes
                // pushed only 0 and 1 exist.
                if (static_cast<int>(ins.operands[0]) >= s.scope)
                    issue(ins.offset, "getscopeobject " + std::to_string(ins.operands[0]) + " out of bounds");
                break;
            case Op::newactivation:
                if (!(mi.flags & kNeedActivation)) issue(ins.offset, "newactivation without the activation flag");
                break;
            case Op::dxns: case Op::dxnslate:
                if (!(mi.flags & kSetDxns)) issue(ins.offset, "dxns without the default-namespace flag");
                break;
            case Op::callmethod:
                issue(ins.offset, "callmethod is never accepted");
                break;
            default:
                break;
            }
            StackEffect e = stackEffect(ins, abc_);
            // Pops are tested before the depths change, which keeps them from going below zero.
            // From here on, a failed depth check ends this path, since depths computed after it
            // would only produce follow-on issues; other queued paths still run.
            if (s.stack < e.pops) {
                issue(ins.offset, std::string("stack underflow at ") + info.name);
                break;
            }
            if (s.scope < e.scopePops) {
                issue(ins.offset, std::string("scope stack underflow at ") + info.name);
                break;
            }
            // The limits below apply to the depth after the instruction: from depth 3, two pops
            // and one push leave 2.
            s.stack += e.pushes - e.pops;
            s.scope += e.scopePushes - e.scopePops;
            if (s.stack > static_cast<int64_t>(body_.maxStack)) {
                issue(ins.offset, "stack depth " + std::to_string(s.stack) + " exceeds max_stack " +
                                      std::to_string(body_.maxStack));
                break;
            }
            if (s.scope > maxScope_) {
                issue(ins.offset, "scope depth " + std::to_string(s.scope) + " exceeds the declared " +
                                      std::to_string(maxScope_));
                break;
            }
            // Branch targets receive the depths after the instruction's own effect, so a condition
            // it popped is already gone.
            for (int64_t t : ins.targets) flowTo(ins.offset, t, s, true);
            if (info.endsBlock) break;
            int64_t next = static_cast<int64_t>(ins.offset) + ins.length;
            // Ends the walk where the next offset is past the end, already has a state, is a block
            // start or holds a label (0x09). flowTo then reports, compares or queues it. The
            // length test must stay first, because it guards the array reads after it.
            if (next >= static_cast<int64_t>(len) || states_[static_cast<size_t>(next)].stack >= 0 ||
                forwardTarget_[static_cast<size_t>(next)] || body_.code[static_cast<size_t>(next)] == 0x09) {
                flowTo(ins.offset, next, s, false);
                break;
            }
            pos = static_cast<uint32_t>(next);
            // Recording the state in straight-line code too lets a later branch into it be
            // compared instead of walked again.
            states_[pos] = s;
        }
    }
}

}  // namespace

// Checks a single body without the table pass. The index test must precede the BodyChecker, whose
// constructor reads the body.
std::vector<ValidationIssue> validateBody(const AbcFile& abc, uint32_t bodyIndex) {
    std::vector<ValidationIssue> out;
    if (bodyIndex >= abc.bodies.size()) return {{-1, -1, "no such body"}};
    BodyChecker(abc, bodyIndex, out).run();
    return out;
}

// Table issues come first, then those of each body in index order. A body with a bad method index
// is reported by both passes.
std::vector<ValidationIssue> validateAbc(const AbcFile& abc) {
    std::vector<ValidationIssue> out;
    BlockChecker(abc, out).run();
    for (uint32_t i = 0; i < abc.bodies.size(); ++i) BodyChecker(abc, i, out).run();
    return out;
}

// Writes one line per issue, such as "body 3 (method 7) @12: " followed by the message. The offset
// is left out when negative, as for handler table problems. The method is looked up only if the
// body index fits this block, so pass the block that was validated.
std::string formatIssues(const AbcFile& abc, const std::vector<ValidationIssue>& issues) {
    std::ostringstream s;
    for (const ValidationIssue& i : issues) {
        if (i.body >= 0) {
            s << "body " << i.body;
            if (static_cast<size_t>(i.body) < abc.bodies.size()) s << " (method " << abc.bodies[i.body].method << ")";
            if (i.offset >= 0) s << " @" << i.offset;
            s << ": ";
        }
        s << i.message << '\n';
    }
    return s.str();
}

}  // namespace qelc::abc
