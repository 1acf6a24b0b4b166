#pragma once
// The player's cross-domain policy files over HTTP: decides whether content
// from one domain may read data from (or send headers to) another, fetching
// the target server's master policy file, and files named by
// loadPolicyFile, through the URL stream.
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
    // A policy file that content names; false when the URL cannot name one.
    bool loadPolicyFile(const std::string& url);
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
};

} // namespace coreplayer
