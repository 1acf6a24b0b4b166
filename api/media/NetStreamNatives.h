// NetStream: the native half of the script class. Each object owns one stream
// of the installed stream engine (api/media/NetStreamService.h) and is the
// source of pictures for the Video objects it is attached to.
#pragma once

#include "api/display/DisplayObjects.h"
#include "player/PlayerNatives.h"
#include "player/VideoService.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"

#include <cstdint>
#include <memory>

namespace coreplayer {

class NetStreamClass : public skarvel::ClassClosure {
public:
    explicit NetStreamClass(skarvel::VTable* cvtable);
    NetStreamClassSlots m_slots_NetStreamClass;
};

class NetStreamObject : public EventDispatcherObject, public VideoFeedSource {
public:
    NetStreamObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~NetStreamObject() override;
    NetStreamObjectSlots m_slots_NetStreamObject;

    std::shared_ptr<VideoFeed> videoFeed() override;

    // ---- Natives -----------------------------------------------------------
    // Makes the engine's stream; false when no engine is installed.
    bool engineOpen(int32_t swfVersion);
    void engineDestroy();
    // 1 a download that engineFeed fills, 2 appended bytes.
    void enginePlay(int32_t kind);
    // Takes all of the bytes' content; the caller empties them.
    void engineFeed(skarvel::ScriptObject* bytes, double bytesTotal);
    void engineEnd(bool failed);
    void enginePush(int32_t type, double timestamp, skarvel::ScriptObject* payload);
    void engineCount(int32_t type, double length);
    void engineReportUrl(skarvel::String* url);
    void engineReportFileUrl(skarvel::String* name);
    void engineRestart();
    void engineStreamBegin(bool keepLists);
    void engineCutAt(double time, bool markEnd);
    void engineMark(int32_t kind);
    bool engineStep(int32_t frames);
    void engineBackBufferTime(double ms);
    // A seek served from what a server play buffers; false when it cannot be.
    bool engineSeekInBuffer(double ms);
    // Nothing later than ms plays until the server's switch; -1 lifts it.
    void engineFeedHorizon(double ms);
    skarvel::ScriptObject* engineAppend(skarvel::ScriptObject* bytes, skarvel::ScriptObject* into);
    void engineAppendAction(int32_t action);
    skarvel::ScriptObject* engineSeek(double ms, skarvel::ScriptObject* into);
    skarvel::ScriptObject* enginePause(int32_t how, skarvel::ScriptObject* into);
    void engineClose();
    void engineStop();
    void engineResetRenderingRate();
    void engineBufferTime(double ms);
    void engineBufferTimeMax(double ms);
    void engineRecorded(bool recorded);
    void engineSoundAccess(int32_t verdict, skarvel::String* url);
    void engineSoundTransform(int32_t volume, int32_t ll, int32_t lr, int32_t rl, int32_t rr);
    // The reports of one tick: per report [kind, code, level, description,
    // details, payload length, time, position, has seek point]; the payloads
    // are appended to `into` in order.
    skarvel::ScriptObject* engineTick(double nowMs, skarvel::ScriptObject* into);
    void engineEndFrame();
    // [time, bufferTime, bufferLength, bytesLoaded, bytesTotal, decodedFrames,
    //  currentFPS, audioCodec, videoCodec, audio/video/data buffer ms,
    //  audio/video/data buffer bytes, audio/video/data bytes, droppedFrames,
    //  the time of the latest message buffered]
    skarvel::ScriptObject* engineFigures();
    // Hands the URL to the platform video player; false without one.
    bool enginePlatform(skarvel::String* url, skarvel::String* base);
    // Publishing (NetStreamService::publish and the rest); `streams` holds
    // the stream ids as big-endian int32 values.
    void enginePublish(bool on);
    void enginePublishTargets(int32_t connection, skarvel::ScriptObject* streams, bool direct);
    void engineAttachCamera(skarvel::ScriptObject* camera, int32_t snapshotMilliseconds);
    void engineAttachMicrophone(int32_t handle);
    void enginePublishData(int32_t type, skarvel::ScriptObject* payload);
    // The server stream the object stands for (connection 0: none): once the
    // object is collected, that stream is closed and deleted on the server.
    void engineServerStream(int32_t connection, int32_t streamId, bool amf3);

private:
    int32_t id_ = 0;
    int32_t serverConnection_ = 0;
    int32_t serverStreamId_ = 0;
    bool serverAmf3_ = false;
};

} // namespace coreplayer

// The SWF version of the running code.
int32_t ns_runningSwfVersion(skarvel::MethodEnv* env);
