// A text buffer in the core's collected memory with a writer over it; what
// the writer wrote becomes a script string (read as UTF-8). Lives on the
// stack, where the collector sees the buffer.
#pragma once

#include "vm/AvmCore.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"

namespace skarvel {

class GCStringBuffer {
public:
    explicit GCStringBuffer(AvmCore* core) : core_(core), stream_(core->gc) { writer_.setOutputStream(&stream_); }
    GCStringBuffer(const GCStringBuffer&) = delete;
    GCStringBuffer& operator=(const GCStringBuffer&) = delete;

    PrintWriter& writer() { return writer_; }
    const char* c_str() const { return stream_.c_str(); }
    size_t length() const { return stream_.length(); }
    String* toString() { return core_->newStringUTF8(stream_.c_str(), int32_t(stream_.length())); }

private:
    AvmCore* core_;
    StringOutputStream stream_;
    PrintWriter writer_;
};

} // namespace skarvel
