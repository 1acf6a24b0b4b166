// What running code is part of: the domain environment it resolves names in
// and the compatibility switches of its content. Each ABC environment has
// one; native code can push one on the method-frame chain.
#pragma once

#include "gc/GCObject.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class CodeContext : public QzGC::GCFinalizedObject {
public:
    CodeContext(DomainEnv* domainEnv, const CompatibilityFlags* flags) : domainEnv_(domainEnv), flags_(flags) {}
    ~CodeContext() override = default;

    DomainEnv* domainEnv() const { return domainEnv_; }
    const CompatibilityFlags* compatibilityFlags() const { return flags_; }
    // The API version of the code behind this context, or -1 when it does
    // not fix one (the frame is then skipped).
    virtual int32_t apiVersion() const { return -1; }

private:
    DomainEnv* domainEnv_;
    const CompatibilityFlags* flags_;
};

} // namespace skarvel
