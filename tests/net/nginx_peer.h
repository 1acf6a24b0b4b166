#pragma once
// nginx serving a folder on a free loopback port, for plain HTTP and (with a
// certificate the peer makes with openssl) HTTPS; stopped with the object.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelnettest {

inline bool acceptsConnections(int port, const char* address = "127.0.0.1") {
    sockaddr_storage a{};
    socklen_t length;
    int family = std::strchr(address, ':') ? AF_INET6 : AF_INET;
    if (family == AF_INET6) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&a);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(uint16_t(port));
        inet_pton(AF_INET6, address, &six->sin6_addr);
        length = sizeof *six;
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&a);
        four->sin_family = AF_INET;
        four->sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address, &four->sin_addr);
        length = sizeof *four;
    }
    int s = socket(family, SOCK_STREAM, 0);
    bool up = connect(s, reinterpret_cast<sockaddr*>(&a), length) == 0;
    close(s);
    return up;
}

// Whether process `pid` holds a socket listening on `port` (TCP over IPv4
// or IPv6). A free port is only free when it is looked at: a peer of another
// test running at the same time may take it first, and then connections
// reach that peer while ours could not bind. Peers check they own the port.
inline bool ownsListener(pid_t pid, int port) {
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            size_t colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos)
                continue; // not listening
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
                inodes.insert("socket:[" + inode + "]");
        }
    }
    if (inodes.empty())
        return false;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return false;
    bool owned = false;
    while (dirent* e = readdir(dir)) {
        char target[128];
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            owned = owned || inodes.count(target);
        }
    }
    closedir(dir);
    return owned;
}

// Waits until child `pid` listens on `port`; false when it exited first (the
// port was taken) or never came up.
inline bool childListens(pid_t pid, int port, const char* address) {
    for (int i = 0; i < 250; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        if (acceptsConnections(port, address) && ownsListener(pid, port))
            return true;
        usleep(20000);
    }
    return false;
}

inline int freeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// An nginx process over a configuration file of a scratch folder of its own,
// ready once it accepts connections on port(); stopped, and its folder
// removed, with the object. The peers below write the configuration.
class NginxProcess {
public:
    ~NginxProcess() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;
    int port() const { return port_; }

protected:
    // A scratch folder named from `prefix` and a free port for the server.
    explicit NginxProcess(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
        dir_ = mkdtemp(tmpl.data());
        port_ = freeLoopbackPort();
    }
    // Starts nginx on dir_/nginx.conf; port_ is 0 when it never came up.
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execlp("nginx", "nginx", "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(), "-e",
                   (dir_ + "/error.log").c_str(), nullptr);
            _exit(127);
        }
        if (!childListens(pid_, port_, "127.0.0.1"))
            port_ = 0;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

class NginxPeer : public NginxProcess {
public:
    // Serves `root`; with `tls`, on HTTPS with a fresh self-signed
    // certificate for 127.0.0.1 (its file: certificate()).
    NginxPeer(const std::string& root, bool tls) : NginxProcess("qelnginx") {
        if (tls) {
            std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                              dir_ + "/key.pem' -out '" + dir_ + "/cert.pem' > /dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0)
                port_ = 0;
        }
        std::ofstream conf(dir_ + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_
             << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
             << "  client_body_temp_path " << dir_ << ";\n  proxy_temp_path " << dir_ << ";\n"
             << "  fastcgi_temp_path " << dir_ << ";\n  uwsgi_temp_path " << dir_ << ";\n"
             << "  scgi_temp_path " << dir_ << ";\n  types { text/plain txt; application/octet-stream bin; }\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << (tls ? " ssl" : "") << ";\n    root " << root
             << ";\n";
        if (tls)
            conf << "    ssl_certificate " << dir_ << "/cert.pem;\n    ssl_certificate_key " << dir_ << "/key.pem;\n";
        conf << "  }\n}\n";
        conf.close();
        if (port_ == 0)
            return;
        start();
    }
    std::string certificate() const { return dir_ + "/cert.pem"; }
};

} // namespace qelnettest

namespace qelnettest {

// socat echoing every connection's bytes back (one cat per connection), or
// answering each with another socat address ("SYSTEM:cat reply.txt").
class EchoPeer {
public:
    // On `port` of the loopback address `bind` (0: a free port).
    explicit EchoPeer(const std::string& answer = "EXEC:cat", const std::string& bind = "127.0.0.1", int port = 0) {
        // A port picked here may be taken by another test's peer before
        // socat binds it: then another port is tried.
        for (int attempt = 0; attempt < (port ? 1 : 8); attempt++) {
            port_ = port ? port : freeLoopbackPort();
            pid_ = fork();
            if (pid_ == 0) {
                setpgid(0, 0);
                // An IPv6 address listens on IPv6 only.
                const bool six = bind.find(':') != std::string::npos;
                std::string listen = (six ? "TCP6-LISTEN:" : "TCP-LISTEN:") + std::to_string(port_) + ",bind=" +
                                     (six ? "[" + bind + "]" : bind) + ",fork,reuseaddr" + (six ? ",ipv6only=1" : "");
                execlp("socat", "socat", "-lf", "/dev/null", listen.c_str(), answer.c_str(), nullptr); // peers hung up on are part of the tests
                _exit(127);
            }
            if (childListens(pid_, port_, bind.c_str()))
                return;
            stop();
        }
        port_ = 0;
    }
    ~EchoPeer() { stop(); }
    void stop() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    EchoPeer(const EchoPeer&) = delete;
    EchoPeer& operator=(const EchoPeer&) = delete;
    int port() const { return port_; }

private:
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace qelnettest
