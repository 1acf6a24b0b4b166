// Profiler commands from damaged streams through the telemetry session: the
// bytes arrive whole and again cut into pieces at places the input chooses.
// Either way the answers must be the same (a cut-off value waits for the
// rest; malformed input stops command reading for good), the held bytes stay
// bounded, and what the session writes decodes.
#include "diagnostics/telemetry/AmfInput.h"
#include "diagnostics/telemetry/Telemetry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
using namespace qeldiag;

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "telemetry_commands: check failed at line %d\n", line);
        std::abort();
    }
}

struct Capture : TelemetryTransport {
    TelemetryTransportListener* listener = nullptr;
    std::vector<uint8_t> sent;
    void setListener(TelemetryTransportListener* l) override { listener = l; }
    int connect() override { return 1; }
    int close() override { return 0; }
    bool isConnected() const override { return true; }
    void send(const uint8_t* b, size_t n) override { sent.insert(sent.end(), b, b + n); }
    void flush() override {}
    uint32_t memoryUsed() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }
    void service() override {}
};

// The answers in the stream: (id, error code or 0), in order.
std::vector<std::pair<int, int>> answers(const std::vector<uint8_t>& bytes) {
    AmfReadTables tables;
    AmfArena arena;
    AmfInput in(bytes.data(), bytes.size(), &tables, &arena);
    std::vector<std::pair<int, int>> out;
    while (in.available()) {
        AmfValue v;
        check(in.readValue(v)); // the session writes only whole, valid values
        tables.clearObjects();
        if (v.type != kAmfObject || !v.complex || v.complex->className != ".response") continue;
        const AmfValue* id = v.complex->member("id");
        const AmfValue* error = v.complex->member("error");
        int code = 0;
        if (error && error->complex)
            if (const AmfValue* c = error->complex->member("code")) code = c->integer;
        out.emplace_back(id ? id->integer : -99, code);
    }
    return out;
}

std::vector<std::pair<int, int>> run(const uint8_t* data, size_t size, size_t piece) {
    Capture t;
    Telemetry session(&t);
    session.start();
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        t.listener->onData(data + at, n);
        session.processCommands();
    }
    session.processCommands();
    session.flush();
    return answers(t.sent);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const auto whole = run(data, size, size ? size : 1);
    const size_t piece = size ? 1 + data[0] % 7 : 1;
    check(run(data, size, piece) == whole);
    return 0;
}
