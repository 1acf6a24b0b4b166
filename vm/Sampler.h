// The core's hooks into the sampler, as far as the core calls them.
#pragma once

#include "vm/VmForward.h"

namespace skarvel {

class Sampler {
public:
    virtual ~Sampler() = default;
    virtual void startup() {}
    // Before a sweep: keep the objects pending samples refer to.
    virtual void presweep() {}
    virtual void postsweep() {}
    // Takes a pending sample (before a call-stack entry changes the stack).
    virtual void sampleCheck() {}
    bool samplePending() const { return pending_; }
    void setSamplePending(bool pending) { pending_ = pending; }

private:
    bool pending_ = false;
};

} // namespace skarvel
