// Hostile header texts: header blocks and their look-ups, the request
// header builder (whatever it accepts must hold no control character and
// no refused name), and the walk over request header lines.
#include "net/HttpHeaders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "net_headers: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int mode = 0; mode < 4; mode++) {
        coreplayer::HttpHeaders h(text, mode);
        std::string v;
        h.getValue("Content-Type", v);
        std::vector<std::string> names;
        h.getHeaderNames(names);
        if (h.hasHeaders())
            check(h.text().back() == '\n' || h.text().back() == '\r');
    }
    // Split the input into name/value pairs at zero bytes.
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < text.size() && pairs.size() < 64) {
        size_t a = text.find('\0', at);
        std::string name = text.substr(at, a == std::string::npos ? std::string::npos : a - at);
        at = a == std::string::npos ? text.size() : a + 1;
        size_t b = text.find('\0', at);
        std::string value = text.substr(at, b == std::string::npos ? std::string::npos : b - at);
        at = b == std::string::npos ? text.size() : b + 1;
        pairs.push_back({name, value});
    }
    coreplayer::RequestHeaderResult r = coreplayer::buildRequestHeaderText(pairs, nullptr, nullptr, false);
    size_t lines = 0;
    coreplayer::forEachRequestHeaderLine(
        r.text, nullptr, [&](const std::string& name, const std::string& value) {
            lines++;
            check(!coreplayer::isRefusedRequestHeader(name));
            for (unsigned char c : name + value)
                check(c >= 32 && c <= 126);
        });
    check(lines <= pairs.size());
    return 0;
}
