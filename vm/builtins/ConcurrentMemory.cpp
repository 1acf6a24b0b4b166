#include "vm/builtins/ConcurrentMemory.h"

#include "vm/Domain.h"
#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"

#include <atomic>

namespace skarvel {

int32_t casi32(MethodEnv* env, int32_t addr, int32_t expectedVal, int32_t newVal) {
    DomainEnv* de = env->domainEnv();
    uint64_t size = de ? de->globalMemorySize() : 0;
    if (addr < 0 || (addr & 3) != 0 || uint64_t(addr) + 4 > size)
        env->toplevel()->throwRangeError(1506);
    // The domain memory is 4-byte aligned storage, so the word is an aligned int.
    auto* word = reinterpret_cast<std::atomic<int32_t>*>(de->globalMemoryBase() + addr);
    int32_t seen = expectedVal;
    word->compare_exchange_strong(seen, newVal, std::memory_order_seq_cst);
    return seen;
}

void mfence(MethodEnv*) { std::atomic_thread_fence(std::memory_order_seq_cst); }

} // namespace skarvel
