// Transform details of TransformDetails.as, run as content of version 9
// and of version 13: the projection travels with an assigned transform,
// the concatenated matrix is refused only to a 3D object itself, and a
// null matrix is a TypeError before version 10.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using TransformDetailsTest = BridgeFixture;

TEST_F(TransformDetailsTest, ProjectionCopyConcatenatedMatrixAndTheNullMatrixByVersion) {
    const std::string common = "copied 90 (x=10, y=20) x 7\n"
                               "own 90\n"
                               "none true\n"
                               "under 3D 8, itself true\n";
    struct Case {
        int version;
        const char* last;
    } cases[] = {
        {9, "null matrix: 2007 true matrix true\n"},
        {10, "null matrix: matrix null matrix3D true\n"},
        {13, "null matrix: matrix null matrix3D true\n"},
    };
    for (const Case& c : cases) {
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.swfVersion = c.version; });
        loadMovie("TransformDetails");
        frames(1);
        EXPECT_EQ(joined(), common + c.last) << "version " << c.version;
    }
}

} // namespace
} // namespace bridgeTest
