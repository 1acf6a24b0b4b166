// Proxy discovery peers for tests: DHCP replies (options after the fixed
// part and the magic cookie) and a UDP responder on loopback that answers
// the first request and counts the acknowledgements.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qeltest {

struct Option {
    int code;
    std::string data;
};

inline std::vector<uint8_t> reply(const std::vector<Option>& options, uint8_t op = 2) {
    std::vector<uint8_t> m(240, 0);
    m[0] = op;
    const uint8_t cookie[4] = {0x63, 0x82, 0x53, 0x63};
    std::memcpy(&m[236], cookie, 4);
    for (const Option& o : options) {
        m.push_back(uint8_t(o.code));
        if (o.code != 0 && o.code != 255) {
            m.push_back(uint8_t(o.data.size()));
            m.insert(m.end(), o.data.begin(), o.data.end());
        }
    }
    return m;
}

inline std::vector<uint8_t> ack(const std::string& text, const std::string& vendor = "Vexli Tevix Proxy Auto-Discovery") {
    return reply({{53, std::string(1, char(5))}, {60, vendor}, {43, text}, {255, ""}});
}

// A UDP responder on loopback answering the first request with `answers`,
// then counting the acknowledgements.
class Responder {
public:
    explicit Responder(std::vector<std::vector<uint8_t>> answers) : answers_(std::move(answers)) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    std::string request; // the vendor text of the request that came
    std::atomic<int> acks{0};

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buf[2048];
            sockaddr_storage from{};
            socklen_t n = sizeof from;
            ssize_t got = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got == 1 && buf[0] == 0) {
                acks++;
            } else if (got > 242 && request.empty()) {
                request.assign(reinterpret_cast<char*>(buf + 242), buf[241]);
                for (const auto& a : answers_)
                    sendto(fd_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
            }
        }
    }
    std::vector<std::vector<uint8_t>> answers_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

} // namespace qeltest
