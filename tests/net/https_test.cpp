// HTTPS through nginx with a certificate made for the test: verification
// stays on, so the load fails until the certificate is trusted, and a large
// binary body then arrives whole.
#include "net/URLStream.h"
#include "nginx_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// Fetches files from a local nginx over TLS and checks which certificates let the body through.
// Collect drives one request: run prepares and starts it, then keeps servicing the provider until
// a callback sets done or twenty seconds pass, while onData counts and sums the bytes. The trusted
// certificate file is a shared option in NetOptions, so the tests clear it before a run that must
// not trust the server and again after use.
class Collect : public URLStream {
public:
    size_t bytes = 0;
    uint64_t sum = 0;
    // done without ok is a failed load; neither set after run means that the time ran out or the
    // start failed.
    bool done = false, ok = false;
    void onData(const uint8_t* b, size_t n) override {
        for (size_t i = 0; i < n; i++)
            sum += b[i];
        bytes += n;
    }
    void onComplete() override { done = ok = true; }
    void onFail() override { done = true; }
    void run(const std::string& url, const std::string& accepted = std::string()) {
        URLStreamRequest r;
        r.url = url;
        // The DER bytes of one certificate; empty asks for normal verification.
        r.acceptedCertificate = accepted;
        provider().prepare(r);
        ASSERT_TRUE(provider().start());
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until)
            provider().waitAndService(20);
    }
};

TEST(HttpsTest, VerificationStaysOnAndTrustedPeersServe) {
    char tmpl[] = "/tmp/qelhttpsrootXXXXXX";
    std::string root = mkdtemp(tmpl);
    {
        std::ofstream f(root + "/big.bin", std::ios::binary);
        for (int i = 0; i < 3000000; i++)
            f.put(char(i % 256));
    }
    NginxPeer nginx(root, true);
    ASSERT_GT(nginx.port(), 0);
    std::string url = "https://127.0.0.1:" + std::to_string(nginx.port()) + "/big.bin";

    NetOptions::shared().caFile.clear();
    Collect untrusted;
    untrusted.run(url);
    EXPECT_TRUE(untrusted.done);
    EXPECT_FALSE(untrusted.ok);
    EXPECT_EQ(untrusted.provider().errorCode(), -1202);
    EXPECT_EQ(untrusted.bytes, 0u);

    NetOptions::shared().caFile = nginx.certificate();
    Collect trusted;
    trusted.run(url);
    // Reset at once, as later runs in this process read the same option.
    NetOptions::shared().caFile.clear();
    EXPECT_TRUE(trusted.ok);
    EXPECT_EQ(trusted.provider().statusCode(), 200u);
    EXPECT_EQ(trusted.bytes, 3000000u);
    // The file repeats 0 to 255: 3000000 bytes are 11718 full rounds of 32640 each and a rest of 0
    // to 191, which adds 18336, together 382493856.
    EXPECT_EQ(trusted.sum, uint64_t(3000000 / 256) * (255 * 256 / 2) + (3000000 % 256) * ((3000000 % 256) - 1) / 2);

    // The certificate names 127.0.0.1, not "localhost": refused even when trusted.
    NetOptions::shared().caFile = nginx.certificate();
    Collect wrongName;
    wrongName.run("https://localhost:" + std::to_string(nginx.port()) + "/big.bin");
    NetOptions::shared().caFile.clear();
    EXPECT_FALSE(wrongName.ok);
    // rmdir removes only an empty folder, so the file goes first.
    std::remove((root + "/big.bin").c_str());
    rmdir(root.c_str());
}

// Converts a PEM file with the openssl tool, which writes the result beside it, and returns the
// bytes, or an empty string when the command fails.
std::string derOf(const std::string& pem) {
    std::string der = pem + ".der";
    std::string cmd = "openssl x509 -in '" + pem + "' -outform DER -out '" + der + "'";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    std::ifstream in(der, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A certificate the user accepted at a web view's alert passes in place of
// verification, whatever name the URL uses; any other server's certificate
// still fails.
TEST(HttpsTest, AnAcceptedCertificatePassesAndNoOther) {
    char tmpl[] = "/tmp/qelhttpsrootXXXXXX";
    std::string root = mkdtemp(tmpl);
    {
        std::ofstream f(root + "/page.html", std::ios::binary);
        f << "<title>accepted</title>";
    }
    // Both servers offer the same folder, so what sets b apart is its certificate, which has to
    // differ from that of a.
    NginxPeer a(root, true), b(root, true);
    ASSERT_GT(a.port(), 0);
    ASSERT_GT(b.port(), 0);
    std::string derA = derOf(a.certificate());
    ASSERT_FALSE(derA.empty());
    NetOptions::shared().caFile.clear();
    std::string pathA = ":" + std::to_string(a.port()) + "/page.html";

    Collect accepted;
    accepted.run("https://127.0.0.1" + pathA, derA);
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.bytes, 23u);

    Collect otherName; // the user accepted the certificate, not its name
    otherName.run("https://localhost" + pathA, derA);
    EXPECT_TRUE(otherName.ok);

    Collect otherServer;
    otherServer.run("https://127.0.0.1:" + std::to_string(b.port()) + "/page.html", derA);
    EXPECT_TRUE(otherServer.done);
    EXPECT_FALSE(otherServer.ok);
    EXPECT_EQ(otherServer.bytes, 0u);

    Collect plain; // without it, verification as always
    plain.run("https://127.0.0.1" + pathA);
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.provider().errorCode(), -1202);
    std::remove((root + "/page.html").c_str());
    rmdir(root.c_str());
}

} // namespace
