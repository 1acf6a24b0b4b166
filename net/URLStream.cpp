/*
 * Loads local files and HTTP resources for a consumer that gets its callbacks from start() and
 * service(). Files larger than one block and HTTP transfers run on a detached worker, which queues
 * messages in a Shared object that it and the provider both hold; service() takes them out and
 * deliver() turns them into callbacks. Data blocks are counted, so the worker pauses when the
 * consumer falls behind. Redirects are followed here, one libcurl transfer per hop. close() only
 * marks the shared state: the worker notices and ends by itself, and nobody joins it.
 */
#include "net/URLStream.h"

#include "net/Idna.h"
#include "net/TlsSession.h"

#include "net/UrlStrings.h"
#include "player/UrlAccess.h"
#include "player/UrlDomains.h"
#include "player/UrlResolution.h"
#include "player/kit/LibraryBinder.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace coreplayer {

// One instance for the whole process. Workers read settings such as maxRedirects and caFile from
// it without a lock, so these should be in place before a transfer starts.
NetOptions& NetOptions::shared() {
    static NetOptions options;
    return options;
}

bool NetOptions::socketHostAllowed(const std::string& host) const {
    if (!disableSockets)
        return true;
    auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return t;
    };
    const std::string h = lower(host);
    for (const std::string& allowed : socketsTo)
        if (lower(allowed) == h)
            return true;
    return false;
}

// One result on its way from the worker to the consumer. `kind` decides which other fields carry a
// meaning; the rest keep their defaults.
struct URLStreamProvider::Message {
    enum Kind { kResponse, kLocalResponse, kData, kFinished, kError, kRedirectAsk } kind;
    uint32_t status = 0;
    // -1 stands for a length the server did not give.
    int64_t expectedLength = -1;
    int errorCode = 0;
    std::string text;  // response headers, or the redirect's URL
    std::string url;   // the response's URL
    std::vector<uint8_t> bytes;
    // Takes part in flow control: the data is regrouped into blocks, and each block counts in
    // Shared::pendingData.
    bool counted = false;
};

// Transfers whose worker is getting their next result (not waiting for the
// consumer, not ended): what the virtual clock waits for.
static std::atomic<int> gBusyTransfers{0};
// Results handed over as whole blocks only (see service()).
static std::atomic<bool> gSteadyDelivery{false};

// Held through shared_ptr by the provider and by its worker, so whichever finishes last frees it.
// The one condition variable serves both directions, the worker waiting for room or an answer and
// the consumer waiting for messages, which is why the code notifies all waiters.
struct URLStreamProvider::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Message>> queue;
    // Counts blocks still in the queue, not bytes.
    int pendingData = 0;
    // Goes from false to true once; nothing here reopens a stream.
    bool closed = false;
    // Runs on the thread that posted, after the message is in the queue.
    std::function<void()> wake;
    int redirectAnswer = 0; // 0 none, 1 asked, 2 allowed, 3 refused
    // Counted in gBusyTransfers; changed under the lock.
    bool busy = false;
    // The worker waits for the consumer to take data.
    bool workerWaits = false;

    // The caller must hold the lock. Comparing first keeps the process-wide count right: calling
    // it twice with false subtracts 1 once.
    void setBusy(bool b) {
        if (busy != b) {
            busy = b;
            gBusyTransfers += b ? 1 : -1;
        }
    }
    // The worker's last step. It gives the count back on the ways out that post no final message,
    // such as a refused redirect.
    void idle() {
        std::lock_guard<std::mutex> g(lock);
        setBusy(false);
    }
    // Takes the lock itself. A stream closed in the meantime stays uncounted, because close() has
    // already given its share back.
    void setBusyLocked() {
        std::lock_guard<std::mutex> g(lock);
        if (!closed)
            setBusy(true);
    }
    bool isClosed() {
        std::lock_guard<std::mutex> g(lock);
        return closed;
    }
    // Queues a result. Counted data fills undelivered blocks of kLocalBlock
    // bytes, whatever pieces the source gives, and waits for the consumer
    // before it starts a block beyond four; so a fast source cannot outrun
    // the consumer, and the blocks a consumer takes do not depend on the
    // network's timing. An end, a question for the consumer or that wait
    // leave the worker idle.
    void post(std::unique_ptr<Message> m) {
        // Copied under the lock but called after it is released: a handler that calls back into
        // the stream would otherwise block on the same mutex.
        std::function<void()> w;
        {
            std::unique_lock<std::mutex> g(lock);
            // Whatever arrives after close() is dropped.
            if (closed)
                return;
            if (m->counted && m->kind == Message::kData) {
                const uint8_t* from = m->bytes.data();
                size_t left = m->bytes.size();
                while (left > 0) {
                    Message* tail = queue.empty() ? nullptr : queue.back().get();
                    // Only an unfilled counted block at the very end of the queue may grow. Any
                    // other message behind it closes that block, so order is kept.
                    if (!tail || tail->kind != Message::kData || !tail->counted || tail->bytes.size() >= kLocalBlock) {
                        // A full queue can only move on through the consumer, so the worker stops
                        // counting as busy; otherwise whoever waits for busy transfers would wait
                        // for itself. `workerWaits` tells service() to count it again as soon as
                        // there is room.
                        if (pendingData > kMaxPendingData) {
                            workerWaits = true;
                            setBusy(false);
                            // The predicate also holds once the stream is closed, so close()
                            // releases a worker stuck here.
                            changed.wait(g, [&] { return closed || pendingData <= kMaxPendingData; });
                            workerWaits = false;
                            if (closed)
                                return;
                        }
                        auto block = make(Message::kData);
                        block->counted = true;
                        pendingData++;
                        queue.push_back(std::move(block));
                        // Goes round again and finds the new, empty block as the tail.
                        continue;
                    }
                    // If the tail lacks 10 bytes and 25 are left, this round takes 10, and a new
                    // block gets the other 15.
                    size_t take = std::min(left, kLocalBlock - tail->bytes.size());
                    tail->bytes.insert(tail->bytes.end(), from, from + take);
                    from += take;
                    left -= take;
                }
            } else {
                // Done under the same lock as the push, so nobody can see the final message queued
                // while the transfer still counts as busy.
                if (m->kind == Message::kFinished || m->kind == Message::kError || m->kind == Message::kRedirectAsk)
                    setBusy(false);
                queue.push_back(std::move(m));
            }
            w = wake;
            changed.notify_all();
        }
        if (w)
            w();
    }
    // `kind` has no default value, so messages are created here, where it is set at once.
    static std::unique_ptr<Message> make(Message::Kind k) {
        auto m = std::make_unique<Message>();
        m->kind = k;
        return m;
    }
};

// --- libcurl set-up ------------------------------------------------------------

// libcurl and the dozens of libraries it needs are opened at the first HTTP
// transfer: linking them made the dynamic loader map and relocate them at
// every start, a third of an empty movie's start-up.
#define QEL_CURL_FUNCTIONS(X)                                                                              \
    X(global_init) X(share_init) X(share_setopt) X(easy_init) X(easy_cleanup) X(easy_perform) X(easy_getinfo) \
    X(easy_setopt) X(slist_append) X(slist_free_all)

// One pointer per function, named without the curl_ prefix: easy_init holds curl_easy_init.
struct CurlLib {
#define QEL_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    QEL_CURL_FUNCTIONS(QEL_CURL_MEMBER)
#undef QEL_CURL_MEMBER
};

// The library's functions, or null when it cannot be opened (said once on
// standard error; every transfer then fails as one that got no handle).
static const CurlLib* curlLib() {
    // Tried once per process; a failure is remembered and the opening is not repeated.
    static const CurlLib* lib = []() -> const CurlLib* {
        static CurlLib l;
        LibraryBinder so("libcurl.so.4", "HTTP loads fail");
#define QEL_CURL_BIND(name) so.bind(l.name, "curl_" #name);
        QEL_CURL_FUNCTIONS(QEL_CURL_BIND)
#undef QEL_CURL_BIND
        return so.ready() ? &l : nullptr;
    }();
    return lib;
}

// Only reached once runHttp has seen the library open.
static const CurlLib& curl() { return *curlLib(); }

// The process-wide store through which transfers share cookies and resolved host names. The first
// call also performs libcurl's global set-up, which has to come before any handle is created.
static CURLSH* cookieShare() {
    // libcurl names the kind of data it wants to lock, and workers run on several threads, so each
    // kind has its own mutex.
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    static CURLSH* share = [] {
        curl().global_init(CURL_GLOBAL_DEFAULT);
        CURLSH* s = curl().share_init();
        curl().share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl().share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        // The unary + turns the lambda into a plain function pointer; share_setopt is variadic and
        // would otherwise receive the lambda object itself.
        curl().share_setopt(s, CURLSHOPT_LOCKFUNC,
                          +[](CURL*, curl_lock_data d, curl_lock_access, void*) { locks[d].lock(); });
        curl().share_setopt(s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void*) { locks[d].unlock(); });
        return s;
    }();
    return share;
}

// Maps transfer failures to the URL loading system's error numbers that
// content and the logs know.
static int errorCodeFor(CURLcode rc) {
    // An idle time-out does not reach this switch: onProgress() ends the transfer as an abort,
    // which would give -1, so runHttp() tests idleTimedOut first.
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return -1001;
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer that is no HTTP
    case CURLE_WEIRD_SERVER_REPLY: return -1011;
    case CURLE_URL_MALFORMAT: return -1000;
    case CURLE_COULDNT_RESOLVE_HOST: return -1003;
    case CURLE_COULDNT_CONNECT: return -1004;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return -1005;
    case CURLE_TOO_MANY_REDIRECTS: return -1007;
    case CURLE_BAD_CONTENT_ENCODING: return -1015;
    case CURLE_PEER_FAILED_VERIFICATION: return -1202;
    case CURLE_SSL_CONNECT_ERROR: return -1200;
    default: return -1;
    }
}

// Installs the accepted certificate as the only one a handshake takes.
static CURLcode acceptCertificateOnly(CURL*, void* sslContext, void* der) {
    // A certificate that could not be installed must stop the transfer here, because runHttp() has
    // switched off libcurl's own checks by then.
    return acceptOnlyCertificate(sslContext, static_cast<const std::string*>(der)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

namespace {

// Receive buffer of a transfer: with at most four undelivered blocks a
// stream holds about 1 MB in flight.
constexpr long kHttpBuffer = 256 * 1024;

// State of a single transfer, reached by the libcurl callbacks through their user pointer. It
// lives on the worker's stack for one turn of the loop in runHttp(), yet it may see several
// responses: interim ones, a challenge and the answer to it.
struct Hop {
    URLStreamProvider::Shared* shared;
    const URLStreamRequest* request;
    CURL* handle = nullptr;
    std::string url;           // as asked: the client reports its own normalised form
    std::string headers;       // lines of the response being received
    uint32_t status = 0;
    bool redirecting = false;  // the body of a followed redirect is dropped
    // Tells runHttp() whether a held-back challenge still has to be delivered.
    bool responsePosted = false;
    bool credentials = false;  // curl answers the first challenge itself
    bool challenged = false;
    std::string heldHeaders;   // a challenge that was not answered after all
    std::string location;
    std::string method, body;  // as they will be after a followed redirect
    int hopsLeft = 0;
    // Idle time-out: the transfer counters' last change.
    curl_off_t lastDown = -1, lastUp = -1;
    // Starts with the hop, so a connection attempt that stays silent counts towards the time-out
    // too.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    bool idleTimedOut = false;
};

// libcurl calls this once per header line; returning anything but the given size aborts the
// transfer. Lines are collected until the blank line, where the response is judged: skipped,
// followed, held back or posted.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    Hop& h = *static_cast<Hop*>(user);
    size_t n = size * count;
    std::string line(data, n);
    // Clearing here keeps the headers of an interim response or a challenge out of the real one.
    if (line.compare(0, 5, "HTTP/") == 0) { // a status line starts a new header block
        h.headers.clear();
        h.location.clear();
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl().easy_getinfo(h.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200)
            return n; // interim response: the real one follows
        h.status = uint32_t(code);
        // Copies, because adjustMethodForRedirect() changes its arguments and only its answer is
        // wanted here; runHttp() applies the change later.
        std::string method = h.method, body = h.body;
        // A 302 to a POST passes, since the POST may turn into a GET. A 307 to a POST does not, so
        // that response goes to the consumer as it is. 304 means "not modified" and is no
        // redirect.
        h.redirecting = h.request->followRedirects && code >= 300 && code < 400 && code != 304 &&
                        !h.location.empty() && URLStreamProvider::adjustMethodForRedirect(method, body, h.status);
        if (h.redirecting)
            return n;
        // With credentials set, libcurl repeats the request within the same transfer, so the first
        // 401 is held back. A second one means the credentials were refused, and it is posted like
        // any other response.
        if (code == 401 && h.credentials && !h.challenged) {
            h.challenged = true;
            h.redirecting = true; // its body is dropped; the answered request follows
            h.heldHeaders = h.headers;
            return n;
        }
        h.redirecting = false;
        auto m = URLStreamProvider::Shared::make(URLStreamProvider::Message::kResponse);
        m->status = h.status;
        m->text = h.headers;
        m->url = h.url;
        curl_off_t length = -1;
        curl().easy_getinfo(h.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        m->expectedLength = length;
        h.responsePosted = true;
        // Responses are not counted, so this never waits; they enter the queue ahead of their body
        // data.
        h.shared->post(std::move(m));
        return n;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return n;
    size_t colon = line.find(':');
    // Header names ignore case, and the test for 8 rules out names that are only the start of
    // "Location". In "Location: /a" the colon is at 8 and the value starts at 10.
    if (colon != std::string::npos && strncasecmp(line.c_str(), "Location", colon) == 0 && colon == 8) {
        size_t v = line.find_first_not_of(" \t", colon + 1);
        // Only tested for being empty; the target itself comes from libcurl, already resolved
        // against the current address.
        h.location = v == std::string::npos ? "" : line.substr(v);
    }
    // Every line is stored with the same ending, whichever one the server used.
    h.headers += line + "\r\n";
    return n;
}

// A full queue makes post() wait inside this call, so libcurl stops reading and the pause reaches
// the server through the connection.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    Hop& h = *static_cast<Hop*>(user);
    size_t n = size * count;
    if (h.shared->isClosed())
        return 0; // aborts the transfer
    // The body of a redirect or of a held challenge is swallowed, but reported as taken so that
    // the transfer goes on.
    if (h.redirecting || n == 0)
        return n;
    auto m = URLStreamProvider::Shared::make(URLStreamProvider::Message::kData);
    m->bytes.assign(data, data + n);
    m->counted = true;
    h.shared->post(std::move(m));
    // Asked again because post() may have waited until the stream was closed.
    return h.shared->isClosed() ? 0 : n;
}

// libcurl calls this even while nothing moves, so here a close or a stalled server is noticed
// without any data. A non-zero return aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    Hop& h = *static_cast<Hop*>(user);
    if (h.shared->isClosed())
        return 1;
    auto now = std::chrono::steady_clock::now();
    // The counters start at -1, so the first call always counts as activity. With a time-out of
    // 30000, the first call more than 30 seconds after the last change ends the transfer; 0
    // switches the limit off.
    if (down != h.lastDown || up != h.lastUp) {
        h.lastDown = down;
        h.lastUp = up;
        h.lastActivity = now;
    } else if (h.request->idleTimeoutMs > 0 &&
               std::chrono::duration<double, std::milli>(now - h.lastActivity).count() > h.request->idleTimeoutMs) {
        h.idleTimedOut = true;
        return 1;
    }
    return 0;
}

// Host and port together, so the same name on another port is another host. Empty when the address
// does not resolve.
std::string hostOf(const std::string& url) {
    UrlResolution r;
    return r.resolve(url) ? r.host() + ":" + std::to_string(r.port()) : "";
}

// One transfer with its redirects, on the worker thread.
void runHttp(std::shared_ptr<URLStreamProvider::Shared> shared, URLStreamRequest request, std::string url) {
    using Message = URLStreamProvider::Message;
    // Has to come before any use of curl(), which dereferences the table unchecked.
    if (!curlLib()) {
        auto m = URLStreamProvider::Shared::make(Message::kError);
        m->errorCode = -108;
        shared->post(std::move(m));
        return;
    }
    // Called for its side effect: the global set-up must be done before the first handle is made.
    cookieShare();
    CURL* handle = curl().easy_init();
    std::string method = request.method, body = request.body;
    // Converted before firstHost is taken, so that hosts of later hops, converted in the same way,
    // can be compared with it.
    const bool hostConverts = urlHostToAscii(url);
    const std::string firstHost = hostOf(url);
    bool hasCustomHeaders = HttpHeaders(request.headerText, HttpHeaders::kCustomOnly).hasHeaders();
    int hopsLeft = NetOptions::shared().maxRedirects;
    auto fail = [&](int code) {
        auto m = URLStreamProvider::Shared::make(Message::kError);
        m->errorCode = code;
        shared->post(std::move(m));
    };
    if (!handle) {
        fail(-108);
        return;
    }
    if (!hostConverts) {
        curl().easy_cleanup(handle);
        fail(-1000);
        return;
    }
    // Header lines and the referrer from the request header text.
    std::string contentType, contentReferer;
    bool haveHeaderText = !request.headerText.empty();
    std::vector<std::string> lines;
    // Parsed once, then used for each hop, so the caller's headers travel along redirects.
    forEachRequestHeaderLine(
        request.headerText, [&](const std::string& first) { contentType = first; },
        [&](const std::string& name, const std::string& value) {
            if (strcasecmp(name.c_str(), "Referer") == 0)
                contentReferer = value; // kept as the content's referrer; the last one wins
            else
                lines.push_back(name + ": " + value);
        });
    for (bool firstHop = true;; firstHop = false) {
        // Each hop gets a handle of its own: a reset handle keeps the cookie
        // file entry of the hop before and never frees it.
        if (!firstHop) {
            curl().easy_cleanup(handle);
            handle = curl().easy_init();
            if (!handle) {
                fail(-108);
                return;
            }
        }
        // Fresh for each hop, which restarts the idle time-out and forgets an earlier challenge.
        Hop hop;
        hop.shared = shared.get();
        hop.request = &request;
        hop.handle = handle;
        hop.url = url;
        hop.method = method;
        hop.body = body;
        // A non-ASCII host goes out in its ASCII form; one that has none is no URL.
        if (!urlHostToAscii(url)) {
            fail(-1000);
            break;
        }
        curl().easy_setopt(handle, CURLOPT_URL, url.c_str());
        // Keeps libcurl to the web schemes, whatever else it was built with.
        curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl must not use signals for its time-outs, because several transfer threads may be
        // running.
        curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(handle, CURLOPT_BUFFERSIZE, long(kHttpBuffer));
        curl().easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
        curl().easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
        curl().easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
        curl().easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        // The progress callback is called only when this is switched off.
        curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl().easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
        if (!NetOptions::shared().caFile.empty())
            curl().easy_setopt(handle, CURLOPT_CAINFO, NetOptions::shared().caFile.c_str());
        if (!request.acceptedCertificate.empty()) {
            // The user trusts this one certificate: it alone passes, in
            // place of the chain, date and name checks.
            curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
            curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
            // Only the pointer is stored; `request` lives until runHttp() returns, which is after
            // the last handshake.
            curl().easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&request.acceptedCertificate));
            curl().easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, acceptCertificateOnly);
        }
        if (request.manageCookies) {
            curl().easy_setopt(handle, CURLOPT_SHARE, cookieShare());
            curl().easy_setopt(handle, CURLOPT_COOKIEFILE, "");
        }
        // Credentials answer a server's challenge, and only the host first asked.
        if (request.authenticate && !request.userName.empty() && hostOf(url) == firstHost) {
            // Tells onHeader() that the first 401 will be answered by libcurl. A redirect to
            // another host goes without the credentials.
            hop.credentials = true;
            curl().easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
            curl().easy_setopt(handle, CURLOPT_USERNAME, request.userName.c_str());
            curl().easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
        }
        if (strcasecmp(method.c_str(), "GET") == 0) {
            curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (strcasecmp(method.c_str(), "HEAD") == 0) {
            // Without this libcurl would wait for a body that a HEAD response never has.
            curl().easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            // Other methods take the POST path too, with only the verb replaced below.
            curl().easy_setopt(handle, CURLOPT_POST, 1L);
            // The explicit size allows zero bytes in the body. POSTFIELDS keeps a pointer and no
            // copy, so `body` must not change before easy_perform returns.
            curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl().easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
            if (strcasecmp(method.c_str(), "POST") != 0)
                curl().easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        curl_slist* list = nullptr;
        bool hasBody = !body.empty();
        // The content type from the header text goes out only with a body or when it was set
        // explicitly. The two defaults apply only when there is no header text at all.
        if (haveHeaderText) {
            if ((hasBody || request.explicitContentType) && !contentType.empty())
                list = curl().slist_append(list, ("Content-Type: " + contentType).c_str());
        } else if (hasBody) {
            list = curl().slist_append(list, request.amfBody ? "Content-Type: application/x-amf"
                                                           : "Content-Type: application/x-www-form-urlencoded");
        }
        for (const std::string& l : lines)
            list = curl().slist_append(list, l.c_str());
        list = curl().slist_append(list, "Expect:"); // no 100-continue round trip
        list = curl().slist_append(list, (std::string(kPlayerVersionHeader) + ": " + kPlayerVersion).c_str());
        curl().easy_setopt(handle, CURLOPT_HTTPHEADER, list);
        curl().easy_setopt(handle, CURLOPT_USERAGENT,
                         request.userAgent.empty() ? kDefaultUserAgent : request.userAgent.c_str());
        // The content's own referrer counts only for a trusted requester. For others it was taken
        // out of `lines` above and is not sent; the requester's address is used if the rules for
        // the target allow it.
        if (request.trustedRequester && !contentReferer.empty())
            curl().easy_setopt(handle, CURLOPT_REFERER, contentReferer.c_str());
        else if (!request.requesterUrl.empty() && refererAllowed(url, request.requesterUrl))
            curl().easy_setopt(handle, CURLOPT_REFERER, request.requesterUrl.c_str());

        // Blocks until the hop is over; the header, body and progress callbacks run inside this
        // call, on this thread.
        CURLcode rc = curl().easy_perform(handle);
        // libcurl does not copy the header list, so it may be freed only after the transfer.
        curl().slist_free_all(list);
        // With the stream closed nobody is listening, and the result is probably our own abort, so
        // no error is posted.
        if (shared->isClosed())
            break;
        if (rc != CURLE_OK) {
            fail(hop.idleTimedOut ? -1001 : errorCodeFor(rc));
            break;
        }
        if (hop.challenged && !hop.responsePosted) {
            // The challenge was not answered (a scheme we do not speak):
            // it is the response.
            auto m = URLStreamProvider::Shared::make(Message::kResponse);
            m->status = 401;
            m->text = hop.heldHeaders;
            m->url = url;
            shared->post(std::move(m));
            hop.redirecting = false;
        }
        if (!hop.redirecting || hop.challenged) {
            shared->post(URLStreamProvider::Shared::make(Message::kFinished));
            break;
        }
        char* next = nullptr;
        // The text belongs to the handle, which the next hop destroys, hence the copy.
        curl().easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next);
        std::string nextUrl = next ? next : "";
        // With maxRedirects at 2 the counter goes 1, 0, -1, so the third redirect fails with
        // -1007. A redirect without a usable target gives -1000.
        if (nextUrl.empty() || --hopsLeft < 0) {
            fail(nextUrl.empty() ? -1000 : -1007);
            break;
        }
        if (strncasecmp(nextUrl.c_str(), "http://", 7) != 0 && strncasecmp(nextUrl.c_str(), "https://", 8) != 0) {
            fail(-1002); // a redirect leaves the web
            break;
        }
        // Custom headers follow a redirect to another host only when the
        // owner allows it.
        if (hasCustomHeaders && !request.trustedRequester && hostOf(nextUrl) != firstHost) {
            auto ask = URLStreamProvider::Shared::make(Message::kRedirectAsk);
            ask->text = nextUrl;
            ask->status = hop.status;
            {
                // Set before the question is queued: the consumer may answer at once, and writing
                // 1 afterwards would erase that answer. The lock is released again first because
                // post() takes it too.
                std::lock_guard<std::mutex> g(shared->lock);
                shared->redirectAnswer = 1;
            }
            shared->post(std::move(ask));
            std::unique_lock<std::mutex> g(shared->lock);
            // The question already marked the worker idle; deliver() marks it busy again when it
            // allows the redirect.
            shared->changed.wait(g, [&] { return shared->closed || shared->redirectAnswer != 1; });
            if (shared->closed || shared->redirectAnswer != 2)
                break; // the owner failed the stream
        }
        // onHeader() has already established that this succeeds. After a 302 a POST continues as a
        // GET without its body.
        URLStreamProvider::adjustMethodForRedirect(method, body, hop.status);
        url = nextUrl;
    }
    // Every break leads here; the returns above leave no live handle behind.
    curl().easy_cleanup(handle);
}

// Reads a file block by block into the queue and closes it at the end; `file` belongs to this
// function from the call on. With `counted` false the whole file is queued without waiting for the
// consumer.
void readLocal(std::shared_ptr<URLStreamProvider::Shared> shared, std::FILE* file, bool counted) {
    using Message = URLStreamProvider::Message;
    std::vector<uint8_t> block(URLStreamProvider::kLocalBlock);
    for (;;) {
        if (shared->isClosed())
            break;
        size_t n = std::fread(block.data(), 1, block.size(), file);
        if (n > 0) {
            auto m = URLStreamProvider::Shared::make(Message::kData);
            m->bytes.assign(block.begin(), block.begin() + long(n));
            m->counted = counted;
            shared->post(std::move(m));
        }
        // fread falls short only at the end or on an error. A file of exactly two blocks gives two
        // full reads, then one of 0 bytes that only posts the end.
        if (n < block.size()) {
            if (std::ferror(file)) {
                auto m = URLStreamProvider::Shared::make(Message::kError);
                m->errorCode = -36;
                shared->post(std::move(m));
            } else {
                shared->post(URLStreamProvider::Shared::make(Message::kFinished));
            }
            break;
        }
    }
    std::fclose(file);
}

} // namespace

// --- the provider ---------------------------------------------------------------

URLStreamProvider::URLStreamProvider(URLStreamCallback* callback)
    : callback_(callback), shared_(std::make_shared<Shared>()) {}

// A worker may still be running. It keeps the shared state alive through its own pointer and never
// touches the provider or the callback.
URLStreamProvider::~URLStreamProvider() { close(); }

void URLStreamProvider::setWakeHandler(std::function<void()> wake) {
    // The worker copies the handler under this lock, so it can be replaced during a transfer.
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->wake = std::move(wake);
}

// Works out what the request becomes after a redirect, changing its arguments, and says whether it
// may be followed. POST with 303 becomes GET without a body; POST with 307, or PUT with any
// status, gives false with method and body unchanged.
bool URLStreamProvider::adjustMethodForRedirect(std::string& method, std::string& body, uint32_t status) {
    if (status != 307 && strcasecmp(method.c_str(), "POST") == 0)
        method = "GET";
    if (strcasecmp(method.c_str(), "GET") != 0 && strcasecmp(method.c_str(), "HEAD") != 0)
        return false;
    body.clear();
    return true;
}

// Settles the method before anything is sent. An empty one becomes POST if there is a body, else
// GET. An explicit POST from content below version 8 stays a POST only if a non-empty body was
// given. Methods such as PUT pass unchanged.
void URLStreamProvider::prepare(URLStreamRequest r) {
    bool isGet = strcasecmp(r.method.c_str(), "GET") == 0;
    if (isGet)
        r.body.clear(); // its data is already in the URL
    bool bodyWithLength = r.bodyGiven && !r.body.empty();
    if (r.method.empty())
        r.method = bodyWithLength || !r.body.empty() ? "POST" : "GET";
    else if (isGet)
        r.method = "GET";
    else if (strcasecmp(r.method.c_str(), "POST") == 0)
        r.method = r.playerVersion >= 8 || bodyWithLength ? "POST" : "GET";
    request_ = std::move(r);
    currentUrl_ = escapeUrlForRequest(request_.url);
}

// Maps the application's own URL kinds to a path below their root directory. Empty for other kinds
// and for a root that is not set.
std::string NetOptions::applicationFile(const std::string& url) const {
    UrlResolution r;
    if (!r.resolve(url))
        return "";
    // One branch yields a temporary, so the whole expression does; binding it to a const reference
    // keeps it alive to the end of the function.
    const std::string& root = r.kind() == UrlResolution::kApp          ? appRoot
                              : r.kind() == UrlResolution::kAppStorage ? appStorageRoot
                                                                       : std::string();
    if (root.empty())
        return "";
    // Decoded first, so that leading slashes written as escapes are removed as well: root "/r" and
    // path "//a/b" give "/r/a/b".
    const std::string path = percentDecode(r.path());
    const size_t start = path.find_first_not_of('/');
    return root + "/" + (start == std::string::npos ? std::string() : path.substr(start));
}

std::string URLStreamProvider::localPath() const {
    UrlResolution r;
    if (!r.resolve(currentUrl_))
        return "";
    // A file URL naming another host is no file of this machine.
    if (r.kind() == UrlResolution::kFile)
        return r.host().empty() || r.host() == "localhost" ? percentDecode(r.path()) : "";
    return NetOptions::shared().applicationFile(currentUrl_);
}

// Works once per provider. False means the load was not begun or was stopped by a callback; a file
// that cannot be opened returns true, with the failure already reported through the callback.
bool URLStreamProvider::start() {
    if (started_ || closed_)
        return false;
    started_ = true;
    UrlResolution r;
    if (!r.resolve(currentUrl_)) {
        closed_ = true;
        return false;
    }
    bool local = r.kind() == UrlResolution::kFile || r.kind() == UrlResolution::kApp ||
                 r.kind() == UrlResolution::kAppStorage;
    if (!local && r.kind() != UrlResolution::kHttp) {
        closed_ = true;
        return false;
    }
    // The callback may have closed the stream itself; a second close() changes nothing.
    if (!callback_->acceptUrl(currentUrl_)) {
        close();
        return false;
    }
    // A callback can close the stream and still return true, hence the test after each one.
    if (closed_)
        return false;
    if (local) {
        if (!callback_->onOpen() || closed_) {
            // If the callback closed the stream itself, no failure is reported on top.
            if (!closed_)
                endWith(false);
            return false;
        }
        std::string path = localPath();
        struct stat st{};
        std::FILE* file = nullptr;
        // Only regular files are opened, so a directory or a device counts as a failure.
        if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            file = std::fopen(path.c_str(), "rb");
        if (!file) {
            endWith(false);
            return true;
        }
        finalUrl_ = currentUrl_;
        // An empty file announces no length; the consumer just gets the end.
        if (st.st_size > 0) {
            auto m = Shared::make(Message::kLocalResponse);
            m->expectedLength = st.st_size;
            shared_->post(std::move(m));
        }
        // Here the file is read on the consumer's own thread. It must go uncounted: a post() that
        // waited for room would wait for this very thread to take data.
        if (uint64_t(st.st_size) <= kLocalBlock || request_.synchronous) {
            readLocal(shared_, file, false);
        } else {
            // Before the thread starts, so there is no moment in which a begun transfer is missing
            // from the count.
            shared_->setBusyLocked();
            // Captures the shared state but not `this`, because the provider may be destroyed
            // while the thread runs.
            std::thread([shared = shared_, file] {
                readLocal(shared, file, true);
                shared->idle();
            }).detach();
        }
    } else {
        callback_->onOpen(); // not awaited
        if (closed_)
            return false;
        // The library's global set-up runs once, here: OpenSSL keeps what
        // its set-up allocates with the thread that ran it, and a transfer
        // thread ends (a worker still ending when the process exits leaves
        // that memory unreachable).
        if (curlLib())
            cookieShare();
        shared_->setBusyLocked();
        std::thread([shared = shared_, request = request_, url = currentUrl_] {
            runHttp(shared, request, url);
            shared->idle();
        }).detach();
    }
    // The caller serves its own queue until an end, an error or a callback closes the stream.
    if (request_.synchronous)
        while (!closed_)
            waitAndService(50);
    return true;
}

// Closes first, so the callback finds the stream already closed and nothing still queued can
// follow it.
void URLStreamProvider::endWith(bool complete) {
    finished_ = true;
    close();
    if (complete)
        callback_->onComplete();
    else
        callback_->onFail();
}

// Runs on the consumer's thread without the lock, so callbacks may use the provider. Each of them
// may also close it, which is why closed_ is tested between steps.
void URLStreamProvider::deliver(Message& m) {
    // Error bodies go to requesters above version 9 or to those that asked. The first group still
    // ends in onFail(), since only deliverErrorBody turns a failed status into a completion.
    bool wantsBody = request_.deliverErrorBody || request_.requesterVersion > 9;
    switch (m.kind) {
    case Message::kLocalResponse:
        callback_->onResponse(m.expectedLength);
        break;
    case Message::kResponse:
        finalUrl_ = m.url;
        if (m.status < 400 || wantsBody)
            callback_->onResponse(m.expectedLength);
        if (closed_)
            return;
        if (!m.text.empty()) {
            responseHeaders_ = HttpHeaders(m.text, HttpHeaders::kAsIs);
            callback_->deliverResponseHeaders();
        }
        status_ = m.status;
        // The address that finally answered must pass as well, because redirects may have led away
        // from the one start() checked.
        if (!closed_ && !callback_->acceptUrl(finalUrl_))
            close();
        break;
    case Message::kData:
        if (isSuccessStatus() || wantsBody)
            callback_->onData(m.bytes.data(), m.bytes.size());
        break;
    case Message::kFinished:
        endWith(isSuccessStatus() || request_.deliverErrorBody);
        break;
    case Message::kError:
        errorCode_ = m.errorCode;
        endWith(false);
        break;
    case Message::kRedirectAsk: {
        status_ = m.status;
        bool allowed = callback_->permitRedirect(m.text);
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            shared_->redirectAnswer = allowed ? 2 : 3;
            // Counted as busy at the moment of the answer, not when the worker wakes up, so the
            // transfer never looks idle in between.
            if (allowed && !shared_->closed)
                shared_->setBusy(true);
            shared_->changed.notify_all();
        }
        if (allowed) {
            currentUrl_ = m.text;
            // Forgets the redirect's status, which is not that of the final response.
            status_ = 0;
        } else if (!closed_) {
            endWith(false);
        }
        break;
    }
    }
}

// Delivers queued messages one by one and returns how many. The lock is held only to take a
// message, so the worker can go on posting during a callback.
size_t URLStreamProvider::service() {
    size_t handled = 0;
    const bool steady = gSteadyDelivery.load();
    // SIZE_MAX means "not measured yet"; the queue length is read once, at the first message.
    size_t present = SIZE_MAX;
    while (!closed_) {
        std::unique_ptr<Message> m;
        {
            std::lock_guard<std::mutex> g(shared_->lock);
            if (shared_->queue.empty())
                break;
            if (steady) {
                // Only what was there when the call began, and no block the
                // worker is still filling: the same results in every run.
                if (present == SIZE_MAX)
                    present = shared_->queue.size();
                const Message& front = *shared_->queue.front();
                // With 3 messages at the start and 2 more arriving meanwhile, a steady call
                // delivers 3. A lone, unfilled block stays in the queue while the worker is still
                // busy with it.
                if (handled >= present || (shared_->busy && shared_->queue.size() == 1 && front.kind == Message::kData &&
                                           front.counted && front.bytes.size() < kLocalBlock))
                    break;
            }
            m = std::move(shared_->queue.front());
            shared_->queue.pop_front();
            if (m->counted) {
                shared_->pendingData--;
                // The worker goes on from here.
                if (shared_->workerWaits && shared_->pendingData <= kMaxPendingData)
                    shared_->setBusy(true);
                shared_->changed.notify_all();
            }
        }
        deliver(*m);
        handled++;
    }
    return handled;
}

size_t URLStreamProvider::queuedMessages() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->queue.size();
}

// Returns early once there is a message or the stream is closed. After a time-out with an empty
// queue it returns 0.
size_t URLStreamProvider::waitAndService(int ms) {
    {
        std::unique_lock<std::mutex> g(shared_->lock);
        shared_->changed.wait_for(g, std::chrono::milliseconds(ms),
                                  [&] { return shared_->closed || !shared_->queue.empty(); });
    }
    return service();
}

int URLStreamProvider::busyTransfers() { return gBusyTransfers.load(); }

void URLStreamProvider::setSteadyDelivery(bool on) { gSteadyDelivery = on; }

// May be called repeatedly and calls nothing back. It discards undelivered messages and wakes a
// worker waiting for room or for a redirect answer, but does not wait for it to end.
void URLStreamProvider::close() {
    closed_ = true;
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->closed = true;
    // The worker's own idle() later finds the flag already cleared, so the count drops only once.
    shared_->setBusy(false);
    shared_->queue.clear();
    shared_->changed.notify_all();
}

// --- the consumer base -----------------------------------------------------------

URLStream::URLStream() : provider_(std::make_unique<URLStreamProvider>(this)) {}

// The derived part is already gone here, so it matters that close() makes no callbacks.
URLStream::~URLStream() { provider_->close(); }

// Checks the first address and, after redirects, the final one. On a closed stream it returns
// true, so that no second failure is reported; callers test for closing themselves.
bool URLStream::acceptUrl(const std::string& url) {
    if (provider_->closed())
        return true;
    // Script addresses are refused only when the owner asks for it, ".." segments always. Closing
    // before onFail() lets the handler see a finished stream.
    if ((refuseScriptUrls && isScriptUrl(url)) || hasDotDotSegment(url, true)) {
        provider_->close();
        onFail();
        return false;
    }
    return true;
}

} // namespace coreplayer
