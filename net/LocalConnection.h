#pragma once
// The LocalConnection transport: movies meet through a shared block of one
// message slot and the list of registered connection names, guarded by a
// lock. Each player has a channel onto the block (global or per user); once
// a frame the channel delivers a message addressed to one of its listeners
// and writes the next message of its own queue. A block is shared by this
// user's processes on the machine (a shared-memory object per user); the
// players of one process share one attachment to it. Each party works on a
// private copy taken under the lock, so what another process wrote is only
// ever read through the checks below.
#include "api/display/NetService.h"
#include "player/SecuritySandbox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

void writeAmf0(std::string& out, const LcValue& v);
// Reads one value at `pos`; false (pos kept) for a type it does not know or
// a value running past the end.
bool readAmf0(const std::string& in, size_t& pos, LcValue& v);

// The shared block and its operations; the caller holds the block's lock.
class LocalConnectionBlock {
public:
    static constexpr size_t kSize = 64528;
    static constexpr size_t kMessageOffset = 16;
    static constexpr size_t kMaxMessage = 40960;
    static constexpr size_t kListOffset = 40976;
    static constexpr uint32_t kExpiry = 300; // clock units: sixtieths of a second

    LocalConnectionBlock();
    bool valid() const;
    // 0 without a matching listener; else its protocol level.
    int protocolLevel(const std::string& name, int sandbox) const;
    bool addListener(const std::string& name, int sandbox, char level = '3');
    bool removeListener(const std::string& name, int sandbox);
    std::vector<std::string> listeners(const char* prefix, const char* suffix) const;
    // 1 sent, 2 failed, 0 slot busy.
    int writeMessage(const std::string& bytes, int senderVersion, int level, int senderSandbox, uint32_t clock);
    bool readTargetName(std::string& name) const;
    bool message(std::string& bytes) const;
    // Whether the slot holds anything (a length other than 0).
    bool slotTaken() const;
    void clearMessage();
    void expireMessage(uint32_t clock);

    uint8_t* bytes() { return data_.data(); }
    // Whether a write touched the block since the last call; markChanged
    // for writes made through bytes().
    bool takeChanged() { return std::exchange(changed_, false); }
    void markChanged() { changed_ = true; }

private:
    uint32_t word(size_t at) const;
    void setWord(size_t at, uint32_t v);
    // The byte offset of the matching entry (its level into `level`), or 0.
    size_t find(const std::string& name, int sandbox, int* level = nullptr) const;
    size_t listEnd() const;

    std::vector<uint8_t> data_;
    bool changed_ = false;
};

// What a channel needs of an object that connected (the classic
// LocalConnection object of a movie).
class LocalConnectionClient {
public:
    virtual ~LocalConnectionClient() = default;
    // The result of the object's allowDomain (or allowInsecureDomain)
    // method, or nothing when it has no such method.
    virtual std::optional<bool> allowDomain(const std::string& method, const std::string& domain) = 0;
    // Calls the named method with the message's arguments.
    virtual void call(const std::string& method, const std::vector<LcValue>& args) = 0;
    // The outcome of a send: "status" or "error".
    virtual void onStatus(const std::string& level) = 0;
};

class LocalConnectionChannel {
public:
    // `perUser` picks the per-user block instead of the global one.
    explicit LocalConnectionChannel(bool perUser = false);
    ~LocalConnectionChannel();
    LocalConnectionChannel(const LocalConnectionChannel&) = delete;
    LocalConnectionChannel& operator=(const LocalConnectionChannel&) = delete;

    bool hasBlock() const { return block_ != nullptr; }

    // The domain of content for names and messages: "localhost" for local
    // content, else the URL's host, whole (exact) or without its first label.
    static std::string contentDomain(const ContentSecurity& who, bool exact);
    // A name as content gave it made full; "" when it cannot be one.
    static std::string fullName(const std::string& name, const ContentSecurity& who, bool forSend);

    // connect(name): false for an empty name, one with ':', a name taken,
    // or an object already listening.
    bool connect(LocalConnectionClient* client, const ContentSecurity& who, const std::string& name);
    bool close(LocalConnectionClient* client);
    // A client that goes away: its connection closes, and its queued
    // messages still go out but tell nobody how they went.
    void forget(LocalConnectionClient* client);
    // send(name, method, args...): false for a refused name or method, or a
    // message above the slot's size.
    bool send(LocalConnectionClient* sender, const ContentSecurity& who, const std::string& name,
              const std::string& method, const std::vector<LcValue>& args);
    // Once a frame: deliver what waits for a listener here, write the next
    // queued message. `clock` in sixtieths of a second.
    void pump(uint32_t clock);
    // The clock all processes of the machine share: sixtieths of a second
    // since boot.
    static uint32_t systemClock();

    size_t queued() const { return queue_.size(); }
    // The full name of a client's connection, or "".
    std::string listenerName(LocalConnectionClient* client) const;

    // Runs `f` on the block under its lock, for parties that write it
    // directly (tests); false without a block or the lock.
    bool withBlock(const std::function<void(LocalConnectionBlock&)>& f);

    struct Shared;

private:
    struct Listener {
        LocalConnectionClient* client;
        ContentSecurity who;
        std::string name;
    };
    struct Outgoing {
        LocalConnectionClient* sender;
        ContentSecurity who;
        int level;
        std::string bytes;
    };
    void deliver(Listener& to, const std::string& bytes);

    std::shared_ptr<Shared> shared_;
    LocalConnectionBlock* block_ = nullptr;
    std::vector<Listener> listeners_;
    std::vector<Outgoing> queue_;
};

} // namespace coreplayer
