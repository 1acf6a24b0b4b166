// A growable byte buffer in collected memory that a PrintWriter writes into
// when script strings are built from formatted text. The text is always
// NUL-terminated. The buffer is pointer-free and is held only by this object,
// so the stream must live where the collector looks: on the stack or inside a
// collected object.
#pragma once

#include "vm/PrintWriter.h"

namespace QzGC {
class GC;
}

namespace skarvel {

class StringOutputStream : public OutputStream {
public:
    explicit StringOutputStream(QzGC::GC* gc) : gc_(gc) {}
    ~StringOutputStream() override;
    StringOutputStream(const StringOutputStream&) = delete;
    StringOutputStream& operator=(const StringOutputStream&) = delete;

    void write(const char* text) override;
    void write(const void* bytes, size_t count) override;

    // The text written so far ("" before the first write).
    const char* c_str() const { return buffer_ ? buffer_ : ""; }
    size_t length() const { return length_; }

private:
    QzGC::GC* gc_;
    char* buffer_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

} // namespace skarvel
