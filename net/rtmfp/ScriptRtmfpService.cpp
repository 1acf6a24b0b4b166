/*
 * Sorts calls by connection id: ids from 0x40000000 up are RTMFP sessions kept here, and lower
 * ones go to the service installed before, where there is one. open() starts a session, later
 * calls look it up by id, and close() moves it to a list of stopping sessions, which are destroyed
 * once their network thread has ended. A session can also be reserved first, so that its peer ID
 * is known before open() connects it. The containers have no lock, so calls must not overlap.
 */
#include "net/rtmfp/ScriptRtmfpService.h"

#include "api/media/RtmpService.h"
#include "net/rtmfp/RtmfpSession.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace coreplayer {

namespace {

// RTMFP connections have ids of their own, above the others'.
constexpr int32_t kFirstId = 0x40000000;

class ScriptRtmfpService final : public RtmpService {
public:
    explicit ScriptRtmfpService(RtmpService* other) : other_(other) {}

    int32_t open(const std::string& host, int port, const RtmpRouteRequest& route) override {
        if (route.scheme != RtmpRouteRequest::kRtmfp)
            return other_ ? other_->open(host, port, route) : 0;
        // The session made for its peer ID, or a new one; it starts once.
        int32_t id = reserved_.count(route.session) ? route.session : reserveRtmfp();
        // An id given to open() a second time is no longer found here and leads to a new session,
        // which keeps start() to one run per session.
        reserved_.erase(id);
        // A failed start destroys the session at once, not by way of closing_, and a reserved id
        // is lost with it.
        if (!sessions_[id]->start(host, route.explicitPort ? port : 1935, route.uri, route.turnProxy)) {
            sessions_.erase(id);
            return 0;
        }
        return id;
    }

    // A session that keeps its identity (made at once) until its connect.
    int32_t reserveRtmfp() override {
        // next_ only counts up, so a stale id finds nothing rather than someone else's connection.
        int32_t id = next_++;
        sessions_[id] = std::make_unique<RtmfpSession>();
        reserved_.insert(id);
        return id;
    }

    int route(int32_t id) override {
        if (id < kFirstId)
            return other_ ? other_->route(id) : kDirect;
        return kDirect;
    }

    size_t backlog(int32_t id) override { return id < kFirstId && other_ ? other_->backlog(id) : 0; }
    void flush(int32_t id) override {
        if (id < kFirstId && other_)
            other_->flush(id); // an RTMFP session sends as it goes
    }

    // True when there is nobody to ask, so a caller waiting for room is not held up by a
    // connection that is gone; send() then drops the message.
    bool writable(int32_t id, int32_t streamId, int kind) override {
        if (id < kFirstId)
            return other_ ? other_->writable(id, streamId, kind) : true;
        RtmfpSession* s = find(id);
        return !s || s->streamWritable(streamId, kind);
    }

    void send(int32_t id, const RtmpMessageRecord& message) override {
        if (id < kFirstId) {
            if (other_)
                other_->send(id, message);
        } else if (RtmfpSession* s = find(id)) {
            s->send(message);
        }
    }

    int poll(int32_t id, std::vector<RtmpMessageRecord>& received, std::vector<std::string>& statusCodes,
             std::string& reason) override {
        if (id < kFirstId)
            return other_ ? other_->poll(id, received, statusCodes, reason) : kClosed;
        RtmfpSession* s = find(id);
        if (!s) {
            reason = "no connection";
            return kClosed;
        }
        int state = s->poll(received, statusCodes, reason);
        // The session has already handed over its last messages and status codes at this point.
        // Closing drops the id, so a further poll hears "no connection".
        if (state == kClosed)
            close(id);
        else
            reap();
        return state;
    }

    // The sessions close on the network thread, which ends within a second;
    // the player's thread does not wait for it.
    void close(int32_t id) override {
        if (id < kFirstId) {
            if (other_)
                other_->close(id);
            return;
        }
        auto it = sessions_.find(id);
        if (it == sessions_.end())
            return;
        // A session closed before its connect must leave this set too: open() would otherwise take
        // the id as reserved and call start() through the null entry that sessions_[id] creates.
        reserved_.erase(id);
        // The stop comes before the move, and closing_ then keeps the object alive while its
        // thread winds down. Erasing it from the map alone would run the destructor right here.
        it->second->requestStop();
        closing_.push_back(std::move(it->second));
        sessions_.erase(it);
        reap();
    }

    // Calls that go straight to find() need no test of the id's range: sessions_ has no key below
    // kFirstId, so lower ids get the empty answer and are not passed to other_.
    std::string peerText(int32_t id, int what, int32_t streamId) override {
        RtmfpSession* s = find(id);
        return s ? s->text(what, streamId) : std::string();
    }
    int32_t openPeerStream(int32_t id, const std::string& farId) override {
        RtmfpSession* s = find(id);
        return s ? s->openPeerStream(farId) : 0;
    }
    void bindPeer(int32_t id, int32_t streamId, bool accept) override {
        if (RtmfpSession* s = find(id))
            s->bindPeer(streamId, accept);
    }
    void closeStream(int32_t id, int32_t streamId) override {
        if (RtmfpSession* s = find(id))
            s->closeStream(streamId);
    }

    void networkChange(int32_t id) override {
        if (id < kFirstId) {
            if (other_)
                other_->networkChange(id);
        } else if (RtmfpSession* s = find(id)) {
            s->networkChanged();
        }
    }

    void refreshAddresses(int32_t id) override {
        if (RtmfpSession* s = find(id))
            s->refreshAddresses();
    }
    void setReliability(int32_t id, int32_t streamId, int bits) override {
        if (RtmfpSession* s = find(id))
            s->setReliability(streamId, bits);
    }

    std::string groupAddressText(const std::string& peerId) override {
        return rtmfp::GroupManager::groupAddressText(peerId);
    }
    int32_t joinGroup(int32_t id, const std::string& specifier) override {
        RtmfpSession* s = find(id);
        return s ? s->joinGroup(specifier) : 0;
    }
    std::string groupCall(int32_t id, int32_t group, const std::string& op, const std::string& text,
                          const std::string& text2, double first, double second, const std::string& bytes) override {
        RtmfpSession* s = find(id);
        return s ? s->groupCall(group, op, text, text2, first, second, bytes) : std::string();
    }

private:
    RtmfpSession* find(int32_t id) {
        auto it = sessions_.find(id);
        return it == sessions_.end() ? nullptr : it->second.get();
    }

    // Runs from close() and from the poll of a live RTMFP session, so a finished session may
    // linger until the next of these. The index stays put after an erase, because the next element
    // has moved into its place.
    void reap() {
        for (size_t i = 0; i < closing_.size();)
            if (closing_[i]->finished())
                closing_.erase(closing_.begin() + long(i));
            else
                ++i;
    }

    RtmpService* other_;
    std::vector<std::unique_ptr<RtmfpSession>> closing_;
    int32_t next_ = kFirstId;
    // Sessions made for their peer ID, not connected yet.
    std::set<int32_t> reserved_;
    std::map<int32_t, std::unique_ptr<RtmfpSession>> sessions_;
};

} // namespace

// The static is built on the first call, which fixes the service in place at that moment as the
// one for other schemes; it has to be installed before. A second call installs the same object
// again without wrapping it around itself.
void installScriptRtmfpService() {
    static ScriptRtmfpService service(rtmpService());
    installRtmpService(&service);
}

} // namespace coreplayer
