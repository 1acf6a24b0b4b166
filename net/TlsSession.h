#pragma once
// TLS over a connected TCP descriptor (OpenSSL): the client handshake with
// the server's certificate verified against the system's trust store, the
// process's extra trust file and certificates the caller adds, then
// non-blocking reads and writes. The results of a connection attempt are
// the connection result codes script sees.
#include "api/display/NetService.h"

#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

enum TlsResult : int {
    kTlsOk = 0,
    kTlsNotAvailable = 1,
    kTlsNoConnection = 2,
    kTlsHandshakeFailed = 3,
    kTlsApiFailure = 4,
    kTlsCertExpired = 5,
    kTlsPrincipalMismatch = 6,
    kTlsUntrustedSigners = 7,
    kTlsCertRevoked = 8,
    kTlsCertInvalid = 9,
    kTlsInvalidChain = 10,
    kTlsCertNotYetValid = 11,
    kTlsCertApiError = 12,
};

struct TlsSettings {
    std::string caFile; // PEM trust anchors beside the system's; empty: none
};

class TlsSession {
public:
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake on `fd` (connected, blocking) for `host` (a name
    // or an IP literal the certificate must name). Null unless the server
    // was verified; `result` holds the code either way and `peer` the
    // server's certificate (DER) when it sent one.
    static std::unique_ptr<TlsSession> open(int fd, const std::string& host, const TlsSettings& settings,
                                            int& result, std::string& peer);

    // On a non-blocking descriptor: the bytes moved, 0 when it would block,
    // -1 at the end of the stream, -2 on an error.
    long read(void* into, size_t length);
    long write(const void* bytes, size_t length);
    // Bytes decrypted and waiting inside the session.
    bool hasBuffered() const;

private:
    explicit TlsSession(void* ssl) : ssl_(ssl) {}
    void* ssl_;
};

// Makes every handshake of an OpenSSL client context (libcurl's) accept
// exactly the server certificate `der` and nothing else, in place of the
// usual verification: a certificate the user chose to trust. `der` must
// outlive the context. False when OpenSSL cannot be reached.
bool acceptOnlyCertificate(void* sslContext, const std::string* der);

// The result code for a certificate verification error.
int tlsResultForVerifyError(long error);

// The fields of a DER certificate; false when it does not parse.
bool parseCertificate(const std::string& der, NetCertificate& out);

} // namespace coreplayer
