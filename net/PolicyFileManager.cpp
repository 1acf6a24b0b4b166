/*
 * Answers whether a requester may read data from a server, send it headers or open a socket to it,
 * by fetching that server's policy files and testing their grants. A request enters through
 * check() and walks the list of files: it gets its verdict at once, or is parked on a file that
 * has not settled yet. service() has to be called repeatedly, since it starts the fetches, moves
 * them on and settles the files. When a file settles, recheck() runs the parked requests again
 * from the top. The files of one server share a PolicyDomain, so a meta-policy learnt from one of
 * them governs the others.
 */
#include "net/PolicyFileManager.h"

#include "net/SocketPolicyRequest.h"
#include "net/URLStream.h"
#include "net/UrlStrings.h"
#include "player/UrlDomains.h"
#include "player/UrlResolution.h"

#include <cctype>
#include <chrono>
#include <strings.h>
#include <thread>

namespace coreplayer {

// Collects one HTTP policy response in memory. The callbacks do no more than set flags; service()
// polls ended and does the real work outside the stream's callbacks.
class PolicyFileManager::Fetch final : public URLStream {
public:
    std::string body, headers;
    bool ended = false, ok = false, tooBig = false;
    void deliverResponseHeaders() override { headers = provider().responseHeaders().text(); }
    void onData(const uint8_t* bytes, size_t n) override {
        // Tested before appending, so body never grows past kMaxPolicyBytes; a file of exactly
        // that size still passes.
        if (body.size() + n > kMaxPolicyBytes) {
            tooBig = true;
            provider().close();
            // Called by hand so that ended is set here and does not depend on close() reporting
            // anything.
            onFail();
            return;
        }
        body.append(reinterpret_cast<const char*>(bytes), n);
    }
    void onComplete() override { ended = ok = true; }
    void onFail() override { ended = true; }
};

// One policy file with its fetch and everything that waits for it. The file keeps references to
// the log and the domain, so both must outlive the entry. Entries are held by pointer, which keeps
// Entry* and Entry& valid while others join the list.
struct PolicyFileManager::Entry {
    Entry(PolicyLog& log, PolicyDomain& d) : file(log, d) {}
    PolicyFile file;
    // Set for files named through loadPolicyFile, not for those looked up on a request's behalf;
    // it raises some log lines from warning to error.
    bool explicitFile = false;
    std::unique_ptr<Fetch> fetch;
    // Requests parked until this file settles. run() does not drop a failed entry while this list
    // has members.
    std::vector<std::shared_ptr<PolicyRequest>> waiting;
    // These files are held in kLoading meanwhile, so the purge of failed files in run() cannot
    // remove them and leave a dangling pointer here.
    std::vector<Entry*> waitingFiles; // non-master files waiting for this master
    // Socket policy files: the policy server and its fetch.
    bool isSocket = false;
    std::string host;
    int port = 0;
    bool reached = false; // the policy server took the connection
    bool tls = false;     // fetched over TLS ("tlssocket://")
    std::string address;  // the address the policy server was reached at ("" unknown)
    std::unique_ptr<SocketPolicyRequest> socketFetch;
};

// True while the outcome is open and a request should wait. kLoadedUnprocessed belongs here, so a
// socket file that has just been parsed still holds its requests back; kFailed, kRejected,
// kDuplicate and kAccepted are settled.
static bool pending(int state) {
    return state == PolicyFile::kNew || state == PolicyFile::kLoading || state == PolicyFile::kLoadedUnprocessed;
}

// Looks no further than the first '?', so a byte of 0x80 or more in the path counts and one in the
// query does not.
static bool highByteBeforeQuery(const std::string& t) {
    for (unsigned char c : t) {
        if (c == '?')
            return false;
        if (c >= 0x80)
            return true;
    }
    return false;
}

PolicyFileManager::PolicyFileManager(PolicyLog& log) : log_(log) {}
// Defined here, where Entry is complete, because destroying the list of unique_ptrs needs the full
// type.
PolicyFileManager::~PolicyFileManager() = default;

// Milliseconds from the clock hook if one is set. The steady clock is used otherwise, so a change
// of the system time does not disturb the retry delay of failed files.
int64_t PolicyFileManager::now() const {
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Undoes %2e and %2f in either case and leaves other escapes alone. It has to run before dot
// segments are resolved: "/a/%2e%2e/b" becomes "/a/../b" and then "/b", where it would otherwise
// seem to lie under "/a/". It makes one pass, so "%252e" stays as it is.
static std::string decodeDotAndSlashEscapes(const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '%' && i + 2 < t.size() && t[i + 1] == '2' && (t[i + 2] == 'e' || t[i + 2] == 'E')) {
            out += '.';
            i += 2;
        } else if (t[i] == '%' && i + 2 < t.size() && t[i + 1] == '2' && (t[i + 2] == 'f' || t[i + 2] == 'F')) {
            out += '/';
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}

// scheme://host[:port]/path without query and fragment, dot segments
// resolved, host in lower case, default port dropped; "" when unparsable.
static std::string comparable(const std::string& url) {
    UrlResolution r;
    if (!r.resolve(decodeDotAndSlashEscapes(url)))
        return "";
    std::string text = stripDefaultPort(r.scheme() + "://" + r.host() +
                                        (r.hasExplicitPort() ? ":" + std::to_string(r.port()) : "") + r.path());
    return text;
}

std::string PolicyFileManager::governedForm(const std::string& url) {
    std::string c = comparable(url);
    return c.empty() ? c : c + "/";
}

std::string PolicyFileManager::directoryOf(const std::string& url) {
    std::string c = comparable(url);
    size_t slash = c.rfind('/');
    size_t hostEnd = c.find('/', c.find("://") + 3);
    if (slash == std::string::npos || hostEnd == std::string::npos)
        return c + "/";
    return c.substr(0, slash + 1);
}

// Depends on scheme, host and port alone, so two URLs with the same master URL are on the same
// server; finishFetch uses it that way to judge redirects.
std::string PolicyFileManager::masterUrlOf(const std::string& url) {
    UrlResolution r;
    if (!r.resolve(url))
        return "";
    return stripDefaultPort(r.scheme() + "://" + r.host() +
                            (r.hasExplicitPort() ? ":" + std::to_string(r.port()) : "") + "/crossdomain.xml");
}

// Creates the domain on first use and returns the shared object afterwards, so the caller may
// change the server's meta-policy through it.
PolicyDomain& PolicyFileManager::domainFor(const std::string& url) {
    UrlResolution r;
    r.resolve(url);
    std::string key = r.scheme() + "://" + r.host() + ":" + std::to_string(r.port());
    PolicyDomain& d = domains_[key];
    d.key = key;
    return d;
}

// The new entry starts as kNew and nothing is fetched until the next service(). It goes to the
// front, so newer files are looked at first.
PolicyFileManager::Entry& PolicyFileManager::addFile(const std::string& url, bool explicitFile) {
    auto e = std::make_unique<Entry>(log_, domainFor(url));
    e->file.url = url;
    // Judged from the requested URL for now; finishFetch judges it again, and the directory too,
    // once redirects are known.
    e->file.isMaster = comparable(url) == comparable(masterUrlOf(url));
    e->file.directory = directoryOf(url);
    e->explicitFile = explicitFile;
    files_.push_front(std::move(e));
    return *files_.front();
}

bool PolicyFileManager::parseSocketUrl(const std::string& text, std::string& host, int& port, bool* tls) {
    static const char kScheme[] = "xmlsocket://";
    static const char kTlsScheme[] = "tlssocket://";
    // The equal lengths let the one substr below strip either scheme.
    static_assert(sizeof kScheme == sizeof kTlsScheme);
    bool secure = strncasecmp(text.c_str(), kTlsScheme, sizeof kTlsScheme - 1) == 0;
    if (!secure && strncasecmp(text.c_str(), kScheme, sizeof kScheme - 1) != 0)
        return false;
    if (tls)
        *tls = secure;
    std::string rest = text.substr(sizeof kScheme - 1);
    size_t colon = rest.rfind(':');
    // Splits at the last colon, since an IPv6 literal has colons of its own: "[::1]:843" gives
    // "[::1]" and 843. The colon and the digits may take 6 characters, so the number built below
    // is at most 99999 and cannot overflow.
    if (colon == std::string::npos || colon + 1 >= rest.size() || rest.size() - colon > 6)
        return false;
    std::string name = rest.substr(0, colon);
    port = 0;
    for (size_t i = colon + 1; i < rest.size(); i++) {
        if (rest[i] < '0' || rest[i] > '9')
            return false;
        port = port * 10 + (rest[i] - '0');
    }
    if (port < 1 || port > 65535)
        return false;
    // Literals are tried first because isPolicyHostName refuses a ':'. Keeping the canonical text
    // lets different spellings of one address compare equal.
    std::string ip = canonicalIpLiteral(name);
    if (!ip.empty()) {
        host = ip;
        return true;
    }
    if (!isPolicyHostName(name))
        return false;
    host = name;
    // Lower case matters because loadPolicyFile compares stored hosts with a plain ==.
    for (char& c : host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

// An HTTP file gets its entry now and is fetched by the next service() even if no request needs
// it. A socket server is just remembered; its entry is made when a request for that host arrives.
// True means the URL was taken or was already known.
bool PolicyFileManager::loadPolicyFile(const std::string& url) {
    std::string host;
    int port = 0;
    bool tls = false;
    if (parseSocketUrl(url, host, port, &tls)) {
        for (const ExplicitSocket& e : explicitSockets_)
            if (e.host == host)
                return true; // one server per host; later ones are ignored
        explicitSockets_.push_back({host, port, tls});
        return true;
    }
    if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0)
        return false;
    // Must come before the search below, where two unparsable URLs would both compare as empty
    // text and seem equal.
    if (comparable(url).empty())
        return false;
    // The final URL is compared as well, so a file that another one was redirected to is not
    // fetched twice.
    for (const auto& e : files_)
        if (comparable(e->file.url) == comparable(url) || comparable(e->file.finalUrl) == comparable(url))
            return true;
    addFile(url, true);
    return true;
}

void PolicyFileManager::check(std::shared_ptr<PolicyRequest> request) { run(std::move(request)); }

// Goes through the whole decision each time it is called, for a new request and again for a parked
// one after each file it waited on. It keeps no partial result between calls, since the files may
// have changed meanwhile.
void PolicyFileManager::run(std::shared_ptr<PolicyRequest> rq) {
    bool first = rq->firstCheck;
    // Cleared at once so that the reason lines are logged on the first pass and not on each later
    // one.
    rq->firstCheck = false;
    auto verdict = [&](bool allowed) {
        if (rq->complete)
            rq->complete(allowed);
    };
    if (highByteBeforeQuery(rq->targetUrl)) {
        log_.add(kMsgHighByteTarget, PolicyLogKind::kError, {rq->targetUrl});
        return verdict(false);
    }
    if (first && !rq->quiet) {
        if (rq->needsData)
            log_.add(kMsgReasonData, PolicyLogKind::kOk, {rq->targetUrl, rq->requesterUrl});
        if (rq->needsHeaders)
            log_.add(kMsgReasonHeaders, PolicyLogKind::kOk, {rq->targetUrl, rq->requesterUrl});
    }
    // A request that needs header permission but names no header has nothing to test, and is
    // refused without a log line.
    if (rq->needsHeaders && rq->headerNames.empty())
        return verdict(false);
    // Failed files are fetched again after a while.
    int64_t t = now();
    // An entry goes once its age reaches kRetryFailedAfterMs. With the entry gone the master
    // counts as unknown again, which is what brings about the new fetch.
    files_.remove_if([&](const std::unique_ptr<Entry>& e) {
        return e->file.state == PolicyFile::kFailed && t - e->file.failTime > kRetryFailedAfterMs - 1 &&
               e->waiting.empty();
    });
    // A local requester that has network access is tested under the name "*" in place of a domain.
    std::string requesterDomain = rq->localWithNetwork ? "*" : extractUrlDomain(rq->requesterUrl, true);
    bool insecure = strncasecmp(rq->requesterUrl.c_str(), "https:", 6) != 0;
    if (rq->socket)
        return runSocket(std::move(rq), requesterDomain, insecure);
    std::string target = governedForm(rq->targetUrl);
    std::string key = masterUrlOf(rq->targetUrl);
    if (target.empty() || key.empty())
        return verdict(false);
    PolicyDomain& domain = domainFor(rq->targetUrl);
    bool keyKnown = false, refusedByPolicy = false;
    // A permission that is not needed counts as given from the start. The two may come from
    // different files: one may allow the data and another the headers.
    bool gotData = !rq->needsData, gotHeaders = !rq->needsHeaders;
    Entry* waitOn = nullptr;
    for (const auto& e : files_) {
        PolicyFile& f = e->file;
        if (e->isSocket)
            continue;
        // Set whatever state the master is in. A failed or rejected master therefore still counts
        // as known, and a request run again after it settles is refused instead of adding it once
        // more.
        if (comparable(f.url) == comparable(key) || (!f.finalUrl.empty() && comparable(f.finalUrl) == comparable(key)))
            keyKnown = true;
        if (f.directory.empty() || strncasecmp(target.c_str(), f.directory.c_str(), f.directory.size()) != 0)
            continue;
        if (pending(f.state)) {
            // The walk goes on, because an accepted file further down may already allow the
            // request. Remembering one pending file is enough, as the request runs in full again
            // when that one settles.
            waitOn = e.get();
            continue;
        }
        if (f.state != PolicyFile::kAccepted)
            continue;
        gotData = gotData || f.allows(PolicyFile::kAccess, requesterDomain, insecure, {}, 0);
        gotHeaders = gotHeaders || f.allows(PolicyFile::kHeaders, requesterDomain, insecure, rq->headerNames, 0);
        if (gotData && gotHeaders) {
            if (!rq->quiet)
                log_.add(kMsgAllowedByPolicy, PolicyLogKind::kOk, {rq->targetUrl, rq->requesterUrl, f.url});
            return verdict(true);
        }
        refusedByPolicy = true;
    }
    // Reached when the accepted files did not suffice; the undecided one may still allow the
    // request.
    if (waitOn) {
        waitOn->waiting.push_back(rq);
        return;
    }
    // Under a meta-policy of none no file of the server counts, so the master is not asked for.
    if (!keyKnown && domain.httpMeta != kMetaNone) {
        Entry& master = addFile(key, false);
        master.waiting.push_back(rq);
        return;
    }
    (void)refusedByPolicy; // no user prompt on this platform: a refusal either way
    log_.add(kMsgDeniedNoPolicy, PolicyLogKind::kError, {rq->targetUrl, rq->requesterUrl});
    verdict(false);
}

// Builds the form that parseSocketUrl reads. runSocket compares this text with a file's url to
// learn whether the target port has been asked already.
static std::string socketUrl(const std::string& host, int port, bool tls) {
    return (tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port);
}

static bool sameHost(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

PolicyFileManager::Entry& PolicyFileManager::addSocketFile(const std::string& host, int port, bool explicitFile,
                                                           bool tls, const std::string& address) {
    // The key leaves out port and TLS, so the socket files of one host share one meta-policy and
    // one last reached address.
    PolicyDomain& d = domains_["xmlsocket://" + host];
    d.key = host;
    auto e = std::make_unique<Entry>(log_, d);
    e->isSocket = true;
    e->host = host;
    e->port = port;
    e->explicitFile = explicitFile;
    e->tls = tls;
    e->address = address;
    e->file.url = e->file.finalUrl = socketUrl(host, port, tls);
    e->file.directory = (tls ? "tlssocket://" : "xmlsocket://") + host;
    e->file.isMaster = port == masterSocketPort;
    e->file.servedPort = port;
    std::string ip = canonicalIpLiteral(host);
    e->file.loopbackServer = host == "localhost" || ip.rfind("127.", 0) == 0 || ip == "[::1]";
    files_.push_front(std::move(e));
    return *files_.front();
}

// The master fetched the way the socket is to be made: a TLS socket's over
// TLS (a failed TLS fetch must not hide a plain master from plain sockets).
PolicyFileManager::Entry& PolicyFileManager::masterSocketFile(const std::string& host, bool tls,
                                                              const std::string& address) {
    // An address unknown on either side counts as a match. Failed and rejected masters are
    // returned too, so they are not asked again at once; a duplicate is passed over because
    // another entry does its work.
    for (const auto& e : files_)
        if (e->isSocket && e->port == masterSocketPort && sameHost(e->host, host) && e->tls == tls &&
            e->file.state != PolicyFile::kDuplicate && (e->address.empty() || address.empty() || e->address == address))
            return *e;
    bool named = false; // loadPolicyFile named the master port: no time-out
    for (const ExplicitSocket& x : explicitSockets_)
        named = named || (sameHost(x.host, host) && x.port == masterSocketPort && x.tls == tls);
    return addSocketFile(host, masterSocketPort, named, tls, address);
}

// The policy server took the connection: the file is the policy of the
// address it reached, which the requests waiting on it now target.
void PolicyFileManager::socketConnected(Entry& e, const std::string& address) {
    // Takes effect once per entry: a file made for a known address keeps it.
    if (!e.address.empty() || address.empty())
        return;
    e.address = address;
    // When these requests run again, runSocket uses this address to leave out files that came from
    // another server under the same name.
    for (auto& rq : e.waiting)
        rq->targetAddress = address;
    PolicyDomain& domain = e.file.domain();
    if (domain.socketAddress != address) {
        // The host has moved: what its old server said of the others counts no more.
        if (!domain.socketAddress.empty()) {
            domain.socketMeta = kMetaUnset;
            domain.socketSource = kSourceUnset;
        }
        domain.socketAddress = address;
    }
    // An entry made before its address was known can turn out to reach a server that another entry
    // already covers.
    for (const auto& other : files_)
        if (other.get() != &e && other->isSocket && other->port == e.port && other->tls == e.tls &&
            sameHost(other->host, e.host) && other->address == address &&
            other->file.state != PolicyFile::kDuplicate) {
            e.file.state = PolicyFile::kDuplicate; // that file speaks for this address
            return;
        }
}

void PolicyFileManager::createExplicitSocketFiles(const std::string& host, const std::string& address,
                                                  Entry& master) {
    // Runs on each pass of a socket request, after the master has settled, because it reads the
    // meta-policy the master left in the domain.
    for (const ExplicitSocket& x : explicitSockets_) {
        if (!sameHost(x.host, host))
            continue;
        // A file for the address the request goes to, or one whose address
        // is not known yet, speaks for the named port (the master's address
        // is not it: a master that could not be reached has none).
        bool present = false;
        // The state is not looked at, so a rejected entry also counts as present and is neither
        // added nor logged again on the next pass.
        for (const auto& e : files_)
            present = present || (e->isSocket && e->port == x.port && sameHost(e->host, host) &&
                                  (e->address.empty() || address.empty() || e->address == address));
        if (present)
            continue;
        Entry& e = addSocketFile(host, x.port, true, x.tls, address);
        int meta = master.file.domain().socketMeta;
        if (meta != kMetaAll) {
            // Only the master file counts on this host.
            log_.add(kMsgMetaReject, PolicyLogKind::kError, {e.file.url, metaPolicyName(meta)});
            // service() connects for kNew entries only, so a file rejected here is never fetched.
            e.file.state = PolicyFile::kRejected;
        }
    }
}

void PolicyFileManager::runSocket(std::shared_ptr<PolicyRequest> rq, const std::string& requesterDomain,
                                  bool insecure) {
    auto verdict = [&](bool allowed) {
        if (rq->complete)
            rq->complete(allowed);
    };
    const std::string host = rq->socketHost;
    const int port = rq->socketPort;
    if (host.empty() || port < 1 || port > 65535)
        return verdict(false);
    // Unless told otherwise the socket goes where the host's policy server
    // was last reached.
    if (rq->targetAddress.empty())
        rq->targetAddress = domains_["xmlsocket://" + host].socketAddress;
    // The host's master file first: it may say that no other file counts.
    Entry& master = masterSocketFile(host, rq->wantsTls, rq->targetAddress);
    // The request stays here until the master settles, since no other file can be judged before
    // its meta-policy is known.
    if (pending(master.file.state)) {
        master.waiting.push_back(rq);
        return;
    }
    createExplicitSocketFiles(host, rq->targetAddress, master);
    const std::string key = socketUrl(host, port, rq->wantsTls);
    bool keyKnown = false, reached = false;
    Entry* waitOn = nullptr;
    for (const auto& e : files_) {
        // A socket file governs every port of its own host at the address
        // it came from, no other host; a TLS socket is governed by files
        // fetched over TLS only.
        if (!e->isSocket || !sameHost(e->host, host) || (rq->wantsTls && !e->tls) ||
            (!e->address.empty() && !rq->targetAddress.empty() && e->address != rq->targetAddress))
            continue;
        PolicyFile& f = e->file;
        keyKnown = keyKnown || f.url == key;
        // Remembers whether a policy server took the connection, which chooses the log line if the
        // request is refused.
        reached = reached || e->reached;
        if (pending(f.state)) {
            waitOn = e.get();
            continue;
        }
        // The port is passed so that the ranges of the grant are tested; HTTP requests pass 0.
        if (f.state == PolicyFile::kAccepted && f.allows(PolicyFile::kAccess, requesterDomain, insecure, {}, port)) {
            if (!rq->quiet)
                log_.add(kMsgAllowedByPolicy, PolicyLogKind::kOk, {rq->targetUrl, rq->requesterUrl, f.url});
            return verdict(true);
        }
    }
    if (waitOn) {
        waitOn->waiting.push_back(rq);
        return;
    }
    // Without a master-only rule the target port itself may serve a policy.
    if (!keyKnown && master.file.domain().socketMeta == kMetaAll) {
        // When this file settles, the request runs again and finds the key known, so it goes on to
        // a refusal instead of asking the port once more.
        addSocketFile(host, port, false, rq->wantsTls, rq->targetAddress).waiting.push_back(rq);
        return;
    }
    // Three refusals are told apart: no policy server was reached, the requester comes from the
    // host itself and wants a port above 1023, or no file allowed it. A requester on the same host
    // gets kMsgSameHostHighPort for port 8080 but kMsgDeniedNoPolicy for port 80.
    if (!reached)
        log_.add(kMsgSocketUnavailable, PolicyLogKind::kError, {rq->targetUrl, rq->requesterUrl});
    else if (port > 1023 && sameHost(requesterDomain, host))
        log_.add(kMsgSameHostHighPort, PolicyLogKind::kError, {rq->requesterUrl});
    else
        log_.add(kMsgDeniedNoPolicy, PolicyLogKind::kError, {rq->targetUrl, rq->requesterUrl});
    verdict(false);
}

void PolicyFileManager::startSocketFetch(Entry& e) {
    // Leaving kNew keeps the next service() from starting a second fetch. The count raised here is
    // lowered in socketFinished, so each start needs exactly one finish.
    e.file.state = PolicyFile::kLoading;
    socketFetchesRunning_++;
    std::string host = e.host;
    // "[::1]" has 5 characters, so the 3 from index 1 are kept: "::1".
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2); // IPv6 literals connect without their brackets
    // A file for a known address asks that address (a TLS one still checks
    // the host's name).
    e.socketFetch = std::make_unique<SocketPolicyRequest>(host, e.port, !e.explicitFile, e.tls, e.address);
}

void PolicyFileManager::socketFinished(Entry& e) {
    // Taken out of the entry first, so that the entry no longer shows a running fetch when its
    // requests run again; the object itself lives until this method returns.
    std::unique_ptr<SocketPolicyRequest> fetch = std::move(e.socketFetch);
    socketFetchesRunning_--;
    PolicyFile& f = e.file;
    PolicyDomain& domain = f.domain();
    // Recorded for failed fetches too, so that a refusal can tell a server without a policy from
    // one that could not be reached.
    e.reached = fetch->connected();
    if (f.state == PolicyFile::kDuplicate)
        return recheck(e); // another file speaks for the address
    bool parsed = fetch->ok() && fetch->parseInto(f); // a site-control in it comes before the default
    // This also happens after a failed fetch. A host whose master cannot be had therefore still
    // gets its named ports and the target port tried.
    if (domain.socketMeta == kMetaUnset) {
        // Without a site-control, socket files on any port of the server count.
        domain.socketMeta = kMetaAll;
        domain.socketSource = kSourceDefault;
    }
    PolicyLogKind badKind = e.explicitFile ? PolicyLogKind::kError : PolicyLogKind::kWarning;
    if (f.tlsRequired && !e.tls) {
        // The server gives its policy over TLS only: the plain file does
        // not count, and the same port is asked again over TLS.
        log_.add(kMsgBadPolicyFile, badKind, {f.url});
        f.state = PolicyFile::kRejected;
        bool present = false;
        // Looks for a TLS entry of the same host and port, so that the plain answer does not start
        // a second one. The requests released by recheck() below then find the TLS entry and wait
        // on it if it is pending.
        for (const auto& other : files_)
            present = present ||
                      (other->isSocket && other->tls && other->port == e.port && sameHost(other->host, e.host));
        if (!present)
            addSocketFile(e.host, e.port, e.explicitFile, true, e.address).file.isMaster = f.isMaster;
    } else if (parsed) {
        // A master that says none rules itself out as well; the error is logged only if it held
        // access grants that are lost by this.
        if (f.isMaster && domain.socketMeta == kMetaNone) {
            if (!f.entries(PolicyFile::kAccess).empty())
                log_.add(kMsgMasterSelfInvalidated, PolicyLogKind::kError, {f.url});
            f.state = PolicyFile::kRejected;
        } else {
            log_.add(kMsgGoodPolicyFile, PolicyLogKind::kOk, {f.url});
            f.state = PolicyFile::kLoadedUnprocessed; // counts from the next frame
            // Returns without recheck(), so the parked requests stay until service() has moved the
            // file to kAccepted.
            return;
        }
    } else if (fetch->ok() || fetch->loadError() == SocketPolicyRequest::kNotPolicy) {
        log_.add(kMsgBadPolicyFile, badKind, {f.url});
        f.state = PolicyFile::kRejected;
    } else if (fetch->loadError() == SocketPolicyRequest::kTooBig) {
        log_.add(kMsgTooBig, PolicyLogKind::kError, {f.url});
        f.state = PolicyFile::kRejected;
    } else {
        if (fetch->timedOut())
            log_.add(kMsgSocketTimeout, PolicyLogKind::kWarning, {f.url});
        else if (e.explicitFile)
            log_.add(kMsgNoPolicyFile, PolicyLogKind::kError, {f.url});
        // Failed and rejected differ in what follows: run() drops a failed entry after a while so
        // that the server is asked again, but a rejected one stays in the list.
        f.state = PolicyFile::kFailed;
        f.failTime = now();
    }
    recheck(e);
}

void PolicyFileManager::service() {
    // Entries are gathered in the walk and handled after it, because settling a file runs
    // requests, and these can add entries to files_ or remove failed ones under the iterator.
    std::vector<Entry*> ended, socketsEnded, unprocessed;
    for (const auto& entry : files_) {
        Entry& e = *entry;
        if (e.isSocket) {
            // A file above the limit stays kNew and is started by a later call, when a fetch has
            // ended.
            if (e.file.state == PolicyFile::kNew && socketFetchesRunning_ < kMaxSocketFetches)
                startSocketFetch(e);
            if (e.socketFetch && e.socketFetch->service())
                socketsEnded.push_back(&e);
            else if (e.socketFetch && e.address.empty() && e.socketFetch->connected())
                socketConnected(e, e.socketFetch->peerAddress());
            // A fetch that proved to be a duplicate is ended early. The done() test keeps a
            // finished one from being listed twice.
            if (e.socketFetch && e.file.state == PolicyFile::kDuplicate && !e.socketFetch->done())
                socketsEnded.push_back(&e);
            // socketFinished runs after this walk, so a file it has just loaded is not seen here
            // before the next call.
            if (e.file.state == PolicyFile::kLoadedUnprocessed)
                unprocessed.push_back(&e);
            continue;
        }
        if (e.file.state == PolicyFile::kNew) {
            e.file.state = PolicyFile::kLoading;
            e.fetch = std::make_unique<Fetch>();
            URLStreamRequest r;
            r.url = e.file.url;
            r.requesterVersion = 10;
            r.trustedRequester = true;
            e.fetch->provider().prepare(r);
            // A fetch that cannot start is marked as ended with ok still false, and takes the
            // ordinary failure path in finishFetch.
            if (!e.fetch->provider().start())
                e.fetch->ended = true;
        }
        if (e.fetch) {
            e.fetch->provider().service();
            if (e.fetch->ended)
                ended.push_back(&e);
        }
    }
    // Entries that are still loading are never removed meanwhile.
    for (Entry* e : ended) {
        // Held in a local so that the entry has no fetch while it is settled, yet the body and
        // headers passed by reference stay alive through the call.
        std::unique_ptr<Fetch> f = std::move(e->fetch);
        finishFetch(*e, f->ok, f->body, f->headers, f->provider().finalUrl(), f->tooBig);
    }
    for (Entry* e : socketsEnded) {
        // A fetch can connect and end within one service() call. Its address must then be noted
        // before socketFinished, which lets the waiting requests go.
        if (e->address.empty() && e->socketFetch && e->socketFetch->connected())
            socketConnected(*e, e->socketFetch->peerAddress());
        socketFinished(*e);
    }
    for (Entry* e : unprocessed) {
        // Set before recheck(), or the requests would find the file pending and park on it again.
        e->file.state = PolicyFile::kAccepted;
        recheck(*e);
    }
}

// Waits on the first running fetch it finds and then services all of them. With no fetch running
// it does not wait at all.
void PolicyFileManager::waitAndService(int ms) {
    for (const auto& e : files_)
        if (e->socketFetch) {
            // A socket wait is cut to 5 ms: a call with 100 sleeps 5, one with 2 sleeps 2.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
            break;
        } else if (e->fetch) {
            e->fetch->provider().waitAndService(ms);
            break;
        }
    service();
}

bool PolicyFileManager::busy() const {
    for (const auto& e : files_)
        if (pending(e->file.state) || !e->waiting.empty())
            return true;
    return false;
}

static std::string headerValue(const std::string& headers, const char* name) {
    std::string v;
    HttpHeaders(headers, HttpHeaders::kAsIs).getValue(name, v);
    return v;
}

void PolicyFileManager::finishFetch(Entry& e, bool success, const std::string& body, const std::string& headers,
                                    const std::string& finalUrl, bool tooBig) {
    PolicyFile& f = e.file;
    // Tested before success, because an oversized body also ends with ok false and would otherwise
    // count as a failure to be retried.
    if (tooBig) {
        log_.add(kMsgTooBig, PolicyLogKind::kError, {f.url});
        f.state = PolicyFile::kRejected;
        return recheck(e);
    }
    if (!success) {
        // A failure is logged if a request waits for the file or it was named explicitly, and
        // passes silently otherwise.
        if (!e.waiting.empty() || e.explicitFile)
            log_.add(kMsgNoPolicyFile, e.explicitFile ? PolicyLogKind::kError : PolicyLogKind::kWarning, {f.url});
        f.state = PolicyFile::kFailed;
        f.failTime = now();
        return recheck(e);
    }
    f.finalUrl = finalUrl.empty() ? f.url : finalUrl;
    // A redirect can change the role: a "/crossdomain.xml" that ends up at "/a/p.xml" is no longer
    // the master and governs just "/a/".
    f.isMaster = comparable(f.finalUrl) == comparable(masterUrlOf(f.finalUrl));
    std::string oldDirectory = f.directory;
    f.directory = directoryOf(f.finalUrl);
    std::string type = headerValue(headers, "Content-Type");
    // Drops the parameters and the spaces before them: "text/xml ; charset=utf-8" becomes
    // "text/xml". Without a ';' the whole value is kept.
    f.contentType = type.substr(0, type.find(';'));
    while (!f.contentType.empty() && f.contentType.back() == ' ')
        f.contentType.pop_back();
    bool typeOk = strncasecmp(f.contentType.c_str(), "text/", 5) == 0 ||
                  strcasecmp(f.contentType.c_str(), "application/xml") == 0 ||
                  strcasecmp(f.contentType.c_str(), "application/xhtml+xml") == 0;
    bool noneThisResponse = false;
    // The headers are read before any check can reject the file, so a meta-policy sent with a
    // refused response is still taken in.
    if (headers.empty()) {
        f.applyNoHeadersRule(noHeadersWarned_);
    } else {
        std::string meta = headerValue(headers, "X-Permitted-Cross-Domain-Policies");
        if (meta.empty())
            meta = headerValue(headers, "Permitted-Cross-Domain-Policies");
        if (!meta.empty())
            noneThisResponse = f.applyMetaPolicyHeader(meta);
    }
    auto reject = [&] {
        f.state = PolicyFile::kRejected;
        recheck(e);
    };
    if (highByteBeforeQuery(f.finalUrl)) {
        log_.add(kMsgHighByteFinalUrl, PolicyLogKind::kError, {f.finalUrl});
        return reject();
    }
    if (extractUrlDomain(f.finalUrl, true) != extractUrlDomain(f.url, true) ||
        masterUrlOf(f.finalUrl) != masterUrlOf(f.url)) {
        log_.add(kMsgCrossDomainRedirect, PolicyLogKind::kError, {f.url, f.finalUrl});
        return reject();
    }
    // A redirect within the same directory is not logged, as the file governs the same URLs as
    // before.
    if (f.directory != oldDirectory)
        log_.add(kMsgRedirect, PolicyLogKind::kWarning, {f.url, f.finalUrl});
    for (const auto& other : files_)
        if (other.get() != &e && other->file.state == PolicyFile::kAccepted &&
            comparable(other->file.finalUrl) == comparable(f.finalUrl)) {
            // The requests that waited here run again and are tested against the file already
            // accepted.
            f.state = PolicyFile::kDuplicate;
            return recheck(e);
        }
    if (noneThisResponse)
        return reject();
    if (!typeOk) {
        if (f.contentType.empty())
            log_.add(kMsgNoType, PolicyLogKind::kError, {f.url});
        else
            log_.add(kMsgBadType, PolicyLogKind::kError, {f.url, f.contentType});
        return reject();
    }
    if (!f.parse(body)) {
        log_.add(kMsgBadPolicyFile, PolicyLogKind::kError, {f.url});
        return reject();
    }
    // Provisional: decide() may still turn it into kRejected, and a file that has to wait for its
    // master goes back to kLoading just below.
    f.state = PolicyFile::kAccepted;
    if (!f.isMaster && f.domain().httpMeta == kMetaUnset) {
        // Whether this file counts is up to the master file.
        std::string key = masterUrlOf(f.finalUrl);
        Entry* master = nullptr;
        for (const auto& other : files_)
            if (comparable(other->file.url) == comparable(key))
                master = other.get();
        if (!master)
            master = &addFile(key, false);
        if (pending(master->file.state)) {
            // As kLoading the file counts as pending, so requests keep waiting on it, and
            // recheck() of the master knows by this state that it is still to be decided.
            f.state = PolicyFile::kLoading;
            master->waitingFiles.push_back(&e);
            return;
        }
    }
    decide(e);
}

void PolicyFileManager::decide(Entry& e) {
    UrlResolution r;
    r.resolve(e.file.finalUrl.empty() ? e.file.url : e.file.finalUrl);
    // The default has to be settled first, since the next call decides by the meta-policy in
    // force.
    e.file.settleDefaultMetaPolicy(r.host());
    e.file.decideByMetaPolicy();
    recheck(e);
}

void PolicyFileManager::recheck(Entry& e) {
    std::vector<std::shared_ptr<PolicyRequest>> waiting;
    // Both lists are swapped out before use, because a request or file handled below may park on
    // this entry again and must not land in the list being walked.
    waiting.swap(e.waiting);
    std::vector<Entry*> files;
    files.swap(e.waitingFiles);
    // Dependent files are decided before this entry's own requests run, so that those requests
    // find them settled.
    for (Entry* f : files) {
        if (f->file.state == PolicyFile::kLoading)
            decide(*f);
    }
    for (auto& rq : waiting)
        run(rq);
}

} // namespace coreplayer
