// Hostile RTMPT tunnel answers: the poll code and the RTMP bytes of
// "/send" and "/idle" answers, the session line of "/open/1", the address
// of "/tcs/ident2" and the pipeline limit header. Every input gives a
// bounded result or a refusal: an even poll code or an empty answer never
// passes, a session id never holds a line end or more than 32 bytes.
#include "net/NetAddress.h"
#include "net/rtmp/RtmptTunnel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmpt_answers: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace coreplayer;
    std::string body(reinterpret_cast<const char*>(data), size);
    int interval = -1;
    std::string bytes;
    bool ok = rtmpt::parseAnswer(body, interval, bytes);
    check(ok == (!body.empty() && (uint8_t(body[0]) & 1)));
    if (ok) {
        check(interval >= 0 && interval <= 4064 && interval % 32 == 0);
        check(bytes == body.substr(1));
    }
    std::string id = rtmpt::firstLine(body, 32);
    check(id.size() <= 32 && id.find('\n') == std::string::npos);
    check(body.compare(0, id.size(), id) == 0);
    std::string address = rtmpt::identAddress(body);
    if (!address.empty()) {
        NetAddress a;
        std::string bare = address.front() == '[' ? address.substr(1, address.size() - 2) : address;
        check(a.parse(bare, false));
    }
    return 0;
}
