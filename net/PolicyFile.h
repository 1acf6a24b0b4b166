#pragma once
// Cross-domain policy documents: parsing into grants, the grant test, the
// meta-policies that decide which files of a server count, and the log
// lines every decision leaves.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {

// Messages of the policy log, by number.
enum PolicyMessage : int {
    kMsgNoPolicyFile = 55, kMsgBadPolicyFile = 56, kMsgGoodPolicyFile = 60, kMsgBadType = 61,
    kMsgNoType = 62, kMsgNoHeaders = 63, kMsgRedirect = 64, kMsgCrossDomainRedirect = 65,
    kMsgMetaHeaderUnknown = 67, kMsgMetaHeaderFtp = 68, kMsgMetaHeaderConflict = 69, kMsgMetaHeaderPrev = 70,
    kMsgNoneThisResponse = 71, kMsgSiteControlNonMaster = 72, kMsgMetaBadByType = 73, kMsgMetaBadByFtp = 74,
    kMsgMetaBadThisResponse = 75, kMsgMetaFileUnknown = 76, kMsgMetaFilePrev = 77, kMsgMetaDefault = 78,
    kMsgSameHostHighPort = 79, kMsgSocketTimeout = 80,
    kMsgMetaImplicit = 81, kMsgMetaReject = 82, kMsgTooBig = 83, kMsgMasterSelfInvalidated = 84,
    kMsgBadPortSpec = 85, kMsgBadAllow = 86, kMsgAllowedByPolicy = 87, kMsgDeniedNoPolicy = 88,
    kMsgSocketUnavailable = 89,
    kMsgBadSecureAttr = 91, kMsgSocketSecureAttr = 92, kMsgReasonData = 93, kMsgReasonHeaders = 94,
    kMsgHighByteFinalUrl = 103, kMsgHighByteTarget = 104,
};

enum class PolicyLogKind { kOk, kWarning, kError };

class PolicyLog {
public:
    struct Line {
        int number;
        PolicyLogKind kind;
        std::string text; // prefix and message, without the line end
    };
    void add(int number, PolicyLogKind kind, const std::vector<std::string>& args);
    bool has(int number) const;
    const std::vector<Line>& lines() const { return lines_; }
    // Where lines also go (a file such as "policyfiles.txt"); empty: nowhere.
    std::string filePath;
    // Where warnings and errors also go (the trace log); unset: nowhere.
    std::function<void(const std::string&)> traceLine;

private:
    std::vector<Line> lines_;
};

enum MetaPolicy : int { kMetaUnset = 0, kMetaAll, kMetaByContentType, kMetaByFtpFilename, kMetaMasterOnly, kMetaNone };
enum MetaSource : int { kSourceUnset = 0, kSourceNoHeaders, kSourceDefault, kSourceContentType, kSourceHeader, kSourceSiteControl };

// "all", "master-only" ... for a MetaPolicy value.
const char* metaPolicyName(int meta);

// The meta-policies of one server.
struct PolicyDomain {
    std::string key; // scheme://host:port, or the socket host
    int httpMeta = kMetaUnset, httpSource = kSourceUnset;
    int socketMeta = kMetaUnset, socketSource = kSourceUnset;
    std::string socketAddress; // the address a socket policy fetch last reached
};

struct PolicyEntry {
    std::string domain;
    bool allowInsecure = true;
    std::vector<std::string> headers; // "*" alone: all; a trailing '*' matches by prefix
    struct Range {
        bool all;
        int low, high;
    };
    std::vector<Range> ports;
};

class PolicyFile {
public:
    enum Scheme { kOther = 0, kHttp = 1, kHttps = 2, kFtp = 3, kSocket = 4 };
    enum State { kNew = 0, kLoading, kFailed, kRejected, kDuplicate, kLoadedUnprocessed, kAccepted };
    enum Kind { kAccess = 0, kHeaders = 1 };

    PolicyFile(PolicyLog& log, PolicyDomain& domain) : log_(log), domain_(domain) {}

    // What the file is; set before parse().
    std::string url, finalUrl, contentType, directory;
    bool isMaster = false;
    int servedPort = 0;      // socket files: the port that served the file
    bool loopbackServer = false;
    int state = kNew;
    int64_t failTime = 0;

    int scheme() const;
    bool parse(const std::string& text);
    bool addGrant(int kind, const std::string& domain, const std::string* secure, const std::string* headers,
                  const std::string* toPorts, const char* element);
    bool allows(int kind, const std::string& requesterDomain, bool insecureRequester,
                const std::vector<std::string>& headerNames, int port) const;
    void applySiteControl(const std::string& value);
    // True when the header rejects this response ("none-this-response").
    bool applyMetaPolicyHeader(const std::string& value);
    // The no-headers rule and the default for a file to decide.
    void applyNoHeadersRule(bool& warnedOnce);
    void settleDefaultMetaPolicy(const std::string& host);
    // Accepts (state stays kAccepted) or rejects (kRejected) a parsed file.
    void decideByMetaPolicy();

    bool tlsRequired = false; // a socket file asked for a TLS fetch
    const std::vector<PolicyEntry>& entries(int kind) const { return kind == kAccess ? access_ : headers_; }
    PolicyDomain& domain() { return domain_; }

private:
    PolicyLog& log_;
    PolicyDomain& domain_;
    std::vector<PolicyEntry> access_, headers_;
    bool ownSiteControl_ = false;
};

// The first element of `text` (after a byte-order mark, declarations and
// DOCTYPEs) is cross-domain-policy.
bool looksLikePolicyDocument(const std::string& text);
// A host name under the policy rules (letters or '-', no leading, trailing
// or doubled '.', no ':').
bool isPolicyHostName(const std::string& text);
// The canonical text of an IP literal (brackets allowed), or "".
std::string canonicalIpLiteral(const std::string& text);

} // namespace coreplayer
