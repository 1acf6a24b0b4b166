#pragma once
// The player's URL stream: the consumer side of one load (URLStream) and the
// provider that performs it (URLStreamProvider). HTTP(S) goes through
// libcurl on a worker thread; file: and the bundle schemes are read from
// disk (files above one block on a reader thread). Whatever thread produced
// them, results are queued and handed to the consumer by service() on the
// owner's thread, in this order for a network URL:
//   acceptUrl(url), onOpen, [onResponse(expected length)],
//   [deliverResponseHeaders], status set, acceptUrl(final url),
//   onData..., onComplete | onFail
// and for a local one: acceptUrl, onOpen, [onResponse(size)],
// onData in 65536-byte blocks, onComplete | onFail.
#include "net/HttpHeaders.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <vector>

namespace coreplayer {

class URLStreamProvider;

// What the provider calls back. Every call runs on the thread that calls
// URLStreamProvider::service().
class URLStreamCallback {
public:
    virtual ~URLStreamCallback() = default;
    virtual bool onOpen() { return true; }
    virtual void onResponse(int64_t /*expectedLength*/) {}
    virtual void deliverResponseHeaders() {}
    virtual bool acceptUrl(const std::string& /*url*/) { return true; }
    virtual void onData(const uint8_t* bytes, size_t length) = 0;
    virtual void onComplete() = 0;
    virtual void onFail() = 0;
    // A redirect of a request with custom headers to a host other than the
    // one first asked: true lets it go on. The default refuses.
    virtual bool permitRedirect(const std::string& /*newUrl*/) { return false; }
};

struct URLStreamRequest {
    std::string url; // resolved, absolute
    std::string method; // empty: chosen from the body
    std::string body;
    bool bodyGiven = false;    // a body came with a length (even if empty)
    std::string headerText;    // content type line, then custom header lines
    bool explicitContentType = false;
    bool amfBody = false;
    std::string userAgent;     // empty: the built-in one
    bool manageCookies = true;
    bool followRedirects = true;
    bool useCache = true;
    bool cacheResponse = false;
    double idleTimeoutMs = 0;  // 0: none
    bool synchronous = false;
    bool authenticate = true;
    std::string userName, password; // never logged
    bool deliverErrorBody = false;
    int requesterVersion = 10;
    int playerVersion = 10;    // SWF version of the player's root content
    std::string requesterUrl;  // for the Referer rule; empty: none sent
    // The requester may set its own Referer and follow redirects with
    // custom headers anywhere (application and runtime content).
    bool trustedRequester = false;
    // DER of the one server certificate an https load accepts in place of
    // verification (a web view's certificate alert answered "Continue").
    std::string acceptedCertificate;
};

// Process-wide options of the network layer.
struct NetOptions {
    std::string caFile;            // extra trust anchors (PEM); verification stays on
    std::string appRoot;           // the folder "app:/" names
    std::string appStorageRoot;    // the folder "app-storage:/" names
    int maxRedirects = 20;
    // Where proxy discovery requests go (empty: the IPv4 broadcast and the
    // IPv6 all-nodes group); tests name loopback.
    std::string proxyDiscoveryIpv4, proxyDiscoveryIpv6;
    // The administrator's "DisableSockets": sockets reach only the hosts of
    // "EnableSocketsTo" (letter case ignored); any other is refused (2048).
    bool disableSockets = false;
    std::vector<std::string> socketsTo;
    bool socketHostAllowed(const std::string& host) const;
    static NetOptions& shared();
    // The file an "app:/" or "app-storage:/" URL names (escapes resolved);
    // empty for other URLs or when its folder is not set.
    std::string applicationFile(const std::string& url) const;
};

class URLStreamProvider {
public:
    static constexpr size_t kLocalBlock = 65536;
    static constexpr int kMaxPendingData = 3;

    explicit URLStreamProvider(URLStreamCallback* callback);
    ~URLStreamProvider();
    URLStreamProvider(const URLStreamProvider&) = delete;
    URLStreamProvider& operator=(const URLStreamProvider&) = delete;

    // Stores the request, with the method and body rules applied.
    void prepare(URLStreamRequest request);
    // False when the load cannot start (then no callback follows, except
    // onFail where the URL was refused).
    bool start();
    // Hands queued results to the callback; returns the count handled.
    size_t service();
    // Waits up to `ms` for results and services them.
    size_t waitAndService(int ms);
    // Stops the transfer; no callback follows.
    void close();

    // Called from any thread when results wait (the player posts itself a
    // message that calls service()).
    void setWakeHandler(std::function<void()> wake);

    // Transfers of the process whose worker is still getting their next
    // result: not ended, closed or waiting for its consumer to take data
    // or answer a question. The virtual clock waits for them.
    static int busyTransfers();
    // Whole blocks only: service() hands over the results queued when it
    // was called, never a data block a busy worker is still filling (the
    // virtual clock's runs then see the same data at the same frames).
    static void setSteadyDelivery(bool on);

    bool closed() const { return closed_; }
    // Results waiting for service().
    size_t queuedMessages() const;
    bool finished() const { return finished_; }
    uint32_t statusCode() const { return status_; }
    int errorCode() const { return errorCode_; }
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    const std::string& finalUrl() const { return finalUrl_; }
    const URLStreamRequest& request() const { return request_; }
    const std::string& currentUrl() const { return currentUrl_; }
    bool isSuccessStatus() const { return status_ == 0 || (status_ >= 200 && status_ <= 299); }

    // The method rule for a followed redirect: POST becomes GET unless 307;
    // only GET and HEAD follow. True drops the body.
    static bool adjustMethodForRedirect(std::string& method, std::string& body, uint32_t status);

    struct Message;
    struct Shared;

private:
    void deliver(Message& m);
    std::string localPath() const;
    void endWith(bool complete);

    URLStreamCallback* callback_;
    URLStreamRequest request_;
    std::string currentUrl_;
    std::string finalUrl_;
    HttpHeaders responseHeaders_;
    uint32_t status_ = 0;
    int errorCode_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool closed_ = false;
    // What the worker thread shares with the provider: it outlives the
    // provider when a closed transfer is still winding down, so close()
    // never waits for the network.
    std::shared_ptr<Shared> shared_;
};

// The consumer base: the URL checks every load passes before the provider
// goes on (a parent step anywhere before the query, a script pseudo-URL for
// navigation-type loads). Subclasses receive the data.
class URLStream : public URLStreamCallback {
public:
    URLStream();
    ~URLStream() override;
    URLStreamProvider& provider() { return *provider_; }
    bool acceptUrl(const std::string& url) override;
    // Navigation-type loads refuse script pseudo-URLs.
    bool refuseScriptUrls = false;

private:
    std::unique_ptr<URLStreamProvider> provider_;
};

} // namespace coreplayer
