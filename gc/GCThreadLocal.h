// A typed thread-local slot over a POSIX key.
#pragma once

#include "gc/VMPI.h"

#include <cstdint>
#include <type_traits>

namespace QzGC {

// If the key can't be created the slot still works as an empty one: get returns T() and set does
// nothing, so callers that must know ask isCreated.
template <typename T>
class GCThreadLocal {
    static_assert(sizeof(T) <= sizeof(void*) && std::is_trivially_copyable_v<T>,
                  "a thread-local slot holds one word");

public:
    GCThreadLocal() {
        created_ = createThreadLocalKey(key_);
        // This stores a value for the constructing thread only. Other threads start with the null
        // that POSIX gives a new key, which get turns into a null pointer or zero.
        if (created_)
            set(T());
    }
    ~GCThreadLocal() {
        if (created_)
            deleteThreadLocalKey(key_);
        created_ = false;
    }
    GCThreadLocal(const GCThreadLocal&) = delete;
    GCThreadLocal& operator=(const GCThreadLocal&) = delete;

    bool isCreated() const { return created_; }
    T get() const {
        if (!created_)
            return T();
        void* v = getThreadLocal(key_);
        T out;
        if constexpr (std::is_pointer_v<T>)
            out = static_cast<T>(v);
        else
            out = static_cast<T>(reinterpret_cast<uintptr_t>(v));
        return out;
    }
    void set(T value) {
        if (!created_)
            return;
        // A pointer to const loses its const to fit the slot, and get casts it back to T.
        if constexpr (std::is_pointer_v<T>)
            setThreadLocal(key_, const_cast<void*>(static_cast<const void*>(value)));
        else
            setThreadLocal(key_, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
    }

private:
    bool created_ = false;
    pthread_key_t key_{};
};

} // namespace QzGC
