// The shader classes through a compiled movie (movies/ShaderClasses.as):
// the byte code's properties, ShaderJob's errors and runs into each target.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using ShaderClassesTest = BridgeFixture;

TEST_F(ShaderClassesTest, PropertiesErrorsAndRuns) {
    startCore();
    loadMovie("ShaderClasses");
    frames(3);
    // The pixels: an opaque (255, 128, 64) input times the default tint
    // (1, 0.5, 0.25, 1) is (255, 64, 16); the half-transparent white pixel
    // gives premultiplied (128, 64, 32, 128), read back unpremultiplied. The
    // asynchronous run used the tint at its start, and the cancelled job's
    // target keeps its pixel.
    EXPECT_EQ(joined(),
              "-- classes\n"
              "full fast matrix3x3 bool4 complete\n"
              "full null\n"
              "precision FAST: ArgumentError 2004\n"
              "fast\n"
              "data of null: TypeError 2007\n"
              "byteCode null: TypeError 2007\n"
              "unreadable true undefined\n"
              "input string: ArgumentError 2004\n"
              "input vector true\n"
              "-- data\n"
              "Tint QEL 2\n"
              "float4 0 1,0.5,0.25,1 min 0,0,0,0 default 1,0.5,0.25,1\n"
              "int 1 3 3\n"
              "src 0 4 null 0\n"
              "hidden undefined undefined\n"
              "-- errors\n"
              "no shader: TypeError 2007\n"
              "no data: ArgumentError 2171\n"
              "no target: TypeError 2007\n"
              "string target: ArgumentError 2004\n"
              "width 0: ArgumentError 2004\n"
              "width 9000: Error 1000\n"
              "input missing: ArgumentError 2164\n"
              "input short: ArgumentError 2165\n"
              "input size: ArgumentError 2166\n"
              "second start: ArgumentError 2172\n"
              "unreadable: ArgumentError 2171\n"
              "-- synchronous\n"
              "bitmap ffff4010 80ff7f40 progress 1\n"
              "bytes 32 0 1.000,0.251,0.063,1.000,1.000,0.251,0.063,1.000\n"
              "vector 4 1 1\n"
              "float input 0.000,1.000,0.500,1.000,0.000,1.000,0.500,1.000\n"
              "-- asynchronous\n"
              "started 0 0 cancelled target 111e2d4b\n"
              "complete complete false true null null true\n"
              "target ffff4010 progress 1\n"
              "cancelled 111e2d4b progress 1\n");
}

} // namespace
} // namespace bridgeTest
