// Starts the Python application peer (peers/rtmp_app_peer.py) on loopback:
// it writes its port into `portFile`. For the legacy network tests (through
// app_peer.h) and the benchmarks; QEL_RTMP_PEERS names the peers' folder.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace rtmptest {

// The peer's port, or 0 when it did not start within 10 s; `pid` gets the
// process to end.
inline int startAppPeerProcess(const std::string& portFile, pid_t& pid) {
    pid = fork();
    if (pid == 0) {
        const std::string script = std::string(QEL_RTMP_PEERS) + "/rtmp_app_peer.py";
        execlp("python3", "python3", script.c_str(), portFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port > 0) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace rtmptest
