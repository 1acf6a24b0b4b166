// A progressive FLV download through the stream engine: the input arrives in
// pieces of sizes taken from the input, played with ticks, seeks and pauses
// in between, with the mixer pulling its sound. No crash, no hang, and the
// stream's figures stay sane.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/NetStreamEngine.h"
#include "media/codecs/SoundMix.h"

using namespace qelmedia;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 16384) return 0;
    static SoundMix mix;
    coreplayer::setSoundService(&mix);
    NetStreamEngine engine;
    const int32_t id = engine.create(data[0] & 1 ? 10 : 13);
    engine.play(id, coreplayer::NetStreamService::kPlayFile);
    std::vector<coreplayer::NetStreamReport> out;
    std::vector<int16_t> pcm(2048 * 2);
    double now = 0;
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(size - at, 1 + data[at] * 37);
        // The file always starts with its header so that tags get read.
        if (at == 1) {
            static const uint8_t header[13] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
            engine.feed(id, header, sizeof header, 0);
        }
        engine.feed(id, data + at, n, 0);
        at += n;
        const uint8_t op = data[at % size];
        std::vector<coreplayer::NetStreamReport> now2;
        if (op % 7 == 0) engine.seek(id, double(op) * 40 - 100, now2);
        if (op % 11 == 0) engine.pause(id, -1, now2);
        now += 33;
        engine.tick(id, now, out);
        engine.endFrame(id);
        mix.render(pcm.data(), 441);
        coreplayer::NetStreamFigures f = engine.figures(id);
        if (!std::isfinite(f.timeMs) || f.bufferLengthMs < 0) std::abort();
    }
    engine.end(id, false);
    for (int i = 0; i < 30; i++) {
        now += 100;
        engine.tick(id, now, out);
        engine.endFrame(id);
        mix.render(pcm.data(), 441);
    }
    engine.destroy(id);
    coreplayer::setSoundService(nullptr);
    return 0;
}
