/*
 * Reports the host's interface addresses, its HTTP proxy and changes of its network. The address
 * functions walk the system's interface list and turn the entries into NetAddress values. The
 * proxy settings travel as a dictionary from hostSettings to refresh, which stores them under the
 * lock that getProxyFor also takes. The change listener uses route messages just as a hint: after
 * draining them it takes a new snapshot of the interfaces and compares it with the last one. A
 * small adapter offers that listener to the player as its NetworkDetector.
 */
#include "net/NetworkInfo.h"

#include "player/NetworkDetector.h"
#include "player/UrlResolution.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace coreplayer {

// out is cleared first, so it holds no stale entries after a failure. Interfaces are not filtered
// by their flags here, so loopback addresses can be among the results.
bool localInterfaceAddresses(int family, uint16_t port, std::vector<LocalInterfaceAddress>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, and the family can be read only
        // when there is one.
        if (!i->ifa_addr)
            continue;
        int f = i->ifa_addr->sa_family;
        // The request uses this program's own family numbers, the list the system's. They must be
        // compared through both sets of names: kFamilyIPv6 is 30, while AF_INET6 on Linux is 10.
        bool wanted = (f == AF_INET && (family == kFamilyAny || family == kFamilyIPv4)) ||
                      (f == AF_INET6 && (family == kFamilyAny || family == kFamilyIPv6));
        if (!wanted)
            continue;
        LocalInterfaceAddress a;
        a.interfaceName = i->ifa_name ? i->ifa_name : "";
        if (!a.address.fromSocketAddress(i->ifa_addr))
            continue;
        if (f == AF_INET) {
            // Copied into a structure of the right type, given the port in network order, then
            // copied into the larger storage; the system's list itself stays unchanged.
            sockaddr_in s;
            std::memcpy(&s, i->ifa_addr, sizeof s);
            s.sin_port = htons(port);
            std::memcpy(&a.socketAddress, &s, sizeof s);
            a.length = sizeof s;
        } else {
            sockaddr_in6 s;
            std::memcpy(&s, i->ifa_addr, sizeof s);
            s.sin6_port = htons(port);
            std::memcpy(&a.socketAddress, &s, sizeof s);
            a.length = sizeof s;
        }
        out.push_back(a);
    }
    // Names and addresses were copied into out, so nothing there points into the list once it is
    // freed.
    freeifaddrs(list);
    return !out.empty();
}

SystemProxySettings::SystemProxySettings() { refresh(hostSettings()); }

const SystemProxySettings& SystemProxySettings::shared() {
    // Built on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static const SystemProxySettings settings;
    return settings;
}

SystemProxySettings::Dictionary SystemProxySettings::hostSettings() {
    Dictionary d;
    // Only the lower-case names: a program run from a web server may find
    // HTTP_PROXY set from a request's "Proxy" header.
    auto read = [&d](const char* variable, const std::string& prefix) {
        const char* text = std::getenv(variable);
        if (!text || !*text)
            return;
        std::string url = text;
        if (url.find("://") == std::string::npos)
            url = "http://" + url;
        UrlResolution u;
        if (!u.resolve(url) || u.host().empty())
            return;
        // Numbers go in as double because refresh ignores an Enable or Port value of another type.
        d[prefix + "Enable"] = 1.0;
        d[prefix + "Proxy"] = u.host();
        if (u.hasExplicitPort())
            d[prefix + "Port"] = double(u.port());
    };
    // Secure connections get no proxy setting (see refresh).
    read("http_proxy", "HTTP");
    return d;
}

void SystemProxySettings::refresh(const Dictionary& settings) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Checks the type before std::get, which would throw on a string. v is written only on
    // success.
    auto number = [&](const char* key, double& v) {
        auto it = settings.find(key);
        if (it == settings.end() || !std::holds_alternative<double>(it->second))
            return false;
        v = std::get<double>(it->second);
        return true;
    };
    auto scheme = [&](const std::string& prefix, bool& enabled, std::string& host, int& port) {
        double v = 0;
        // The enabled flag is worked out anew on each refresh, whereas a host or port whose key is
        // missing or of the wrong type keeps its earlier value.
        enabled = number((prefix + "Enable").c_str(), v) && v == 1;
        auto h = settings.find(prefix + "Proxy");
        if (h != settings.end() && std::holds_alternative<std::string>(h->second))
            host = std::get<std::string>(h->second);
        if (number((prefix + "Port").c_str(), v))
            port = v >= 0 && v <= 65535 ? int(v) : 0;
    };
    // Only the HTTP settings are read: the HTTPS ones and the exception list
    // keep their empty values, so secure connections find no proxy.
    scheme("HTTP", httpEnabled_, httpProxyHost_, httpPort_);
}

bool SystemProxySettings::getProxyFor(const std::string& host, bool https, std::string& proxyHost,
                                      int& proxyPort) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!(https ? httpsEnabled_ : httpEnabled_))
        return false;
    for (const std::string& e : exceptions_)
        if (strcasecmp(e.c_str(), host.c_str()) == 0)
            return false;
    const std::string& h = https ? httpsProxyHost_ : httpProxyHost_;
    int p = https ? httpsPort_ : httpPort_;
    if (h.empty() || p == 0)
        return false;
    // Both outputs are written only here, so a caller's variables are unchanged when the answer is
    // false.
    proxyHost = h;
    proxyPort = p;
    return true;
}

NetworkChangeListener::~NetworkChangeListener() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// A second call after success does nothing. The descriptor is stored only once bind has succeeded,
// so after a failure the object is still unstarted and start can be tried again.
bool NetworkChangeListener::start() {
    if (descriptor_ >= 0)
        return true;
    // Non-blocking, because changed reads until nothing is waiting and would otherwise hang on the
    // last read.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    descriptor_ = fd;
    // The snapshot is taken after the bind. A change that falls between the two then leaves a
    // message behind; in the opposite order it could slip by unseen.
    known_ = addresses();
    return true;
}

// Each interface that is up and running with each of its addresses.
std::vector<std::string> NetworkChangeListener::addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Both flags are required, so an interface that is up but not running is left out.
        if (!i->ifa_addr || !i->ifa_name || (i->ifa_flags & (IFF_UP | IFF_RUNNING)) != (IFF_UP | IFF_RUNNING))
            continue;
        int f = i->ifa_addr->sa_family;
        NetAddress a;
        if ((f == AF_INET || f == AF_INET6) && a.fromSocketAddress(i->ifa_addr))
            out.push_back(std::string(i->ifa_name) + " " + a.toString());
        else
            out.push_back(i->ifa_name);
    }
    freeifaddrs(list);
    // Sorting and removing duplicates makes the comparison in changed independent of the order in
    // which the system lists the entries.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool NetworkChangeListener::changed() {
    if (descriptor_ < 0)
        return false;
    bool any = false;
    // The buffer is read as nlmsghdr records, hence the alignment.
    alignas(nlmsghdr) char buffer[8192];
    // What is waiting, a bounded number of reads at a time.
    for (int reads = 0; reads < 64; ++reads) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = ::recvfrom(descriptor_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0 && errno == ENOBUFS) {
            // Messages were lost: something changed.
            any = true;
            continue;
        }
        if (n <= 0)
            break;
        // Only the kernel's messages count.
        if (fromLength != sizeof from || from.nl_pid != 0)
            continue;
        int left = int(n);
        // One read can bring several messages; NLMSG_NEXT moves to the next and lowers left. The
        // outer loop goes on after a match so that the queue is emptied, not merely tested.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left))
            switch (h->nlmsg_type) {
            case RTM_NEWADDR:
            case RTM_DELADDR:
            case RTM_NEWLINK:
            case RTM_DELLINK: any = true; break;
            default: break;
            }
    }
    if (!any)
        return false;
    // Looked up after the messages were read, so a later change has its own message waiting for
    // the next call.
    std::vector<std::string> now = addresses();
    if (now == known_)
        return false;
    known_ = std::move(now);
    return true;
}

namespace {

// The result of start can be dropped: a listener that failed to start has no descriptor, and its
// changed answers false.
class ListenerDetector final : public NetworkDetector {
public:
    void start() override { listener_.start(); }
    bool takeChange() override { return listener_.changed(); }

private:
    NetworkChangeListener listener_;
};

std::unique_ptr<NetworkDetector> makeListenerDetector(CorePlayer&) { return std::make_unique<ListenerDetector>(); }

} // namespace

void installNetworkChangeDetector() { installNetworkDetectorFactory(&makeListenerDetector); }

} // namespace coreplayer
