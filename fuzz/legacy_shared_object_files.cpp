// Hostile ".sol" and ".sor" images through the legacy SharedObject's reader
// (both layouts, version words of local and remote objects, chunk headers,
// names and state bytes), and the data read written back: every input ends
// without a crash or a hang, and a full collection afterwards frees every
// object the read made.
#include "LegacyRuntime.h"
#include "net/rtmp/LegacySharedObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A ".sor" image of "kept": version 7, properties a = 1 (state 0), o = an
// object referring to the data object (reference 0) and itself (state 1),
// s = undefined (state 2).
const uint8_t kSample[] = {
    0x00, 0xBF, 0x00, 0x00, 0x00, 0x3A, 'T', 'C', 'S', 'O', 0x00, 0x04, 0, 0, 0, 0,
    0x00, 0x04, 'k', 'e', 'p', 't', 0, 0, 0, 7,
    0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00,
    0x00, 0x01, 'o', 0x03, 0x00, 0x01, 'd', 0x07, 0x00, 0x00, 0x00, 0x01, 'm', 0x07, 0x00, 0x01, 0x00, 0x00, 0x09, 0x01,
    0x00, 0x01, 's', 0x06, 0x02};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> spliced;
    qelfuzz::spliceSample(data, size, kSample, sizeof kSample, spliced);
    qelfuzz::LegacyRuntime& shared = qelfuzz::LegacyRuntime::shared([](avm1::ScriptRuntime&) {});
    avm1::ScriptRuntime& rt = shared.rt;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool remote : {false, true}) {
        avm1::ScriptObject* target = rt.newObject();
        avm1::ScriptRoot hold(rt, rt.objectValue(target));
        uint32_t version = 0, extra = 0;
        std::vector<std::pair<std::u16string, int>> states;
        if (!coreplayer::readLegacySharedObjectImage(rt, bytes, u"kept", target, version, extra, states, remote))
            continue;
        bool any = false;
        const std::string image = coreplayer::buildLegacySharedObjectImage(
            rt, u"kept", target, version, extra, std::string(), [](avm1::ScriptVariable&) { return 0; }, any);
        check(!image.empty() || !any);
    }
    shared.end();
    return 0;
}
