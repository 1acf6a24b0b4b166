#pragma once
// Header blocks of requests and responses, kept as text: lines of a name, a
// colon and a value. A request's headers travel as one "request header
// text": the body's content type on the first line, then each header as
// CR LF, name, ": ", value.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

class HttpHeaders {
public:
    enum Mode { kAsIs = 0, kWithContentType = 1, kCustomOnly = 2 };

    HttpHeaders() = default;
    HttpHeaders(const std::string& text, int mode);
    HttpHeaders(const char* text, int mode) : HttpHeaders(std::string(text ? text : ""), mode) {}
    virtual ~HttpHeaders() = default;
    HttpHeaders(const HttpHeaders&) = default;
    HttpHeaders& operator=(const HttpHeaders&) = default;

    bool hasHeaders() const { return has_; }
    const std::string& text() const { return text_; }
    // Every value of `name` (any case) joined by ", "; false when empty.
    bool getValue(const std::string& name, std::string& out) const;
    // Names in order; empty (and false) when a line start has no ':' after it.
    bool getHeaderNames(std::vector<std::string>& out) const;

private:
    std::string text_;
    bool has_ = false;
};

struct RequestHeaderResult {
    std::string text;          // the request header text
    bool explicitContentType = false;
    bool refused = false;      // a header or the content type was refused
    std::string refusedText;   // what was refused (name, value or content type)
};

// Builds the request header text from script name/value pairs. `filter`
// (optional) answers true for names it refuses; without it the built-in list
// of names that content may not set applies. With `stopAtRefusal` the first
// refused header ends the build (the caller throws 2096 naming
// `refusedText`); otherwise refused headers are skipped.
RequestHeaderResult buildRequestHeaderText(const std::vector<std::pair<std::string, std::string>>& pairs,
                                           const std::string* contentType,
                                           const std::function<bool(const std::string&)>& filter = nullptr,
                                           bool stopAtRefusal = true);

// Names content may never set (any case), and the "Sec-" prefix.
bool isRefusedRequestHeader(const std::string& name);
// The headers that make a request bypass the local cache.
bool isConditionalRequestHeader(const std::string& name);

// Walks the lines of a request header text: `first` gets the content-type
// line, `each` every later line that has a ':' (name, value with leading
// blanks skipped). Runs of CR and LF between lines are skipped.
void forEachRequestHeaderLine(const std::string& text, const std::function<void(const std::string&)>& first,
                              const std::function<void(const std::string&, const std::string&)>& each);

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) VexliQEL/3.4";
constexpr const char* kPlayerVersionHeader = "x-tevix-version";
constexpr const char* kPlayerVersion = "11,4,402,265";

} // namespace coreplayer
