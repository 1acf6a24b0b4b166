#include "vm/Multiname.h"

#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"

namespace skarvel {

Namespace* Multiname::getNamespace(uint32_t i) const {
    if (isNsset())
        return ns_ ? static_cast<const NamespaceSet*>(ns_)->nsAt(i) : nullptr;
    return i == 0 ? static_cast<Namespace*>(const_cast<void*>(ns_)) : nullptr;
}

uint32_t Multiname::namespaceCount() const {
    if (isNsset())
        return ns_ ? static_cast<const NamespaceSet*>(ns_)->count() : 0;
    return ns_ ? 1 : 0;
}

bool Multiname::matches(const Multiname* qname) const {
    if (qname && qname->isAttr() != isAttr())
        return false;

    if (isRtname() || name_ != nullptr) {
        if (!qname || qname->name_ != name_)
            return false;
    } else if (!isQName()) {
        return true;
    } else if (!qname) {
        return false;
    }

    if (isAnyNamespace())
        return true;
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

} // namespace skarvel
