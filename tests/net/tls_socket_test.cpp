// TLS connections against a Python TLS echo peer on loopback, with
// certificates the test makes with openssl: a verified round trip, the
// result code of each way verification fails, and the fields read from the
// server's certificate.
#include "net/SocketConnection.h"
#include "net/TlsSession.h"
#include "nginx_peer.h"
#include "tls_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <openssl/x509_vfy.h>
#include <thread>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// kinds records the events in order, each with a leading space, so " connect" means connected with
// no close or error seen. result stays -1 if connect fails at once, before there is a TLS result
// to read.
struct Outcome {
    std::string kinds, data;
    int result = -1;
    std::string certificate;
};

// Connects, sends `message` once connected and waits for `message` back,
// an error or 10 s.
Outcome exchange(const std::string& host, int port, const TlsSettings& settings, const std::string& message) {
    SocketConnection c;
    c.useTls(settings);
    Outcome o;
    if (!c.connect(host, port))
        return o;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;
    // Success ends the loop by size, once as many bytes came back as were sent. An empty message
    // would therefore end it before the first poll.
    while (!ended && std::chrono::steady_clock::now() < until && o.data.size() < message.size()) {
        // flush and poll alternate on one thread, so a large message can go out while its echo
        // comes in. Sending everything before reading could stall both ends once the buffers
        // between them fill up.
        c.flush();
        std::vector<SocketConnection::Event> events;
        c.poll(events);
        for (auto& e : events) {
            switch (e.kind) {
            case SocketConnection::Event::kConnect:
                o.kinds += " connect";
                c.write(message.data(), message.size());
                break;
            // The echo may arrive in several pieces, so the bytes are appended until the size
            // matches.
            case SocketConnection::Event::kData: o.data += e.bytes; break;
            case SocketConnection::Event::kClose: o.kinds += " close"; ended = true; break;
            case SocketConnection::Event::kError: o.kinds += " error"; ended = true; break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read from the connection before it is destroyed on return, and after errors too, since
    // refused handshakes are judged by these two values.
    o.result = c.tlsResult();
    o.certificate = c.peerCertificate();
    return o;
}

TEST(TlsSocketTest, VerifiedRoundTripAndRefusals) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    // This peer sends the leaf without the intermediate that signed it. A client that knows only
    // the root can't link the two, which gives the incomplete chain case.
    PeerProcess leafOnly(tlsPeerCommand(certs.path("leaf.pem"), certs.path("leaf.key")));
    PeerProcess withChain(tlsPeerCommand(certs.path("chain.pem"), certs.path("leaf.key")));
    PeerProcess selfSigned(tlsPeerCommand(certs.path("self.pem"), certs.path("self.key")));
    ASSERT_GT(leafOnly.port(), 0);
    ASSERT_GT(withChain.port(), 0);
    ASSERT_GT(selfSigned.port(), 0);

    TlsSettings none;
    TlsSettings rootFile;
    rootFile.caFile = certs.path("root.pem");
    TlsSettings selfTrusted;
    selfTrusted.caFile = certs.path("self.pem");

    struct Case {
        const char* name;
        const std::string host;
        int port;
        // A reference, so the three settings objects above must outlive the table.
        const TlsSettings& settings;
        int result;
    } cases[] = {
        {"the server sends its chain", "127.0.0.1", withChain.port(), rootFile, kTlsOk},
        {"a self-signed server trusted", "127.0.0.1", selfSigned.port(), selfTrusted, kTlsOk},
        {"an incomplete chain", "127.0.0.1", leafOnly.port(), rootFile, kTlsUntrustedSigners},
        {"nothing trusted", "127.0.0.1", withChain.port(), none, kTlsUntrustedSigners},
        {"a self-signed server", "127.0.0.1", selfSigned.port(), none, kTlsUntrustedSigners},
        {"the wrong host name", "localhost", withChain.port(), rootFile, kTlsPrincipalMismatch},
        {"nothing listens", "127.0.0.1", freeLoopbackPort(), rootFile, kTlsNoConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = exchange(c.host, c.port, c.settings, "hello over tls\n");
        EXPECT_EQ(o.result, c.result);
        if (c.result == kTlsOk) {
            EXPECT_EQ(o.kinds, " connect");
            EXPECT_EQ(o.data, "hello over tls\n");
        } else {
            // The error comes without a connect event before it. Since exchange writes only on
            // connect, the message is never sent to a server that fails verification.
            EXPECT_EQ(o.kinds, " error");
            EXPECT_EQ(o.data, "");
        }
        // With no connection there was no handshake and so no certificate to show.
        if (c.result != kTlsNoConnection) {
            EXPECT_FALSE(o.certificate.empty()); // refused servers still show what they sent
        }
    }
}

TEST(TlsSocketTest, LargeTransfersBothWays) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    PeerProcess peer(tlsPeerCommand(certs.path("chain.pem"), certs.path("leaf.key")));
    ASSERT_GT(peer.port(), 0);
    TlsSettings s;
    s.caFile = certs.path("root.pem");
    std::string big;
    // 1 MiB in a pattern that repeats every 251 bytes: 0, 7, 14 and so on, with i = 36 giving 252
    // % 251 = 1. As 251 is prime, losing or repeating a block of a power of two bytes shifts the
    // pattern and makes the comparison fail.
    for (int i = 0; i < 1 << 20; i++)
        big += char(i * 7 % 251);
    Outcome o = exchange("127.0.0.1", peer.port(), s, big);
    EXPECT_EQ(o.result, kTlsOk);
    // Compared inside EXPECT_TRUE so that a failure prints the received size and not two strings
    // of 1 MiB.
    EXPECT_TRUE(o.data == big) << o.data.size();
}

TEST(TlsSocketTest, CertificateFields) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    NetCertificate c;
    ASSERT_TRUE(parseCertificate(certs.bytes("leaf.der"), c));
    EXPECT_EQ(c.version, 3);
    // The serial number set when the leaf was signed, 0x1234ABCD, comes back as uppercase hex
    // without a prefix.
    EXPECT_EQ(c.serialNumber, "1234ABCD");
    EXPECT_EQ(c.subject.commonName, "127.0.0.1");
    EXPECT_EQ(c.subject.organizationName, "QEL Echo");
    EXPECT_EQ(c.subject.organizationalUnitName, "Sockets");
    EXPECT_EQ(c.subject.localityName, "Oslo");
    EXPECT_EQ(c.subject.stateOrProvinceName, "Oslo");
    EXPECT_EQ(c.subject.countryName, "NO");
    // The text lists the name's parts in reverse: the certificate was made with CN first and C
    // last.
    EXPECT_EQ(c.subject.text, "C=NO,ST=Oslo,L=Oslo,OU=Sockets,O=QEL Echo,CN=127.0.0.1");
    EXPECT_EQ(c.issuer.commonName, "QEL Test Intermediate");
    // The intermediate's subject has no locality, and a missing part reads as an empty string.
    EXPECT_EQ(c.issuer.localityName, "");
    EXPECT_EQ(c.signatureAlgorithmOID, "1.2.840.113549.1.1.11"); // sha256WithRSAEncryption
    // The parameters are a DER NULL, bytes 05 00. The explicit length 2 is needed because the zero
    // byte would otherwise end the string early.
    EXPECT_EQ(c.signatureAlgorithmParams, std::string("\x05\x00", 2));
    EXPECT_EQ(c.subjectPublicKeyAlgorithmOID, "1.2.840.113549.1.1.1");
    // Hex of the DER header: 30 is a sequence, 82 says two length bytes follow, and 010A is a
    // length of 266 bytes.
    EXPECT_EQ(c.subjectPublicKey.substr(0, 8), "3082010A"); // a 2048-bit RSA key's sequence
    EXPECT_EQ(c.issuerUniqueID, "");
    EXPECT_EQ(c.encoded, certs.bytes("leaf.der"));
    // Validity times are in milliseconds since 1970, so one day is 86400000. The leaf was just
    // made for two days, hence more than one day left and a span of at most two, with a second of
    // slack.
    double now = double(time(nullptr)) * 1000;
    EXPECT_LE(c.validNotBefore, now);
    EXPECT_GT(c.validNotAfter, now + 86400000.0);
    EXPECT_LE(c.validNotAfter - c.validNotBefore, 2 * 86400000.0 + 1000);

    // Not a certificate: truncated, trailing bytes, empty.
    std::string der = certs.bytes("leaf.der");
    // The added "x" shows that a complete certificate at the start isn't enough: the input must
    // end where the certificate does.
    for (const std::string& bad : {der.substr(0, der.size() / 2), der + "x", std::string()})
        EXPECT_FALSE(parseCertificate(bad, c));
}

TEST(TlsSocketTest, VerificationErrorsMapToResults) {
    struct {
        // long is the type in which OpenSSL reports a verify result.
        long error;
        int result;
    } cases[] = {
        {X509_V_OK, kTlsOk},
        {X509_V_ERR_CERT_HAS_EXPIRED, kTlsCertExpired},
        {X509_V_ERR_CERT_NOT_YET_VALID, kTlsCertNotYetValid},
        {X509_V_ERR_HOSTNAME_MISMATCH, kTlsPrincipalMismatch},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, kTlsPrincipalMismatch},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, kTlsUntrustedSigners},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, kTlsUntrustedSigners},
        {X509_V_ERR_CERT_REVOKED, kTlsCertRevoked},
        {X509_V_ERR_INVALID_CA, kTlsInvalidChain},
        {X509_V_ERR_PATH_LENGTH_EXCEEDED, kTlsInvalidChain},
        {X509_V_ERR_CERT_SIGNATURE_FAILURE, kTlsCertInvalid},
        {X509_V_ERR_UNSPECIFIED, kTlsCertInvalid},
    };
    // Several OpenSSL errors share one result, such as host name and IP address mismatches. The
    // unspecified error maps to kTlsCertInvalid, as a bad signature does. The error number is
    // printed to tell the rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(tlsResultForVerifyError(c.error), c.result) << c.error;
}

} // namespace
