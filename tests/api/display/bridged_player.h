#pragma once
// A player whose frame hook runs the bridge, as the host program's does.
#include "tests/support/BridgedStage.h"

namespace bridgeTest {

using qeltest::BridgedPlayer;
using qeltest::BasicBridgedStage;
using qeltest::BridgedStage;

} // namespace bridgeTest
