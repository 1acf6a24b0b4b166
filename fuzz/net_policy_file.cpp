// Hostile policy documents for HTTP and socket files: parsing ends (valid or
// not) without a crash, an invalid document keeps no grant, and the grant
// test answers for every stored grant kind.
#include "net/PolicyFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "net_policy_file: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* urls[] = {"http://h/crossdomain.xml", "https://h/sub/p.xml", "xmlsocket://h:2000"};
    for (const char* url : urls) {
        coreplayer::PolicyLog log;
        coreplayer::PolicyDomain domain;
        coreplayer::PolicyFile f(log, domain);
        f.url = url;
        f.isMaster = true;
        f.servedPort = 2000;
        bool ok = f.parse(text);
        if (!ok)
            check(f.entries(0).empty() && f.entries(1).empty());
        f.allows(0, "a.example.com", true, {}, 0);
        f.allows(0, "a.example.com", false, {}, 3000);
        f.allows(1, "*", true, {"X-A", "Y"}, 0);
        coreplayer::looksLikePolicyDocument(text);
        f.applyMetaPolicyHeader(text.substr(0, 64));
    }
    return 0;
}
