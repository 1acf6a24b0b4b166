#pragma once
// What this host tells about its network: the addresses of its interfaces
// (which a peer-to-peer transport announces to its peers) and the system's
// HTTP proxy, read once and asked for the proxy of a host.
#include "net/NetAddress.h"
#include "net/UdpSocket.h"

#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <variant>
#include <vector>

namespace coreplayer {

// Address families as content and transports name them.
enum : int { kFamilyAny = 0, kFamilyIPv4 = 2, kFamilyIPv6 = 30 };

struct LocalInterfaceAddress {
    std::string interfaceName;
    NetAddress address;
    sockaddr_storage socketAddress{}; // with the port set
    socklen_t length = 0;             // 16 for IPv4, 28 for IPv6
};

// The addresses of the host's interfaces of `family` (both for kFamilyAny),
// in the order the system lists them, each with `port`. False when there is
// none (or the list cannot be read).
bool localInterfaceAddresses(int family, uint16_t port, std::vector<LocalInterfaceAddress>& out);

// Tells when the host's interfaces or their addresses change: the kernel's
// route messages for links and addresses. It is watched through its
// descriptor (in a SocketWaitSet); `changed` then reads what came.
class NetworkChangeListener : public SocketWaitEntry {
public:
    NetworkChangeListener() = default;
    NetworkChangeListener(const NetworkChangeListener&) = delete;
    NetworkChangeListener& operator=(const NetworkChangeListener&) = delete;
    ~NetworkChangeListener() override;
    // False when the host gives no such messages.
    bool start();
    bool ownsDescriptor() const override { return true; }
    int watchedDescriptor() const override { return descriptor_; }
    bool acknowledge() override { return true; }
    // Reads every message waiting; true when one of them told of a link or
    // an address and the interfaces' addresses are no longer those of the
    // last look (a flag of an address or a link that changed alone is no
    // change of the network).
    bool changed();

private:
    static std::vector<std::string> addresses();
    int descriptor_ = -1;
    std::vector<std::string> known_;
};

// Gives each player a detector of network changes over its own
// NetworkChangeListener (the player makes it on first need: a connection
// that starts, or content listening for "networkChange").
void installNetworkChangeDetector();

class SystemProxySettings {
public:
    using Value = std::variant<double, std::string>;
    using Dictionary = std::map<std::string, Value>;

    // Reads the host's settings (the http_proxy environment variable); they
    // are read once: this host sends no notice of changes.
    SystemProxySettings();
    // The process's settings, read at first use.
    static const SystemProxySettings& shared();
    explicit SystemProxySettings(const Dictionary& settings) { refresh(settings); }

    // "HTTPEnable" (on only when exactly 1), "HTTPProxy" and "HTTPPort";
    // values of other types, and the "HTTPS" settings, are ignored (secure
    // connections find no proxy).
    void refresh(const Dictionary& settings);
    // The host's settings as such a dictionary.
    static Dictionary hostSettings();

    // The proxy for requests to `host`: false when none applies (the
    // scheme's proxy off, the host an exception, no proxy host or port 0).
    bool getProxyFor(const std::string& host, bool https, std::string& proxyHost, int& proxyPort) const;

private:
    mutable std::recursive_mutex lock_;
    bool httpEnabled_ = false, httpsEnabled_ = false;
    std::string httpProxyHost_, httpsProxyHost_;
    int httpPort_ = 0, httpsPort_ = 0;
    std::vector<std::string> exceptions_;
};

} // namespace coreplayer
