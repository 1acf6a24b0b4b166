// Hostile AMF0 through the coder of legacy values (the data of the legacy
// SharedObject's files): reading ends, with an error or not, without a
// crash or a hang; what was read is written, and reading that back and
// writing it again gives the same bytes; once the values are dropped a
// full collection frees every object the reader made.
#include "avm1/ScriptRuntime.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/AmfByteStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

std::string write(avm1::ScriptRuntime& rt, const std::vector<avm1::ScriptAtom>& values) {
    coreplayer::AmfByteStream out;
    coreplayer::Amf0Serializer amf(rt, out);
    for (avm1::ScriptAtom v : values) amf.writeValue(v);
    check(!out.error());
    return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.position()));
}

// Values until the bytes or the reader give out.
std::vector<avm1::ScriptAtom> read(avm1::ScriptRuntime& rt, const uint8_t* data, size_t size, bool& failed,
                                   std::vector<std::unique_ptr<avm1::ScriptRoot>>& held) {
    coreplayer::AmfByteStream in(data, int32_t(size));
    coreplayer::Amf0Serializer amf(rt, in);
    std::vector<avm1::ScriptAtom> values;
    failed = false;
    while (in.position() < in.size()) {
        const int32_t before = in.position();
        avm1::ScriptAtom v = amf.readValue();
        if (in.error()) {
            failed = true;
            break;
        }
        check(in.position() > before);
        held.push_back(std::make_unique<avm1::ScriptRoot>(rt, v));
        values.push_back(v);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    avm1::ScriptRuntime rt(8);
    avm1::installObjectNatives(rt);
    avm1::installArrayNatives(rt);
    avm1::installDateNatives(rt);
    rt.collect();
    const size_t baseline = rt.objectCount();
    {
        std::vector<std::unique_ptr<avm1::ScriptRoot>> held;
        bool failed = false;
        const std::vector<avm1::ScriptAtom> values = read(rt, data, size, failed, held);
        const std::string first = write(rt, values);
        bool again = false;
        const std::vector<avm1::ScriptAtom> copies =
            read(rt, reinterpret_cast<const uint8_t*>(first.data()), first.size(), again, held);
        check(!again);
        check(copies.size() == values.size());
        check(write(rt, copies) == first);
    }
    rt.collect();
    check(rt.objectCount() == baseline);
    return 0;
}
