// The legacy Microphone row: its members reach the installed service with
// the arguments converted as the row gives them.
#include <gtest/gtest.h>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/MicrophoneService.h"
#include "tests/support/FakeMicrophones.h"

using namespace avm1;

namespace {

using qeltest::FakeMicrophones;

// The service is registered through a global setter, so the destructor clears it before the member
// it points to is destroyed. Two rows alive at once would share that one registration, and the
// later one would win.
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
    // The recorded indices show the conversion: no argument and undefined both arrive as -1, 0.4
    // arrives as 0 and 3 arrives unchanged. The service is asked even for 3, which then yields
    // null, while reading names adds nothing to the list.
    EXPECT_EQ(f.service.asked, (std::vector<int32_t>{-1, -1, 0, 3}));

    f.service.m.name = "iOSMicrophone";
    f.service.m.codec = "nellymoser";
    f.service.m.useEchoSuppression = true;
    f.service.m.silenceLevel = 12.5;
    EXPECT_EQ(f.show(f.member(mic, "name")), "iOSMicrophone");
    EXPECT_EQ(f.show(f.member(mic, "codec")), "nellymoser");
    // This member reads as 1 while muted below reads as false, so the two flags are not given to
    // scripts in the same form.
    EXPECT_EQ(f.show(f.member(mic, "useEchoSuppression")), "1");
    EXPECT_EQ(f.show(f.member(mic, "silenceLevel")), "12.5");
    EXPECT_EQ(f.show(f.member(mic, "muted")), "false");
    EXPECT_EQ(f.show(f.member(mic, "activityLevel")), "-1");

    // The rate is rounded, not cut off: 11.6 reads back as 12.
    f.method(mic, "setRate", {f.num(11.6)});
    EXPECT_EQ(f.show(f.member(mic, "rate")), "12");
    f.method(mic, "setSilenceLevel", {f.num(40)});
    // The second argument rounds 250.5 up to 251, and the call before it, which leaves it out,
    // reaches the service as -1.
    f.method(mic, "setSilenceLevel", {f.num(40), f.num(250.5)});
    f.method(mic, "setGain", {f.num(75)});
    f.method(mic, "setUseEchoSuppression", {ScriptAtom::boolean(false)});
    f.method(mic, "setGain", {}); // needs an argument
    f.rt.setMember(mic.object(), "codec", f.str("SPEEX"));
    f.rt.setMember(mic.object(), "framesPerPacket", f.num(3.5));
    f.rt.setMember(mic.object(), "encodeQuality", f.num(9));
    // Comparing the whole log checks order and absence together: the setGain call without an
    // argument left no entry, 3.5 frames became 4, and the gain stayed a floating-point value.
    EXPECT_EQ(f.service.calls, "rate 12;silence 40 -1;silence 40 251;gain 75.000000;echo 0;codec SPEEX;fpp 4;quality 9;");
}

TEST(MicrophoneNatives, CodecMembersFromSwf10) {
    // At version 9 the codec members read as undefined although the object exists and still
    // answers its rate, so only those members depend on the version.
    MicrophoneRow f(9);
    ScriptAtom mic = f.method(f.global("Microphone"), "get");
    ASSERT_TRUE(mic.isObject());
    EXPECT_EQ(f.show(f.member(mic, "rate")), "8");
    EXPECT_EQ(f.show(f.member(mic, "codec")), "undefined");
    EXPECT_EQ(f.show(f.member(mic, "encodeQuality")), "undefined");
}

} // namespace

namespace {

// The callback is a plain function that can capture nothing, so it reaches the running test's list
// through this pointer. SetUp must set it before any activity is reported.
std::vector<std::string>* gActivity = nullptr;
// The suffix appears unless exactly one argument came, so comparing with a bare "true" or "false"
// also checks the argument count.
void recordActivity(NativeCall& c) {
    gActivity->push_back(c.rt.toUtf8(c.arg(0)) + (c.argc() == 1 ? "" : " and more"));
}

class LegacyMicrophone : public avm1test::LegacyClipsFixture {
protected:
    void SetUp() override {
        coreplayer::setMicrophoneService(&service);
        LegacyClipsFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this test
        // rt() would be used on a half-built fixture.
        if (HasFatalFailure()) return;
        rt().registerNativeClass(9932, recordActivity);
        gActivity = &heard;
    }
    void TearDown() override {
        // The base goes down first, while the service and the list are still reachable for
        // anything that runs during its teardown.
        LegacyClipsFixture::TearDown();
        coreplayer::setMicrophoneService(nullptr);
        gActivity = nullptr;
    }
    FakeMicrophones service;
    std::vector<std::string> heard;
};

} // namespace

// Microphone.get answers the one object of its instance, whichever way it
// is asked; that object hears the instance's activity changes each frame.
TEST_F(LegacyMicrophone, GetReusesTheInstanceWhichHearsItsActivity) {
    ScriptAtom cls = rt().getMember(rt().global, "Microphone");
    ScriptRoot mic(rt(), call(cls, "get"));
    ASSERT_TRUE(mic.get().isObject());
    EXPECT_EQ(call(cls, "get").object(), mic.get().object());
    // Index 0 and the default request name the same instance, so both must give the same object
    // pointer, whereas index 1 has no microphone and gives null.
    EXPECT_EQ(call(cls, "get", {num(0)}).object(), mic.get().object());
    EXPECT_TRUE(call(cls, "get", {num(1)}).isNull());
    // The table of kept objects is the runtime's own: content neither
    // deletes nor replaces it, and the next get still answers the object.
    EXPECT_FALSE(cls.object()->deleteMember(rt().intern("$devices")));
    rt().setMember(cls.object(), "$devices", rt().objectValue(rt().newObject()));
    EXPECT_EQ(call(cls, "get").object(), mic.get().object());
    // 9932 is the class number registered in SetUp, so calling this function lands in
    // recordActivity.
    rt().setMember(mic.get().object(), "onActivity", rt().objectValue(rt().newNativeFunction(9932, 0)));
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_TRUE(heard.empty()); // no change yet
    // Each level is held for a 150 ms run yet is heard once: two changes give exactly two entries,
    // however many frames passed in between.
    service.activity = 1;
    runUntil(*player, clock.nowMs() + 150, 10);
    service.activity = 0;
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_EQ(heard, (std::vector<std::string>{"true", "false"}));
}
