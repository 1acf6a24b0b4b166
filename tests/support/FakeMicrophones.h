// A microphone service of one device (handle 7) for tests: it keeps the
// indexes asked for and the setters' calls as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "avm1/MicrophoneService.h"

namespace qeltest {

// Stands in for a microphone backend with state the test sets up and reads back directly. Lookups
// depend on `devices`, and settings come from `m`. Several setters append to the one `calls`
// string, so a test sees their order across methods as well as their arguments.
class FakeMicrophones final : public coreplayer::MicrophoneService {
public:
    // Must not be negative, as names() converts it to size_t for a vector length.
    int32_t devices = 1;
    std::vector<int32_t> asked;
    coreplayer::MicrophoneSettings m;
    std::string calls;
    bool isSupported() override { return true; }
    std::vector<std::string> names(const void*) override { return std::vector<std::string>(size_t(devices), "iOSMicrophone"); }
    int32_t getMicrophone(const void*, int32_t index, const coreplayer::MicrophonePlayerSettings&) override {
        asked.push_back(index);
        // With one device, index 0 or -1 gives 7 and index 1 gives 0.
        return index < devices ? 7 : 0;
    }
    bool settings(int32_t h, coreplayer::MicrophoneSettings& out) override {
        // Filled in for an unknown handle too; only the result tells them apart.
        out = m;
        return h == 7;
    }
    // std::to_string prints six decimals, so 0.5 is kept as "gain 0.500000;".
    void setGain(int32_t, double g) override { calls += "gain " + std::to_string(g) + ";"; }
    // Also stored in `m`, so a later settings() reports the new rate.
    void setRate(int32_t, int32_t r) override { calls += "rate " + std::to_string(r) + ";"; m.rate = r; }
    bool setCodec(int32_t, const std::string& c) override { calls += "codec " + c + ";"; return c == "speex"; }
    void setFramesPerPacket(int32_t, int32_t n) override { calls += "fpp " + std::to_string(n) + ";"; }
    void setEncodeQuality(int32_t, int32_t q) override { calls += "quality " + std::to_string(q) + ";"; }
    void setNoiseSuppressionLevel(int32_t, int32_t) override {}
    void setEnableVAD(int32_t, bool) override {}
    void setSilenceLevel(int32_t, double l, int32_t t) override {
        // The level loses its fraction: 12.7 is kept as 12.
        calls += "silence " + std::to_string(int(l)) + " " + std::to_string(t) + ";";
    }
    void setUseEchoSuppression(int32_t, bool on) override { calls += std::string("echo ") + (on ? "1" : "0") + ";"; }
    void setSoundTransform(int32_t, const coreplayer::SoundXform&) override {}
    void setLoopBack(int32_t, int32_t, bool) override {}
    void setWantsSampleData(int32_t, bool) override {}
    // The next activity change takeActivity answers once (-1: none).
    int32_t activity = -1;
    int32_t takeActivity(int32_t) override { return std::exchange(activity, -1); }
    double takeSamples(int32_t, std::vector<float>&) override { return -1; }
    void releasePlayer(const void*) override {}
};

} // namespace qeltest
