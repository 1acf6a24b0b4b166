#include "net/ProxyDiscovery.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace coreplayer {

namespace {

const char kVendorClass[] = "Vexli Tevix Proxy Auto-Discovery";
const char kOtherVendorClass[] = "Tarvonelle Tevix Proxy Auto-Discovery";
const uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};
enum : uint8_t { kPad = 0, kVendorInfo = 43, kMessageType = 53, kRequestList = 55, kVendorClassId = 60, kEnd = 255 };

void addOption(std::vector<uint8_t>& m, uint8_t code, const std::string& data) {
    m.push_back(code);
    m.push_back(uint8_t(data.size()));
    m.insert(m.end(), data.begin(), data.end());
}

// A decimal integer: optional '-', digits up to the first other character.
int64_t leadingInteger(const std::string& t) {
    size_t i = 0;
    bool negative = i < t.size() && t[i] == '-';
    if (negative)
        i++;
    int64_t v = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); i++)
        if (v < (INT64_MAX - 9) / 10)
            v = v * 10 + (t[i] - '0');
    return negative ? -v : v;
}

void setProxyInfo(const std::string& value, ProxyDiscoveryResponse& r) {
    size_t end;
    if (!value.empty() && value[0] == '[') {
        size_t close = value.find(']');
        end = close == std::string::npos ? value.size() : close + 1;
    } else {
        end = value.find_first_of("/:");
        if (end == std::string::npos)
            end = value.size();
    }
    r.host = value.substr(0, end);
    r.port = -1;
    if (end < value.size() && value[end] == ':') {
        int64_t p = 0;
        for (size_t i = end + 1; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); i++)
            p = std::min<int64_t>(p * 10 + (value[i] - '0'), 1 << 20);
        r.port = p > 65535 ? 0 : int(p); // a port no socket has is none at all
    }
}

bool prefixOf(const std::string& bytes, const char* text) {
    size_t n = std::strlen(text);
    return bytes.size() <= n && std::memcmp(bytes.data(), text, bytes.size()) == 0;
}

} // namespace

std::vector<uint8_t> buildProxyDiscoveryRequest(uint32_t xid, int64_t timestamp, int zone, const std::string& uri) {
    std::vector<uint8_t> m(240, 0);
    m[0] = 1; // BOOTREQUEST
    std::memcpy(&m[4], &xid, 4);
    std::memcpy(&m[236], kCookie, 4);
    std::string text = "tag=tpadreq;timestamp=" + std::to_string(timestamp) + ";zone=" + std::to_string(zone) +
                       ";uri=" + uri;
    if (text.size() > 255)
        text.resize(255);
    addOption(m, kVendorInfo, text);
    addOption(m, kMessageType, std::string(1, char(8))); // DHCPINFORM
    addOption(m, kRequestList, std::string(1, char(kVendorInfo)));
    addOption(m, kVendorClassId, kVendorClass);
    m.push_back(kEnd);
    return m;
}

bool parseProxyDiscoveryReply(const uint8_t* data, size_t length, ProxyDiscoveryResponse& out) {
    if (length < 240 || std::memcmp(data + 236, kCookie, 4) != 0 || data[0] != 2) // BOOTREPLY
        return false;
    // The first option of each code counts.
    std::string options[256];
    bool present[256] = {};
    for (size_t i = 240; i < length;) {
        uint8_t code = data[i++];
        if (code == kPad || code == kEnd)
            continue;
        if (i >= length || data[i] == 0 || i + 1 + data[i] > length)
            return false;
        size_t n = data[i++];
        if (!present[code]) {
            present[code] = true;
            options[code].assign(reinterpret_cast<const char*>(data + i), n);
        }
        i += n;
    }
    if (!present[kVendorClassId] || !(prefixOf(options[kVendorClassId], kVendorClass) ||
                                      prefixOf(options[kVendorClassId], kOtherVendorClass)))
        return false;
    if (!present[kMessageType] || options[kMessageType] != std::string(1, char(5))) // DHCPACK
        return false;
    if (!present[kVendorInfo] || options[kVendorInfo].empty())
        return false;
    std::string text = options[kVendorInfo];
    text = text.substr(0, text.find('\0'));
    size_t semi = text.find(';');
    if (semi == std::string::npos || text.substr(0, semi) != "tag=tpadresp")
        return false;
    ProxyDiscoveryResponse r;
    size_t at = semi + 1;
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(at, end - at);
        at = end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "proxyinfo")
            setProxyInfo(value, r);
        else if (key == "timestamp")
            r.timestamp = leadingInteger(value);
        else if (key == "wait")
            r.wait = leadingInteger(value);
        else if (key == "affinity")
            r.affinity = leadingInteger(value);
        else
            r.pairs.emplace_back(key, value);
    }
    if (r.host.empty() || r.port == 0)
        return false;
    out = std::move(r);
    return true;
}

bool proxyDiscoverySkips(const std::string& host) {
    std::string h = host;
    for (char& c : h)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return h == "localhost" || h == "127.0.0.1" || h == "::1" || h == "[::1]";
}

void ProxyDiscovery::discover(uint16_t port, const std::string& uri, uint16_t zone, int waitMs) {
    using Clock = std::chrono::steady_clock;
    int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    std::random_device noise;
    std::vector<uint8_t> request = buildProxyDiscoveryRequest(uint32_t(noise()), nowMs, zone, uri);
    std::vector<int> sockets;
    // IPv4: a broadcast.
    int s4 = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s4 >= 0) {
        int on = 1;
        setsockopt(s4, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        if (inet_pton(AF_INET, ipv4Target.c_str(), &to.sin_addr) == 1 &&
            sendto(s4, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                ssize_t(request.size()))
            sockets.push_back(s4);
        else
            close(s4);
    }
    // IPv6: each address the group name gives, until one send succeeds.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    char service[8];
    std::snprintf(service, sizeof service, "%u", unsigned(port));
    if (getaddrinfo(ipv6Target.c_str(), service, &hints, &found) == 0) {
        int s6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool sent = false;
        for (addrinfo* a = found; a && s6 >= 0 && !sent; a = a->ai_next)
            sent = sendto(s6, request.data(), request.size(), 0, a->ai_addr, a->ai_addrlen) == ssize_t(request.size());
        freeaddrinfo(found);
        if (sent)
            sockets.push_back(s6);
        else if (s6 >= 0)
            close(s6);
    }
    // Replies until the wait is over.
    auto until = Clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    while (waitMs > 0 && !sockets.empty()) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0)
            break;
        std::vector<pollfd> fds;
        for (int s : sockets)
            fds.push_back({s, POLLIN, 0});
        if (poll(fds.data(), fds.size(), left) <= 0)
            continue;
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLERR)))
                continue; // an error (a port that refused) is read away below
            uint8_t buffer[kMaxDatagram];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0)
                continue;
            uint8_t zero = 0; // tells the proxy its answer arrived
            sendto(p.fd, &zero, 1, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
            ProxyDiscoveryResponse r;
            if (parseProxyDiscoveryReply(buffer, size_t(n), r))
                replies_.push_back(std::move(r));
        }
    }
    for (int s : sockets)
        close(s);
}

const ProxyDiscoveryResponse* ProxyDiscovery::choose() {
    const ProxyDiscoveryResponse* best = nullptr;
    std::random_device noise;
    for (const ProxyDiscoveryResponse& r : replies_)
        if (!best || r.affinity < best->affinity || (r.affinity == best->affinity && (noise() & 1)))
            best = &r;
    return best;
}

} // namespace coreplayer
