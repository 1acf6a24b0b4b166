#pragma once
// What the network script classes need of the network library, which sits
// above this one: it implements the interface and installs it at start-up.
// Without one installed, loads fail with an I/O error.
#include "player/SecuritySandbox.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct NetLoadRequest {
    std::string url; // as content gave it (relative to the content's URL)
    // Whose rights the load runs under: its URL (the base of relative ones)
    // and sandbox.
    ContentSecurity requester;
    std::string method;
    std::string headerText;
    std::string body;
    bool bodyGiven = false;
    bool explicitContentType = false;
    bool deliverErrorBody = false;
    int requesterVersion = 10;
    // Extended options (application content).
    bool followRedirects = true;
    bool manageCookies = true;
    bool useCache = true;
    bool authenticate = true;
    double idleTimeoutMs = 0;
    std::string userAgent; // empty: the default
};

struct NetEvent {
    enum Kind { kOpen, kProgress, kHttpStatus, kComplete, kIOError, kSecurityError, kResponseStatus };
    int kind;
    double loaded = 0, total = 0; // progress; the status in `loaded`
    std::string text;             // error text, or the response URL
};

struct NetHeaderText {
    std::string text;
    bool refused = false;
    std::string refusedText;
    bool explicitContentType = false;
};

class NetService {
public:
    virtual ~NetService() = default;
    // An id above 0 for the started load.
    virtual int32_t load(const NetLoadRequest& request) = 0;
    // Results of the load since the last call: bytes appended to `data`,
    // events in order. An unknown id gives nothing.
    virtual void poll(int32_t id, std::string& data, std::vector<NetEvent>& events) = 0;
    virtual void close(int32_t id) = 0;
    // A download into the file at `path` (written whole or not at all), polled
    // and closed as a load; its data stays in the file. 0: no downloads here.
    virtual int32_t download(const NetLoadRequest&, const std::string& /*path*/) { return 0; }
    virtual NetHeaderText headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                                     const std::string* contentType) = 0;

    // A policy file content names (Security.loadPolicyFile).
    virtual void loadPolicyFile(const std::string& url, const ContentSecurity& requester) = 0;

    // TCP sockets: an id above 0 (0 when the port is out of range). The
    // connection waits for the requester's sandbox to allow it.
    virtual int32_t socketConnect(const std::string& host, int32_t port, const ContentSecurity& requester) = 0;
    // Received bytes appended to `data`; events "connect", "close", "ioError",
    // and "securityError " followed by the error text.
    virtual void socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) = 0;
    // Queues bytes and sends what the socket takes; the bytes still queued.
    virtual uint32_t socketSend(int32_t id, const std::string& bytes) = 0;
    virtual bool socketConnected(int32_t id) = 0;
    virtual void socketClose(int32_t id) = 0;
};

void installNetService(NetService* service);
NetService* netService();

} // namespace coreplayer
