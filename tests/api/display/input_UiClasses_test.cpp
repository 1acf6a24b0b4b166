// The script keyboard, mouse and Multitouch classes on a core without stage
// input: the constants content reads, the state the classes keep and the
// errors of bad arguments.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using UiClassesTest = BridgeFixture;

TEST_F(UiClassesTest, ConstantsStateAndErrors) {
    // A debugger player, so the errors carry their texts.
    startCore([](coreplayer::PlayerAvmSettings& s) { s.debugger = true; });
    loadMovie("input_UiClasses");
    frames(1);
    EXPECT_EQ(joined(),
              "codes 48 65 90 112 126 96 111 8 15 21 46 186 222 16777216 16777247\n"
              "names Up Right F35 PgDn Sys ModeSw\n"
              "chars f700 f704 f747 1\n"
              "keys false false true false true\n"
              "2012 Error #2012: Keyboard class cannot be instantiated.\n"
              "2012 Error #2012: Mouse class cannot be instantiated.\n"
              "2012 Error #2012: Multitouch class cannot be instantiated.\n"
              // The device shows no cursor: it cannot be set.
              "cursor false false null\n"
              "cursor null\n"
              "cursor null\n"
              "cursor null\n"
              "cursor null\n"
              "data 0 0 0 null\n"
              "data 0\n"
              "data NaN\n"
              "data 12.5 3 4 true\n"
              "2007 Error #2007: Parameter hotSpot must be non-null.\n"
              "touch none true true 11 true\n" // the default device, a tablet
              "gestures gestureZoom,gesturePan,gestureRotate,gestureTwoFingerTap,gestureSwipe -1 true\n"
              "mode gesture gesture\n"
              "mode touchPoint touchPoint\n"
              "mode GESTURE 2008 Error #2008: Parameter inputMode must be one of the accepted values. touchPoint\n"
              "mode null 2007 Error #2007: Parameter inputMode must be non-null. touchPoint\n"
              "mode none none\n"
              "map false\n");
}

} // namespace
} // namespace bridgeTest
