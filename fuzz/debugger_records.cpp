// Debugger records from damaged streams: the bytes are framed whole and
// again cut into pieces at places the input chooses; both ways must give the
// same records and the same refusal (a length the player does not take drops
// the rest), held bytes stay bounded, and every record goes through the
// dispatcher of a debugger front that has no player (unknown ids and short
// payloads are ignored).
#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PlayerDebugger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using namespace qeldiag;

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "debugger_records: check failed at line %d\n", line);
        std::abort();
    }
}

struct Framed {
    std::vector<RecordFramer::Record> records;
    bool refused = false;
};

Framed frame(const uint8_t* data, size_t size, const std::vector<size_t>& cuts) {
    Framed out;
    RecordFramer f;
    size_t from = 0;
    auto feed = [&](size_t to) {
        f.append(data + from, to - from);
        from = to;
        RecordFramer::Record r;
        while (f.next(r))
            out.records.push_back(r);
        // Never more than one record's worth is held.
        check(f.buffered() <= size_t(RecordFramer::kMaxPayload) + 8);
    };
    for (size_t c : cuts)
        if (c > from && c <= size)
            feed(c);
    feed(size);
    out.refused = f.refused();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the cuts.
    std::vector<size_t> cuts;
    uint32_t step = data[0] % 13 + 1;
    for (size_t at = 1 + step; at < size; at += step)
        cuts.push_back(at);
    Framed whole = frame(data + 1, size - 1, {});
    Framed pieces = frame(data + 1, size - 1, cuts);
    check(whole.refused == pieces.refused);
    check(whole.records.size() == pieces.records.size());
    for (size_t i = 0; i < whole.records.size(); i++) {
        check(whole.records[i].id == pieces.records[i].id);
        check(whole.records[i].payload == pieces.records[i].payload);
    }
    coreplayer::DebuggerAgentRef agent(new PlayerDebugger(DebuggerLaunch{}));
    auto* d = static_cast<PlayerDebugger*>(agent.get());
    for (const RecordFramer::Record& r : whole.records)
        d->dispatch(r.id, r.payload.data(), r.payload.size());
    check(!d->isConnected());
    return 0;
}
