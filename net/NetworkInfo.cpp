#include "net/NetworkInfo.h"

#include "player/UrlResolution.h"

#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <strings.h>

namespace coreplayer {

bool localInterfaceAddresses(int family, uint16_t port, std::vector<LocalInterfaceAddress>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr)
            continue;
        int f = i->ifa_addr->sa_family;
        bool wanted = (f == AF_INET && (family == kFamilyAny || family == kFamilyIPv4)) ||
                      (f == AF_INET6 && (family == kFamilyAny || family == kFamilyIPv6));
        if (!wanted)
            continue;
        LocalInterfaceAddress a;
        a.interfaceName = i->ifa_name ? i->ifa_name : "";
        if (!a.address.fromSocketAddress(i->ifa_addr))
            continue;
        if (f == AF_INET) {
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
    freeifaddrs(list);
    return !out.empty();
}

SystemProxySettings::SystemProxySettings() { refresh(hostSettings()); }

SystemProxySettings::Dictionary SystemProxySettings::hostSettings() {
    Dictionary d;
    // Only the lower-case name: a program run from a web server may find
    // HTTP_PROXY set from a request's "Proxy" header.
    const char* text = std::getenv("http_proxy");
    if (!text || !*text)
        return d;
    std::string url = text;
    if (url.find("://") == std::string::npos)
        url = "http://" + url;
    UrlResolution u;
    if (!u.resolve(url) || u.host().empty())
        return d;
    d["HTTPEnable"] = 1.0;
    d["HTTPProxy"] = u.host();
    if (u.hasExplicitPort())
        d["HTTPPort"] = double(u.port());
    return d;
}

void SystemProxySettings::refresh(const Dictionary& settings) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto number = [&](const char* key, double& v) {
        auto it = settings.find(key);
        if (it == settings.end() || !std::holds_alternative<double>(it->second))
            return false;
        v = std::get<double>(it->second);
        return true;
    };
    double v = 0;
    httpEnabled_ = number("HTTPEnable", v) && v == 1;
    auto host = settings.find("HTTPProxy");
    if (host != settings.end() && std::holds_alternative<std::string>(host->second))
        httpProxyHost_ = std::get<std::string>(host->second);
    if (number("HTTPPort", v))
        httpPort_ = v >= 0 && v <= 65535 ? int(v) : 0;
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
    proxyHost = h;
    proxyPort = p;
    return true;
}

} // namespace coreplayer
