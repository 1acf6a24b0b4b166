// The mixer over random sets of channels: formats, loops, start points and
// transforms from the input; no crash, the channel limit holds and every
// channel ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/codecs/SoundMix.h"

using namespace qelmedia;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 32768) return 0;
    SoundMix m;
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 0;
    auto next = [&]() -> uint8_t { return bytes[at++ % bytes.size()]; };
    const int count = 1 + next() % 40;
    for (int i = 0; i < count; ++i) {
        coreplayer::ScriptSoundPlay p;
        static const int32_t kCodecs[] = {kCodecRawLittle, kCodecAdpcm, kCodecMp3, kCodecAlaw};
        p.format = kCodecs[next() % 4] | (next() & 0xF);
        const size_t from = next() % bytes.size();
        p.data = bytes.data() + from;
        p.length = int32_t(bytes.size() - from);
        p.sampleCount = int32_t(next()) * 97;
        p.loops = next() % 4;
        p.startMs = next() % 50;
        p.xform.volume = int32_t(next()) - 28;
        p.xform.ll = int32_t(next()) * 3;
        p.xform.lr = -int32_t(next());
        m.playScriptSound(p, nullptr);
        if (m.liveChannels() > SoundMix::kMaxChannels) std::abort();
    }
    std::vector<int16_t> out(3000 * 2);
    for (int i = 0; i < 400 && m.liveChannels() > 0; ++i) m.render(out.data(), int32_t(1 + next() * 11));
    // A sound has at most 255 * 97 frames at 5.5 kHz and four loops.
    if (m.liveChannels() > 0) std::abort();
    return 0;
}
