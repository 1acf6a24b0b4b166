// Starts the Python application peer (peers/rtmp_app_peer.py) on loopback
// for the legacy network tests: it writes its port into `portFile`.
#pragma once

#include <gtest/gtest.h>

#include "tests/net/rtmp/app_peer_process.h"

namespace rtmptest {

// The peer's port, or 0 (a test failure) when it did not start; `pid`
// gets the process to end.
inline int startAppPeer(const std::string& portFile, pid_t& pid) {
    const int port = startAppPeerProcess(portFile, pid);
    if (port == 0) ADD_FAILURE() << "the peer did not start";
    return port;
}

} // namespace rtmptest
