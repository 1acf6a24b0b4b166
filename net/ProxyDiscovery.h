#pragma once
// Proxy auto-discovery for connections to other hosts: a DHCP INFORM whose
// vendor-specific option asks "tpadreq" goes out as an IPv4 broadcast and to
// the IPv6 all-nodes group; DHCP ACKs of proxies ("tpadresp") are collected
// for a short wait, and the one of least affinity is chosen. Only an opt-in
// zone starts it; the caller decides what to do with the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct ProxyDiscoveryResponse {
    std::string host;
    int port = -1; // -1: the reply names none
    int64_t timestamp = 0, wait = 0, affinity = 0;
    std::vector<std::pair<std::string, std::string>> pairs; // other keys, in order
};

// The request: BOOTP fixed part, then options 43 (the request text, at most
// 255 bytes), 53 (DHCPINFORM), 55 (asking for 43), 60 (our vendor class), 255.
std::vector<uint8_t> buildProxyDiscoveryRequest(uint32_t xid, int64_t timestamp, int zone, const std::string& uri);
// A reply accepted as a proxy's answer (a DHCP ACK of a known vendor class
// with a well-formed "tag=tpadresp;" text naming a host and no port 0).
bool parseProxyDiscoveryReply(const uint8_t* data, size_t length, ProxyDiscoveryResponse& out);
// Hosts of this machine, for which no proxy is looked for.
bool proxyDiscoverySkips(const std::string& host);

class ProxyDiscovery {
public:
    static constexpr size_t kMaxDatagram = 1024;

    // Where the request goes; tests name loopback addresses.
    std::string ipv4Target = "255.255.255.255";
    std::string ipv6Target = "ff02::1";

    // Sends the request to `port` and collects replies for `waitMs` (none
    // when it is 0: the sockets close right after the send).
    void discover(uint16_t port, const std::string& uri, uint16_t zone, int waitMs);
    // The reply of least affinity (ties broken at random), or null.
    const ProxyDiscoveryResponse* choose();
    const std::vector<ProxyDiscoveryResponse>& replies() const { return replies_; }

private:
    std::vector<ProxyDiscoveryResponse> replies_;
};

} // namespace coreplayer
