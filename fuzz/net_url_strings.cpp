// Hostile URL texts through the URL stream's text helpers and the policy
// forms: escaping keeps every byte but blanks, the parent-step test answers
// in lax mode only what strict mode finds too, escaping and default-port
// stripping are idempotent, a sandbox URL's canonical form is its own
// canonical form and holds no parent step, and nothing crashes or loops.
#include "net/PolicyFileManager.h"
#include "net/UrlStrings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "net_url_strings: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string escaped = coreplayer::escapeUrlForRequest(text);
    check(escaped.find(' ') == std::string::npos);
    check(escaped.size() <= text.size() * 3);
    check(coreplayer::escapeUrlForRequest(escaped) == escaped);
    // Lax mode only reports climbs above the start, which strict mode (when
    // no '?' cuts its scan short) reports too.
    if (coreplayer::hasDotDotSegment(text, false) && text.find('?') == std::string::npos)
        check(coreplayer::hasDotDotSegment(text, true));
    std::string stripped = coreplayer::stripDefaultPort(text);
    check(coreplayer::stripDefaultPort(stripped) == stripped);
    coreplayer::percentDecode(text);
    for (const std::string& c :
         {coreplayer::canonicalizeSandboxUrl(text), coreplayer::canonicalizeSandboxUrl("app:/" + text),
          coreplayer::resolveSandboxUrl(text, "app:/sub/Movie.swf")}) {
        if (c.empty())
            continue;
        // (A name holding a backslash reads as two segments to the test.)
        if (c.find("%5C") == std::string::npos)
            check(!coreplayer::hasDotDotSegment(c, true));
        std::string plain = c.substr(0, c.find('?'));
        check(coreplayer::canonicalizeSandboxUrl(plain) == plain);
    }
    coreplayer::PolicyFileManager::directoryOf(text);
    coreplayer::PolicyFileManager::masterUrlOf(text);
    coreplayer::PolicyFileManager::governedForm(text);
    return 0;
}
