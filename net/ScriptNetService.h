#pragma once
// The network service behind the script classes: each script load is a URL
// stream whose callbacks become the events script polls for.
#include "api/display/NetService.h"
#include "net/SocketConnection.h"

#include <map>
#include <memory>

namespace coreplayer {

class ScriptNetService final : public NetService {
public:
    ScriptNetService();
    ~ScriptNetService() override;

    int32_t load(const NetLoadRequest& request) override;
    void poll(int32_t id, std::string& data, std::vector<NetEvent>& events) override;
    void close(int32_t id) override;
    NetHeaderText headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string* contentType) override;

    int32_t socketConnect(const std::string& host, int32_t port) override;
    void socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) override;
    uint32_t socketSend(int32_t id, const std::string& bytes) override;
    bool socketConnected(int32_t id) override;
    void socketClose(int32_t id) override;

    // The URL relative ones resolve against (default: the working folder).
    std::string baseUrl;

    class Load;

private:
    std::map<int32_t, std::unique_ptr<Load>> loads_;
    std::map<int32_t, std::unique_ptr<SocketConnection>> sockets_;
    int32_t nextId_ = 1;
};

// Installs one process-wide service (once).
void installScriptNetService();

} // namespace coreplayer
