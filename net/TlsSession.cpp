#include "net/TlsSession.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

namespace coreplayer {

namespace {

X509* fromDer(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(x); // bytes after the certificate: not one certificate
        return nullptr;
    }
    return x;
}

std::string toDer(X509* x) {
    unsigned char* out = nullptr;
    int n = i2d_X509(x, &out);
    std::string der;
    if (n > 0)
        der.assign(reinterpret_cast<const char*>(out), size_t(n));
    OPENSSL_free(out);
    return der;
}

// What the verification of one handshake saw.
struct VerifyState {
    const TlsSettings* settings = nullptr;
    long error = X509_V_OK;
    bool ran = false;
    std::string leaf;
};

// Verifies the server's chain with the caller's chain-building certificates
// offered beside those the server sent.
int verifyChain(X509_STORE_CTX* ctx, void* arg) {
    if (!arg)
        return 0; // only the handshake verifies; renegotiation is off
    VerifyState& state = *static_cast<VerifyState*>(arg);
    state.ran = true;
    if (X509* leaf = X509_STORE_CTX_get0_cert(ctx))
        state.leaf = toDer(leaf);
    STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ctx);
    STACK_OF(X509)* untrusted = sent ? sk_X509_dup(sent) : sk_X509_new_null();
    std::vector<X509*> added;
    for (const std::string& der : state.settings->chain)
        if (X509* x = fromDer(der)) {
            added.push_back(x);
            sk_X509_push(untrusted, x);
        }
    X509_STORE_CTX_set0_untrusted(ctx, untrusted);
    int ok = X509_verify_cert(ctx);
    X509_STORE_CTX_set0_untrusted(ctx, sent);
    sk_X509_free(untrusted);
    for (X509* x : added)
        X509_free(x);
    state.error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
    if (ok != 1 && state.error == X509_V_OK)
        state.error = X509_V_ERR_UNSPECIFIED;
    return ok == 1 ? 1 : 0;
}

bool isIpLiteral(const std::string& host) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    if (!ip)
        return false;
    ASN1_OCTET_STRING_free(ip);
    return true;
}

} // namespace

int tlsResultForVerifyError(long error) {
    switch (error) {
    case X509_V_OK: return kTlsOk;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED: return kTlsCertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID: return kTlsCertNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH: return kTlsPrincipalMismatch;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return kTlsUntrustedSigners;
    case X509_V_ERR_CERT_REVOKED: return kTlsCertRevoked;
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED: return kTlsInvalidChain;
    default: return kTlsCertInvalid;
    }
}

TlsSession::~TlsSession() { SSL_free(static_cast<SSL*>(ssl_)); }

std::unique_ptr<TlsSession> TlsSession::open(int fd, const std::string& host, const TlsSettings& settings,
                                             int& result, std::string& peer) {
    result = kTlsApiFailure;
    // The session writes with write(): a peer gone must not end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] {
        struct sigaction old {};
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    if (!settings.caFile.empty())
        SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    // A certificate the caller trusts is an anchor even when it is not a root.
    if (!settings.trusted.empty())
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    for (const std::string& der : settings.trusted)
        if (X509* x = fromDer(der)) {
            X509_STORE_add_cert(store, x);
            X509_free(x);
        }
    VerifyState state;
    state.settings = &settings;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, verifyChain, &state);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx); // the session holds its own reference
    if (!ssl)
        return nullptr;
    SSL_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    bool named;
    if (isIpLiteral(name)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
    } else {
        named = X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) == 1;
        SSL_set_tlsext_host_name(ssl, name.c_str());
    }
    if (!named || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    ERR_clear_error();
    int handshake = SSL_connect(ssl);
    SSL_CTX_set_cert_verify_callback(SSL_get_SSL_CTX(ssl), verifyChain, nullptr); // `state` ends here
    peer = state.leaf;
    if (handshake == 1 && state.ran && state.error == X509_V_OK) {
        result = kTlsOk;
        ERR_clear_error();
        return std::unique_ptr<TlsSession>(new TlsSession(ssl));
    }
    result = state.ran && state.error != X509_V_OK ? tlsResultForVerifyError(state.error) : kTlsHandshakeFailed;
    SSL_free(ssl);
    ERR_clear_error();
    return nullptr;
}

long TlsSession::read(void* into, size_t length) {
    SSL* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    int n = SSL_read(ssl, into, int(length > 1 << 30 ? 1 << 30 : length));
    if (n > 0)
        return n;
    switch (SSL_get_error(ssl, n)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return 0;
    case SSL_ERROR_ZERO_RETURN: return -1;
    case SSL_ERROR_SYSCALL:
        // A peer that closes without a close alert ends the stream too.
        return errno == 0 || errno == ECONNRESET ? -1 : -2;
    default: return ERR_peek_last_error() == 0 ? -1 : -2;
    }
}

long TlsSession::write(const void* bytes, size_t length) {
    SSL* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    int n = SSL_write(ssl, bytes, int(length > 1 << 30 ? 1 << 30 : length));
    if (n > 0)
        return n;
    int e = SSL_get_error(ssl, n);
    return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -2;
}

bool TlsSession::hasBuffered() const { return SSL_pending(static_cast<SSL*>(ssl_)) > 0; }

namespace {

std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string oidText(const ASN1_OBJECT* o) {
    char buf[128];
    int n = o ? OBJ_obj2txt(buf, sizeof buf, o, 1) : 0;
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

std::string entry(const X509_NAME* name, int nid) {
    int i = X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0)
        return "";
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    std::string out = n > 0 ? std::string(reinterpret_cast<const char*>(utf8), size_t(n)) : std::string();
    OPENSSL_free(utf8);
    return out;
}

NetDistinguishedName nameOf(const X509_NAME* name) {
    NetDistinguishedName d;
    if (!name)
        return d;
    d.commonName = entry(name, NID_commonName);
    d.organizationName = entry(name, NID_organizationName);
    d.organizationalUnitName = entry(name, NID_organizationalUnitName);
    d.localityName = entry(name, NID_localityName);
    d.stateOrProvinceName = entry(name, NID_stateOrProvinceName);
    d.countryName = entry(name, NID_countryName);
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
        char* text = nullptr;
        long n = BIO_get_mem_data(bio, &text);
        if (n > 0)
            d.text.assign(text, size_t(n));
        BIO_free(bio);
    }
    return d;
}

double millis(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    return double(timegm(&tm)) * 1000.0;
}

} // namespace

bool parseCertificate(const std::string& der, NetCertificate& out) {
    X509* x = fromDer(der);
    if (!x)
        return false;
    out = NetCertificate();
    out.encoded = der;
    out.version = int(X509_get_version(x)) + 1;
    if (BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr)) {
        if (char* h = BN_bn2hex(serial)) {
            out.serialNumber = h;
            OPENSSL_free(h);
        }
        BN_free(serial);
    }
    const X509_ALGOR* sig = X509_get0_tbs_sigalg(x);
    const ASN1_OBJECT* sigOid = nullptr;
    int paramType = 0;
    const void* param = nullptr;
    X509_ALGOR_get0(&sigOid, &paramType, &param, sig);
    out.signatureAlgorithmOID = oidText(sigOid);
    if (paramType != V_ASN1_UNDEF && param) {
        ASN1_TYPE* t = ASN1_TYPE_new();
        if (t && ASN1_TYPE_set1(t, paramType, param) == 1) {
            unsigned char* p = nullptr;
            int n = i2d_ASN1_TYPE(t, &p);
            if (n > 0)
                out.signatureAlgorithmParams.assign(reinterpret_cast<const char*>(p), size_t(n));
            OPENSSL_free(p);
        }
        ASN1_TYPE_free(t);
    } else if (paramType == V_ASN1_NULL) {
        out.signatureAlgorithmParams = std::string("\x05\x00", 2);
    }
    out.issuer = nameOf(X509_get_issuer_name(x));
    out.subject = nameOf(X509_get_subject_name(x));
    out.validNotBefore = millis(X509_get0_notBefore(x));
    out.validNotAfter = millis(X509_get0_notAfter(x));
    if (X509_PUBKEY* key = X509_get_X509_PUBKEY(x)) {
        ASN1_OBJECT* keyOid = nullptr;
        const unsigned char* keyBytes = nullptr;
        int keyLength = 0;
        if (X509_PUBKEY_get0_param(&keyOid, &keyBytes, &keyLength, nullptr, key) == 1) {
            out.subjectPublicKeyAlgorithmOID = oidText(keyOid);
            out.subjectPublicKey = hex(keyBytes, size_t(keyLength));
        }
    }
    const ASN1_BIT_STRING* issuerUid = nullptr;
    const ASN1_BIT_STRING* subjectUid = nullptr;
    X509_get0_uids(x, &issuerUid, &subjectUid);
    if (issuerUid)
        out.issuerUniqueID = hex(ASN1_STRING_get0_data(issuerUid), size_t(ASN1_STRING_length(issuerUid)));
    if (subjectUid)
        out.subjectUniqueID = hex(ASN1_STRING_get0_data(subjectUid), size_t(ASN1_STRING_length(subjectUid)));
    X509_free(x);
    return true;
}

} // namespace coreplayer
