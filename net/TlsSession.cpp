/*
 * Runs the client side of TLS on a connected descriptor and takes X.509 certificates apart,
 * calling OpenSSL through a table of function pointers filled at run time. The entry points that
 * can come first test openSslLib(); a session's own methods skip that test, because a session only
 * comes out of a successful open(). During the handshake the verification callback leaves its
 * verdict and the server's certificate in a VerifyState on open()'s stack, and open() turns that
 * into a result code. acceptOnlyCertificate() serves contexts made elsewhere and replaces the
 * chain check with a byte comparison.
 */
#include "net/TlsSession.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace coreplayer {

namespace {

// --- OpenSSL set-up ------------------------------------------------------------

// libssl and libcrypto are opened at the first secure connection or
// certificate parse: linking them made the dynamic loader bind thousands of
// their symbols at every start, most of an empty movie's loader time.
#define QEL_OPENSSL_FUNCTIONS(X) \
    X(d2i_X509) \
    X(X509_free) \
    X(i2d_X509) \
    X(CRYPTO_free) \
    X(X509_STORE_CTX_get0_cert) \
    X(X509_verify_cert) \
    X(X509_STORE_CTX_get_error) \
    X(a2i_IPADDRESS) \
    X(ASN1_OCTET_STRING_free) \
    X(SSL_free) \
    X(SSL_CTX_new) \
    X(TLS_client_method) \
    X(SSL_CTX_ctrl) \
    X(SSL_CTX_set_default_verify_paths) \
    X(SSL_CTX_load_verify_locations) \
    X(SSL_CTX_set_verify) \
    X(SSL_CTX_set_cert_verify_callback) \
    X(SSL_new) \
    X(SSL_CTX_free) \
    X(SSL_set_options) \
    X(SSL_get0_param) \
    X(X509_VERIFY_PARAM_set1_ip_asc) \
    X(X509_VERIFY_PARAM_set1_host) \
    X(SSL_ctrl) \
    X(SSL_set_fd) \
    X(ERR_clear_error) \
    X(SSL_connect) \
    X(SSL_get_SSL_CTX) \
    X(SSL_read) \
    X(SSL_get_error) \
    X(ERR_peek_last_error) \
    X(SSL_write) \
    X(SSL_pending) \
    X(OBJ_obj2txt) \
    X(X509_NAME_get_index_by_NID) \
    X(ASN1_STRING_to_UTF8) \
    X(X509_NAME_ENTRY_get_data) \
    X(X509_NAME_get_entry) \
    X(BIO_new) \
    X(BIO_s_mem) \
    X(X509_NAME_print_ex) \
    X(BIO_ctrl) \
    X(BIO_free) \
    X(ASN1_TIME_to_tm) \
    X(X509_get_version) \
    X(ASN1_INTEGER_to_BN) \
    X(X509_get0_serialNumber) \
    X(BN_bn2hex) \
    X(BN_free) \
    X(X509_get0_tbs_sigalg) \
    X(X509_ALGOR_get0) \
    X(ASN1_TYPE_new) \
    X(ASN1_TYPE_set1) \
    X(i2d_ASN1_TYPE) \
    X(ASN1_TYPE_free) \
    X(X509_get_issuer_name) \
    X(X509_get_subject_name) \
    X(X509_get0_notBefore) \
    X(X509_get0_notAfter) \
    X(X509_get_X509_PUBKEY) \
    X(X509_PUBKEY_get0_param) \
    X(X509_get0_uids) \
    X(ASN1_STRING_get0_data) \
    X(ASN1_STRING_length)

// One pointer per listed function, under the function's own name and with the type its header
// declares, so calls through the table are type-checked like direct ones. decltype evaluates
// nothing, so naming ::name here creates no link-time reference to the library.
struct OpenSsl {
#define QEL_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
    QEL_OPENSSL_FUNCTIONS(QEL_OPENSSL_POINTER)
#undef QEL_OPENSSL_POINTER
};

// Two steps are needed: # quotes its argument unexpanded, so the outer macro first lets
// OPENSSL_VERSION_MAJOR turn into its number.
#define QEL_STRINGIFY_(x) #x
#define QEL_STRINGIFY(x) QEL_STRINGIFY_(x)
// The major version comes from the headers this was compiled with. The pointer types come from
// those headers too, so a library of another major version must not be opened.
const char* const kLibCrypto = "libcrypto.so." QEL_STRINGIFY(OPENSSL_VERSION_MAJOR);
const char* const kLibSsl = "libssl.so." QEL_STRINGIFY(OPENSSL_VERSION_MAJOR);

// The libraries' functions, or null when they cannot be opened (said once
// on standard error; secure sockets then fail as unavailable and no
// certificate parses).
const OpenSsl* openSslLib() {
    // The initialiser runs once, even when several threads arrive together, and its outcome is
    // kept: after a failure later calls get null at once and nothing is retried.
    static const OpenSsl* lib = []() -> const OpenSsl* {
        // libcrypto goes first because libssl depends on it. RTLD_NOW makes an unresolvable symbol
        // fail here and not in the middle of a handshake. The handles are never closed after
        // success, since the pointers are used until the process ends.
        void* crypto = dlopen(kLibCrypto, RTLD_NOW | RTLD_LOCAL);
        void* ssl = crypto ? dlopen(kLibSsl, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!ssl) {
            std::fprintf(stderr, "qel: cannot open %s (%s): secure sockets fail\n", crypto ? kLibSsl : kLibCrypto,
                         dlerror());
            return nullptr;
        }
        // Static, because its address is handed out for the rest of the process.
        static OpenSsl l;
        const char* missing = nullptr;
        // Looks a name up through libssl first, then libcrypto. Binding goes on after a miss, but
        // only the first missing name is kept for the message, and a single miss makes the whole
        // table unusable.
        auto bind = [&](auto& fn, const char* name) {
            void* p = dlsym(ssl, name);
            if (!p)
                p = dlsym(crypto, name);
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
            if (!p && !missing)
                missing = name;
        };
#define QEL_OPENSSL_BIND(name) bind(l.name, #name);
        QEL_OPENSSL_FUNCTIONS(QEL_OPENSSL_BIND)
#undef QEL_OPENSSL_BIND
        if (missing) {
            std::fprintf(stderr, "qel: %s lacks %s, a function this program needs: secure sockets fail\n", kLibSsl,
                         missing);
            return nullptr;
        }
        return &l;
    }();
    return lib;
}

// Only reached once an entry point has seen the libraries open.
const OpenSsl& openSsl() { return *openSslLib(); }

// Decodes exactly one certificate; null when it does not parse. The caller owns the result and
// frees it with X509_free.
X509* fromDer(const std::string& der) {
    const OpenSsl& O = openSsl();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves `p` past what it consumed, which is how the next test notices trailing bytes.
    X509* x = O.d2i_X509(nullptr, &p, long(der.size()));
    if (x && p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        O.X509_free(x); // bytes after the certificate: not one certificate
        return nullptr;
    }
    return x;
}

// Encodes a certificate; an empty string means the encoding failed.
std::string toDer(X509* x) {
    const OpenSsl& O = openSsl();
    unsigned char* out = nullptr;
    // With a null `out` OpenSSL allocates the buffer itself, so it has to go back through
    // CRYPTO_free, the function behind the OPENSSL_free macro.
    int n = O.i2d_X509(x, &out);
    std::string der;
    if (n > 0)
        der.assign(reinterpret_cast<const char*>(out), size_t(n));
    O.CRYPTO_free(out, OPENSSL_FILE, OPENSSL_LINE);
    return der;
}

// What the verification of one handshake saw.
struct VerifyState {
    // Means something only once `ran` is set, because X509_V_OK is also the starting value.
    long error = X509_V_OK;
    bool ran = false;
    // The server's own certificate in DER form.
    std::string leaf;
};

// Verifies the server's chain, keeping its certificate and the outcome.
int verifyChain(X509_STORE_CTX* ctx, void* arg) {
    if (!arg)
        return 0; // only the handshake verifies; renegotiation is off
    const OpenSsl& O = openSsl();
    VerifyState& state = *static_cast<VerifyState*>(arg);
    state.ran = true;
    // Taken before the verdict, so that open() can hand out a rejected certificate as well.
    if (X509* leaf = O.X509_STORE_CTX_get0_cert(ctx))
        state.leaf = toDer(leaf);
    int ok = O.X509_verify_cert(ctx);
    state.error = ok == 1 ? X509_V_OK : O.X509_STORE_CTX_get_error(ctx);
    // A failure without a code must not look like success to open(). For example, a return of -1
    // with X509_V_OK becomes X509_V_ERR_UNSPECIFIED, which tlsResultForVerifyError() maps to
    // kTlsCertInvalid.
    if (ok != 1 && state.error == X509_V_OK)
        state.error = X509_V_ERR_UNSPECIFIED;
    return ok == 1 ? 1 : 0;
}

// Tells an address from a name by trying to parse it; the parsed form is thrown away.
bool isIpLiteral(const std::string& host) {
    const OpenSsl& O = openSsl();
    ASN1_OCTET_STRING* ip = O.a2i_IPADDRESS(host.c_str());
    if (!ip)
        return false;
    O.ASN1_OCTET_STRING_free(ip);
    return true;
}

} // namespace

namespace {
// The server's certificate must be the accepted one, byte for byte.
int acceptOnlyLeaf(X509_STORE_CTX* ctx, void* arg) {
    // Chain, dates and host name play no part here. A leaf that cannot be encoded gives an empty
    // string, which never matches because acceptOnlyCertificate() turns an empty `der` away.
    if (!arg)
        return 0;
    X509* leaf = openSsl().X509_STORE_CTX_get0_cert(ctx);
    return leaf && toDer(leaf) == *static_cast<const std::string*>(arg) ? 1 : 0;
}
} // namespace

bool acceptOnlyCertificate(void* sslContext, const std::string* der) {
    if (!openSslLib() || !sslContext || !der || der->empty())
        return false;
    SSL_CTX* ctx = static_cast<SSL_CTX*>(sslContext);
    // On a client, SSL_VERIFY_PEER is what makes a 0 from the callback end the handshake.
    openSsl().SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // The context keeps this pointer and not a copy of the string. The cast only satisfies the
    // void* parameter; the callback reads through a const pointer.
    openSsl().SSL_CTX_set_cert_verify_callback(ctx, acceptOnlyLeaf, const_cast<std::string*>(der));
    return true;
}

// Folds OpenSSL's many verification errors into the few codes callers know. An error without a
// case of its own, including X509_V_ERR_UNSPECIFIED, counts as an invalid certificate.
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

// Frees the session but leaves the descriptor open: SSL_set_fd does not take ownership of it, so
// closing it stays with the caller.
TlsSession::~TlsSession() { openSsl().SSL_free(static_cast<SSL*>(ssl_)); }

std::unique_ptr<TlsSession> TlsSession::open(int fd, const std::string& host, const TlsSettings& settings,
                                             int& result, std::string& peer) {
    // `result` is set ahead of each stage, so the early returns below already carry the right
    // code: not available until the library is open, API failure until the handshake.
    result = kTlsNotAvailable;
    if (!openSslLib())
        return nullptr;
    const OpenSsl& O = openSsl();
    result = kTlsApiFailure;
    // The session writes with write(): a peer gone must not end the process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] {
        struct sigaction old {};
        // Only the default action, which ends the process, is replaced; a handler the program
        // installed earlier stays.
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
    SSL_CTX* ctx = O.SSL_CTX_new(O.TLS_client_method());
    if (!ctx)
        return nullptr;
    // The usual SSL_CTX_set_min_proto_version is a macro over SSL_CTX_ctrl, so the call is spelled
    // out to go through the table. The same holds for the other ctrl calls below.
    O.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // The extra file adds its anchors to the system's and does not replace them.
    O.SSL_CTX_set_default_verify_paths(ctx);
    if (!settings.caFile.empty())
        O.SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr);
    // The context holds a pointer to this local, so it must be detached before the function
    // returns.
    VerifyState state;
    O.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    O.SSL_CTX_set_cert_verify_callback(ctx, verifyChain, &state);
    // Partial writes let SSL_write report the part it has sent. The moving buffer mode lets a
    // caller that got 0 from write() retry the same bytes from another address.
    O.SSL_CTX_ctrl(ctx, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
    SSL* ssl = O.SSL_new(ctx);
    O.SSL_CTX_free(ctx); // the session holds its own reference
    if (!ssl)
        return nullptr;
    O.SSL_set_options(ssl, SSL_OP_NO_RENEGOTIATION);
    std::string name = host;
    // A bracketed IPv6 literal loses its brackets, since the address parser takes the bare form: 5
    // characters with brackets become substr(1, 3).
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    // The expected name has to be set before SSL_connect, because the comparison happens inside
    // X509_verify_cert during the handshake.
    X509_VERIFY_PARAM* param = O.SSL_get0_param(ssl);
    bool named;
    if (isIpLiteral(name)) {
        named = O.X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
    } else {
        // Names are also sent in the server name extension so that a host with several
        // certificates can pick one; that extension does not carry IP literals.
        named = O.X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) == 1;
        O.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(name.c_str()));
    }
    // Without a stored name the certificate would be checked for no host at all, so a failure here
    // ends the attempt.
    if (!named || O.SSL_set_fd(ssl, fd) != 1) {
        O.SSL_free(ssl);
        return nullptr;
    }
    O.ERR_clear_error();
    int handshake = O.SSL_connect(ssl);
    O.SSL_CTX_set_cert_verify_callback(O.SSL_get_SSL_CTX(ssl), verifyChain, nullptr); // `state` ends here
    peer = state.leaf;
    // `ran` matters because a handshake in which no certificate was checked would otherwise pass
    // on the initial X509_V_OK.
    if (handshake == 1 && state.ran && state.error == X509_V_OK) {
        result = kTlsOk;
        O.ERR_clear_error();
        // The constructor is private, so std::make_unique cannot be used. From here the session
        // owns `ssl`.
        return std::unique_ptr<TlsSession>(new TlsSession(ssl));
    }
    // An expired certificate gives kTlsCertExpired, 5; a peer that hangs up before sending a
    // certificate leaves `ran` false and gives kTlsHandshakeFailed, 3.
    result = state.ran && state.error != X509_V_OK ? tlsResultForVerifyError(state.error) : kTlsHandshakeFailed;
    O.SSL_free(ssl);
    O.ERR_clear_error();
    return nullptr;
}

long TlsSession::read(void* into, size_t length) {
    const OpenSsl& O = openSsl();
    SSL* ssl = static_cast<SSL*>(ssl_);
    // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier call
    // could turn a would-block into an error.
    O.ERR_clear_error();
    // The API takes an int. The cap of 1 << 30, or 1,073,741,824 bytes, keeps a larger size_t from
    // turning negative; the caller simply gets fewer bytes than asked.
    int n = O.SSL_read(ssl, into, int(length > 1 << 30 ? 1 << 30 : length));
    if (n > 0)
        return n;
    switch (O.SSL_get_error(ssl, n)) {
    case SSL_ERROR_WANT_READ:
    // A read can also have to wait for writing, since TLS sends protocol messages of its own.
    case SSL_ERROR_WANT_WRITE: return 0;
    case SSL_ERROR_ZERO_RETURN: return -1;
    case SSL_ERROR_SYSCALL:
        // A peer that closes without a close alert ends the stream too.
        return errno == 0 || errno == ECONNRESET ? -1 : -2;
    default: return O.ERR_peek_last_error() == 0 ? -1 : -2;
    }
}

long TlsSession::write(const void* bytes, size_t length) {
    const OpenSsl& O = openSsl();
    SSL* ssl = static_cast<SSL*>(ssl_);
    O.ERR_clear_error();
    int n = O.SSL_write(ssl, bytes, int(length > 1 << 30 ? 1 << 30 : length));
    if (n > 0)
        return n;
    // Unlike read(), there is no end-of-stream value: a closed peer shows as -2. After a 0 the
    // same bytes must be offered again.
    int e = O.SSL_get_error(ssl, n);
    return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -2;
}

// Bytes held here no longer show up in a poll of the descriptor, so a caller has to ask this
// before waiting on the socket.
bool TlsSession::hasBuffered() const { return openSsl().SSL_pending(static_cast<SSL*>(ssl_)) > 0; }

namespace {

// Two upper-case digits per byte, high half first: 0x3A gives "3A".
std::string hex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The final 1 asks for the dotted number instead of a name. OBJ_obj2txt returns the full length
// even when it cuts the text, so an identifier of 128 characters or more yields an empty string
// and not a truncated one.
std::string oidText(const ASN1_OBJECT* o) {
    const OpenSsl& O = openSsl();
    char buf[128];
    int n = o ? O.OBJ_obj2txt(buf, sizeof buf, o, 1) : 0;
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

// The first value of one attribute as UTF-8, or empty when the name lacks it. Searching from -1
// includes index 0; repeated attributes after the first are ignored.
std::string entry(const X509_NAME* name, int nid) {
    const OpenSsl& O = openSsl();
    int i = O.X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0)
        return "";
    unsigned char* utf8 = nullptr;
    int n = O.ASN1_STRING_to_UTF8(&utf8, O.X509_NAME_ENTRY_get_data(O.X509_NAME_get_entry(name, i)));
    std::string out = n > 0 ? std::string(reinterpret_cast<const char*>(utf8), size_t(n)) : std::string();
    O.CRYPTO_free(utf8, OPENSSL_FILE, OPENSSL_LINE);
    return out;
}

NetDistinguishedName nameOf(const X509_NAME* name) {
    NetDistinguishedName d;
    if (!name)
        return d;
    const OpenSsl& O = openSsl();
    d.commonName = entry(name, NID_commonName);
    d.organizationName = entry(name, NID_organizationName);
    d.organizationalUnitName = entry(name, NID_organizationalUnitName);
    d.localityName = entry(name, NID_localityName);
    d.stateOrProvinceName = entry(name, NID_stateOrProvinceName);
    d.countryName = entry(name, NID_countryName);
    if (BIO* bio = O.BIO_new(O.BIO_s_mem())) {
        // Clearing ASN1_STRFLGS_ESC_MSB keeps non-ASCII characters as UTF-8 instead of backslash
        // escapes.
        O.X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
        char* text = nullptr;
        // This is BIO_get_mem_data written out. `text` points into the BIO's own memory, so it is
        // copied before BIO_free.
        long n = O.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &text);
        if (n > 0)
            d.text.assign(text, size_t(n));
        O.BIO_free(bio);
    }
    return d;
}

// Milliseconds since the epoch in UTC: one day after it is 86,400 s, hence 86,400,000. A missing
// or unreadable time gives 0.
double millis(const ASN1_TIME* t) {
    struct tm tm {};
    const OpenSsl& O = openSsl();
    if (!t || O.ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    return double(timegm(&tm)) * 1000.0;
}

} // namespace

bool parseCertificate(const std::string& der, NetCertificate& out) {
    if (!openSslLib())
        return false;
    const OpenSsl& O = openSsl();
    X509* x = fromDer(der);
    // `out` is still untouched at this point, so a failed parse leaves the caller's data as it
    // was.
    if (!x)
        return false;
    out = NetCertificate();
    out.encoded = der;
    // The encoding counts from zero: a version 3 certificate stores 2.
    out.version = int(O.X509_get_version(x)) + 1;
    // Serial numbers may be longer than any native integer, hence the detour through a big number.
    if (BIGNUM* serial = O.ASN1_INTEGER_to_BN(O.X509_get0_serialNumber(x), nullptr)) {
        if (char* h = O.BN_bn2hex(serial)) {
            out.serialNumber = h;
            O.CRYPTO_free(h, OPENSSL_FILE, OPENSSL_LINE);
        }
        O.BN_free(serial);
    }
    // Pointers from the get0 functions belong to `x` and must not be freed; they stay valid until
    // X509_free at the end.
    const X509_ALGOR* sig = O.X509_get0_tbs_sigalg(x);
    const ASN1_OBJECT* sigOid = nullptr;
    int paramType = 0;
    const void* param = nullptr;
    O.X509_ALGOR_get0(&sigOid, &paramType, &param, sig);
    out.signatureAlgorithmOID = oidText(sigOid);
    // Parameters that carry a value are wrapped in an ASN1_TYPE so that tag and length are encoded
    // with them.
    if (paramType != V_ASN1_UNDEF && param) {
        ASN1_TYPE* t = O.ASN1_TYPE_new();
        if (t && O.ASN1_TYPE_set1(t, paramType, param) == 1) {
            unsigned char* p = nullptr;
            int n = O.i2d_ASN1_TYPE(t, &p);
            if (n > 0)
                out.signatureAlgorithmParams.assign(reinterpret_cast<const char*>(p), size_t(n));
            O.CRYPTO_free(p, OPENSSL_FILE, OPENSSL_LINE);
        }
        O.ASN1_TYPE_free(t);
    } else if (paramType == V_ASN1_NULL) {
        // An ASN.1 NULL has no value to point to, so its two-byte DER form is written directly.
        // The explicit length is needed because the second byte is zero.
        out.signatureAlgorithmParams = std::string("\x05\x00", 2);
    }
    out.issuer = nameOf(O.X509_get_issuer_name(x));
    out.subject = nameOf(O.X509_get_subject_name(x));
    out.validNotBefore = millis(O.X509_get0_notBefore(x));
    out.validNotAfter = millis(O.X509_get0_notAfter(x));
    if (X509_PUBKEY* key = O.X509_get_X509_PUBKEY(x)) {
        ASN1_OBJECT* keyOid = nullptr;
        const unsigned char* keyBytes = nullptr;
        int keyLength = 0;
        if (O.X509_PUBKEY_get0_param(&keyOid, &keyBytes, &keyLength, nullptr, key) == 1) {
            out.subjectPublicKeyAlgorithmOID = oidText(keyOid);
            out.subjectPublicKey = hex(keyBytes, size_t(keyLength));
        }
    }
    const ASN1_BIT_STRING* issuerUid = nullptr;
    const ASN1_BIT_STRING* subjectUid = nullptr;
    // Both identifiers are optional; one that is absent leaves its field empty.
    O.X509_get0_uids(x, &issuerUid, &subjectUid);
    if (issuerUid)
        out.issuerUniqueID = hex(O.ASN1_STRING_get0_data(issuerUid), size_t(O.ASN1_STRING_length(issuerUid)));
    if (subjectUid)
        out.subjectUniqueID = hex(O.ASN1_STRING_get0_data(subjectUid), size_t(O.ASN1_STRING_length(subjectUid)));
    O.X509_free(x);
    return true;
}

} // namespace coreplayer
