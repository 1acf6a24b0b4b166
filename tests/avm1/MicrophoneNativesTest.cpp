// The legacy Microphone row: its members reach the installed service with
// the arguments converted as the row gives them.
#include <gtest/gtest.h>

#include "NativesFixture.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/MicrophoneService.h"

using namespace avm1;

namespace {

class FakeMicrophones final : public coreplayer::MicrophoneService {
public:
    int32_t devices = 1;
    std::vector<int32_t> asked;
    coreplayer::MicrophoneSettings m;
    std::string calls;
    bool isSupported() override { return true; }
    std::vector<std::string> names(const void*) override { return std::vector<std::string>(size_t(devices), "iOSMicrophone"); }
    int32_t getMicrophone(const void*, int32_t index, const coreplayer::MicrophonePlayerSettings&) override {
        asked.push_back(index);
        return index < devices ? 7 : 0;
    }
    bool settings(int32_t h, coreplayer::MicrophoneSettings& out) override {
        out = m;
        return h == 7;
    }
    void setGain(int32_t, double g) override { calls += "gain " + std::to_string(g) + ";"; }
    void setRate(int32_t, int32_t r) override { calls += "rate " + std::to_string(r) + ";"; m.rate = r; }
    bool setCodec(int32_t, const std::string& c) override { calls += "codec " + c + ";"; return c == "speex"; }
    void setFramesPerPacket(int32_t, int32_t n) override { calls += "fpp " + std::to_string(n) + ";"; }
    void setEncodeQuality(int32_t, int32_t q) override { calls += "quality " + std::to_string(q) + ";"; }
    void setNoiseSuppressionLevel(int32_t, int32_t) override {}
    void setEnableVAD(int32_t, bool) override {}
    void setSilenceLevel(int32_t, double l, int32_t t) override {
        calls += "silence " + std::to_string(int(l)) + " " + std::to_string(t) + ";";
    }
    void setUseEchoSuppression(int32_t, bool on) override { calls += std::string("echo ") + (on ? "1" : "0") + ";"; }
    void setSoundTransform(int32_t, const coreplayer::SoundXform&) override {}
    void setLoopBack(int32_t, int32_t, bool) override {}
    void setWantsSampleData(int32_t, bool) override {}
    int32_t takeActivity(int32_t) override { return -1; }
    double takeSamples(int32_t, std::vector<float>&) override { return -1; }
    void releasePlayer(const void*) override {}
};

struct MicrophoneRow : avm1test::Natives {
    FakeMicrophones service;
    explicit MicrophoneRow(int version = 10) : Natives(version) {
        installMicrophoneNatives(rt);
        coreplayer::setMicrophoneService(&service);
    }
    ~MicrophoneRow() { coreplayer::setMicrophoneService(nullptr); }
    ScriptAtom member(ScriptAtom o, const char* name) { return rt.getMember(o.object(), name); }
};

TEST(MicrophoneNatives, LookupsAndMembers) {
    MicrophoneRow f;
    ScriptAtom cls = f.global("Microphone");
    EXPECT_EQ(f.show(f.member(cls, "names")), "[iOSMicrophone]");
    ScriptAtom mic = f.method(cls, "get");
    ASSERT_TRUE(mic.isObject());
    EXPECT_EQ(mic.object()->kind(), ObjectKindMicrophone::Microphone);
    EXPECT_TRUE(f.method(cls, "get", {ScriptAtom::undefined()}).isObject());
    EXPECT_TRUE(f.method(cls, "get", {f.num(0.4)}).isObject());
    EXPECT_TRUE(f.method(cls, "get", {f.num(3)}).isNull());
    EXPECT_EQ(f.service.asked, (std::vector<int32_t>{-1, -1, 0, 3}));

    f.service.m.name = "iOSMicrophone";
    f.service.m.codec = "nellymoser";
    f.service.m.useEchoSuppression = true;
    f.service.m.silenceLevel = 12.5;
    EXPECT_EQ(f.show(f.member(mic, "name")), "iOSMicrophone");
    EXPECT_EQ(f.show(f.member(mic, "codec")), "nellymoser");
    EXPECT_EQ(f.show(f.member(mic, "useEchoSuppression")), "1");
    EXPECT_EQ(f.show(f.member(mic, "silenceLevel")), "12.5");
    EXPECT_EQ(f.show(f.member(mic, "muted")), "false");
    EXPECT_EQ(f.show(f.member(mic, "activityLevel")), "-1");

    f.method(mic, "setRate", {f.num(11.6)});
    EXPECT_EQ(f.show(f.member(mic, "rate")), "12");
    f.method(mic, "setSilenceLevel", {f.num(40)});
    f.method(mic, "setSilenceLevel", {f.num(40), f.num(250.5)});
    f.method(mic, "setGain", {f.num(75)});
    f.method(mic, "setUseEchoSuppression", {ScriptAtom::boolean(false)});
    f.method(mic, "setGain", {}); // needs an argument
    f.rt.setMember(mic.object(), "codec", f.str("SPEEX"));
    f.rt.setMember(mic.object(), "framesPerPacket", f.num(3.5));
    f.rt.setMember(mic.object(), "encodeQuality", f.num(9));
    EXPECT_EQ(f.service.calls, "rate 12;silence 40 -1;silence 40 251;gain 75.000000;echo 0;codec SPEEX;fpp 4;quality 9;");
}

TEST(MicrophoneNatives, CodecMembersFromSwf10) {
    MicrophoneRow f(9);
    ScriptAtom mic = f.method(f.global("Microphone"), "get");
    ASSERT_TRUE(mic.isObject());
    EXPECT_EQ(f.show(f.member(mic, "rate")), "8");
    EXPECT_EQ(f.show(f.member(mic, "codec")), "undefined");
    EXPECT_EQ(f.show(f.member(mic, "encodeQuality")), "undefined");
}

} // namespace
