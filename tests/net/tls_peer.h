#pragma once
// Certificates the TLS tests make with openssl (a root, an intermediate
// signed by it and a server certificate for 127.0.0.1 signed by the
// intermediate, plus a self-signed one), and the Python TLS echo peer that
// serves one of them on loopback.
#include "net_peers.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qelnettest {

class TestCertificates {
public:
    TestCertificates() {
        char tmpl[] = "/tmp/qeltlsXXXXXX";
        dir_ = mkdtemp(tmpl);
        std::string d = "'" + dir_ + "'";
        std::string script =
            "cd " + d + " && exec > openssl.log 2>&1 && "
            "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign,cRLSign\\n' > ca.ext && "
            "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > leaf.ext && "
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=QEL Test Root/O=QEL Tests/C=NO' "
            "-addext basicConstraints=critical,CA:TRUE -keyout root.key -out root.pem && "
            "openssl req -newkey rsa:2048 -nodes -subj '/CN=QEL Test Intermediate/O=QEL Tests/C=NO' "
            "-keyout inter.key -out inter.csr && "
            "openssl x509 -req -in inter.csr -CA root.pem -CAkey root.key -set_serial 2 -days 2 -extfile ca.ext "
            "-out inter.pem && "
            "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1/O=QEL Echo/OU=Sockets/L=Oslo/ST=Oslo/C=NO' "
            "-keyout leaf.key -out leaf.csr && "
            "openssl x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -set_serial 0x1234ABCD -days 2 "
            "-extfile leaf.ext -out leaf.pem && "
            "cat leaf.pem inter.pem > chain.pem && "
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
            "-keyout self.key -out self.pem && "
            "openssl x509 -in root.pem -outform DER -out root.der && "
            "openssl x509 -in inter.pem -outform DER -out inter.der && "
            "openssl x509 -in leaf.pem -outform DER -out leaf.der";
        ok_ = std::system(script.c_str()) == 0;
    }
    ~TestCertificates() {
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;
    bool ok() const { return ok_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string bytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string dir_;
    bool ok_ = false;
};

// The echo peer serving `chain` (PEM: the certificate, maybe followed by
// its intermediates) with `key`; with `policy`, a socket policy server
// answering with that file (and with `plainPolicy` to requests that come
// without TLS).
inline std::vector<std::string> tlsPeerCommand(const std::string& chain, const std::string& key,
                                               const std::string& policy = "", const std::string& plainPolicy = "") {
    std::vector<std::string> argv = {"python3", "tests/net/tls_echo_peer.py", chain, key};
    if (!policy.empty())
        argv.push_back(policy);
    if (!plainPolicy.empty())
        argv.push_back(plainPolicy);
    return argv;
}

} // namespace qelnettest
