#pragma once
// What a URL stream started by a player load looks like to the player: the
// stream reports open, length, data, close and failure on the player thread
// (CorePlayer::onStream...), and the player hands the data to the movie the
// load targets or to the remoting connection that made the call. The URL
// stream machinery and the movie loader sit above this library; they
// implement these interfaces.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/SecuritySandbox.h"

namespace coreplayer {

class ScriptPlayer;

// The script side of a request that content made (a loadMovie or a Loader
// call): what the target movie may keep of it.
struct StreamScriptRequest {
    // The display object a classic movie load draws into; null: none.
    const void* displayTarget = nullptr;
};

using StreamResponseHeaders = std::vector<std::pair<std::string, std::string>>;

// The movie a stream feeds (a loaded SWF, image or variables target).
class StreamTargetMovie {
public:
    virtual ~StreamTargetMovie() = default;
    virtual void setBytesTotal(int32_t total) = 0;
    virtual int32_t bytesTotal() const = 0;
    virtual void dataReceived(const uint8_t* bytes, size_t length, bool final) = 0;
    virtual void streamEnded() = 0;
    virtual void loadFinished(bool success, int swfVersion) = 0;
    // The open mark (it also tells the movie's loader information).
    virtual void markOpen() = 0;
    virtual bool isOpen() const = 0;
    virtual int64_t receivedBytes() const = 0;
    // A sniff buffer still waiting for the content's kind; -1: none held.
    virtual int64_t pendingSniffLength() const { return -1; }
    // A classic (timeline) movie, and the display target it draws into.
    virtual bool isClassicMovie() const { return false; }
    virtual const void* displayTarget() const { return nullptr; }
    virtual void setDisplayTarget(const void*) {}
    // The target value is a script object (a variables or remoting target).
    virtual bool targetIsObject() const { return false; }
    // Sets a member of that object (flags 3: hidden and read-only to script).
    virtual void setTargetMember(const std::string& /*name*/, double /*value*/) {}
    int requestFlags = 0;
    std::shared_ptr<StreamScriptRequest> scriptRequest;
    std::shared_ptr<const StreamResponseHeaders> responseHeaders;
};

// The stream's request record as the player reads and marks it.
class PlayerStream {
public:
    // Request flag bits the player reads.
    enum : int { kLoadVariables = 0x80, kRemoting = 0x200, kKeepScriptRequest = 0x800 };

    virtual ~PlayerStream() = default;
    // Finds the target movie from the request flags, making it when needed.
    virtual StreamTargetMovie* findOrMakeTarget() = 0;
    virtual StreamTargetMovie* target() const = 0;
    // A new target movie for the request's target value (a variables load
    // that found none); null when none can be made.
    virtual StreamTargetMovie* makeTargetForValue() { return nullptr; }
    // Tells whoever waits on the request that it is done.
    virtual void notifyCompletion() {}
    // Hands the transfer's waiting results to the player (its open, length,
    // data, close and failure reports); called on the player thread by the
    // player's network pump. Answers the number of results handled.
    virtual size_t service() { return 0; }
    // Stops the transfer: nothing more is reported.
    virtual void close() {}

    int requestFlags = 0;
    uint32_t httpStatus = 0; // 0: no status received
    bool failureReported = false;
    bool done = false;
    // The native record behind an object target value (remoting: the
    // connection that made the call).
    const void* targetRecord = nullptr;
    std::shared_ptr<StreamScriptRequest> scriptRequest;
    std::shared_ptr<const StreamResponseHeaders> responseHeaders;
};

// A load the player starts (a movie or variables load into a target): what
// the URL stream machinery needs to make the stream.
struct PlayerStreamRequest {
    std::string url; // resolved, absolute
    std::string body;
    bool bodyGiven = false;
    std::string headerText;
    int requestFlags = 0;
    // The SWF version of the requester (the content's when it has none).
    int swfVersion = 10;
    std::string userAgent;
    // The URL of the content that asked (the Referer rule); empty: none.
    std::string requesterUrl;
    // Remoting calls run without the idle time-out unless one is given.
    double idleTimeoutMs = 0;
    // Makes the movie the load feeds; asked once, when the stream first
    // needs its target. Null (or an empty answer): the load has no target.
    std::function<std::unique_ptr<StreamTargetMovie>()> makeTarget;
    // Makes a target for the request's target value when a variables load
    // found none (it hears that its load failed).
    std::function<std::unique_ptr<StreamTargetMovie>()> makeTargetForValue;
    const void* targetRecord = nullptr;
    std::shared_ptr<StreamScriptRequest> scriptRequest;
};

class CorePlayer;

// What makes the URL streams of player loads: the network library above
// this one implements it. Without one installed a player load cannot start
// (CorePlayer::startUrlStream answers null).
class PlayerStreamService {
public:
    virtual ~PlayerStreamService() = default;
    // A started stream that reports to `player`, or null when the load
    // cannot start (the request was refused or the transfer not begun).
    virtual std::unique_ptr<PlayerStream> start(CorePlayer& player, PlayerStreamRequest request) = 0;
    // Whether content of `requester` may read the data of `url` (absolute)
    // by the target's policy files: an id above 0 for policyAnswer while
    // they are fetched, or the answer negated when it is known at once (-1
    // granted, -4 refused). A service without policy files refuses. With
    // `headerText`, its custom headers must be granted too; `forData` false
    // asks for those alone.
    virtual int32_t policyCheck(const std::string& /*url*/, const ContentSecurity& /*requester*/,
                                const std::string& /*headerText*/ = std::string(), bool /*forData*/ = true) {
        return -4;
    }
    // 0 while undecided, then 1 granted or 4 refused (once; the id is then
    // forgotten). Unknown ids are refused.
    virtual int32_t policyAnswer(int32_t /*id*/) { return 4; }
    // A policy file content names (System.security.loadPolicyFile), fetched
    // for requester's later checks. A service without policy files ignores it.
    virtual void loadPolicyFile(const std::string& /*url*/, const ContentSecurity& /*requester*/) {}
};

// The process-wide service (null: none installed).
void installPlayerStreamService(PlayerStreamService* service);
PlayerStreamService* playerStreamService();

// A remoting connection of the player (the script NetConnection's native side).
class RemotingConnection {
public:
    virtual ~RemotingConnection() = default;
    virtual const void* nativeRecord() const = 0;
    virtual void appendResponse(const uint8_t* bytes, size_t length) = 0;
    virtual void processResponse() = 0;
    virtual void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                                const std::string& detail) = 0;
    // The "uri" member of its script object when that is a string.
    virtual bool uri(std::string& out) const = 0;
};

// A stream target over a movie of the movie library.
class ScriptPlayerStreamTarget : public StreamTargetMovie {
public:
    explicit ScriptPlayerStreamTarget(ScriptPlayer* movie) : movie_(movie) {}
    void setBytesTotal(int32_t total) override;
    int32_t bytesTotal() const override;
    void dataReceived(const uint8_t* bytes, size_t length, bool final) override;
    void streamEnded() override;
    void loadFinished(bool success, int swfVersion) override;
    void markOpen() override { open_ = true; }
    bool isOpen() const override { return open_; }
    int64_t receivedBytes() const override;
    bool isClassicMovie() const override { return true; }
    const void* displayTarget() const override { return displayTarget_; }
    void setDisplayTarget(const void* target) override { displayTarget_ = target; }
    ScriptPlayer* movie() const { return movie_; }

private:
    ScriptPlayer* movie_;
    bool open_ = false;
    const void* displayTarget_ = nullptr;
};

} // namespace coreplayer
