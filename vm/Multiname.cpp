/*
 * Matches multinames against qualified names, writes them as text and keeps collected copies of
 * them. One untyped pointer holds either a namespace or a namespace set, and the kNamespaceSet
 * flag alone tells which, so lookup, printing and reference counting all branch on it.
 * TracedMultiname applies the same split to its stores: a name or single namespace is counted, a
 * set is not.
 */
#include "vm/Multiname.h"

#include "gc/GC.h"

#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/String.h"

namespace skarvel {

Namespace* Multiname::getNamespace(uint32_t i) const {
    if (isNsset())
        return ns_ ? static_cast<const NamespaceSet*>(ns_)->nsAt(i) : nullptr;
    return i == 0 ? static_cast<Namespace*>(const_cast<void*>(ns_)) : nullptr;
}

// Gives 0 for any-namespace names and for sets not yet filled in, so loops over the count need no
// null test.
uint32_t Multiname::namespaceCount() const {
    if (isNsset())
        return ns_ ? static_cast<const NamespaceSet*>(ns_)->count() : 0;
    return ns_ ? 1 : 0;
}

bool Multiname::matches(const Multiname* qname) const {
    if (qname && qname->isAttr() != isAttr())
        return false;

    if (isRtname() || name_ != nullptr) {
        // Names are compared by pointer, so both sides must use the same String object for equal
        // text.
        if (!qname || qname->name_ != name_)
            return false;
    } else if (!isQName()) {
        // A wildcard without kQualified ignores namespaces and accepts even a null qname; only an
        // attribute mismatch, tested above, can refuse it.
        return true;
    } else if (!qname) {
        return false;
    }

    if (isAnyNamespace())
        return true;
    // qname cannot be null here, as each path above that meets a null one has returned.
    const Namespace* theirs = qname->getNamespace(0);
    if (!theirs)
        return false;
    uintptr_t word = theirs->getUriAndKind();
    if (isNsset()) {
        for (uint32_t i = 0, n = namespaceCount(); i < n; i++) {
            const Namespace* ns = getNamespace(i);
            if (ns && ns->getUriAndKind() == word)
                return true;
        }
        return false;
    }
    const Namespace* mine = getNamespace(0);
    return mine && mine->getUriAndKind() == word;
}

void Multiname::formatNamePart(PrintWriter& out) const {
    // Tested before name_, because a run-time name may have a null name_ without meaning "any
    // name".
    if (isRtname())
        out.write("[]");
    else if (name_)
        out.writeString(name_);
    else
        out.writeChar('*');
}

void Multiname::format(PrintWriter& out, int mode) const {
    if (isAnyNamespace()) {
        if (isAttr())
            out.writeChar('@');
        out.write("*::");
    } else if (isRtns()) {
        if (isAttr())
            out.writeChar('@');
        out.write("[]::");
    } else if (!isNsset()) {
        // Never null: a null single namespace was taken by the isAnyNamespace() or isRtns()
        // branch.
        const Namespace* ns = getNamespace();
        if (!ns->isPublic()) {
            ns->print(out);
            out.write("::");
        }
        if (isAttr())
            out.writeChar('@');
    } else {
        const NamespaceSet* set = getNsset();
        if (mode == kFormatNamespacesOnly) {
            set->printList(out);
            return;
        }
        if (mode == kFormatFull) {
            if (isAttr())
                out.writeChar('@');
            out.writeChar('{');
            set->printList(out);
            out.write("}::");
        }
    }
    formatNamePart(out);
}

// With hiding on, a private namespace "u" and name "n" give "n", but a public-kind "u" still gives
// "u::n". The "@" appears only along with the namespace.
void Multiname::formatQName(PrintWriter& out, const Namespace* ns, const String* name, bool attr, bool hideNonPublic) {
    if (ns && !ns->isPublic() && !(hideNonPublic && ns->getKind() != Namespace::kPublic)) {
        if (attr)
            out.writeChar('@');
        ns->print(out);
        out.write("::");
    }
    out.writeString(name);
}

void Multiname::formatName(PrintWriter& out, const Namespace* ns, const String* name) {
    if (ns && ns->getKind() == Namespace::kPublic && ns->getURI() && ns->getURI()->length() != 0) {
        ns->print(out);
        out.write("::");
    }
    out.writeString(name);
}

// The old namespace word has to be released under the old flags, before the new one is stored
// under the new flags. That is why flags_ is assigned only after both slots are done.
void TracedMultiname::setMultiname(const Multiname& other) {
    using QzGC::GC;
    if (mn_.isNsset() != other.isNsset()) {
        // The old word was counted only when it held a single namespace.
        if (mn_.isNsset())
            mn_.ns_ = nullptr;
        else
            GC::clearSlotRC(&mn_.ns_);
    }
    GC::writeBarrierSlotRC(&mn_.name_, other.name_);
    if (other.isNsset())
        GC::writeBarrierSlot(&mn_.ns_, other.ns_);
    else
        GC::writeBarrierSlotRC(&mn_.ns_, other.ns_);
    mn_.flags_ = other.flags_;
    mn_.next_ = other.next_;
}

void TracedMultiname::gcTrace(QzGC::GC* gc) const {
    gc->markExact(mn_.name_);
    gc->markExact(mn_.ns_);
}

TracedMultiname::~TracedMultiname() {
    QzGC::GC::clearSlotRC(&mn_.name_);
    // Reads flags_ to learn whether the word was counted, so the flags are cleared last.
    if (mn_.isNsset())
        mn_.ns_ = nullptr;
    else
        QzGC::GC::clearSlotRC(&mn_.ns_);
    mn_.flags_ = 0;
    mn_.next_ = 0;
}

} // namespace skarvel
