#include "platform/host/DebuggerDialogs.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace qelhost {

namespace {
constexpr int kTimeOutTicks = 60;

std::string waitingText(int seconds) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The QEL application is waiting for the debugger to make a connection. This may take upto %d seconds.",
                  seconds);
    return text;
}
} // namespace

std::optional<std::string> DebuggerDialogs::getIPAddress(const std::string& answer) {
    log("alert \"Tevix Debugger\": IP Address or Hostname [Cancel, OK]");
    if (answer == "cancel") {
        log("answered Cancel");
        return std::nullopt;
    }
    log("answered OK: " + answer);
    return answer;
}

void DebuggerDialogs::closeSocket() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

void DebuggerDialogs::createSocket(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return;
    char line[64];
    socket_ = ::socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    if (socket_ < 0) {
        std::snprintf(line, sizeof line, "Socket error in connecting to port %d", port);
        log(line);
    } else {
        int flags = fcntl(socket_, F_GETFL, 0);
        if (fcntl(socket_, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK) < 0) {
            closeSocket();
        } else {
            int yes = 1;
            setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(socket_, list->ai_addr, list->ai_addrlen) != 0) {
                std::snprintf(line, sizeof line, "Bind error in connecting to port %d", port);
                log(line);
                closeSocket();
            } else if (::listen(socket_, 1) != 0) {
                std::snprintf(line, sizeof line, "Listen error in connecting to port %d", port);
                log(line);
                closeSocket();
            }
        }
    }
    freeaddrinfo(list);
}

int DebuggerDialogs::acceptConnectionOrTimeOut(const std::string& host, int port, int cancelAtTick) {
    port_ = port == 0 ? 7936 : port;
    createSocket(host, port_);
    if (socket_ < 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "alert \"Vexli QEL: Listening for Port.\": The QEL application was unable to listen on the port %d. "
                      "Please use another port. [Continue]",
                      port_);
        log(text);
        // Its one button, Continue, ends the alert.
        log("Prinf the dialog is dissmissed with button index 0");
        return -1;
    }
    log("alert \"Vexli QEL: Waiting for Connection\": " + waitingText(kTimeOutTicks) + " [Cancel]");
    int accepted = -1;
    for (int left = kTimeOutTicks, tick = 0;; ++tick) {
        if (tick == cancelAtTick) {
            log("Prinf the dialog is dissmissed with button index 0");
            closeSocket();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs_));
        if (--left <= 0) {
            closeSocket();
            break;
        }
        log(waitingText(left));
        sockaddr_storage peer;
        socklen_t size = sizeof peer;
        int fd = ::accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            log("NO one Connected");
            continue;
        }
        log("SomeOne connected");
        accepted = fd;
        closeSocket();
        break;
    }
    if (accepted < 0) {
        log("alert \"Vexli QEL\": Unable to connect to the debugger. [Continue]");
        log("Prinf the dialog is dissmissed with button index 0");
    }
    return accepted;
}

} // namespace qelhost
