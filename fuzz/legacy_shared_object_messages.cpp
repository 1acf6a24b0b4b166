// Hostile shared-object messages from a server to a legacy remote
// SharedObject: every event type, damaged lengths, names and values, with
// the object's onSync, onStatus and a handler set. Applying them ends
// without a crash or a hang, and once the object is let go a full
// collection frees every object they made.
#include "LegacyRuntime.h"
#include "net/rtmp/LegacyRemoteSharedObject.h"
#include "net/rtmp/LegacySharedObject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A message for "room": use success, clear, changes (a number, an object
// and an array), success, a send calling onEcho, a status and a remove.
const uint8_t kSample[] = {
    0x00, 0x04, 'r', 'o', 'o', 'm', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
    11, 0, 0, 0, 0,
    8, 0, 0, 0, 0,
    4, 0, 0, 0, 12, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
    4, 0, 0, 0, 14, 0x00, 0x01, 'o', 0x03, 0x00, 0x01, 'x', 0x02, 0x00, 0x01, 'y', 0x00, 0x00, 0x09,
    4, 0, 0, 0, 17, 0x00, 0x01, 'l', 0x0A, 0, 0, 0, 2, 0x05, 0x01, 0x01, 0x06, 0x02, 0x00, 0x01, 'z', 0x0C,
    5, 0, 0, 0, 3, 0x00, 0x01, 'a',
    6, 0, 0, 0, 14, 0x02, 0x00, 0x06, 'o', 'n', 'E', 'c', 'h', 'o', 0x02, 0x00, 0x02, 'h', 'i',
    7, 0, 0, 0, 8, 0x00, 0x02, 'C', 'd', 0x00, 0x02, 'L', 'v',
    9, 0, 0, 0, 3, 0x00, 0x01, 'o'};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> spliced;
    qelfuzz::spliceSample(data, size, kSample, sizeof kSample, spliced);
    qelfuzz::LegacyRuntime& shared = qelfuzz::LegacyRuntime::shared(coreplayer::installLegacySharedObjectNatives);
    avm1::ScriptRuntime& rt = shared.rt;
    {
        const avm1::ScriptAtom ctor = rt.getMember(rt.global, "SharedObject");
        const avm1::ScriptAtom args[2] = {rt.string(std::string_view("room")),
                                          rt.string(std::string_view("rtmp://127.0.0.1/app"))};
        const avm1::ScriptAtom so = rt.callMethod(ctor, rt.intern("getRemote"), args);
        check(so.isObject());
        int calls = 0;
        const avm1::ScriptAtom counter = rt.objectValue(
            rt.newHostFunction([&calls](avm1::ScriptRuntime&, avm1::ScriptAtom, std::span<const avm1::ScriptAtom>) {
                ++calls;
                return avm1::ScriptAtom::undefined();
            }));
        for (const char* name : {"onSync", "onStatus", "onEcho"}) rt.setMember(so.object(), name, counter);
        coreplayer::applyRemoteSharedObjectMessage(rt, so, data, size);
        coreplayer::applyRemoteSharedObjectMessage(rt, so, data, size);
        coreplayer::shutdownRemoteSharedObjects(rt);
    }
    shared.end();
    return 0;
}
