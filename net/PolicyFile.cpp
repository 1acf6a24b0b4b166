/*
 * Reads cross-domain policy files, decides whether a site's meta-policy lets them count, and
 * answers whether a requester is granted access. A Scanner cuts the text into tags;
 * PolicyFile::parse walks them, turning grants into entries and site-control into the domain's
 * shared meta-policy. Response headers can set the same domain state, and settleDefaultMetaPolicy
 * fills it when it is still unset. decideByMetaPolicy must come after these: it accepts the file
 * or empties its grants. allows then searches what is left. Decisions and refusals along the way
 * go to the PolicyLog.
 */
#include "net/PolicyFile.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace coreplayer {

// --- the log ----------------------------------------------------------------------

static const char* messageText(int number) {
    // The arguments are positional and their order differs between messages: kMsgMetaFileUnknown
    // takes the URL first, kMsgMetaHeaderPrev the policy name. A call of add has to follow the
    // text here.
    switch (number) {
    case kMsgNoPolicyFile: return "Failed to load policy file from %1";
    case kMsgBadPolicyFile: return "Ignoring policy file at %1 due to syntax errors";
    case kMsgGoodPolicyFile: return "Policy file accepted: %1";
    case kMsgBadType: return "Ignoring policy file at %1 due to bad Content-Type '%2'";
    case kMsgNoType: return "Ignoring policy file at %1 due to missing Content-Type";
    case kMsgNoHeaders: return "Policy file responses without headers are taken as meta-policy \"all\"";
    case kMsgRedirect: return "Policy file requested from %1 redirected to %2; only %2 is governed";
    case kMsgCrossDomainRedirect: return "Ignoring policy file requested from %1 because a cross-domain redirect to %2 occurred";
    case kMsgMetaHeaderUnknown: return "Ignoring unknown meta-policy in header of %1: %2";
    case kMsgMetaHeaderFtp: return "Meta-policy by-ftp-filename in a header of %1 is not allowed";
    case kMsgMetaHeaderConflict: return "Conflicting meta-policies in header of %1: %2";
    case kMsgMetaHeaderPrev: return "Meta-policy %1 in header of %2 conflicts with previous meta-policy %3";
    case kMsgNoneThisResponse: return "Ignoring policy file at %1 due to meta-policy \"none-this-response\"";
    case kMsgSiteControlNonMaster: return "Ignoring site-control tag in policy file at %1; it is only valid in the master policy file";
    case kMsgMetaBadByType: return "Meta-policy by-content-type is only valid for HTTP policy files: %1";
    case kMsgMetaBadByFtp: return "Meta-policy by-ftp-filename is only valid for FTP policy files: %1";
    case kMsgMetaBadThisResponse: return "Meta-policy none-this-response is not valid in a policy file: %1";
    case kMsgMetaFileUnknown: return "Ignoring unknown meta-policy in policy file at %1: %2";
    case kMsgMetaFilePrev: return "Meta-policy %1 in policy file at %2 conflicts with previous meta-policy %3";
    case kMsgMetaDefault: return "Domain %1 does not specify a meta-policy; applying default meta-policy \"master-only\"";
    case kMsgSameHostHighPort: return "Socket connection from %1 to a port above 1023 of its own host needs a socket policy file that grants it";
    case kMsgSocketTimeout: return "Timed out after 3 seconds waiting for the socket policy file at %1; it is not used";
    case kMsgMetaImplicit: return "Domain %1 does not explicitly specify a meta-policy, but %2 has a policy Content-Type; applying meta-policy \"by-content-type\"";
    case kMsgMetaReject: return "Policy file at %1 is rejected by meta-policy \"%2\"";
    case kMsgTooBig: return "Policy file at %1 is too big";
    case kMsgMasterSelfInvalidated: return "Master policy file at %1 declares meta-policy \"none\"; its grants are ignored";
    case kMsgBadPortSpec: return "Ignoring invalid port specification '%1' in policy file at %2";
    case kMsgBadAllow: return "Ignoring <%1> for domain '%2' in policy file at %3";
    case kMsgAllowedByPolicy: return "Request for resource at %1 by requestor from %2 is permitted due to policy file at %3";
    case kMsgDeniedNoPolicy: return "Request for resource at %1 by requestor from %2 is denied due to lack of policy file permissions";
    case kMsgSocketUnavailable: return "Request for resource at %1 by requestor from %2 is denied: its host could not be reached for a socket policy file";
    case kMsgBadSecureAttr: return "Ignoring 'secure' attribute in policy file from %1; it is only valid in HTTPS and socket policy files";
    case kMsgSocketSecureAttr: return "'secure' attribute in socket policy file at %1 is not safe for the non-local host %2";
    case kMsgReasonData: return "Checking policy file permissions for data access to %1 by requestor from %2";
    case kMsgReasonHeaders: return "Checking policy file permissions for request headers to %1 by requestor from %2";
    case kMsgHighByteFinalUrl: return "Ignoring policy file at %1: the URL has bytes outside ASCII";
    case kMsgHighByteTarget: return "Request for resource at %1 is denied: the URL has bytes outside ASCII";
    default: return "Policy file message %1";
    }
}

void PolicyLog::add(int number, PolicyLogKind kind, const std::vector<std::string>& args) {
    std::string text = kind == PolicyLogKind::kOk ? "OK: " : kind == PolicyLogKind::kWarning ? "Warning: " : "Error: ";
    // The template is walked, not the result, so a "%2" inside a URL that was filled in stays as
    // it is. A placeholder without an argument becomes empty text.
    for (const char* p = messageText(number); *p; p++) {
        if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
            size_t i = size_t(p[1] - '1');
            text += i < args.size() ? args[i] : "";
            p++;
        } else {
            text += *p;
        }
    }
    // Control characters from outside stay out of the log.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    // Stored after the cleaning above, so a newline in a URL cannot split one entry into two
    // lines. Every kind is stored, whereas the trace leaves out the OK entries.
    lines_.push_back({number, kind, text});
    if (traceLine && kind != PolicyLogKind::kOk)
        traceLine(text);
    // Opened and closed for each entry, so a line is handed to the system before add returns. If
    // the file cannot be opened, the entry still stands in lines_.
    if (!filePath.empty())
        if (std::FILE* f = std::fopen(filePath.c_str(), "a")) {
            std::fprintf(f, "%s\n", text.c_str());
            std::fclose(f);
        }
}

bool PolicyLog::has(int number) const {
    for (const Line& l : lines_)
        if (l.number == number)
            return true;
    return false;
}

// --- names and addresses ------------------------------------------------------------

std::string canonicalIpLiteral(const std::string& text) {
    // Gives one spelling per address, or empty text when it is none: "0:0:0:0:0:0:0:1" becomes
    // "[::1]". Brackets are optional for IPv6 and refused for IPv4. The form is inet_ntop's, which
    // shortens runs of zeros, unlike NetAddress::toString; since domainMatches compares text, a
    // requester's address has to come in this same form.
    std::string t = text;
    bool bracketed = t.size() >= 2 && t.front() == '[' && t.back() == ']';
    if (bracketed)
        t = t.substr(1, t.size() - 2);
    unsigned char buf[16];
    char out[INET6_ADDRSTRLEN];
    if (!bracketed && inet_pton(AF_INET, t.c_str(), buf) == 1 && inet_ntop(AF_INET, buf, out, sizeof out))
        return out;
    if (inet_pton(AF_INET6, t.c_str(), buf) == 1 && inet_ntop(AF_INET6, buf, out, sizeof out))
        return std::string("[") + out + "]";
    return "";
}

bool isPolicyHostName(const std::string& t) {
    if (t.empty() || t.front() == '.' || t.back() == '.' || t.front() == '[' || t.back() == ']')
        return false;
    bool letter = false;
    for (size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        if (c == ':' || (c == '.' && i + 1 < t.size() && t[i + 1] == '.'))
            return false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '-')
            letter = true;
    }
    return letter;
}

// --- the tag scanner ------------------------------------------------------------------

namespace {

// One piece of the document. kind starts as kEof, so a tag that nothing filled in reads as the
// end.
struct Tag {
    enum Kind { kEnd, kStart, kEmpty, kComment, kDeclaration, kDoctype, kText, kInvalid, kEof } kind = kEof;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Exact, case-sensitive names; of duplicates the first wins. The pointer is valid only as long
    // as this tag is neither changed nor destroyed.
    const std::string* attribute(const char* n) const {
        for (const auto& a : attributes)
            if (a.first == n)
                return &a.second;
        return nullptr;
    }
};

// A single pass, so decoded text is not decoded again: "&amp;lt;" gives "&lt;", not "<". Other
// entities, numeric ones included, stay as written.
std::string decodeEntities(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool done = false;
            for (const auto& [e, c] : kEntities)
                if (v.compare(i, std::char_traits<char>::length(e), e) == 0) {
                    out += c;
                    // One less than the entity's length, as the loop's own step adds the last one.
                    i += std::char_traits<char>::length(e) - 1;
                    done = true;
                    break;
                }
            if (done)
                continue;
        }
        out += v[i];
    }
    return out;
}

// Keeps a reference to the text, which must therefore outlive the scanner.
class Scanner {
public:
    explicit Scanner(const std::string& t) : t_(t) {
        // A byte order mark before the first tag would otherwise be reported as text and make the
        // document invalid.
        if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            pos_ = 3;
        else if (t_.compare(0, 2, "\xFF\xFE") == 0 || t_.compare(0, 2, "\xFE\xFF") == 0)
            pos_ = 2;
    }

    // Returns the next piece and moves past it. After kInvalid the position has not moved, so a
    // caller that carried on would get the same answer forever; the callers here stop instead.
    // White space between tags is skipped and does not count as text.
    Tag next() {
        Tag tag;
        while (pos_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[pos_])))
            pos_++;
        if (pos_ >= t_.size() || t_[pos_] == '\0')
            return tag; // end (a socket reply ends with a zero byte)
        // Set in advance so that each early return below reports malformed input.
        tag.kind = Tag::kInvalid;
        if (t_[pos_] != '<') {
            size_t lt = t_.find('<', pos_);
            pos_ = lt == std::string::npos ? t_.size() : lt;
            tag.kind = Tag::kText;
            return tag;
        }
        if (t_.compare(pos_, 4, "<!--") == 0)
            return skipTo("-->", Tag::kComment);
        if (t_.compare(pos_, 9, "<![CDATA[") == 0)
            return tag;
        if (t_.compare(pos_, 2, "<?") == 0)
            return skipTo("?>", Tag::kDeclaration);
        if (t_.compare(pos_, 9, "<!DOCTYPE") == 0) {
            // A DOCTYPE may hold declarations in square brackets, whose '>' must not end it:
            // "<!DOCTYPE a [<!ELEMENT b ANY>]>" ends at the last one.
            int depth = 0;
            for (size_t i = pos_ + 9; i < t_.size(); i++) {
                if (t_[i] == '[')
                    depth++;
                else if (t_[i] == ']')
                    depth--;
                else if (t_[i] == '>' && depth <= 0) {
                    pos_ = i + 1;
                    tag.kind = Tag::kDoctype;
                    return tag;
                }
            }
            return tag;
        }
        size_t i = pos_ + 1;
        bool end = i < t_.size() && t_[i] == '/';
        if (end)
            i++;
        size_t nameStart = i;
        while (i < t_.size() && !std::isspace(static_cast<unsigned char>(t_[i])) && t_[i] != '>' && t_[i] != '/')
            i++;
        tag.name = t_.substr(nameStart, i - nameStart);
        if (tag.name.empty())
            return tag;
        for (;;) {
            while (i < t_.size() && std::isspace(static_cast<unsigned char>(t_[i])))
                i++;
            if (i >= t_.size())
                return tag;
            // The position is stored only when a tag is complete, here and in the empty form
            // below.
            if (t_[i] == '>') {
                pos_ = i + 1;
                tag.kind = end ? Tag::kEnd : Tag::kStart;
                return tag;
            }
            if (t_[i] == '/' && !end && i + 1 < t_.size() && t_[i + 1] == '>') {
                pos_ = i + 2;
                tag.kind = Tag::kEmpty;
                return tag;
            }
            // A closing tag may have white space after its name but no attributes.
            if (end)
                return tag;
            size_t an = i;
            while (i < t_.size() && t_[i] != '=' && t_[i] != '>' && !std::isspace(static_cast<unsigned char>(t_[i])))
                i++;
            std::string attr = t_.substr(an, i - an);
            while (i < t_.size() && std::isspace(static_cast<unsigned char>(t_[i])))
                i++;
            if (attr.empty() || i >= t_.size() || t_[i] != '=')
                return tag;
            i++;
            while (i < t_.size() && std::isspace(static_cast<unsigned char>(t_[i])))
                i++;
            if (i >= t_.size() || (t_[i] != '"' && t_[i] != '\''))
                return tag;
            char quote = t_[i++];
            // The value runs to the same quote character that opened it, so it may contain '>',
            // '/' and the other quote.
            size_t close = t_.find(quote, i);
            if (close == std::string::npos)
                return tag;
            tag.attributes.push_back({attr, decodeEntities(t_.substr(i, close - i))});
            i = close + 1;
        }
    }

private:
    // The search starts behind the two opening characters. Without a terminator the piece is
    // invalid, and the rest of the text is not taken as a comment.
    Tag skipTo(const char* terminator, Tag::Kind kind) {
        Tag tag;
        size_t e = t_.find(terminator, pos_ + 2);
        if (e == std::string::npos) {
            tag.kind = Tag::kInvalid;
            return tag;
        }
        pos_ = e + std::char_traits<char>::length(terminator);
        tag.kind = kind;
        return tag;
    }
    const std::string& t_;
    size_t pos_ = 0;
};

bool isGrantElement(const std::string& n) {
    return n == "allow-access-from" || n == "allow-http-request-headers-from";
}

} // namespace

// Looks no further than the first element after the prolog. True therefore says nothing about the
// rest; parse may still refuse the same text.
bool looksLikePolicyDocument(const std::string& text) {
    Scanner s(text);
    for (;;) {
        Tag t = s.next();
        if (t.kind == Tag::kComment || t.kind == Tag::kDeclaration || t.kind == Tag::kDoctype)
            continue;
        return (t.kind == Tag::kStart || t.kind == Tag::kEmpty) && t.name == "cross-domain-policy";
    }
}

// --- the file -----------------------------------------------------------------------------

int PolicyFile::scheme() const {
    // After a redirect the final URL decides, so the rules for secure, ports and meta-policies
    // follow the place the file really came from. The colon in each prefix keeps "https:" from
    // matching "http:".
    const std::string& u = finalUrl.empty() ? url : finalUrl;
    if (strncasecmp(u.c_str(), "xmlsocket:", 10) == 0 || strncasecmp(u.c_str(), "tlssocket:", 10) == 0)
        return kSocket;
    if (strncasecmp(u.c_str(), "http:", 5) == 0)
        return kHttp;
    if (strncasecmp(u.c_str(), "https:", 6) == 0)
        return kHttps;
    if (strncasecmp(u.c_str(), "ftp:", 4) == 0)
        return kFtp;
    return kOther;
}

// Works as a small state machine: grant holds a grant element waiting for its closing tag,
// skipping the stack of unknown elements being passed over. A syntax error anywhere drops all
// grants, while a well-formed grant with bad values is dropped alone and the parse goes on.
bool PolicyFile::parse(const std::string& text) {
    access_.clear();
    headers_.clear();
    auto invalid = [&] {
        access_.clear();
        headers_.clear();
        return false;
    };
    Scanner s(text);
    Tag t;
    for (;;) { // prolog
        t = s.next();
        if (t.kind == Tag::kComment || t.kind == Tag::kDeclaration || t.kind == Tag::kDoctype)
            continue;
        break;
    }
    if ((t.kind != Tag::kStart && t.kind != Tag::kEmpty) || t.name != "cross-domain-policy")
        return invalid();
    // "<cross-domain-policy/>" is a valid file without grants, so the loop over the content is not
    // entered.
    bool rootClosed = t.kind == Tag::kEmpty;
    bool siteControlSeen = false;
    Tag grant;      // the open grant element
    bool inGrant = false;
    std::vector<std::string> skipping; // names of the elements being skipped
    // Called for an empty grant element at once and for an open one at its closing tag. A missing
    // domain is logged and does not fail the file.
    auto store = [&](const Tag& g) {
        const std::string* domain = g.attribute("domain");
        int kind = g.name == "allow-access-from" ? kAccess : kHeaders;
        if (!domain) {
            log_.add(kMsgBadAllow, PolicyLogKind::kWarning, {g.name, "", url});
            return;
        }
        addGrant(kind, *domain, g.attribute("secure"), g.attribute("headers"), g.attribute("to-ports"),
                 g.name.c_str());
    };
    while (!rootClosed) {
        t = s.next();
        switch (t.kind) {
        case Tag::kComment:
            continue;
        case Tag::kText:
            if (!skipping.empty())
                continue; // the content of a skipped element
            return invalid();
        // The end of the text before the root has closed is an error, so a truncated file yields
        // no grants, not even those already read.
        case Tag::kEof:
        case Tag::kInvalid:
        case Tag::kDeclaration:
        case Tag::kDoctype:
            return invalid();
        case Tag::kStart:
        case Tag::kEmpty:
            // Within an unknown element nothing is interpreted, so a grant nested there has no
            // effect. Only start tags are pushed, as an empty element has no closing tag to wait
            // for.
            if (!skipping.empty()) {
                if (t.kind == Tag::kStart)
                    skipping.push_back(t.name);
                continue;
            }
            if (isGrantElement(t.name) || t.name == "site-control") {
                if (inGrant)
                    return invalid(); // a grant must close before the next one
                if (t.name == "site-control") {
                    // site-control may appear once and only in the empty form.
                    if (siteControlSeen || t.kind != Tag::kEmpty)
                        return invalid();
                    siteControlSeen = true;
                    if (const std::string* v = t.attribute("permitted-cross-domain-policies"))
                        applySiteControl(*v);
                } else if (t.kind == Tag::kEmpty) {
                    store(t);
                } else {
                    grant = t;
                    inGrant = true;
                }
            } else if (t.name == "tls-required" && scheme() == kSocket &&
                       strncasecmp(url.c_str(), "tlssocket:", 10) != 0) {
                // Fetched over TLS the element has been obeyed already.
                tlsRequired = true;
                // The file counts as invalid, and tlsRequired stays set to tell the caller why.
                return invalid();
            } else if (t.kind == Tag::kStart) {
                skipping.push_back(t.name);
            }
            continue;
        case Tag::kEnd:
            if (!skipping.empty()) {
                // Closing tags have to match the innermost open one: "<a><b></a>" fails here.
                if (skipping.back() != t.name)
                    return invalid();
                skipping.pop_back();
            } else if (inGrant && t.name == grant.name) {
                inGrant = false;
                store(grant);
            } else if (!inGrant && t.name == "cross-domain-policy") {
                rootClosed = true;
            } else {
                return invalid(); // a closing tag without its opening tag
            }
            continue;
        }
    }
    // White space is passed over by the scanner, and a zero byte reads as the end, so a socket
    // reply may carry one after the root.
    for (;;) { // nothing but comments after the root
        t = s.next();
        if (t.kind == Tag::kComment)
            continue;
        if (t.kind != Tag::kEof)
            return invalid();
        break;
    }
    return true;
}

// One bad item refuses the whole list. An empty item is bad, as in "A,,B", and so is a '*' in a
// list without a stem before it.
static bool parseHeaderList(const std::string& v, std::vector<std::string>& out) {
    out.clear();
    if (v == "*") {
        out.push_back("*");
        return true;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = v.find(',', start);
        std::string name = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Removing one trailing '*' lets "X-*" be checked as "X-"; any other '*' is then found in
        // the stem and refused, as in "**".
        std::string stem = !name.empty() && name.back() == '*' ? name.substr(0, name.size() - 1) : name;
        if (stem.empty())
            return false;
        for (unsigned char c : stem)
            if (c <= 32 || c > 126 || c == ':' || c == '*' || c == ',')
                return false;
        out.push_back(name);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// At most six digits, so std::stoi cannot overflow. Values from 65536 to 999999 pass here and are
// left to the range check in addGrant, which logs them.
static bool parsePort(const std::string& s, int& port) {
    if (s.empty() || s.size() > 6)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    port = std::stoi(s);
    return true;
}

// Fills a local entry and adds it only at the end, so a refused grant leaves nothing behind. The
// checks depend on scheme(): secure counts for HTTPS and socket files, to-ports for socket files,
// where it is required.
bool PolicyFile::addGrant(int kind, const std::string& domainPattern, const std::string* secure,
                          const std::string* headerList, const std::string* toPorts, const char* element) {
    auto reject = [&] {
        log_.add(kMsgBadAllow, PolicyLogKind::kWarning, {element, domainPattern, url});
        return false;
    };
    PolicyEntry e;
    int sch = scheme();
    const std::string* sec = secure;
    if (sec && sch != kHttps && sch != kSocket) {
        log_.add(kMsgBadSecureAttr, PolicyLogKind::kWarning, {url});
        sec = nullptr;
    }
    // Without the attribute, an HTTPS file admits only secure requesters, and a file from any
    // other scheme admits insecure ones too. Values other than the three known words refuse the
    // grant.
    if (!sec || *sec == "default")
        e.allowInsecure = sch != kHttps;
    else if (*sec == "true")
        e.allowInsecure = false;
    else if (*sec == "false")
        e.allowInsecure = true;
    else
        return reject();
    if (sec && sch == kSocket && !loopbackServer)
        log_.add(kMsgSocketSecureAttr, PolicyLogKind::kWarning, {url, directory});

    if (domainPattern == "*" ||
        (domainPattern.compare(0, 2, "*.") == 0 && isPolicyHostName(domainPattern.substr(2)))) {
        // Wildcards are for names: "*.example.com" is kept, whereas "*.1.2.3" fails because the
        // rest has no letter.
        e.domain = domainPattern;
    } else if (std::string ip = canonicalIpLiteral(domainPattern); !ip.empty()) {
        // Stored in canonical spelling, because the later match compares text.
        e.domain = ip;
    } else if (isPolicyHostName(domainPattern)) {
        e.domain = domainPattern;
    } else {
        return reject();
    }

    if (kind == kHeaders && (!headerList || !parseHeaderList(*headerList, e.headers)))
        return reject();

    if (sch == kSocket) {
        if (!toPorts)
            return reject();
        if (*toPorts == "*") {
            // This range is not cut down for a file served from a high port; allows refuses the
            // low ports in that case.
            e.ports.push_back({true, 1, 65535});
        } else {
            size_t start = 0;
            for (;;) {
                size_t comma = toPorts->find(',', start);
                std::string item = toPorts->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                size_t dash = item.find('-');
                int low = 0, high = 0;
                // A single number serves as both ends, so "80" becomes 80 to 80. With a dash both
                // sides must be numbers: "80-" and "1-2-3" refuse the whole grant, not just the
                // item.
                bool numeric = dash == std::string::npos ? parsePort(item, low) && parsePort(item, high)
                                                         : parsePort(item.substr(0, dash), low) &&
                                                               parsePort(item.substr(dash + 1), high);
                if (!numeric)
                    return reject();
                // A range that crosses the limit is trimmed: "80-2000" in a file served from port
                // 5000 becomes 1024 to 2000. A range wholly below 1024 is not changed and fails
                // the next test.
                if (servedPort >= 1024 && low < 1024 && high >= 1024)
                    low = 1024; // a high port grants no port below 1024
                // A bad range costs only itself; the grant's other ranges stand.
                if (low < 1 || high > 65535 || low > high || (servedPort >= 1024 && low < 1024))
                    log_.add(kMsgBadPortSpec, PolicyLogKind::kWarning, {item, url});
                else
                    e.ports.push_back({false, low, high});
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // When every item was dropped, the grant would open no port, so it is refused and
            // logged as a whole.
            if (e.ports.empty())
                return reject();
        }
    }
    (kind == kAccess ? access_ : headers_).push_back(std::move(e));
    return true;
}

// "*.example.com" matches "example.com" and "a.example.com" but not "badexample.com". Case is
// ignored.
static bool domainMatches(const std::string& pattern, const std::string& requester) {
    if (pattern == "*")
        return true;
    // A requester given as "*" is covered by the pattern "*" alone.
    if (requester == "*")
        return false;
    if (pattern.compare(0, 2, "*.") == 0) {
        std::string suffix = pattern.substr(2);
        if (strcasecmp(requester.c_str(), suffix.c_str()) == 0)
            return true;
        // The character before the suffix must be a dot with something in front of it. The length
        // test comes first, as the pointer arithmetic after it relies on the requester being
        // longer than the suffix.
        return requester.size() > suffix.size() + 1 &&
               strcasecmp(requester.c_str() + requester.size() - suffix.size(), suffix.c_str()) == 0 &&
               requester[requester.size() - suffix.size() - 1] == '.';
    }
    return strcasecmp(pattern.c_str(), requester.c_str()) == 0;
}

static bool headerMatches(const std::string& granted, const std::string& name) {
    if (granted == "*")
        return true;
    // Compares everything before the '*': "X-*" checks two characters, so "x-token" matches.
    if (!granted.empty() && granted.back() == '*')
        return strncasecmp(granted.c_str(), name.c_str(), granted.size() - 1) == 0;
    return strcasecmp(granted.c_str(), name.c_str()) == 0;
}

bool PolicyFile::allows(int kind, const std::string& requesterDomain, bool insecureRequester,
                        const std::vector<std::string>& headerNames, int port) const {
    // A port above zero marks a socket request, which only a socket file can grant. A file served
    // from port 1024 or higher grants no port below 1024, whatever its entries say.
    if (port > 0 && (scheme() != kSocket || (port < 1024 && servedPort >= 1024)))
        return false;
    // One entry has to meet all conditions by itself; the headers of one grant and the domain of
    // another are not combined.
    for (const PolicyEntry& e : entries(kind)) {
        if (insecureRequester && !e.allowInsecure)
            continue;
        if (port > 0) {
            bool inRange = false;
            for (const PolicyEntry::Range& r : e.ports)
                inRange = inRange || r.all || (port >= r.low && port <= r.high);
            if (!inRange)
                continue;
        }
        // Each requested header needs a match in this entry. With no names asked for the test
        // passes, which is the case of a plain access check.
        bool allHeaders = true;
        for (const std::string& h : headerNames) {
            bool one = false;
            for (const std::string& g : e.headers)
                one = one || headerMatches(g, h);
            allHeaders = allHeaders && one;
        }
        if (!allHeaders)
            continue;
        if (domainMatches(e.domain, requesterDomain))
            return true;
    }
    return false;
}

// The position in the list is the value, so the order must agree with the kMeta constants. The
// loop starts at 1, so empty text is unknown and gives -1.
static int metaValue(const std::string& v) {
    static const char* const kNames[] = {"", "all", "by-content-type", "by-ftp-filename", "master-only", "none"};
    for (int i = 1; i <= 5; i++)
        if (v == kNames[i])
            return i;
    return -1;
}

// Values outside the table, such as -1, read as "unset".
const char* metaPolicyName(int v) {
    static const char* const kNames[] = {"unset", "all", "by-content-type", "by-ftp-filename", "master-only", "none"};
    return v >= 0 && v <= 5 ? kNames[v] : "unset";
}

// Acts on state shared by the domain's files, so only the master file may set it. The value must
// also suit the scheme: by-content-type needs HTTP or HTTPS, by-ftp-filename needs FTP.
void PolicyFile::applySiteControl(const std::string& value) {
    if (!isMaster) {
        log_.add(kMsgSiteControlNonMaster, PolicyLogKind::kWarning, {url});
        return;
    }
    int v = metaValue(value);
    int sch = scheme();
    // Tested before the check for unknown values, as metaValue returns -1 for this word too and it
    // would be logged with the wrong message.
    if (value == "none-this-response") {
        log_.add(kMsgMetaBadThisResponse, PolicyLogKind::kError, {url});
        return;
    }
    if (v < 0) {
        log_.add(kMsgMetaFileUnknown, PolicyLogKind::kError, {url, value});
        return;
    }
    if (v == kMetaByContentType && sch != kHttp && sch != kHttps) {
        log_.add(kMsgMetaBadByType, PolicyLogKind::kError, {url});
        return;
    }
    if (v == kMetaByFtpFilename && sch != kFtp) {
        log_.add(kMsgMetaBadByFtp, PolicyLogKind::kError, {url});
        return;
    }
    // Socket files and the others keep separate meta-policies; the references pick the pair that
    // the code below changes.
    int& meta = sch == kSocket ? domain_.socketMeta : domain_.httpMeta;
    int& source = sch == kSocket ? domain_.socketSource : domain_.httpSource;
    // The first setting stands. A value that came from a response header is not replaced, and a
    // differing one here is only logged.
    if (meta == kMetaUnset) {
        meta = v;
        source = kSourceSiteControl;
        // Lets decideByMetaPolicy tell a "none" declared by this file from one that came from
        // elsewhere.
        ownSiteControl_ = true;
    } else if (source == kSourceHeader && meta != v) {
        log_.add(kMsgMetaFilePrev, PolicyLogKind::kError, {value, url, metaPolicyName(meta)});
    }
}

// True means that this one response is to be ignored; in that case the domain's meta-policy has
// not been touched. False covers the rest, including a header without any usable value.
bool PolicyFile::applyMetaPolicyHeader(const std::string& value) {
    int best = -1;
    bool conflict = false;
    size_t start = 0;
    while (start < value.size()) {
        // Spaces and commas both separate, so ", " yields an empty item that is skipped.
        size_t end = value.find_first_of(" ,", start);
        std::string item = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? value.size() : end + 1;
        if (item.empty())
            continue;
        if (item == "none-this-response") {
            log_.add(kMsgNoneThisResponse, PolicyLogKind::kError, {finalUrl.empty() ? url : finalUrl});
            return true;
        }
        int v = metaValue(item);
        if (v == kMetaByFtpFilename) {
            log_.add(kMsgMetaHeaderFtp, PolicyLogKind::kError, {url});
            continue;
        }
        if (v < 0) {
            log_.add(kMsgMetaHeaderUnknown, PolicyLogKind::kError, {url, item});
            continue;
        }
        if (best >= 0 && v != best)
            conflict = true;
        // The highest value wins, whatever the order: "all,master-only" gives 4, master-only, and
        // sets the conflict flag. Repeating one value is no conflict.
        best = std::max(best, v);
    }
    if (conflict)
        log_.add(kMsgMetaHeaderConflict, PolicyLogKind::kError, {url, value});
    if (best < 0)
        return false;
    // Among headers of several responses the value can only rise. A lower one is logged and the
    // earlier kept.
    if (domain_.httpSource == kSourceHeader && best < domain_.httpMeta) {
        log_.add(kMsgMetaHeaderPrev, PolicyLogKind::kError, {metaPolicyName(best), url, metaPolicyName(domain_.httpMeta)});
        return false;
    }
    // A header replaces a value from any other source, even a higher one; a difference is logged
    // before the old value is lost.
    if (domain_.httpMeta != kMetaUnset && domain_.httpMeta != best)
        log_.add(kMsgMetaHeaderPrev, PolicyLogKind::kError, {metaPolicyName(best), url, metaPolicyName(domain_.httpMeta)});
    domain_.httpMeta = best;
    domain_.httpSource = kSourceHeader;
    return false;
}

// The flag belongs to the caller and limits the warning to one for as long as the caller keeps it.
// The meta-policy is set on each call, over whatever was there.
void PolicyFile::applyNoHeadersRule(bool& warnedOnce) {
    if (!warnedOnce) {
        log_.add(kMsgNoHeaders, PolicyLogKind::kWarning, {});
        warnedOnce = true;
    }
    domain_.httpMeta = kMetaAll;
    domain_.httpSource = kSourceNoHeaders;
}

// Compares the whole text without regard to case, so a type with parameters such as a charset does
// not match.
static bool isPolicyContentType(const std::string& type) {
    return strcasecmp(type.c_str(), "text/x-cross-domain-policy") == 0 ||
           strcasecmp(type.c_str(), "text/cross-domain-policy") == 0;
}

// The last resort when no header, site-control or missing-headers rule has set a value. It has to
// run before decideByMetaPolicy, which accepts nothing under an unset meta-policy.
void PolicyFile::settleDefaultMetaPolicy(const std::string& host) {
    if (domain_.httpMeta != kMetaUnset)
        return;
    if (isPolicyContentType(contentType)) {
        domain_.httpMeta = kMetaByContentType;
        domain_.httpSource = kSourceContentType;
        log_.add(kMsgMetaImplicit, PolicyLogKind::kWarning, {host, url});
    } else {
        domain_.httpMeta = kMetaMasterOnly;
        domain_.httpSource = kSourceDefault;
        log_.add(kMsgMetaDefault, PolicyLogKind::kWarning, {host});
    }
}

// Settles state from httpMeta alone; socketMeta is not consulted here.
void PolicyFile::decideByMetaPolicy() {
    int meta = domain_.httpMeta;
    bool accept = false;
    switch (meta) {
    case kMetaAll: accept = true; break;
    case kMetaByContentType: accept = isPolicyContentType(contentType); break;
    case kMetaByFtpFilename: {
        const std::string& u = finalUrl.empty() ? url : finalUrl;
        // The last path component has to be exactly this name, in any directory:
        // "/pub/crossdomain.xml" passes, while "/my-crossdomain.xml" does not.
        size_t slash = u.rfind('/');
        accept = slash != std::string::npos && u.substr(slash) == "/crossdomain.xml";
        break;
    }
    case kMetaMasterOnly: accept = isMaster; break;
    default: accept = false; break;
    }
    if (accept) {
        state = kAccepted;
        log_.add(kMsgGoodPolicyFile, PolicyLogKind::kOk, {url});
        return;
    }
    state = kRejected;
    // Must look at the lists before they are cleared below, since the special message is meant for
    // a master file that has grants and cancels them itself.
    if (isMaster && meta == kMetaNone && ownSiteControl_ && (!access_.empty() || !headers_.empty()))
        log_.add(kMsgMasterSelfInvalidated, PolicyLogKind::kError, {url});
    else
        log_.add(kMsgMetaReject, PolicyLogKind::kError, {url, metaPolicyName(meta)});
    // allows does not look at state, so emptying the lists is what keeps a rejected file from
    // granting anything.
    access_.clear();
    headers_.clear();
}

} // namespace coreplayer
