// The sensor sources the input script feeds: the turn with the stage, the
// samples kept only while objects listen, and the location's mute changes.
#include "device/sensors/PushNotifications.h"
#include "device/sensors/SensorSources.h"

#include <gtest/gtest.h>

#include <cmath>

using qeldevice::SensorSources;

namespace {

// Feeds acceleration, location and push texts by hand and reads back what the sources keep.
// Objects register first, feeds then store a sample, and sample copies it out with the time in
// front. Mute changes are noticed through a serial that rises, so the tests compare it with an
// earlier reading. In the first test the default stage negates all three axes; upside down negates
// only z, and the two sideways stages swap x and y with one sign changed.
TEST(SensorSources, AccelerationTurnsWithTheStage) {
    struct {
        const char* orientation;
        double x, y, z;
    } cases[] = {
        {"default", -0.1, 0.9, 0.2},
        {"upsideDown", 0.1, -0.9, 0.2},
        {"rotatedRight", -0.9, -0.1, 0.2},
        {"rotatedLeft", 0.9, 0.1, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        SensorSources s;
        s.setRegistered(SensorSources::kAccelerometer, true);
        s.feedAcceleration(40, 0.1, -0.9, -0.2, c.orientation);
        std::vector<double> v;
        ASSERT_TRUE(s.sample(SensorSources::kAccelerometer, v));
        // Exact comparison of doubles works because the turn only swaps values and changes signs.
        EXPECT_EQ(v, (std::vector<double>{40, c.x, c.y, c.z}));
    }
}

TEST(SensorSources, SamplesNeedAListener) {
    SensorSources s;
    std::vector<double> v;
    s.feedAcceleration(10, 1, 2, 3, "default");
    EXPECT_FALSE(s.sample(SensorSources::kAccelerometer, v));
    s.setRegistered(SensorSources::kAccelerometer, true);
    s.feedAcceleration(20, 1, 2, 3, "default");
    EXPECT_TRUE(s.sample(SensorSources::kAccelerometer, v));
    // The accelerometer forgets its sample with its last object.
    s.setRegistered(SensorSources::kAccelerometer, false);
    s.setRegistered(SensorSources::kAccelerometer, true);
    EXPECT_FALSE(s.sample(SensorSources::kAccelerometer, v));
    // An unregistered object going again changes nothing.
    s.setRegistered(SensorSources::kGeolocation, false);
    // If the stray removal above were counted, this registration would merely cancel it and nobody
    // would be listening for the fix.
    s.setRegistered(SensorSources::kGeolocation, true);
    const double fix[6] = {52.5, 13.4, 34, 5, 10, 1.5};
    s.feedLocation(30, fix);
    s.setRegistered(SensorSources::kGeolocation, false);
    // The location keeps its sample across stops.
    EXPECT_TRUE(s.sample(SensorSources::kGeolocation, v));
    // The time and the six fed numbers account for seven values; the slot at index 7 has no source
    // here and reads as NaN.
    EXPECT_TRUE(std::isnan(v[7]));
}

TEST(SensorSources, LocationAccessMutesAndUnmutes) {
    SensorSources s;
    s.setRegistered(SensorSources::kGeolocation, true);
    const uint32_t start = s.statusSerial(SensorSources::kGeolocation);
    s.feedLocationFailure(2); // not a denial: the sample goes, the state stays
    EXPECT_FALSE(s.muted(SensorSources::kGeolocation));
    EXPECT_EQ(s.statusSerial(SensorSources::kGeolocation), start);
    // Code 1 is the denial: it mutes, raises the serial once and leaves no sample to read.
    s.feedLocationFailure(1);
    EXPECT_TRUE(s.muted(SensorSources::kGeolocation));
    EXPECT_EQ(s.statusSerial(SensorSources::kGeolocation), start + 1);
    std::vector<double> v;
    EXPECT_FALSE(s.sample(SensorSources::kGeolocation, v));
    const double fix[6] = {1, 2, 3, 4, 5, 6};
    // A new fix is itself proof of access, so it unmutes without any authorization call and raises
    // the serial again.
    s.feedLocation(50, fix);
    EXPECT_FALSE(s.muted(SensorSources::kGeolocation));
    EXPECT_EQ(s.statusSerial(SensorSources::kGeolocation), start + 2);
    // The first decision always tells the objects, even without a change.
    s.feedAuthorization(0);
    // Read after the undecided state is fed, so the test does not depend on whether that call
    // raises the serial.
    const uint32_t undecided = s.statusSerial(SensorSources::kGeolocation);
    s.feedAuthorization(2);
    EXPECT_EQ(s.statusSerial(SensorSources::kGeolocation), undecided + 1);
    s.feedAuthorization(2);
    EXPECT_EQ(s.statusSerial(SensorSources::kGeolocation), undecided + 1);
    // With no object left the location reads as muted although access is granted; the
    // accelerometer, never registered here, does not.
    s.setRegistered(SensorSources::kGeolocation, false);
    EXPECT_TRUE(s.muted(SensorSources::kGeolocation));
    EXPECT_FALSE(s.muted(SensorSources::kAccelerometer));
}

} // namespace

namespace {

TEST(PushNotifications, TokenAndNotificationTexts) {
    EXPECT_EQ(qeldevice::PushNotifications::tokenText("<1a2b 3c4d>"), "1A2B3C4D");
    qeldevice::PushNotifications p;
    // Pieces split at ";" and then at "=", with outer spaces trimmed. The empty piece between the
    // two semicolons is dropped, and a piece without "=" becomes a name with an empty value, which
    // makes three fields.
    p.deliverNotification(" alert = Hi there ;;badge=1; empty");
    coreplayer::PushRecord r;
    ASSERT_TRUE(p.record(0, r));
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[0], (std::pair<std::string, std::string>{"alert", "Hi there"}));
    EXPECT_EQ(r.fields[2], (std::pair<std::string, std::string>{"empty", ""}));
    EXPECT_FALSE(p.record(1, r));
    EXPECT_FALSE(p.record(-1, r));
}

} // namespace
