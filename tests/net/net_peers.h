#pragma once
// Real peers for the network tests: programs started on a free loopback port
// (the Python HTTP peer beside this file, nginx, socat), stopped with the test.
#include <gtest/gtest.h>

#include "net/URLStream.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qelnettest {

class PeerProcess {
public:
    // Runs `argv` and reads its first output line (the port it listens on).
    explicit PeerProcess(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        if (f && fgets(line, sizeof line, f))
            port_ = std::atoi(line);
        if (f)
            fclose(f);
    }
    ~PeerProcess() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The HTTP peer of these tests (tests run from the checkout's top folder).
inline PeerProcess& httpPeer() {
    static PeerProcess peer({"python3", "tests/net/http_peer.py"}); // stopped at exit
    return peer;
}

inline std::string peerUrl(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(httpPeer().port()) + path;
}

// Installs a document on the peer (its /configure path), served with the
// content type given.
inline bool configurePeer(const std::string& path, const std::vector<uint8_t>& body,
                          const std::string& type = "application/x-shockwave-flash") {
    struct Quiet : coreplayer::URLStreamCallback {
        bool done = false, ok = false;
        void onData(const uint8_t*, size_t) override {}
        void onComplete() override { done = ok = true; }
        void onFail() override { done = true; }
    } cb;
    coreplayer::URLStreamProvider p(&cb);
    coreplayer::URLStreamRequest r;
    r.url = peerUrl("/configure?path=" + path + "&type=" + type);
    r.method = "POST";
    r.body.assign(body.begin(), body.end());
    r.bodyGiven = true;
    p.prepare(std::move(r));
    if (!p.start())
        return false;
    for (int i = 0; i < 500 && !cb.done; i++)
        p.waitAndService(20);
    return cb.ok;
}

} // namespace qelnettest
