#pragma once
// The URL stream of a player load (a movie or variables load into a
// target): the transfer is the network layer's URL stream; its open,
// length, data, close and failure go to the player that started it
// (CorePlayer::onStream...), on the player thread that services it.
#include "net/URLStream.h"
#include "player/PlayerStream.h"

namespace coreplayer {

class CorePlayer;

class PlayerURLStream final : public URLStream, public PlayerStream {
public:
    PlayerURLStream(CorePlayer& player, PlayerStreamRequest request);
    // Prepares and starts the transfer; false when it cannot start (the
    // player has then heard of the failure).
    bool begin();

    // PlayerStream
    StreamTargetMovie* findOrMakeTarget() override;
    StreamTargetMovie* target() const override { return target_.get(); }
    StreamTargetMovie* makeTargetForValue() override;
    size_t service() override { return done ? 0 : provider().service(); }
    void close() override;

    // URLStreamCallback
    bool onOpen() override;
    void onResponse(int64_t expectedLength) override;
    void deliverResponseHeaders() override;
    void onData(const uint8_t* bytes, size_t length) override;
    void onComplete() override;
    void onFail() override;

private:
    void finish();
    void applyLength();

    CorePlayer& player_;
    PlayerStreamRequest request_;
    std::unique_ptr<StreamTargetMovie> target_;
    std::unique_ptr<StreamTargetMovie> valueTarget_;
    bool targetAsked_ = false;
    int64_t pendingLength_ = -1;
};

// Makes PlayerURLStreams; installPlayerURLStreams() makes it the process-wide
// service of player loads.
class PlayerURLStreamService final : public PlayerStreamService {
public:
    std::unique_ptr<PlayerStream> start(CorePlayer& player, PlayerStreamRequest request) override;
    // By the policy files of the installed network service (none: refused).
    int32_t policyCheck(const std::string& url, const ContentSecurity& requester,
                        const std::string& headerText = std::string(), bool forData = true) override;
    int32_t policyAnswer(int32_t id) override;
    void loadPolicyFile(const std::string& url, const ContentSecurity& requester) override;
};

void installPlayerURLStreams();

} // namespace coreplayer
