// Hostile AMF0 through the coder of legacy values (the data of the legacy
// SharedObject's files, and messages of script peers with AMF3 inside):
// reading ends, with an error or not, without a
// crash or a hang; what was read is written, and reading that back and
// writing it again gives the same bytes; once the values are dropped a
// full collection frees every object the reader made.
#include "FuzzSplice.h"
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

// A value of every kind the writer makes (an object holding a string, an
// ECMA array with a nested object, a date, a reference to that object, a
// boolean, null and undefined), so that short inputs reach deep states;
// then an AMF3 value behind marker 17, as script peers write them: an
// object of one sealed and some dynamic members holding an array with a
// named and two dense members (an integer and a date), a reference to
// itself, an int vector, a dictionary and an object of the same traits,
// with string references.
const uint8_t kSample[] = {
    0x03, 0x00, 0x01, 's', 0x02, 0x00, 0x02, 'h', 'i', 0x00, 0x01, 'a', 0x08, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x01, '0', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, '1', 0x03, 0x00, 0x01, 'x',
    0x01, 0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x09, 0x00, 0x01, 'd', 0x0B, 0x42, 0x74, 0, 0, 0, 0,
    0, 0, 0x00, 0x00, 0x00, 0x01, 'r', 0x07, 0x00, 0x02, 0x00, 0x01, 'n', 0x05, 0x00, 0x01, 'u', 0x06,
    0x00, 0x00, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x01, 'z',
    0x11, 0x0A, 0x1B, 0x01, 0x03, 'a', 0x09, 0x05, 0x03, 'k', 0x06, 0x03, 'v', 0x01, 0x04, 0x7F, 0x08,
    0x01, 0x42, 0x74, 0, 0, 0, 0, 0, 0, 0x03, 'r', 0x0A, 0x00, 0x02, 0x0D, 0x05, 0x00, 0, 0, 0, 1,
    0xFF, 0xFF, 0xFF, 0xFE, 0x03, 'd', 0x11, 0x03, 0x00, 0x06, 0x04, 0x03, 0x03, 't', 0x0A, 0x01, 0x01,
    0x01, 0x01};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> spliced;
    qelfuzz::spliceSample(data, size, kSample, sizeof kSample, spliced);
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
        const std::string second = write(rt, copies);
        if (second != first) { // both images, to see where they part

            for (unsigned char ch : first) std::fprintf(stderr, "%02x ", ch);
            std::fprintf(stderr, "\n");
            for (unsigned char ch : second) std::fprintf(stderr, "%02x ", ch);
            std::fprintf(stderr, "\n");
        }
        check(second == first);
    }
    rt.collect();
    check(rt.objectCount() == baseline);
    return 0;
}
