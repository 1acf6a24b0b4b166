#pragma once
// The network service behind the script classes: each script load is a URL
// stream whose callbacks become the events script polls for.
#include "api/display/NetService.h"
#include "net/PolicyFileManager.h"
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
    int32_t download(const NetLoadRequest& request, const std::string& path) override;
    NetHeaderText headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::string* contentType, bool extended = false) override;

    void loadPolicyFile(const std::string& url, const ContentSecurity& requester) override;
    int32_t policyCheck(const std::string& url, const ContentSecurity& requester,
                        const std::string& headerText = std::string(), bool forData = true) override;
    int32_t policyAnswer(int32_t id) override;

    int32_t socketConnect(const std::string& host, int32_t port, const ContentSecurity& requester) override;
    void socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) override;
    uint32_t socketSend(int32_t id, const std::string& bytes) override;
    bool socketConnecting(int32_t id) override;
    void socketClose(int32_t id) override;
    int32_t secureSocketConnect(const std::string& host, int32_t port, const ContentSecurity& requester) override;
    bool secureSocketCertificate(int32_t id, NetCertificate& out) override;

    // The URL relative ones resolve against when the requester has no URL
    // of its own (default: the working folder).
    std::string baseUrl;
    // Where socket policy files are asked for first (843; tests use a free
    // port).
    int masterSocketPolicyPort = 843;

    void playerGone(const void* player) override;

    // The log lines of every player's policy files ("policyfiles.txt"
    // style), and the policy files of one player's content.
    PolicyLog& policyLog() { return policyLog_; }
    PolicyFileManager& policyFiles(const void* player = nullptr) { return policiesOf(player); }

    class Load;
    class Download;
    struct Socket;

private:
    void startLoad(int32_t id);
    int32_t openSocket(const std::string& host, int32_t port, const ContentSecurity& requester, bool secure,
                       TlsSettings tls);
    static bool startConnection(Socket& s);
    void refuse(Load& load);

    PolicyLog policyLog_;
    PolicyFileManager& policiesOf(const void* player);
    PolicyFileManager& policiesOf(const ContentSecurity& who) { return policiesOf(who.player); }
    std::map<const void*, std::unique_ptr<PolicyFileManager>> policies_;
    std::map<int32_t, std::unique_ptr<Load>> loads_;
    std::map<int32_t, std::unique_ptr<Download>> downloads_;
    struct PolicyAnswer {
        int32_t answer = 0; // 0 while undecided
        const void* player = nullptr;
    };
    std::map<int32_t, PolicyAnswer> policyAnswers_;
    std::map<int32_t, std::unique_ptr<Socket>> sockets_;
    int32_t nextId_ = 1;
};

// Installs one process-wide service (once).
void installScriptNetService();

} // namespace coreplayer
