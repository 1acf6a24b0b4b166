#include "net/rtmp/LegacyNetStream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/media/NetStreamService.h"
#include "api/media/RtmpService.h"
#include "avm1/CameraNatives.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "net/URLStream.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/LegacyClientCalls.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyText.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"
#include "player/VideoService.h"
#include "player/TimelineSoundTransform.h"

namespace coreplayer {

using avm1::NativeCall;
using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

namespace {

// Operation ids of the class.
enum {
    Close = 0,
    AttachAudio = 1,
    AttachVideo = 2,
    Send = 3,
    SetBufferTime = 4,
    GetCheckPolicyFile = 5,
    SetCheckPolicyFile = 6,
    Construct = 200,
    StreamIdAnswer = 201,
    Call = 202,
    GetTime = 300,
    GetCurrentFps = 301,
    GetBufferTime = 302,
    GetBufferLength = 303,
    GetLiveDelay = 304,
    GetBytesLoaded = 305,
    GetBytesTotal = 306,
    GetDecodedFrames = 307,
    GetVideoCodec = 311,
    GetAudioCodec = 313,
    GetFarId = 340,
    GetNearNonce = 341,
    GetFarNonce = 342,
    GetInfo = 343,
    AttachToConnection = 345,
    GetMaxPauseBufferTime = 400,
    SetMaxPauseBufferTime = 401,
    GetBufferTimeMax = 410,
    SetBufferTimeMax = 411,
    GetBackBufferTime = 450,
    SetBackBufferTime = 451,
    GetBackBufferLength = 452,
    Step = 453,
    GetInBufferSeek = 454,
    SetInBufferSeek = 455,
    // The multicast settings of a group stream (index 0 the push neighbour
    // limit, 1 to 4 the window, relay margin, availability update and fetch
    // periods in seconds, 5 availability to all neighbours), got and set,
    // and its statistics.
    GetMulticastParameter = 600,
    SetMulticastParameter = 610,
    GetMulticastInfo = 620,
    ReadOnly = 1000,
    // The prototype's methods: each a stream command (id 202) of its name,
    // its time arguments in milliseconds.
    Play = 500,
    Pause = 501,
    Seek = 502,
    Publish = 503,
    ReceiveAudio = 504,
    ReceiveVideo = 505,
    Play2 = 506,
};

constexpr uint8_t kCommand = 20, kUserControl = 4, kAudio = 8, kVideo = 9, kData = 18, kAmf3Data = 15,
                  kAmf3Command = 17;
// A buffer time asked of a stream of a connection to null is at least this.
constexpr double kMinNullBufferTimeMs = 2000;
// A paused recorded play keeps taking the server's messages (the server
// heard "pauseRaw") until this much is buffered; then the server is told
// to pause.
constexpr double kPauseRawMostMs = 600000, kPauseBufferLeastMs = 60000;
// After a seek inside the buffer the server stops sending while more than
// this (or three buffer times) is buffered.
constexpr double kStopTransmitLeastMs = 90000;
// Values of one data message or command that are read at most.
constexpr size_t kMostValues = 64;

// Data messages of these names call nothing (the names of the stream's own
// methods and statuses).
bool reservedName(const std::string& name) {
    static const char* const names[] = {"publish", "play", "receiveaudio", "receivevideo", "pause", "seek",
                                        "close", "attachaudio", "attachvideo", "send", "call", "onstatus",
                                        "setbuffertime", "play2", "getbufferinfo", "onpeerconnect",
                                        "appendbytes", "appendbytesaction"};
    const std::string lower = lowerAscii(name);
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return lower == n; });
}

ScriptAtom text(ScriptRuntime& rt, const std::string& s) { return rt.string(std::string_view(s)); }

std::string encode(ScriptRuntime& rt, const std::vector<ScriptAtom>& values) { return encodeAmf0Values(rt, values); }

std::vector<ScriptAtom> decode(ScriptRuntime& rt, const std::string& payload,
                               std::vector<std::unique_ptr<ScriptRoot>>& held) {
    return decodeAmf0Values(rt, payload, kMostValues, held);
}

struct Stream;

// The streams of each runtime, ticked once a frame and between frames.
std::mutex& listLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const ScriptRuntime*, std::vector<std::weak_ptr<Stream>>>& streamsOf() {
    static std::unordered_map<const ScriptRuntime*, std::vector<std::weak_ptr<Stream>>> map;
    return map;
}

std::vector<std::shared_ptr<Stream>> liveStreams(ScriptRuntime& rt);

struct Stream final : LegacyStreamSink, URLStreamCallback, std::enable_shared_from_this<Stream> {
    explicit Stream(ScriptRuntime& r) : rt(r) {}
    ~Stream() override {
        stopDownload();
        if (NetStreamService* s = netStreamService(); s && engine) s->destroy(engine);
        // The server forgets the stream once its object went: "closeStream"
        // on it while it plays or publishes, then "deleteStream" with its id.
        // (No script value is touched here: the object is going.)
        RtmpService* rtmp = rtmpService();
        if (!valid || !transport || !streamId || !rtmp) return;
        if (playing || publishing) rtmp->send(transport, streamCommand(streamId, "closeStream", -1));
        // A peer stream's flows close; a server stream is deleted.
        if (peer)
            rtmp->closeStream(transport, int32_t(streamId));
        else
            rtmp->send(transport, streamCommand(0, "deleteStream", double(streamId)));
        rtmp->flush(transport);
    }

    // A command of no responder, with one number after its null when
    // `number` is not negative.
    static RtmpMessageRecord streamCommand(uint32_t onStream, const char* name, double number) {
        RtmpMessageRecord m;
        m.type = kCommand;
        m.streamId = onStream;
        auto amfNumber = [&](double v) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            m.payload += char(0);
            for (int i = 7; i >= 0; --i) m.payload += char(bits >> (8 * i));
        };
        const size_t n = std::strlen(name);
        m.payload += char(2);
        m.payload += char(n >> 8);
        m.payload += char(n);
        m.payload += name;
        amfNumber(0);
        m.payload += char(5);
        if (number >= 0) amfNumber(number);
        return m;
    }

    ScriptRuntime& rt;
    ScriptObject* object = nullptr; // the object whose native data owns this record
    ScriptAtom connection;          // counted by that native data
    int32_t engine = 0;
    // The connection decided what the stream is (a stream of a connection
    // to null, or a server stream).
    bool settled = false;
    bool local = false;
    // False from when the connection closed or connected anew until the
    // stream's next call finds it connected again.
    bool valid = true;
    // The runtime went: nothing comes back.
    bool retired = false;
    // The server stream: its transport and id (0 until the server answered).
    int32_t transport = 0;
    uint32_t streamId = 0;
    // Over RTMFP: a stream that plays from the far peer of this ID (lower
    // case) rather than from the server; its id comes from the session.
    std::string farId;
    bool peer = false;
    // The peer ID is a group specifier: the stream plays or publishes a
    // multicast stream of that group.
    bool group = false;
    // Made with "directConnections": publishes to the far peers that play
    // it (`subscribers`, the streams made for them) rather than to a server.
    bool directWanted = false, directPublisher = false;
    std::string publishPath; // "/name" while it publishes (also into a group)
    std::vector<std::weak_ptr<Stream>> subscribers;
    // A far peer's stream to us (its subscriber side): what it asked for,
    // what it takes, whether it paused or left.
    bool incoming = false;
    std::string playPath;
    bool peerPaused = false, takesAudio = true, takesVideo = true, peerGone = false;
    // Commands made before the id came, in order (name, payload).
    std::vector<std::pair<std::string, std::string>> waiting;
    bool playing = false;
    // A server play stopped by play(false): the stream is still the
    // playing one for the next play (which then starts afresh only as a
    // playing stream's does) and for a publish (which closes it first),
    // until a close.
    bool stopped = false;
    // Publishing: the attached camera's and microphone's media go out on
    // the server stream (the engine stamps and sends them once a tick).
    bool publishing = false;
    bool paused = false;
    // A pause of a buffered recorded play that the server has not heard
    // as "pause" yet: it was told "pauseRaw" and keeps sending, and the
    // stream keeps buffering.
    bool pausePending = false;
    // "pause" commands sent whose "NetStream.Pause.Notify" is still due
    // from the server (the stream told of the pause itself).
    int pauseCommandCount = 0;
    // The stream's own notices of a buffered recorded play's pause and
    // resume, raised with the next tick.
    bool pauseNotice = false, unpauseNotice = false, playStartNotice = false;
    // A buffered recorded play was paused (or resumed while playing): a
    // resume goes on from what is buffered.
    bool resumeBuffered = false;
    double maxPauseBufferTimeMs = kPauseRawMostMs;
    double bufferTimeMaxMs = 0;
    double backBufferTimeMs = 3000;
    bool inBufferSeek = false;
    // The clips the stream's sound plays through (MovieClip.attachAudio),
    // counted by the object's native data; the first still shown gives the
    // sound its transform, else the main timeline does.
    std::vector<ScriptAtom> audioTargets;
    SoundXform appliedXform;
    // A new server play: what the server still sends of the one before
    // goes until it starts the new one.
    bool awaitServerStart = false;
    // The server said NetStream.Play.Start for this play: only then does it
    // start; its sound and pictures wait until then (bounded).
    bool serverPlayStarted = false;
    std::vector<RtmpMessageRecord> beforeStart;
    size_t beforeStartBytes = 0;
    // The server said the stream it plays is recorded (not live).
    bool recorded = false;
    double bufferTimeMs = 0;
    bool checkPolicyFile = false;
    // Counts plays and closes: reports of an earlier play are not raised
    // once a handler started another or closed the stream.
    int generation = 0;
    // Set while the stream plays: a playing stream lives on without
    // references, as its pictures and sound do.
    std::unique_ptr<ScriptRoot> self;
    // A progressive download; its end is taken after the service pass
    // (a provider is not deleted inside its own callback).
    std::unique_ptr<URLStreamProvider> download;
    bool downloadEnded = false, downloadFailed = false;
    double bytesTotal = 0;

    NetStreamService* service() const { return valid ? netStreamService() : nullptr; }

    void resetPause() {
        paused = pausePending = resumeBuffered = false;
        pauseCommandCount = 0;
        pauseNotice = unpauseNotice = playStartNotice = false;
    }
    // A server play of a recorded stream from a buffer: its pauses are the
    // stream's own while it buffers on.
    bool bufferedServerPlay() const { return !local && bufferTimeMs > 0 && recorded; }
    // Seeks inside what a server play buffered, when the server said it
    // serves them (capability 0x40) and content allowed them.
    bool inBufferSeekActive() const {
        return !local && valid && bufferTimeMs > 0 && inBufferSeek && (legacyConnectionCapabilities(connection) & 0x40);
    }

    // What the stream is follows from its connection once that connects:
    // a stream of a connection to null, or a server stream, asked for at
    // once (its commands wait for the id). False until then. A connection
    // that connects again (to null or to a server) makes the stream that
    // again, from the start, on its next call (`revive`).
    bool settle(bool revive = true) {
        if (retired || (!valid && !revive)) return false;
        if (valid && settled) return true;
        const int mode = legacyConnectionMode(connection);
        if (mode != kLegacyLocal && mode != kLegacyServer) return false;
        valid = true;
        settled = true;
        local = mode == kLegacyLocal;
        if (local) {
            bindLegacyStream(connection, 0, weak_from_this());
            return true;
        }
        // A peer ID names the far peer, and "directConnections" publishes to
        // far peers, once the connection is up over RTMFP; on any other
        // connection they make a plain server stream. A far peer's stream
        // goes with its connection.
        if (incoming || ((!farId.empty() || directWanted) && !legacyConnectionUp(connection))) {
            settled = false;
            return false;
        }
        transport = legacyConnectionTransport(connection);
        const bool rtmfp = legacyConnectionRtmfp(connection);
        peer = !farId.empty() && rtmfp;
        directPublisher = directWanted && rtmfp;
        if (directPublisher) return true;
        if (!peer) {
            legacyCreateStream(connection, weak_from_this());
            return true;
        }
        streamId = legacyOpenPeerStream(connection, farId, weak_from_this());
        group = lowerAscii(farId.substr(0, 2)) == "g:";
        if (group) {
            // The connection hears whether the group was joined.
            legacyConnectionStatus(connection, streamId ? "NetStream.Connect.Success" : "NetStream.Connect.Failed",
                                   streamId ? "status" : "error", "stream", selfValue(), false);
            return true;
        }
        if (streamId == 0) {
            // The session is going: nothing to play from.
            settled = false;
            return false;
        }
        return true;
    }
    ScriptAtom selfValue() const { return rt.objectValue(object); }

    // ---- the connection's side -------------------------------------------
    void streamCreated(uint32_t id) override {
        if (!valid || id == 0) return;
        streamId = id;
        bindLegacyStream(connection, id, weak_from_this());
        if (bufferTimeMs > 0 && serverStream()) sendBufferLength();
        std::vector<std::pair<std::string, std::string>> queued = std::move(waiting);
        waiting.clear();
        for (auto& [name, payload] : queued) sendStreamCommand(std::move(payload));
        publishTargets();
    }

    void connectionGone() override {
        // The play and the server stream go with the connection; the object
        // stays, answering with what a stream without a connection has,
        // until the connection connects again. The engine's stream stays
        // for then (the Video that shows it, the camera and microphone).
        ++generation;
        stopDownload();
        if (NetStreamService* s = netStreamService(); s && engine) {
            s->publish(engine, false);
            s->close(engine);
            s->setRecorded(engine, false);
        }
        valid = false;
        settled = false;
        local = false;
        playing = stopped = false;
        publishing = false;
        awaitServerStart = false;
        recorded = false;
        resetPause();
        waiting.clear();
        transport = 0;
        streamId = 0;
        self.reset();
    }

    void peerNotice(char kind) override {
        if (!object || !peer) return;
        ScriptRoot keep(rt, selfValue());
        if (kind == 'C') {
            // The far peer closed the stream or went: what came plays out.
            if (NetStreamService* s = service(); s && engine && playing) s->end(engine, false);
            if (incoming) {
                peerGone = true;
                leavePublisher();
                self.reset();
            }
            legacyConnectionStatus(connection, "NetStream.Connect.Closed", "status", "stream", selfValue(), true);
        } else if (kind == 'R') {
            ScriptObject* info = rt.newObject();
            ScriptRoot hold(rt, rt.objectValue(info));
            rt.setMember(info, "code", text(rt, "NetStream.MulticastStream.Reset"));
            rt.setMember(info, "level", text(rt, "status"));
            deliverStatus(rt.objectValue(info));
        }
    }

    // ---- a far peer's stream to us (its subscriber side) -------------------
    std::shared_ptr<Stream> publisherOf() {
        for (const auto& p : liveStreams(rt))
            if (p->directPublisher && p->connection.sameWord(connection))
                for (const auto& w : p->subscribers)
                    if (w.lock().get() == this) return p;
        return nullptr;
    }
    void leavePublisher() {
        std::shared_ptr<Stream> p = publisherOf();
        if (!p) return;
        std::erase_if(p->subscribers, [&](const std::weak_ptr<Stream>& w) { return w.expired() || w.lock().get() == this; });
        playPath.clear();
        p->publishTargets();
    }
    // An info object (level first, as a peer's notices are written).
    ScriptAtom statusObject(const char* level, const char* code, const std::string& description) {
        ScriptObject* info = rt.newObject();
        rt.setMember(info, "level", text(rt, level));
        rt.setMember(info, "code", text(rt, code));
        if (!description.empty()) rt.setMember(info, "description", text(rt, description));
        return rt.objectValue(info);
    }
    // An onStatus notice to the far peer.
    void sendStatus(const char* level, const char* code, const std::string& description = std::string()) {
        ScriptRoot hold(rt, statusObject(level, code, description));
        command("onStatus", {hold.get()});
    }
    // The subscriber takes the publisher's stream: its sample access
    // settings and stream begin, then the play's notices on both sides.
    void joinPublisher(const std::shared_ptr<Stream>& p) {
        p->subscribers.push_back(weak_from_this());
        std::string access = encodeAmf0Values(
            rt, std::vector<ScriptAtom>{text(rt, "|RtmpSampleAccess"), ScriptAtom::boolean(false),
                                        ScriptAtom::boolean(false)});
        sendLegacyConnectionMessage(connection, kData, std::move(access), streamId);
        std::string begin(6, '\0');
        for (int i = 0; i < 4; ++i) begin[2 + i] = char(streamId >> (24 - 8 * i));
        sendLegacyConnectionMessage(connection, kUserControl, std::move(begin), streamId);
        const std::string shown = playPath.substr(1);
        ScriptRoot keep(rt, p->selfValue());
        sendStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
        p->localStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
        sendStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        p->localStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        p->publishTargets();
    }
    // Whether the publisher's "onPeerConnect" lets the subscriber in (yes
    // without one, or for an answer that is no Boolean).
    bool admittedBy(Stream& p) {
        bool called = false;
        const ScriptAtom args[1] = {selfValue()};
        const ScriptAtom answer = callLegacyHandler(rt, p.selfValue(), p.selfValue(), "onPeerConnect", args, &called);
        return !called || !answer.isBoolean() || answer.boolValue();
    }
    void peerPlay(const std::vector<ScriptAtom>& v) {
        if (v.size() < 4 || v.size() > 7) {
            sendStatus("error", "NetConnection.Call.BadValue");
            return;
        }
        const ScriptAtom name = v[3];
        if ((name.isBoolean() && !name.boolValue()) || (name.isText() && rt.toUtf8(name).empty())) {
            std::shared_ptr<Stream> from = publisherOf();
            if (!from) return;
            const std::string was = from->publishPath.size() > 1 ? from->publishPath.substr(1) : "NULL";
            leavePublisher();
            sendStatus("status", "NetStream.Play.Stop", "Stopped playing " + was);
            from->localStatus("status", "NetStream.Play.Stop", "Stopped playing " + was);
            return;
        }
        if (!name.isText()) return;
        std::string path = rt.toUtf8(name);
        if (path[0] != '/') path = "/" + path;
        leavePublisher();
        playPath = path;
        for (const auto& p : liveStreams(rt)) {
            if (!p->directPublisher || !p->publishing || p->publishPath != path || !p->connection.sameWord(connection))
                continue;
            if (!admittedBy(*p)) {
                sendStatus("error", "NetStream.Play.Failed");
                continue;
            }
            joinPublisher(p);
            return;
        }
    }
    void peerCommand(const std::vector<ScriptAtom>& v) {
        if (v.empty() || !v[0].isText()) return;
        const std::string name = lowerAscii(rt.toUtf8(v[0]));
        const ScriptAtom arg = v.size() > 3 ? v[3] : ScriptAtom::undefined();
        const std::string shown = playPath.size() > 1 ? playPath.substr(1) : "NULL";
        if (name == "play") {
            peerPlay(v);
        } else if (name == "closestream") {
            leavePublisher();
        } else if ((name == "receiveaudio" || name == "receivevideo") && arg.isBoolean()) {
            if (name == "receiveaudio") {
                // An empty sound message ends the sound at the far end.
                if (takesAudio && !arg.boolValue()) sendLegacyConnectionMessage(connection, kAudio, "", streamId);
                takesAudio = arg.boolValue();
            } else {
                takesVideo = arg.boolValue();
            }
            if (std::shared_ptr<Stream> p = publisherOf()) p->publishTargets();
        } else if (name == "pause" || name == "pauseraw") {
            peerPaused = arg.isBoolean() ? arg.boolValue() : arg.isUndefined() ? !peerPaused : peerPaused;
            if (peerPaused) {
                sendStatus("status", "NetStream.Pause.Notify", "Pausing " + shown);
            } else {
                sendStatus("status", "NetStream.Unpause.Notify", "Unpausing " + shown);
                sendStatus("status", "NetStream.Play.Start", "Started playing " + shown);
            }
            if (std::shared_ptr<Stream> p = publisherOf()) p->publishTargets();
        }
    }

    // ---- a direct publisher ----------------------------------------------
    std::vector<std::shared_ptr<Stream>> liveSubscribers() {
        std::vector<std::shared_ptr<Stream>> out;
        std::erase_if(subscribers, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
        for (const auto& w : subscribers)
            if (auto sub = w.lock(); sub && !sub->peerGone && sub->streamId) out.push_back(std::move(sub));
        return out;
    }
    void directPublish(NetStreamService& s, ScriptAtom name) {
        if (!name.isText()) {
            if (!publishing) return;
            const std::string was = publishPath.size() > 1 ? publishPath.substr(1) : "NULL";
            for (const auto& sub : liveSubscribers()) sub->playPath.clear();
            subscribers.clear();
            publishPath.clear();
            stopPublishing();
            self.reset();
            localStatus("status", "NetStream.Unpublish.Success", was + " is now unpublished.");
            return;
        }
        const std::string named = rt.toUtf8(name);
        if (named.empty()) {
            localStatus("error", "NetStream.Publish.BadName");
            return;
        }
        const std::string path = named[0] != '/' ? "/" + named : named;
        // Another direct publisher of the connection under the name gives way.
        for (const auto& other : liveStreams(rt))
            if (other.get() != this && other->object && other->directPublisher && other->publishing &&
                other->publishPath == path && other->connection.sameWord(connection)) {
                ScriptRoot keep(rt, other->selfValue());
                other->localStatus("status", "NetStream.Unpublish.Success", path.substr(1) + " is now unpublished.");
                other->close();
            }
        // Publishing again: the name published so far goes first.
        if (publishing)
            localStatus("status", "NetStream.Unpublish.Success",
                        (publishPath.size() > 1 ? publishPath.substr(1) : std::string("NULL")) + " is now unpublished.");
        publishPath = path;
        publishing = true;
        if (!self) self = std::make_unique<ScriptRoot>(rt, selfValue());
        s.setBufferTime(engine, bufferTimeMs);
        s.publish(engine, true);
        localStatus("status", "NetStream.Publish.Start", publishPath.substr(1) + " is now published.");
        // Far peers that asked for the name before it was published get it now.
        for (const auto& sub : liveStreams(rt))
            if (sub->incoming && !sub->peerGone && sub->playPath == publishPath && sub->connection.sameWord(connection) &&
                !sub->publisherOf() && sub->admittedBy(*this))
                sub->joinPublisher(shared_from_this());
        publishTargets();
    }

    void streamMessage(const RtmpMessageRecord& message) override {
        // A script peer on an AMF3 connection sends its commands (type 17)
        // and data (15) as AMF0 behind a zero byte, its values AMF3 behind
        // marker 17, which the reader takes.
        RtmpMessageRecord amf0;
        const bool amf3 = (message.type == kAmf3Command || message.type == kAmf3Data) && !message.payload.empty();
        if (amf3) {
            amf0.type = message.type == kAmf3Command ? kCommand : kData;
            amf0.streamId = message.streamId;
            amf0.timestamp = message.timestamp;
            amf0.payload = message.payload.substr(1);
        }
        const RtmpMessageRecord& m = amf3 ? amf0 : message;
        if (incoming) {
            // A subscribing peer's commands on the stream made for it.
            if (m.type != kCommand) return;
            std::vector<std::unique_ptr<ScriptRoot>> held;
            ScriptRoot keep(rt, selfValue());
            peerCommand(decode(rt, m.payload, held));
            return;
        }
        NetStreamService* s = service();
        if (!s || !engine) return;
        if (m.type == kUserControl) {
            userControl(*s, m);
            return;
        }
        if (peer && m.type == kData) {
            // A far peer's data message is a call of the stream's method at
            // once, as it comes (a group's stream may carry nothing else).
            s->countMessage(engine, message.type, message.payload.size());
            ScriptRoot keep(rt, selfValue());
            deliverData(m.payload);
            return;
        }
        if ((m.type == kAudio || m.type == kVideo) && playing && !awaitServerStart && !serverPlayStarted && !peer &&
            !group) {
            if (beforeStart.size() < 4096 && beforeStartBytes + m.payload.size() <= (size_t(16) << 20)) {
                beforeStartBytes += m.payload.size();
                beforeStart.push_back(m);
            }
            return;
        }
        if ((m.type == kAudio || m.type == kVideo || m.type == kData) && playing && !awaitServerStart) {
            // The engine counts what it is handed.
            s->pushMessage(engine, m.type, m.timestamp, reinterpret_cast<const uint8_t*>(m.payload.data()),
                           m.payload.size());
            return;
        }
        // Every other message of the stream counts too (commands, what
        // comes while nothing plays).
        s->countMessage(engine, message.type, message.payload.size());
        if (m.type != kCommand) return;
        std::vector<std::unique_ptr<ScriptRoot>> held;
        std::vector<ScriptAtom> v = decode(rt, m.payload, held);
        if (v.size() < 4 || !v[0].isText() || rt.toUtf8(v[0]) != "onStatus" || !v[3].isObject()) return;
        const std::string code = rt.toUtf8(rt.getMember(v[3].object(), "code"));
        // A buffered recorded play told of its pauses itself: the server's
        // answers to the pause commands it sent, and every resume notice,
        // are not raised again.
        if (bufferedServerPlay()) {
            if (code == "NetStream.Pause.Notify" && pauseCommandCount > 0) {
                --pauseCommandCount;
                return;
            }
            if (code == "NetStream.Unpause.Notify") return;
        }
        // The server plays on from a new point: what is buffered goes.
        if (code == "NetStream.Seek.Notify")
            s->restartAt(engine);
        else if (code == "NetStream.Play.Stop")
            s->end(engine, false);
        if (code == "NetStream.Play.Start" || code == "NetStream.Play.Reset" ||
            code == "NetStream.Play.StreamNotFound" || code == "NetStream.Play.Failed")
            awaitServerStart = false;
        if (code == "NetStream.Play.Start") {
            serverPlayStarted = true;
            std::vector<RtmpMessageRecord> waited = std::move(beforeStart);
            beforeStart.clear();
            beforeStartBytes = 0;
            if (playing)
                for (const RtmpMessageRecord& w : waited)
                    s->pushMessage(engine, w.type, w.timestamp, reinterpret_cast<const uint8_t*>(w.payload.data()),
                                   w.payload.size());
        }
        deliverStatus(v[3]);
        // A name the server refuses closes the stream (the camera and the
        // microphone stay attached).
        if (code == "NetStream.Publish.BadName" && publishing) close();
    }

    void userControl(NetStreamService& s, const RtmpMessageRecord& m) {
        if (m.payload.size() < 2) return;
        const int event = uint8_t(m.payload[0]) << 8 | uint8_t(m.payload[1]);
        if (event == 0) {
            // The server (re)begins the stream: what is buffered goes.
            if (playing) s.streamBegin(engine, false);
        } else if ((event == 1 || event == 2) && playing && !awaitServerStart) {
            // It sent all it has: what is buffered plays out.
            s.end(engine, false);
        } else if (event == 4) {
            // A recorded stream played without a buffer gets the least
            // buffer of a recorded play.
            if (playing) s.streamBegin(engine, true);
            recorded = true;
            s.setRecorded(engine, true);
            if (bufferTimeMs == 0) setBufferTime(kMinNullBufferTimeMs);
        } else if (event == 5) {
            recorded = false;
            s.setRecorded(engine, false);
        }
    }

    // ---- commands --------------------------------------------------------
    // A command on the server stream; before the server gave its id, it
    // waits (a later play or publish replaces an earlier one).
    void command(const std::string& name, std::vector<ScriptAtom> args) {
        if (local || !valid) return;
        // A peer stream closed before: it opens again.
        if (peer && !group && streamId == 0) streamId = legacyOpenPeerStream(connection, farId, weak_from_this());
        std::vector<ScriptAtom> values{text(rt, name), rt.number(0), ScriptAtom::null()};
        values.insert(values.end(), args.begin(), args.end());
        std::string payload = encode(rt, values);
        if (streamId == 0) {
            if (name == "closeStream") {
                waiting.clear();
                return;
            }
            if (name == "play" || name == "publish")
                std::erase_if(waiting, [&](const auto& w) { return w.first == name; });
            waiting.emplace_back(name, std::move(payload));
            return;
        }
        sendStreamCommand(std::move(payload));
    }

    // A command of the stream to the server: it counts in the stream's data
    // bytes.
    void sendStreamCommand(std::string payload) {
        if (NetStreamService* s = service(); s && engine) s->countMessage(engine, kCommand, payload.size());
        sendLegacyConnectionMessage(connection, kCommand, std::move(payload), streamId);
    }

    // The buffer length the server may count on (user control event 3).
    void sendBufferLength() {
        std::string p(10, '\0');
        const uint32_t ms = uint32_t(std::min(bufferTimeMs, 4294967295.0));
        p[1] = 3;
        for (int i = 0; i < 4; ++i) {
            p[2 + i] = char(streamId >> (24 - 8 * i));
            p[6 + i] = char(ms >> (24 - 8 * i));
        }
        sendLegacyConnectionMessage(connection, kUserControl, std::move(p), 0);
    }

    void setBufferTime(double ms) {
        if (!(ms > 0)) ms = 0;
        if (local) ms = std::max(ms, kMinNullBufferTimeMs);
        if (ms == bufferTimeMs) return;
        // A play that buffers on pause and loses its buffer: the server
        // pauses now.
        if (ms == 0 && paused) sendPause(false);
        bufferTimeMs = ms;
        if (NetStreamService* s = service(); s && engine) s->setBufferTime(engine, ms);
        if (serverStream() && streamId) sendBufferLength();
    }

    // ---- play, seek, pause, close ----------------------------------------
    void play(std::span<const ScriptAtom> args) {
        NetStreamService* s = service();
        if (!s || !engine || args.empty()) return;
        const ScriptAtom first = args[0];
        if (group) {
            groupPlay(*s, first);
            return;
        }
        if (!local) {
            playFromServer(*s, args);
            return;
        }
        // Over a connection made to null only a name plays; anything else
        // (also false) leaves the stream as it is.
        if (!first.isText()) return;
        const std::string name = rt.toUtf8(first);
        if (lowerAscii(name.substr(0, 11)) == "asfunction:") return;
        beginPlay();
        s->setBufferTime(engine, bufferTimeMs);
        s->resetRenderingRate(engine);
        s->play(engine, NetStreamService::kPlayFile);
        startDownload(*s, name);
    }

    // A status of the stream's own.
    void localStatus(const char* level, const char* code, const std::string& description = std::string()) {
        ScriptRoot hold(rt, statusObject(level, code, description));
        deliverStatus(hold.get());
    }

    // A name plays the group's stream of that name (now or once it is
    // published); false stops.
    void groupPlay(NetStreamService& s, ScriptAtom first) {
        // A publishing stream is closed first: its report line, its
        // statistics start again.
        if (publishing) {
            stopPublishing();
            legacyStreamGroupCall(connection, streamId, "streamUnpublish");
            s.close(engine);
        }
        if (first.isBoolean() && !first.boolValue()) {
            ++generation;
            legacyStreamGroupCall(connection, streamId, "streamStop");
            playing = false;
            s.stop(engine);
            self.reset();
            return;
        }
        const std::string name = rt.toUtf8(first);
        if (legacyStreamGroupCall(connection, streamId, "streamPlay", name) != "1") {
            playing = false;
            localStatus("error", "NetStream.Play.Failed");
            return;
        }
        beginPlay();
        s.setBufferTime(engine, bufferTimeMs);
        s.resetRenderingRate(engine);
        s.play(engine, NetStreamService::kPlayServer);
        const int at = generation;
        localStatus("status", "NetStream.Play.Reset", "Playing and resetting " + name);
        if (at == generation) localStatus("status", "NetStream.Play.Start", "Started playing " + name);
    }

    // publish(name) into the group; a name that is no text unpublishes.
    void groupPublish(NetStreamService& s, ScriptAtom name) {
        // A playing stream is closed first: it writes its report line and
        // its statistics start again.
        if (playing) {
            ++generation;
            legacyStreamGroupCall(connection, streamId, "streamStop");
            playing = false;
            s.close(engine);
            if (!name.isText()) self.reset();
        }
        if (!name.isText()) {
            if (!publishing) return;
            legacyStreamGroupCall(connection, streamId, "streamUnpublish");
            stopPublishing();
            self.reset();
            localStatus("status", "NetStream.Unpublish.Success", publishPath.substr(1) + " is now unpublished.");
            publishPath.clear();
            return;
        }
        const std::string named = rt.toUtf8(name);
        if (named.empty() || legacyStreamGroupCall(connection, streamId, "streamPublish", named) != "1") {
            localStatus("error", "NetStream.Publish.BadName");
            return;
        }
        publishing = true;
        publishPath = "/" + named;
        if (!self) self = std::make_unique<ScriptRoot>(rt, selfValue());
        s.setBufferTime(engine, bufferTimeMs);
        s.publish(engine, true);
        publishTargets();
        localStatus("status", "NetStream.Publish.Start", named + " is now published.");
    }

    void beginPlay() {
        ++generation;
        stopDownload();
        playing = true;
        resetPause();
        if (!self) self = std::make_unique<ScriptRoot>(rt, selfValue());
    }

    void playFromServer(NetStreamService& s, std::span<const ScriptAtom> args) {
        const ScriptAtom first = args[0];
        // A publishing stream is closed first: its report line, its
        // statistics start again.
        if (publishing) {
            stopPublishing();
            command("closeStream", {});
            s.close(engine);
        }
        const bool wasPlaying = playing || stopped;
        if (first.isBoolean() && !first.boolValue()) {
            // A play of false stops the play; the server hears it. The stop
            // of a buffered recorded play, or of a stream that does not
            // play, starts the playback afresh (no rendering rate is left
            // for the close's report line).
            if (!wasPlaying || (bufferTimeMs > 0 && recorded)) s.resetRenderingRate(engine);
            stopped = true;
            ++generation;
            playing = false;
            resetPause();
            awaitServerStart = false;
            s.stop(engine);
            command("play", {ScriptAtom::boolean(false)});
            self.reset();
            return;
        }
        // The name, then start and length in milliseconds (-1 and -2 say
        // live or recorded), then the reset flag.
        std::vector<ScriptAtom> values{first.isText() ? first : text(rt, rt.toUtf8(first))};
        for (size_t i = 1; i < args.size() && i < 3; ++i) values.push_back(rt.number(rt.toNumber(args[i])));
        if (args.size() > 3) values.push_back(args[3]);
        // A stream that plays already from a buffer goes on with what it
        // buffered (the server adds the new stream to it) unless the play
        // resets, or it plays a recorded stream and names no reset flag.
        const bool resetFlag = args.size() > 3 && args[3].sameWord(ScriptAtom::boolean(true));
        const bool reset = !playing || bufferTimeMs == 0 || resetFlag || (recorded && args.size() < 4);
        // The playback itself starts afresh only for a stream that does not
        // play, the reset flag, or a buffered recorded play without the
        // flag: without a buffer what was received goes, but the rendering
        // rate stays.
        if (!wasPlaying || resetFlag || (bufferTimeMs > 0 && recorded && args.size() < 4)) s.resetRenderingRate(engine);
        if (!reset) {
            command("play", values);
            return;
        }
        awaitServerStart = playing;
        stopped = false;
        beginPlay();
        serverPlayStarted = false;
        beforeStart.clear();
        beforeStartBytes = 0;
        s.setBufferTime(engine, bufferTimeMs);
        s.play(engine, NetStreamService::kPlayServer);
        command("play", values);
    }

    // play2 with its options: on a connection to null the stream name (and
    // start) plays afresh; on a server connection "reset" (also a
    // transition that is no text) and "append" become plays, "stop" stops,
    // and "switch", "resume" and any other transition go to the server as
    // "play2" with the options (its answer comes back as a status).
    void play2(ScriptAtom optionsValue) {
        NetStreamService* s = service();
        ScriptObject* options = optionsValue.object();
        if (!s || !engine || !options) return;
        const ScriptAtom name = rt.getMember(options, "streamName");
        const ScriptAtom start = rt.getMember(options, "start");
        const ScriptAtom len = rt.getMember(options, "len");
        auto ms = [&](ScriptAtom v, double otherwise) {
            if (!v.isNumber()) return otherwise;
            const double x = v.numberValue();
            return x < 0 ? x : x * 1000;
        };
        if (local) {
            if (!name.isText()) return;
            std::vector<ScriptAtom> args{name};
            if (start.isNumber()) args.push_back(rt.number(ms(start, 0)));
            play(args);
            return;
        }
        const ScriptAtom given = rt.getMember(options, "transition");
        std::string transition = given.isText() ? rt.toUtf8(given) : "reset";
        if (transition == "stop") {
            play(std::vector<ScriptAtom>{ScriptAtom::boolean(false)});
            return;
        }
        const NetStreamFigures f = s->figures(engine);
        // Nothing buffered and nothing played: a resume starts afresh.
        if (transition == "resume" && f.bufferLengthMs == 0 && f.timeMs == 0) transition = "reset";
        if (transition == "reset" || transition == "append") {
            // Options without a usable name stop the play.
            if (!name.isText()) {
                play(std::vector<ScriptAtom>{ScriptAtom::boolean(false)});
                return;
            }
            if (transition == "append") {
                play(std::vector<ScriptAtom>{name, rt.number(ms(start, -2)), rt.number(ms(len, -1)),
                                             ScriptAtom::boolean(false)});
            } else if (len.isNumber()) {
                play(std::vector<ScriptAtom>{name, rt.number(ms(start, -2)), rt.number(ms(len, -1))});
            } else if (start.isNumber()) {
                play(std::vector<ScriptAtom>{name, rt.number(ms(start, -2))});
            } else {
                play(std::vector<ScriptAtom>{name});
            }
            return;
        }
        if (transition == "resume") {
            // The server goes on from the end of what is buffered.
            rt.setMember(options, "offset", rt.number(f.latestMs / 1000));
        } else if (transition == "switch") {
            const ScriptAtom offset = rt.getMember(options, "offset");
            const double time = f.timeMs / 1000;
            if (offset.isNumber() && offset.numberValue() < 0) {
                // From what is shown now, past what is buffered (at most 3 s).
                rt.setMember(options, "offset", rt.number(time + std::min(f.bufferLengthMs / 1000, 3.0)));
            } else if (offset.isNumber() && offset.numberValue() <= time) {
                ScriptObject* info = rt.newObject();
                ScriptRoot hold(rt, rt.objectValue(info));
                rt.setMember(info, "code", text(rt, "NetStream.Play.Failed"));
                rt.setMember(info, "level", text(rt, "error"));
                rt.setMember(info, "description", text(rt, "Switch offset is earlier than current stream time"));
                deliverStatus(rt.objectValue(info));
                return;
            }
        }
        command("play2", {optionsValue});
    }

    // A plain server stream (not a peer's, a group's or a direct
    // publisher's).
    bool serverStream() const { return !local && !peer && !group && !directPublisher; }

    // A seek or resume of a server stream that plays nothing: the server
    // may start it, and the stream plays what it sends.
    void beginIdlePlay(NetStreamService& s) {
        awaitServerStart = false;
        stopped = false;
        beginPlay();
        serverPlayStarted = true;
        s.setBufferTime(engine, bufferTimeMs);
        s.play(engine, NetStreamService::kPlayServer);
    }

    // `args`: the command's own arguments (the target in ms).
    void seek(double seconds, std::span<const ScriptAtom> args) {
        NetStreamService* s = service();
        if (!s || !engine) return;
        std::vector<ScriptAtom> given(args.begin(), args.end());
        // A publisher's seek, and that of a stream playing nothing, are the
        // server's to answer, as given.
        if (publishing && serverStream()) {
            command("seek", given);
            return;
        }
        if (!playing) {
            if (!serverStream()) return;
            beginIdlePlay(*s);
            command("seek", given);
            return;
        }
        std::vector<NetStreamReport> now;
        s->seek(engine, seconds * 1000, now);
        raise(now);
        if (local) return;
        if (seconds >= 0 && inBufferSeekActive()) {
            const double at = s->figures(engine).timeMs;
            if (s->seekInBuffer(engine, seconds * 1000)) {
                // Served from the buffer: the server only hears of it, and
                // sends again, or stops sending, as the buffer needs.
                command("seekRaw", {rt.number(seconds * 1000)});
                const NetStreamFigures f = s->figures(engine);
                if (seconds * 1000 >= at && f.bufferLengthMs < bufferTimeMs && recorded)
                    setTransmit(true, f.latestMs);
                else if (!paused && f.bufferLengthMs > std::max(3 * bufferTimeMs, kStopTransmitLeastMs))
                    setTransmit(false, f.latestMs);
                return;
            }
        }
        // A seek the server serves (also one before the start) ends the
        // buffering on pause.
        if (paused) sendPause(false);
        resumeBuffered = false;
        command("seek", given);
    }

    // 1 pause, 0 resume, -1 toggle; `args`: the command's own arguments
    // (the flag as called, and what follows it).
    void pause(int how, std::span<const ScriptAtom> args) {
        NetStreamService* s = service();
        if (!s || !engine) return;
        std::vector<ScriptAtom> given(args.begin(), args.end());
        if (publishing && serverStream()) {
            command("pause", given);
            return;
        }
        const bool was = paused;
        const bool wanted = how < 0 ? !paused : how == 1;
        if (!playing) {
            // A stream that plays nothing asks the server; resumed, it plays
            // what the server sends from then on.
            if (!serverStream()) return;
            if (!wanted) beginIdlePlay(*s);
            paused = wanted;
            command("pause", given);
            return;
        }
        std::vector<NetStreamReport> now;
        s->pause(engine, how, now);
        raise(now);
        if (local) return;
        paused = wanted;
        const NetStreamFigures f = s->figures(engine);
        if (!bufferedServerPlay()) {
            // A live play or one without a buffer: the server pauses and
            // tells of it; it hears every pause and resume as called.
            command("pause", given);
            return;
        }
        // A pause or resume that changes nothing is told and sent as well.
        bool flowSent = false;
        if (wanted == was && !wanted) {
            resumeBuffered = true;
            flowSent = true;
        } else if (wanted && !was) {
            resumeBuffered = true;
        }
        if (wanted) {
            pauseNotice = true;
            if (f.bufferLengthMs <= std::max(2 * bufferTimeMs, kPauseRawMostMs)) {
                // The server goes on sending; the stream buffers on.
                sendPauseRaw(true, f.timeMs);
                if (!was) pausePending = true;
            } else {
                command("pause", given);
                ++pauseCommandCount;
            }
            return;
        }
        unpauseNotice = true;
        if (pausePending) {
            // Resumed while still buffering: the play goes on from the buffer.
            playStartNotice = true;
            sendPauseRaw(false, f.timeMs);
        } else {
            // The server was told to stop (or the stream did not pause): it
            // sends again from where the buffer ends.
            if (resumeBuffered && !flowSent) playStartNotice = true;
            command("pause", {ScriptAtom::boolean(false), rt.number(f.latestMs)});
        }
        pausePending = false;
    }

    void setTransmit(bool start, double playPositionMs) {
        command(start ? "startTransmit" : "stopTransmit", {ScriptAtom::boolean(paused), rt.number(playPositionMs)});
    }

    // "pauseRaw" with the stream time in whole seconds, as milliseconds.
    void sendPauseRaw(bool on, double timeMs) {
        command("pauseRaw", {ScriptAtom::boolean(on), rt.number(std::floor(std::max(timeMs, 0.0) / 1000) * 1000)});
    }

    // The server hears the pause of a play that buffered on pause.
    void sendPause(bool force) {
        NetStreamService* s = service();
        if (!s || !engine || local) return;
        if (!force && !(bufferTimeMs > 0 && pausePending && recorded)) return;
        command("pause", {ScriptAtom::boolean(true), rt.number(s->figures(engine).latestMs)});
        ++pauseCommandCount;
        pausePending = false;
    }

    // Once a frame: a paused play buffers on until its limit.
    void checkPauseBuffer(NetStreamService& s) {
        if (local || !(bufferTimeMs > 0) || !paused || !pausePending) return;
        const double limit = std::min(std::max(2 * bufferTimeMs, kPauseBufferLeastMs), maxPauseBufferTimeMs);
        if (s.figures(engine).bufferLengthMs >= limit) sendPause(false);
    }

    // The sound transform of the clip the sound plays through.
    void applySoundTarget(NetStreamService& s) {
        auto* side = dynamic_cast<avm1::PlayerScriptSide*>(rt.player);
        if (!side) return;
        const SObject* node = nullptr;
        for (ScriptAtom clip : audioTargets)
            if ((node = avm1::displayObjectNode(clip))) break;
        if (!node) node = side->levelRoot(0);
        const SoundXform x = node ? nodeSoundXform(node) : SoundXform();
        if (x.volume == appliedXform.volume && x.ll == appliedXform.ll && x.lr == appliedXform.lr &&
            x.rl == appliedXform.rl && x.rr == appliedXform.rr)
            return;
        appliedXform = x;
        s.setSoundTransform(engine, x);
    }

    bool hasAudioTarget(const ScriptObject* clip) const {
        return std::any_of(audioTargets.begin(), audioTargets.end(), [&](ScriptAtom a) { return a.object() == clip; });
    }
    bool removeAudioTarget(const ScriptObject* clip) {
        auto it = std::find_if(audioTargets.begin(), audioTargets.end(), [&](ScriptAtom a) { return a.object() == clip; });
        if (it == audioTargets.end()) return false;
        ScriptObject::assignCounted(*it, ScriptAtom::undefined());
        audioTargets.erase(it);
        return true;
    }
    void addAudioTarget(ScriptObject* clip) {
        audioTargets.emplace_back();
        ScriptObject::assignCounted(audioTargets.back(), rt.objectValue(clip));
    }

    // The pause notices of a buffered recorded play, in their order.
    void raisePauseNotices() {
        const bool p = pauseNotice, u = unpauseNotice, start = playStartNotice;
        pauseNotice = unpauseNotice = playStartNotice = false;
        std::vector<NetStreamReport> out;
        auto notice = [&](const char* code) {
            NetStreamReport r;
            r.code = code;
            r.level = "status";
            out.push_back(std::move(r));
        };
        if (p) notice("NetStream.Pause.Notify");
        if (u) notice("NetStream.Unpause.Notify");
        if (start) notice("NetStream.Play.Start");
        raise(out);
    }

    // ---- publishing ----------------------------------------------------------
    // A camera, or null (undefined) to detach; any other value changes nothing.
    void attachCamera(ScriptAtom camera, ScriptAtom snapshot) {
        NetStreamService* s = service();
        if (!s || !engine) return;
        const void* key = nullptr;
        const int32_t id = legacyCameraInstance(camera.object(), &key);
        if (!id && !camera.isUndefinedOrNull()) return;
        s->attachCamera(engine, key, id, snapshot.isNumber() ? rt.toInt32(snapshot) : -1);
    }

    void attachMicrophone(ScriptAtom microphone) {
        NetStreamService* s = service();
        if (!s || !engine) return;
        const int32_t handle = avm1::legacyMicrophoneHandle(microphone);
        if (!handle && !microphone.isUndefinedOrNull()) return;
        s->attachMicrophone(engine, handle);
    }

    // publish(name[, type]) on a server stream; a name that is no text
    // (none, null, false) stops publishing. A playing stream stops first.
    void publish(std::span<const ScriptAtom> args) {
        NetStreamService* s = service();
        if (!s || !engine || local || incoming) return;
        if (directPublisher) {
            directPublish(*s, args.empty() ? ScriptAtom::null() : args[0]);
            return;
        }
        if (group) {
            groupPublish(*s, args.empty() ? ScriptAtom::null() : args[0]);
            return;
        }
        // A playing stream is closed first: it writes its report line and
        // its statistics start again.
        if (playing || stopped) {
            command("closeStream", {});
            playing = stopped = false;
            s->close(engine);
        }
        const ScriptAtom name = args.empty() ? ScriptAtom::null() : args[0];
        std::vector<ScriptAtom> values{name.isText() ? name : name.isBoolean() ? name : ScriptAtom::null()};
        if (args.size() > 1 && args[1].isText()) values.push_back(args[1]);
        if (!name.isText()) {
            stopPublishing();
            self.reset();
        } else {
            publishing = true;
            if (!self) self = std::make_unique<ScriptRoot>(rt, selfValue());
            s->setBufferTime(engine, bufferTimeMs);
            s->publish(engine, true);
        }
        command("publish", values);
        publishTargets();
    }

    // The media go to the server stream once it has its id; a direct
    // publisher's to each subscriber that did not pause, with what it takes.
    void publishTargets() {
        NetStreamService* s = service();
        if (!s || !engine || !publishing) return;
        if (directPublisher) {
            std::vector<int32_t> ids;
            std::vector<uint8_t> kinds;
            for (const auto& sub : liveSubscribers())
                if (!sub->peerPaused) {
                    ids.push_back(int32_t(sub->streamId));
                    kinds.push_back(uint8_t((sub->takesAudio ? 1 : 0) | (sub->takesVideo ? 2 : 0)));
                }
            s->publishTargets(engine, transport, ids, kinds, true);
            return;
        }
        if (!streamId) return;
        s->publishTargets(engine, transport, {int32_t(streamId)}, {3}, false);
    }

    void stopPublishing() {
        if (!publishing) return;
        publishing = false;
        if (NetStreamService* s = service(); s && engine) s->publish(engine, false);
    }

    // A data message in order with the media of a publishing stream.
    void send(std::span<const ScriptAtom> args) {
        NetStreamService* s = service();
        if (!s || !engine || !publishing || args.empty() || !args[0].isText()) return;
        const std::string payload = encodeAmf0Values(rt, args);
        if (directPublisher) {
            // Straight to each subscriber that did not pause.
            for (const auto& sub : liveSubscribers())
                if (!sub->peerPaused) sendLegacyConnectionMessage(connection, kData, payload, sub->streamId);
            return;
        }
        s->publishData(engine, kData, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    }

    void close() {
        ++generation;
        stopDownload();
        if (group) {
            // The stream leaves what it played or published; it stays in
            // its group for a later play or publish.
            if (playing) legacyStreamGroupCall(connection, streamId, "streamStop");
            if (publishing) legacyStreamGroupCall(connection, streamId, "streamUnpublish");
        }
        if (directPublisher) {
            // Its subscribers are let go.
            for (const auto& sub : liveSubscribers()) sub->playPath.clear();
            subscribers.clear();
            publishPath.clear();
        }
        if (incoming) leavePublisher();
        // What the stream sent goes before the server hears it close.
        const bool serverStream = !local && !group && !directPublisher && (playing || publishing);
        stopPublishing();
        if (serverStream) command("closeStream", {});
        playing = stopped = false;
        resetPause();
        awaitServerStart = false;
        waiting.clear();
        maxPauseBufferTimeMs = kPauseRawMostMs;
        if (NetStreamService* s = service(); s && engine) s->close(engine);
        self.reset();
        if (peer && !group && streamId) {
            // A peer stream's flows close with it (the far peer hears that
            // its subscriber went); a later play opens the stream again.
            releaseLegacyPeerStream(connection, streamId);
            streamId = 0;
        }
    }

    // ---- the download of a progressive play --------------------------------
    void startDownload(NetStreamService& s, const std::string& name) {
        CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
        downloadEnded = downloadFailed = false;
        bytesTotal = 0;
        bool started = false;
        if (player) {
            // Requested as the movie whose code plays.
            const ContentSecurity who = avm1::actingIdentityOf(rt);
            const UrlRequester requester = urlRequesterFor(who);
            const UrlResolution url = player->resolveUrl(name, &requester);
            if (url.valid() && checkUrlAccess(url.url(), &requester, *player, 2, false) == kAccessAllowed) {
                URLStreamRequest request;
                request.url = url.url();
                request.requesterUrl = who.url;
                request.requesterVersion = who.swfVersion;
                download = std::make_unique<URLStreamProvider>(this);
                download->prepare(std::move(request));
                started = download->start();
                if (!started) download.reset();
            }
        }
        // A name that cannot be loaded is a stream not found.
        if (!started) s.end(engine, true);
    }

    void stopDownload() {
        if (download) download->close();
        download.reset();
    }

    void onResponse(int64_t expected) override { bytesTotal = expected > 0 ? double(expected) : 0; }
    void onData(const uint8_t* bytes, size_t length) override {
        if (NetStreamService* s = service(); s && engine && !downloadEnded) s->feed(engine, bytes, length, bytesTotal);
    }
    void onComplete() override { downloadEnded = true; }
    void onFail() override { downloadEnded = downloadFailed = true; }

    void serviceDownload() {
        if (!download) return;
        download->service();
        if (!downloadEnded || !download) return;
        // An HTTP error status is a failed download too.
        const bool failed = downloadFailed || !download->isSuccessStatus();
        download.reset();
        if (NetStreamService* s = service(); s && engine) s->end(engine, failed);
    }

    // ---- reports -----------------------------------------------------------
    void tick() {
        serviceDownload();
        NetStreamService* s = service();
        if (!s || !engine) return;
        checkPauseBuffer(*s);
        applySoundTarget(*s);
        raisePauseNotices();
        std::vector<NetStreamReport> out;
        s->tick(engine, rt.currentTimeMs, out);
        raise(out);
    }

    void raise(const std::vector<NetStreamReport>& reports) {
        if (reports.empty()) return;
        ScriptRoot keep(rt, selfValue());
        const int at = generation;
        for (const NetStreamReport& r : reports) {
            if (at != generation || !object) break;
            if (r.kind == NetStreamReport::kStatus) {
                ScriptObject* info = rt.newObject();
                ScriptRoot hold(rt, rt.objectValue(info));
                rt.setMember(info, "code", text(rt, r.code));
                rt.setMember(info, "level", text(rt, r.level));
                if (!r.description.empty()) rt.setMember(info, "description", text(rt, r.description));
                if (!r.details.empty()) rt.setMember(info, "details", text(rt, r.details));
                if (r.hasSeekPoint) rt.setMember(info, "seekPoint", rt.number(r.time));
                deliverStatus(rt.objectValue(info));
            } else if (r.kind == NetStreamReport::kData) {
                deliverData(r.payload);
            } else if (r.kind == NetStreamReport::kSeekPoint) {
                const ScriptAtom args[2] = {rt.number(r.time), rt.number(r.position)};
                callLegacyHandler(rt, selfValue(), selfValue(), "onSeekPoint", args);
            }
        }
    }

    // The object's "onStatus"; an error nobody took reaches System's.
    void deliverStatus(ScriptAtom info) {
        const ScriptAtom args[1] = {info};
        bool called = false;
        callLegacyHandler(rt, selfValue(), selfValue(), "onStatus", args, &called);
        if (called || !info.isObject()) return;
        if (lowerAscii(rt.toUtf8(rt.getMember(info.object(), "level"))) != "error" || !rt.global) return;
        const ScriptAtom system = rt.getMember(rt.global, "System");
        if (system.isObject()) rt.callMethod(system, rt.intern("onStatus"), args);
    }

    // A data message: the object's method of its name with its values.
    void deliverData(const std::string& payload) {
        std::vector<std::unique_ptr<ScriptRoot>> held;
        std::vector<ScriptAtom> v = decode(rt, payload, held);
        if (v.empty() || !v[0].isText()) return;
        std::string name = rt.toUtf8(v[0]);
        size_t from = 1;
        // A data frame set by a publisher: the handler's name comes next.
        if (name == "@setDataFrame" && v.size() > 1 && v[1].isText()) {
            name = rt.toUtf8(v[1]);
            from = 2;
        }
        if (lowerAscii(name) == "|rtmpsampleaccess" || reservedName(name)) return;
        std::vector<ScriptAtom> args(v.begin() + std::ptrdiff_t(from), v.end());
        callLegacyHandler(rt, selfValue(), selfValue(), name, args);
    }
};

// The native data of a stream object: the record, and the connection it
// was made on (counted like a member).
struct StreamData final : avm1::NativeData, VideoFeedSource {
    std::shared_ptr<Stream> stream;
    ScriptAtom connection;
    ~StreamData() override {
        if (stream) stream->object = nullptr;
    }
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override {
        f(connection);
        if (stream)
            for (ScriptAtom clip : stream->audioTargets) f(clip);
    }
    std::shared_ptr<VideoFeed> videoFeed() override {
        NetStreamService* s = stream ? stream->service() : nullptr;
        return s && stream->engine ? s->videoFeed(stream->engine) : nullptr;
    }
};

std::shared_ptr<Stream> streamOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindNetStream::Stream) return nullptr;
    auto* d = dynamic_cast<StreamData*>(o->nativeData.get());
    return d ? d->stream : nullptr;
}

// Id 345: a server stream moves from its connected server connection to
// another; the old server stream is deleted and the new connection is
// asked for one (the commands made meanwhile wait for it).
void attachToConnection(Stream& s, ScriptAtom other) {
    auto* d = s.object ? dynamic_cast<StreamData*>(s.object->nativeData.get()) : nullptr;
    if (!d || !s.settle() || s.local || s.peer || other.sameWord(s.connection)) return;
    if (!legacyConnectionUp(s.connection) || legacyConnectionMode(s.connection) != kLegacyServer) return;
    if (!legacyConnectionUp(other) || legacyConnectionMode(other) != kLegacyServer) return;
    if (s.streamId) {
        const RtmpMessageRecord m = Stream::streamCommand(0, "deleteStream", double(s.streamId));
        sendLegacyConnectionMessage(s.connection, m.type, m.payload, 0);
    }
    s.streamId = 0;
    s.transport = 0;
    s.waiting.clear();
    ScriptObject::assignCounted(d->connection, other);
    s.connection = other;
    s.settled = false;
    s.settle();
}

// Binds a new stream to `self` on the connection; nothing for a value
// that is no connected legacy NetConnection. A peer ID as `peerId` makes a
// stream that plays from that peer over RTMFP; "connectToTMS" (or none) a
// server stream.
void construct(ScriptRuntime& rt, ScriptAtom self, ScriptAtom connection, ScriptAtom peerId,
               uint32_t incomingId = 0, const std::string& incomingFarId = std::string()) {
    ScriptObject* o = self.object();
    if (!o || o->kind() == ObjectKindNetStream::Stream) return;
    if (legacyConnectionMode(connection) == kLegacyNotAConnection) return;
    auto stream = std::make_shared<Stream>(rt);
    stream->object = o;
    stream->connection = connection;
    if (peerId.isText()) {
        // Peer IDs are taken in lower case; a group specifier as it is.
        const std::string given = rt.toUtf8(peerId), named = lowerAscii(given);
        if (named == "directconnections")
            stream->directWanted = true;
        else if (named != "connecttotms")
            stream->farId = named.compare(0, 2, "g:") == 0 ? given : named;
    }
    if (NetStreamService* s = netStreamService()) {
        stream->engine = s->create(rt.contentVersion());
        if (stream->engine && rt.player) s->setOwner(stream->engine, rt.player->corePlayer());
    }
    auto data = std::make_unique<StreamData>();
    data->stream = stream;
    ScriptObject::assignCounted(data->connection, connection);
    o->setKind(ObjectKindNetStream::Stream);
    o->nativeData = std::move(data);
    if (incomingId) {
        // A far peer's stream to us: it lives with its peer.
        stream->incoming = stream->peer = stream->settled = true;
        stream->farId = lowerAscii(incomingFarId);
        stream->streamId = incomingId;
        stream->transport = legacyConnectionTransport(connection);
        stream->self = std::make_unique<ScriptRoot>(rt, self);
        bindLegacyStream(connection, incomingId, stream);
    } else {
        stream->settle();
    }
    std::lock_guard<std::mutex> g(listLock());
    auto& list = streamsOf()[&rt];
    std::erase_if(list, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
    list.push_back(stream);
}

// Id 202: (stream object, command name, responder, arguments...).
void runCommand(NativeCall& call, Stream& s) {
    ScriptRuntime& rt = call.rt;
    if (call.argc() < 2 || !call.arg(1).isText()) return;
    const std::string name = rt.toUtf8(call.arg(1));
    std::span<const ScriptAtom> args = call.args.subspan(std::min<size_t>(3, call.argc()));
    if (name == "play") {
        s.play(args);
    } else if (name == "seek") {
        if (!args.empty()) s.seek(rt.toNumber(args[0]) / 1000, args);
    } else if (name == "pause") {
        const ScriptAtom flag = args.empty() ? ScriptAtom::undefined() : args[0];
        s.pause(flag.isBoolean() ? (flag.boolValue() ? 1 : 0) : -1, args);
    } else if (name == "play2") {
        if (!args.empty()) s.play2(args[0]);
    } else if (name == "publish") {
        s.publish(args);
    } else if (!s.local) {
        // Any other command goes to the server as it is.
        s.command(name, std::vector<ScriptAtom>(args.begin(), args.end()));
    }
}

// Seconds as milliseconds, negative values 0.
double secondsAsMs(ScriptRuntime& rt, ScriptAtom v) {
    const double ms = rt.toNumber(v) * 1000;
    return ms > 0 ? ms : 0;
}

// The round trip and the loss rates of a peer stream's flows (srtt ms,
// audio, video), all 0 for other streams.
struct PeerFlowFigures {
    double srtt = 0, audioLoss = 0, videoLoss = 0;
};

PeerFlowFigures peerFlowFigures(const Stream& s) {
    PeerFlowFigures out;
    if (s.local || !s.streamId || (!s.peer && !s.incoming)) return out;
    const std::string t = legacyPeerText(s.connection, 5, s.streamId);
    double v[3];
    if (std::sscanf(t.c_str(), "%lf\n%lf\n%lf", &v[0], &v[1], &v[2]) == 3) out = {v[0], v[1], v[2]};
    return out;
}

// The info object of id 343, from the figures (all 0 without a stream).
void fillInfo(ScriptRuntime& rt, ScriptObject* info, const NetStreamFigures* f, const PeerFlowFigures& flows) {
    const NetStreamFigures none;
    const NetStreamFigures& x = f ? *f : none;
    const double byteCount = x.audioBytes + x.videoBytes + x.dataBytes;
    const std::pair<const char*, double> values[] = {
        {"currentBytesPerSecond", x.currentBytesPerSecond},
        {"byteCount", byteCount},
        {"maxBytesPerSecond", x.maxBytesPerSecond},
        {"audioBytesPerSecond", x.audioBytesPerSecond},
        {"audioByteCount", x.audioBytes},
        {"videoBytesPerSecond", x.videoBytesPerSecond},
        {"videoByteCount", x.videoBytes},
        {"dataBytesPerSecond", x.dataBytesPerSecond},
        {"dataByteCount", x.dataBytes},
        {"droppedFrames", x.droppedFrames},
        {"playbackBytesPerSecond", x.playbackBytesPerSecond},
        {"audioBufferByteLength", x.audioBufferBytes},
        {"videoBufferByteLength", x.videoBufferBytes},
        {"dataBufferByteLength", x.dataBufferBytes},
        {"audioBufferLength", x.audioBufferMs / 1000},
        {"videoBufferLength", x.videoBufferMs / 1000},
        {"dataBufferLength", x.dataBufferMs / 1000},
        {"SRTT", flows.srtt},
        {"audioLossRate", flows.audioLoss},
        {"videoLossRate", flows.videoLoss}};
    for (const auto& [name, value] : values) rt.setMember(info, name, rt.number(value));
}

// The statistics of the multicast stream a group stream publishes or
// plays, as a plain object with the members of the script class's
// NetStreamMulticastInfo; null while it has none.
ScriptAtom multicastInfo(ScriptRuntime& rt, const Stream& s) {
    static const char* const names[] = {
        "sendDataBytesPerSecond", "sendControlBytesPerSecond", "receiveDataBytesPerSecond",
        "receiveControlBytesPerSecond", "bytesPushedToPeers", "fragmentsPushedToPeers", "bytesRequestedByPeers",
        "fragmentsRequestedByPeers", "bytesPushedFromPeers", "fragmentsPushedFromPeers", "bytesRequestedFromPeers",
        "fragmentsRequestedFromPeers", "sendControlBytesPerSecondToServer", "receiveDataBytesPerSecondFromServer",
        "bytesReceivedFromServer", "fragmentsReceivedFromServer", "receiveDataBytesPerSecondFromIPMulticast",
        "bytesReceivedFromIPMulticast", "fragmentsReceivedFromIPMulticast"};
    const std::string t = s.group ? legacyStreamGroupCall(s.connection, s.streamId, "streamInfo") : std::string();
    std::vector<double> figures;
    for (size_t at = 0; at < t.size() && figures.size() < std::size(names);) {
        size_t end = t.find('\n', at);
        if (end == std::string::npos) end = t.size();
        figures.push_back(std::atof(t.substr(at, end - at).c_str()));
        at = end + 1;
    }
    if (figures.size() < std::size(names)) return ScriptAtom::null();
    ScriptObject* info = rt.newObject();
    for (size_t i = 0; i < std::size(names); ++i) rt.setMember(info, names[i], rt.number(figures[i]));
    return rt.objectValue(info);
}

void dispatchNetStream(NativeCall& call) {
    ScriptRuntime& rt = call.rt;
    if (call.selector == Construct) {
        // new NetStream(connection), or (stream object, connection).
        if (call.constructing)
            construct(rt, call.thisValue, call.arg(0), call.arg(1));
        else if (call.argc() >= 2)
            construct(rt, call.arg(0), call.arg(1), call.arg(2));
        return;
    }
    if (call.selector == AttachToConnection) {
        // (stream object, connection): a server stream moves to another
        // connected server connection, where it asks for a stream anew.
        std::shared_ptr<Stream> s = streamOf(call.arg(0));
        if (s && call.argc() >= 2) attachToConnection(*s, call.arg(1));
        return;
    }
    if (call.selector == StreamIdAnswer || call.selector == Call) {
        std::shared_ptr<Stream> s = streamOf(call.arg(0));
        if (!s || !s->settle()) return;
        if (call.selector == Call)
            runCommand(call, *s);
        else if (call.argc() >= 2 && call.arg(1).isNumber() && call.arg(1).numberValue() >= 1)
            s->streamCreated(uint32_t(std::min(call.arg(1).numberValue(), 4294967295.0)));
        return;
    }
    std::shared_ptr<Stream> s = streamOf(call.thisValue);
    if (!s) {
        // The statistics of no stream are all 0.
        if (call.selector == GetInfo && call.argc() && call.arg(0).isObject()) fillInfo(rt, call.arg(0).object(), nullptr, PeerFlowFigures());
        return;
    }
    // A stream of a connection that is not connected answers its figures
    // and does nothing else.
    const bool figure = (call.selector >= GetTime && call.selector <= SetInBufferSeek) || call.selector == ReadOnly ||
                        call.selector == GetCheckPolicyFile || call.selector == SetCheckPolicyFile;
    if (!s->settle() && !figure) return;
    // The prototype's commands: the stream first, the name, no responder.
    auto asCommand = [&](const char* name, std::vector<ScriptAtom> rest) {
        std::vector<ScriptAtom> args{call.thisValue, text(rt, name), ScriptAtom::null()};
        args.insert(args.end(), rest.begin(), rest.end());
        NativeCall inner{rt, Call, call.thisValue, args, ScriptAtom::undefined(), false};
        runCommand(inner, *s);
    };
    NetStreamService* service = s->service();
    const NetStreamFigures f = service && s->engine ? service->figures(s->engine) : NetStreamFigures();
    switch (call.selector) {
    case Play: {
        // Start and length are given in seconds (-1 and -2 stay).
        std::vector<ScriptAtom> args(call.args.begin(), call.args.end());
        for (size_t i = 1; i < args.size() && i < 3; ++i) {
            const double v = rt.toNumber(args[i]);
            args[i] = rt.number(v < 0 ? v : v * 1000);
        }
        asCommand("play", std::move(args));
        break;
    }
    case Play2:
        asCommand("play2", {call.arg(0)});
        break;
    case Pause:
        asCommand("pause", {call.arg(0)});
        break;
    case Seek:
        if (call.argc()) asCommand("seek", {rt.number(rt.toNumber(call.arg(0)) * 1000)});
        break;
    case ReceiveAudio:
    case ReceiveVideo:
        if (call.argc())
            asCommand(call.selector == ReceiveAudio ? "receiveAudio" : "receiveVideo",
                      {call.selector == ReceiveAudio || call.arg(0).isBoolean()
                           ? ScriptAtom::boolean(rt.toBoolean(call.arg(0)))
                           : call.arg(0)});
        break;
    case Publish:
        asCommand("publish", std::vector<ScriptAtom>(call.args.begin(), call.args.end()));
        break;
    case Close:
        if ((s->directPublisher || s->group) && s->publishing && s->publishPath.size() > 1) {
            // A publisher without a server says its name is unpublished.
            ScriptRoot keep(rt, call.thisValue);
            s->localStatus("status", "NetStream.Unpublish.Success", s->publishPath.substr(1) + " is now unpublished.");
        }
        s->close();
        break;
    case SetBufferTime:
        if (call.argc()) s->setBufferTime(rt.toNumber(call.arg(0)) * 1000);
        break;
    case GetCheckPolicyFile: call.result = ScriptAtom::boolean(s->checkPolicyFile); break;
    case SetCheckPolicyFile:
        if (call.argc()) s->checkPolicyFile = rt.toBoolean(call.arg(0));
        break;
    case Send: s->send(call.args); break;
    case AttachAudio:
        if (call.argc()) s->attachMicrophone(call.arg(0));
        break;
    case AttachVideo:
        if (call.argc()) s->attachCamera(call.arg(0), call.arg(1));
        break;
    case GetTime: call.result = rt.number(f.timeMs / 1000); break;
    case GetCurrentFps: call.result = rt.number(f.currentFps); break;
    case GetBufferTime: call.result = rt.number(s->bufferTimeMs / 1000); break;
    case GetBufferLength: call.result = rt.number(f.bufferLengthMs / 1000); break;
    case GetLiveDelay: call.result = rt.number(f.liveDelayMs / 1000); break;
    case GetBytesLoaded: call.result = rt.number(f.bytesLoaded); break;
    case GetBytesTotal: call.result = rt.number(f.bytesTotal); break;
    case GetDecodedFrames: call.result = rt.number(f.decodedFrames); break;
    case GetVideoCodec: call.result = rt.number(f.videoCodec); break;
    case GetAudioCodec: call.result = rt.number(f.audioCodec); break;
    case GetInfo:
        if (call.argc() && call.arg(0).isObject()) fillInfo(rt, call.arg(0).object(), &f, peerFlowFigures(*s));
        break;
    case GetMulticastInfo:
        call.result = multicastInfo(rt, *s);
        break;
    case GetMaxPauseBufferTime: call.result = rt.number(s->maxPauseBufferTimeMs / 1000); break;
    case SetMaxPauseBufferTime:
        if (call.argc()) s->maxPauseBufferTimeMs = secondsAsMs(rt, call.arg(0));
        break;
    case GetBufferTimeMax: call.result = rt.number(s->bufferTimeMaxMs / 1000); break;
    case SetBufferTimeMax:
        // Only a buffered live play of a server catches up to it.
        if (call.argc() && s->bufferTimeMs > 0 && !s->local && !s->recorded) {
            s->bufferTimeMaxMs = secondsAsMs(rt, call.arg(0));
            if (service && s->engine) service->setBufferTimeMax(s->engine, s->bufferTimeMaxMs);
        }
        break;
    case GetBackBufferTime: call.result = rt.number(s->backBufferTimeMs / 1000); break;
    case SetBackBufferTime:
        if (call.argc()) {
            s->backBufferTimeMs = secondsAsMs(rt, call.arg(0));
            if (service && s->engine) service->setBackBufferTime(s->engine, s->backBufferTimeMs);
        }
        break;
    case GetBackBufferLength: call.result = rt.number(s->inBufferSeekActive() ? f.backBufferLengthMs / 1000 : 0); break;
    case GetInBufferSeek: call.result = ScriptAtom::boolean(s->inBufferSeekActive()); break;
    case SetInBufferSeek:
        if (call.argc()) s->inBufferSeek = rt.toBoolean(call.arg(0));
        break;
    case Step:
        // (stream, "step", null, frames): served only from the buffers.
        if (call.argc() >= 4 && service && s->engine && s->playing) service->step(s->engine, rt.toInt32(call.arg(3)));
        break;
    case GetFarId:
    case GetNearNonce:
    case GetFarNonce: {
        // Of the session that carries the stream: the far peer's for a peer
        // stream, the server's for the others; empty unless over RTMFP.
        const std::string t =
            s->local ? std::string()
                     : legacyPeerText(s->connection, call.selector - GetFarId + 1, s->peer ? s->streamId : 0);
        call.result = text(rt, t);
        break;
    }
    default:
        // A group stream's settings, as the script class has them: 0 for
        // any other stream; a setting given to a stream of no group goes.
        if (call.selector >= GetMulticastParameter && call.selector <= GetMulticastParameter + 5) {
            const int index = call.selector - GetMulticastParameter;
            const double v = s->group ? std::atof(legacyStreamGroupCall(s->connection, s->streamId, "streamParameter",
                                                                        "", index).c_str())
                                      : 0;
            call.result = index == 5 ? ScriptAtom::boolean(v != 0) : rt.number(v);
        } else if (call.selector >= SetMulticastParameter && call.selector <= SetMulticastParameter + 5 &&
                   call.argc() && s->group) {
            const int index = call.selector - SetMulticastParameter;
            const double v = index == 5 ? (rt.toBoolean(call.arg(0)) ? 1 : 0) : rt.toNumber(call.arg(0));
            legacyStreamGroupCall(s->connection, s->streamId, "streamSetParameter", "", index, v);
        }
        break;
    }
}

std::vector<std::shared_ptr<Stream>> liveStreams(ScriptRuntime& rt) {
    std::vector<std::shared_ptr<Stream>> out;
    std::lock_guard<std::mutex> g(listLock());
    auto it = streamsOf().find(&rt);
    if (it == streamsOf().end()) return out;
    for (const auto& w : it->second)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

// A far peer opened a stream to us: a stream object is made for it (the
// connection hears "NetStream.Connect.Success" with it), unless the
// connection has its "maxPeerConnections" (8 when that is no number) of
// them already.
bool incomingPeerStream(ScriptAtom connection, uint32_t streamId, const std::string& farId) {
    ScriptObject* c = connection.object();
    if (!c) return false;
    ScriptRuntime& rt = c->runtime();
    const ScriptAtom most = rt.getMember(c, "maxPeerConnections");
    const double limit = most.isNumber() ? most.numberValue() : 8;
    size_t count = 0;
    for (const auto& s : liveStreams(rt))
        if (s->incoming && !s->peerGone && s->connection.sameWord(connection)) ++count;
    if (!(double(count) < limit)) return false;
    const ScriptAtom made = rt.construct(rt.getMember(rt.global, "NetStream"), {});
    ScriptRoot keep(rt, made);
    construct(rt, made, connection, ScriptAtom::undefined(), streamId, farId);
    if (!streamOf(made)) return false;
    legacyConnectionStatus(connection, "NetStream.Connect.Success", "status", "stream", made, true);
    return true;
}

// MovieClip.attachAudio: the stream's sound plays through the clip, which
// no other stream plays through then; without a stream the clip's stream
// lets go of it.
bool clipStreamAudio(ScriptRuntime& rt, ScriptObject* clip, ScriptObject* source) {
    if (!clip) return false;
    std::shared_ptr<Stream> s = source ? streamOf(rt.objectValue(source)) : nullptr;
    if ((source && !s) || (s && s->hasAudioTarget(clip))) return false;
    bool detached = false;
    for (const auto& other : liveStreams(rt))
        if (other != s && other->removeAudioTarget(clip)) detached = true;
    if (s) s->addAudioTarget(clip);
    return detached;
}

void tickStreams(ScriptRuntime& rt) {
    for (const auto& s : liveStreams(rt))
        if (s->object && s->settle(false)) s->tick();
}

void shutdownStreams(ScriptRuntime& rt) {
    // The connections close with the runtime: nothing more goes to them.
    for (const auto& s : liveStreams(rt)) {
        s->stopDownload();
        s->valid = false;
        s->retired = true;
        s->self.reset();
    }
    std::lock_guard<std::mutex> g(listLock());
    streamsOf().erase(&rt);
}

} // namespace

void installLegacyNetStreamNatives(ScriptRuntime& rt) {
    static const avm1::NativeMethod methods[] = {
        {"play", Play},           {"play2", Play2},       {"pause", Pause},
        {"seek", Seek},           {"close", Close},       {"setBufferTime", SetBufferTime},
        {"publish", Publish},     {"receiveAudio", ReceiveAudio}, {"receiveVideo", ReceiveVideo},
        {"attachAudio", AttachAudio}, {"attachVideo", AttachVideo}, {"send", Send}};
    ScriptObject* proto =
        avm1::installNativeClass(rt, kLegacyNetStreamNatives, dispatchNetStream, Construct, "NetStream", methods);
    // Read-only figures: assigning to them does nothing.
    static const std::pair<const char*, int> figures[] = {
        {"time", GetTime},           {"currentFps", GetCurrentFps},     {"bufferTime", GetBufferTime},
        {"bufferLength", GetBufferLength}, {"liveDelay", GetLiveDelay}, {"bytesLoaded", GetBytesLoaded},
        {"bytesTotal", GetBytesTotal}, {"decodedFrames", GetDecodedFrames}, {"videocodec", GetVideoCodec},
        {"audiocodec", GetAudioCodec}, {"farID", GetFarId}, {"nearNonce", GetNearNonce}, {"farNonce", GetFarNonce},
        {"multicastInfo", GetMulticastInfo}};
    for (const auto& [name, id] : figures)
        proto->addProperty(rt.intern(name), rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, id)),
                           rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, ReadOnly)),
                           avm1::VarFlags::DontEnum);
    static const char* const multicast[] = {"multicastPushNeighborLimit",        "multicastWindowDuration",
                                            "multicastRelayMarginDuration",      "multicastAvailabilityUpdatePeriod",
                                            "multicastFetchPeriod",              "multicastAvailabilitySendToAll"};
    for (int i = 0; i < 6; ++i)
        proto->addProperty(
            rt.intern(multicast[i]),
            rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, GetMulticastParameter + i)),
            rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, SetMulticastParameter + i)),
            avm1::VarFlags::DontEnum);
    proto->addProperty(rt.intern("checkPolicyFile"),
                       rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, GetCheckPolicyFile)),
                       rt.objectValue(rt.newNativeFunction(kLegacyNetStreamNatives, SetCheckPolicyFile)),
                       avm1::VarFlags::DontEnum);
}

void installLegacyNetStreams() {
    setLegacyIncomingPeer(&incomingPeerStream);
    avm1::setClipStreamAudio(ObjectKindNetStream::Stream, &clipStreamAudio);
    avm1::addLegacyExtension({&installLegacyNetStreamNatives, &shutdownStreams, &tickStreams, &tickStreams});
}

} // namespace coreplayer
