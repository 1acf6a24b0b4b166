#pragma once
// The player's cross-domain policy files: decides whether content from one
// domain may read data from (or send headers to) another, fetching the
// target server's master policy file, and files named by loadPolicyFile,
// through the URL stream; and whether it may open a socket to another host,
// from socket policy files served on the host's policy port, on ports that
// loadPolicyFile names, or on the target port itself.
#include "net/PolicyFile.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

struct PolicyRequest {
    std::string requesterUrl;
    bool localWithNetwork = false; // local content: its domain is "*"
    std::string targetUrl;
    bool needsData = true;
    bool needsHeaders = false;
    std::vector<std::string> headerNames;
    bool quiet = false;
    std::function<void(bool allowed)> complete;
    bool firstCheck = true;
    // A socket connection: the target host and port (targetUrl is then
    // "xmlsocket://host:port").
    bool socket = false;
    // A TLS socket: only a policy fetched over TLS may grant it.
    bool wantsTls = false;
    std::string socketHost;
    // The address the socket is to reach ("" unknown): given, taken from
    // the address the host's policy server was last reached at, or set by
    // the policy fetch. Only files fetched from this address decide, and
    // an allowed socket connects to it.
    std::string targetAddress;
    int socketPort = 0;
};

class PolicyFileManager {
public:
    // Policy bodies larger than this are refused as too big; real ones are
    // a few hundred bytes.
    static constexpr size_t kMaxPolicyBytes = 1 << 20;
    static constexpr int64_t kRetryFailedAfterMs = 10000;

    explicit PolicyFileManager(PolicyLog& log);
    ~PolicyFileManager();
    PolicyFileManager(const PolicyFileManager&) = delete;
    PolicyFileManager& operator=(const PolicyFileManager&) = delete;

    // Decides at once or later (from service()).
    void check(std::shared_ptr<PolicyRequest> request);
    // A policy file that content names ("xmlsocket://host:port" for a
    // socket policy server); false when the URL cannot name one.
    bool loadPolicyFile(const std::string& url);
    // "xmlsocket://" (or "tlssocket://", then `tls` is set) host ":" port,
    // nothing after; the host an IP literal (given back canonical) or a
    // policy host name, the port 1 to 65535.
    static bool parseSocketUrl(const std::string& text, std::string& host, int& port, bool* tls = nullptr);

    // The port every host's master socket policy is asked for on (tests
    // use a free one), and how many socket policy fetches run at once.
    int masterSocketPort = 843;
    static constexpr int kMaxSocketFetches = 2;
    int socketFetchesRunning() const { return socketFetchesRunning_; }
    // Starts fetches and hands their results on; call once per frame.
    void service();
    // Waits up to `ms` for fetch results and services them.
    void waitAndService(int ms);
    bool busy() const;

    // Milliseconds of the player's clock (the tests move it).
    std::function<int64_t()> clock;

    struct Entry;
    class Fetch;

    // The URL a policy file governs from, and the comparison form of a target.
    static std::string directoryOf(const std::string& url);
    static std::string masterUrlOf(const std::string& url);
    static std::string governedForm(const std::string& url);

private:
    void run(std::shared_ptr<PolicyRequest> request);
    void runSocket(std::shared_ptr<PolicyRequest> request, const std::string& requesterDomain, bool insecure);
    Entry& addSocketFile(const std::string& host, int port, bool explicitFile, bool tls,
                         const std::string& address = "");
    Entry& masterSocketFile(const std::string& host, bool tls, const std::string& address);
    void socketConnected(Entry& e, const std::string& address);
    void createExplicitSocketFiles(const std::string& host, const std::string& address, Entry& master);
    void startSocketFetch(Entry& e);
    void socketFinished(Entry& e);
    void finishFetch(Entry& e, bool success, const std::string& body, const std::string& headers,
                     const std::string& finalUrl, bool tooBig);
    void decide(Entry& e);
    void recheck(Entry& e);
    Entry& addFile(const std::string& url, bool explicitFile);
    PolicyDomain& domainFor(const std::string& url);
    int64_t now() const;

    PolicyLog& log_;
    std::list<std::unique_ptr<Entry>> files_; // newest first
    std::map<std::string, PolicyDomain> domains_;
    bool noHeadersWarned_ = false;
    struct ExplicitSocket {
        std::string host;
        int port;
        bool tls;
    };
    std::vector<ExplicitSocket> explicitSockets_; // one per host
    int socketFetchesRunning_ = 0;
};

} // namespace coreplayer
