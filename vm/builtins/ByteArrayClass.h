// The class object of tevix.utils.ByteArray: its prototype and the default
// object encoding that new arrays start with.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class ByteArrayObject;

class ByteArrayClass : public ClassClosure {
public:
    explicit ByteArrayClass(VTable* cvtable);
    ~ByteArrayClass() override;

    // A new, empty array (for native callers).
    ByteArrayObject* newByteArray();

    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void set_defaultObjectEncoding(uint32_t value) { defaultObjectEncoding_ = value; }

private:
    uint32_t defaultObjectEncoding_ = 3;
};

// An empty ByteArray of the toplevel's ByteArray class.
ByteArrayObject* newByteArray(Toplevel* toplevel);

} // namespace skarvel
