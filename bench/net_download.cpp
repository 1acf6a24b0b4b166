// A 100 MB download from nginx on loopback: through the URL stream into a
// byte buffer chain (what the script URLStream does), beside the curl
// program fetching the same file in the same run.
#include "net/ByteBufferChain.h"
#include "net/URLStream.h"
#include "tests/net/nginx_peer.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

using namespace coreplayer;

namespace {

// 104857600 bytes, a whole number of the 1 MiB blocks Server writes (100 of them), so the file's
// length equals the byte count the benchmarks report.
constexpr size_t kSize = size_t(100) << 20;

struct Server {
    std::string root;
    std::unique_ptr<qelnettest::NginxPeer> nginx;
    Server() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/qelbenchXXXXXX";
        root = mkdtemp(tmpl);
        std::ofstream f(root + "/file.bin", std::ios::binary);
        std::string block(1 << 20, 'x');
        for (size_t i = 0; i < kSize / block.size(); i++)
            f.write(block.data(), long(block.size()));
        // Flushes the last buffered bytes before nginx starts; the stream itself lives until the
        // constructor returns.
        f.close();
        nginx = std::make_unique<qelnettest::NginxPeer>(root, false);
    }
    ~Server() {
        // The member would otherwise outlive this body, and the file would be removed while the
        // peer still existed.
        nginx.reset();
        std::remove((root + "/file.bin").c_str());
        rmdir(root.c_str());
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(nginx->port()) + "/file.bin"; }
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops,
// so writing the file is not measured.
Server& server() {
    static Server s;
    return s;
}

class IntoChain : public URLStream {
public:
    ByteBufferChain chain;
    std::vector<uint8_t> scratch;
    bool done = false;
    void onData(const uint8_t* b, size_t n) override {
        chain.write(b, uint32_t(n));
        // The reader keeps up, as content reading bytesAvailable would.
        scratch.resize(chain.available());
        chain.read(scratch.data(), chain.available());
    }
    void onComplete() override { done = true; }
    // Failure must set the flag too, or the service loop in URLStreamIntoChain would keep waiting.
    void onFail() override { done = true; }
};

void URLStreamIntoChain(benchmark::State& state) {
    Server& s = server();
    if (s.nginx->port() == 0) {
        state.SkipWithError("nginx did not start");
        return;
    }
    for (auto _ : state) {
        IntoChain c;
        URLStreamRequest r;
        r.url = s.url();
        c.provider().prepare(r);
        c.provider().start();
        while (!c.done)
            c.provider().waitAndService(5);
        if (c.provider().statusCode() != 200)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}
BENCHMARK(URLStreamIntoChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void CurlProgram(benchmark::State& state) {
    Server& s = server();
    std::string cmd = "curl -s -o /dev/null '" + s.url() + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}
// Wall time is what makes the two rates comparable: curl works in a child process, whose CPU time
// is not this thread's.
BENCHMARK(CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
