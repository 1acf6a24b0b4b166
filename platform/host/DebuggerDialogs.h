// The debugger connection dialogs without a screen: the host prompt answers
// with a setting ("cancel" or the host to connect to); the listen dialog
// opens a real listening socket, counts down once per tick and hands over
// the first connection. Every alert text goes to the log.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qelhost {

class DebuggerDialogs {
public:
    using Log = std::function<void(const std::string&)>;
    // tickMs: the countdown's tick (1000 in a run; shorter in tests).
    explicit DebuggerDialogs(Log log, int tickMs = 1000) : log_(std::move(log)), tickMs_(tickMs) {}

    // "Tevix Debugger" host prompt: nothing for "cancel", else the text
    // (an empty text is an empty answer).
    std::optional<std::string> getIPAddress(const std::string& answer);

    // Listens on host:port (7936 for 0) for up to 60 ticks; the accepted
    // descriptor, or -1 (listen failure, time-out, or cancel). cancelAtTick:
    // the tick at which Cancel is pressed, -1 for never.
    int acceptConnectionOrTimeOut(const std::string& host, int port, int cancelAtTick = -1);

    int lastPort() const { return port_; }
    bool listening() const { return socket_ >= 0; }

private:
    void log(const std::string& line) const {
        if (log_) log_(line);
    }
    void createSocket(const std::string& host, int port);
    void closeSocket();

    Log log_;
    int tickMs_;
    int port_ = 0;
    int socket_ = -1;
};

} // namespace qelhost
