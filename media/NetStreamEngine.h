#pragma once
// The stream engine behind every NetStream of a connection made to null: a
// progressive FLV download or appended FLV bytes are parsed into tags, kept
// in a play buffer of audio, video and data lists, and played out by the
// stream clock: sound through the process-wide mixer (whose pull drives the
// clock), pictures through the installed video decoders to the stream's
// video feed, data messages back to script when they fall due.
#include "api/media/NetStreamService.h"

#include <map>
#include <memory>
#include <mutex>

namespace qelmedia {

class StreamPublisher;

class NetStreamEngine final : public coreplayer::NetStreamService {
public:
    static constexpr int kMaxSeeksPerTick = 10;

    NetStreamEngine();
    ~NetStreamEngine() override;

    int32_t create(int swfVersion) override;
    void destroy(int32_t id) override;
    void play(int32_t id, int kind) override;
    void feed(int32_t id, const uint8_t* data, size_t length, double bytesTotal) override;
    void end(int32_t id, bool failed) override;
    void pushMessage(int32_t id, int type, uint32_t timestamp, const uint8_t* data, size_t length) override;
    void countMessage(int32_t id, int type, size_t length) override;
    void setReportUrl(int32_t id, const std::string& url) override;
    void restartAt(int32_t id) override;
    void streamBegin(int32_t id, bool keepLists) override;
    void cutAt(int32_t id, uint32_t time, bool markEnd) override;
    void markTotal(int32_t id, int kind) override;
    bool step(int32_t id, int32_t frames) override;
    void setBackBufferTime(int32_t id, double ms) override;
    bool seekInBuffer(int32_t id, double ms) override;
    void setFeedHorizon(int32_t id, double ms) override;
    bool appendBytes(int32_t id, const uint8_t* data, size_t length,
                     std::vector<coreplayer::NetStreamReport>& now) override;
    void appendAction(int32_t id, int action) override;
    void seek(int32_t id, double ms, std::vector<coreplayer::NetStreamReport>& now) override;
    void pause(int32_t id, int how, std::vector<coreplayer::NetStreamReport>& now) override;
    void stop(int32_t id) override;
    void close(int32_t id) override;
    void setOwner(int32_t id, const void* player) override;
    void closeAllFor(const void* player) override;
    void playerResumed(const void* player) override;
    void resetRenderingRate(int32_t id) override;
    void setBufferTime(int32_t id, double ms) override;
    void setBufferTimeMax(int32_t id, double ms) override;
    void setRecorded(int32_t id, bool recorded) override;
    void setSoundAccess(int32_t id, int32_t verdict, const std::string& url) override;
    void setSoundTransform(int32_t id, const coreplayer::SoundXform& xform) override;
    void tick(int32_t id, double nowMs, std::vector<coreplayer::NetStreamReport>& out) override;
    void endFrame(int32_t id) override;
    coreplayer::NetStreamFigures figures(int32_t id) override;
    uint64_t networkMemoryBytes() override;
    std::shared_ptr<coreplayer::VideoFeed> videoFeed(int32_t id) override;
    bool playPlatform(int32_t id, const std::string& name, const std::string& base) override;
    void publish(int32_t id, bool on) override;
    void publishTargets(int32_t id, int32_t connection, const std::vector<int32_t>& streams,
                        const std::vector<uint8_t>& kinds, bool direct) override;
    void attachCamera(int32_t id, const void* player, int32_t camera, int32_t snapshotMs) override;
    void attachMicrophone(int32_t id, int32_t handle) override;
    void publishData(int32_t id, int type, const uint8_t* data, size_t length) override;

    struct Stream;

private:
    Stream* find(int32_t id);
    // The sending side of a stream, made when it first publishes or
    // attaches a source.
    StreamPublisher* publisher(int32_t id);
    std::map<int32_t, std::unique_ptr<Stream>> streams_;
    std::map<int32_t, std::unique_ptr<StreamPublisher>> publishers_;
    int32_t nextId_ = 1;
};

// The engine the host installs (one per process).
void installNetStreamEngine();

} // namespace qelmedia
