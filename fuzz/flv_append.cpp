// Appended FLV bytes: the parser gives the same tags whatever the pieces
// (one append, then pieces of sizes taken from the input), and the engine
// takes the bytes, resets and ends of sequence without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/FlvReader.h"
#include "media/NetStreamEngine.h"

using namespace qelmedia;

namespace {

std::vector<FlvTag> tagsOf(const uint8_t* data, size_t size, const uint8_t* sizes, size_t count) {
    FlvStreamParser p;
    p.reset(true);
    std::vector<FlvTag> tags;
    size_t at = 0, i = 0;
    while (at < size) {
        const size_t n = count ? std::min<size_t>(size - at, 1 + sizes[i++ % count] % 64) : size - at;
        p.push(data + at, n);
        at += n;
        FlvTag t;
        while (p.next(t) == FlvRead::kOk) tags.push_back(t);
    }
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    // FLV headers are rare in random data: one goes in front half the time.
    std::vector<uint8_t> bytes;
    if (data[0] & 1) bytes = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    bytes.insert(bytes.end(), data + 1, data + size);
    const std::vector<FlvTag> whole = tagsOf(bytes.data(), bytes.size(), nullptr, 0);
    const std::vector<FlvTag> pieces = tagsOf(bytes.data(), bytes.size(), data, size);
    if (whole.size() != pieces.size()) std::abort();
    for (size_t i = 0; i < whole.size(); i++)
        if (whole[i].data != pieces[i].data || whole[i].timestamp != pieces[i].timestamp ||
            whole[i].position != pieces[i].position)
            std::abort();

    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.play(id, coreplayer::NetStreamService::kPlayAppend);
    std::vector<coreplayer::NetStreamReport> out;
    size_t at = 0;
    double now = 0;
    while (at < bytes.size()) {
        const size_t n = std::min<size_t>(bytes.size() - at, 1 + data[at % size] * 13);
        engine.appendBytes(id, bytes.data() + at, n, out);
        at += n;
        const uint8_t op = data[at % size];
        if (op % 13 == 0) engine.appendAction(id, 1 + op % 3);
        now += 40;
        engine.tick(id, now, out);
    }
    engine.appendAction(id, coreplayer::NetStreamService::kEndSequence);
    for (int i = 0; i < 100; i++) engine.tick(id, now += 40, out);
    return 0;
}
