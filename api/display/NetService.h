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
    // The login stored for the URL's host (application content); never logged.
    std::string userName, password;
    // Media for a Loader: loaded from another domain without a policy file
    // where the sandbox lets content reach the network at all.
    bool media = false;
    // A server certificate (DER) the user chose to trust for this load's
    // host at a web view's certificate alert: the handshake accepts exactly
    // that certificate, whatever its issuer, dates or names. Empty: the
    // usual verification.
    std::string acceptedCertificate;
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

// The values a LocalConnection message carries (AMF0: number, boolean,
// string, null, undefined).
struct LcValue {
    enum Kind { kNumber, kBoolean, kString, kNull, kUndefined };
    Kind kind = kUndefined;
    double number = 0;
    bool boolean = false;
    std::string text;
    static LcValue num(double v) { LcValue x; x.kind = kNumber; x.number = v; return x; }
    static LcValue boolean_(bool v) { LcValue x; x.kind = kBoolean; x.boolean = v; return x; }
    static LcValue str(std::string v) { LcValue x; x.kind = kString; x.text = std::move(v); return x; }
    bool operator==(const LcValue& o) const {
        return kind == o.kind && number == o.number && boolean == o.boolean && text == o.text;
    }
};

// A distinguished name's attributes (empty where the name has none) and its
// text in the string form of RFC 2253.
struct NetDistinguishedName {
    std::string commonName, organizationName, organizationalUnitName, localityName, stateOrProvinceName,
        countryName, text;
};

// The fields of an X.509 certificate; times in milliseconds since 1970,
// byte values (encoded, signature parameters) raw, the others as text
// (identifiers in hexadecimal, object identifiers dotted). A byte or text
// value the certificate lacks is empty.
struct NetCertificate {
    int version = 0;
    std::string serialNumber, signatureAlgorithmOID, signatureAlgorithmParams, subjectPublicKeyAlgorithmOID,
        subjectPublicKey, issuerUniqueID, subjectUniqueID, encoded;
    NetDistinguishedName subject, issuer;
    double validNotBefore = 0, validNotAfter = 0;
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
    // `extended`: the requester holds the extended HTTP permission, which
    // lets it set the headers other content may not.
    virtual NetHeaderText headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                                     const std::string* contentType, bool extended = false) = 0;

    // Policy files are each player's own (the requester's `player`): a
    // player's permissions come only from the files it fetched itself.
    // Its player gone, what it fetched goes too.
    virtual void playerGone(const void* /*player*/) {}

    // A policy file content names (Security.loadPolicyFile).
    virtual void loadPolicyFile(const std::string& url, const ContentSecurity& requester) = 0;
    // Whether the requester may read the data of `url` (relative to its
    // own URL): without a policy file, or once the target's policy files
    // were fetched and grant it. An id above 0 for policyAnswer, or the
    // answer itself as its negation (-1 granted, -4 refused) when it is
    // known at once. With `headerText`, the custom headers among its lines
    // must be granted too, and `forData` false asks for those alone (a
    // navigation sends headers and reads nothing).
    virtual int32_t policyCheck(const std::string& /*url*/, const ContentSecurity& /*requester*/,
                                const std::string& /*headerText*/ = std::string(), bool /*forData*/ = true) {
        return -4;
    }
    // 0 while the policy files are fetched, then 1 granted or 4 refused
    // (once; the id is then forgotten). Unknown ids are refused.
    virtual int32_t policyAnswer(int32_t /*id*/) { return 4; }

    // TCP sockets: an id above 0 (0 when the port is out of range). The
    // connection waits for the requester's sandbox to allow it.
    virtual int32_t socketConnect(const std::string& host, int32_t port, const ContentSecurity& requester) = 0;
    // Received bytes appended to `data`; events "started" (a connection that
    // waited for a policy file has begun), "connect", "close", "ioError",
    // and "securityError " followed by the error text.
    virtual void socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) = 0;
    // Queues bytes and sends what the socket takes; the bytes still queued.
    virtual uint32_t socketSend(int32_t id, const std::string& bytes) = 0;
    // Whether the socket's connection, its permission given, is still
    // resolving its host or connecting, or has connected since script last
    // heard from it (not ended).
    virtual bool socketConnecting(int32_t id) = 0;
    virtual void socketClose(int32_t id) = 0;

    // TLS sockets: as socketConnect, the policy asked for over TLS and the
    // server verified against the trust store. Polling gives "tls <code>"
    // before "connect" or "ioError" once the attempt has a result. 0 when
    // not available.
    virtual int32_t secureSocketConnect(const std::string& /*host*/, int32_t /*port*/, const ContentSecurity&) {
        return 0;
    }
    // The server's certificate of a TLS socket that has a result.
    virtual bool secureSocketCertificate(int32_t /*id*/, NetCertificate& /*out*/) { return false; }
};

void installNetService(NetService* service);
NetService* netService();

} // namespace coreplayer
