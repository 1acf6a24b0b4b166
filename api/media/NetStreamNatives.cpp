/*
 * Carries the script class's calls to the installed stream engine and turns what comes back into
 * script arrays. An object holds the id of its engine stream, made by engineOpen and given up by
 * engineDestroy or the destructor; with id 0, or with no engine installed, the engine calls do
 * nothing or return an empty or false result. Calls that yield reports (append, seek, pause, tick)
 * gather them in a local vector, which reportList turns into nested arrays while adding the
 * payloads to a byte array of the caller's. The engine pointer is shared by all objects and looked
 * up anew at each call.
 */
#include "api/media/NetStreamNatives.h"

#include "api/display/Geom3DGlue.h"
#include "api/display/ScriptText.h"
#include "api/media/CameraNatives.h"
#include "api/media/NetStreamService.h"
#include "api/media/RtmpService.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <algorithm>
#include <cmath>

using namespace skarvel;

namespace coreplayer {

// Borrowed: nothing here deletes it. The service must stay alive while installed, since even an
// object's destructor calls it.
static NetStreamService* gNetStreamService = nullptr;

void installNetStreamService(NetStreamService* service) { gNetStreamService = service; }
NetStreamService* netStreamService() { return gNetStreamService; }

namespace {

// Null gives null, so callers test one pointer for both cases. The cast is static: a non-null
// argument has to be a ByteArrayObject.
ByteArray* bytesOf(ScriptObject* o) { return o ? &static_cast<ByteArrayObject*>(o)->getByteArray() : nullptr; }

Atom text(AvmCore* core, const std::string& s) { return core->newStringUTF8(s.data(), int32_t(s.size()))->toAtom(); }

// The reports as script arrays, their payloads appended to `into`. A
// render state's codec line goes only to content whose root movie comes
// from the maker's domain and is of SWF 13 on, as on a Video.
ScriptObject* reportList(ScriptObject* self, const std::vector<NetStreamReport>& reports, ScriptObject* into) {
    AvmCore* core = self->core();
    ScriptObject* list = self->toplevel()->newArray(0);
    ByteArray* bytes = bytesOf(into);
    uint32_t i = 0;
    int trusted = -1; // asked once, at the first render state
    for (const NetStreamReport& r : reports) {
        ScriptObject* e = self->toplevel()->newArray(0);
        e->setUintProperty(0, core->intToAtom(r.kind));
        e->setUintProperty(1, text(core, r.code));
        e->setUintProperty(2, text(core, r.level));
        bool described = !r.description.empty();
        if (described && r.kind == NetStreamReport::kRenderState) {
            // Three states: -1 not asked yet, 0 no, 1 yes. A host that is not a CorePlayer counts
            // as no. The answer lasts for this list alone; the next call asks again.
            if (trusted < 0) {
                auto* player = dynamic_cast<CorePlayer*>(static_cast<PlayerAvmCore*>(core)->settings().host);
                trusted = player && player->givesCodecInfo() ? 1 : 0;
            }
            described = trusted == 1;
        }
        // A withheld codec line reads as null, just as an empty description does, while the report
        // itself stays in the list.
        e->setUintProperty(3, described ? text(core, r.description) : nullStringAtom);
        e->setUintProperty(4, r.details.empty() ? nullStringAtom : text(core, r.details));
        // Lets the script cut `into` back into payloads: it stays 0 when a report adds nothing, so
        // a running sum of the lengths gives each start. With 20 bytes already there and payloads
        // of 10 and 4, the payloads start at 20 and 30.
        uint32_t length = 0;
        if (bytes && !r.payload.empty()) {
            // The write goes to the end, then the position is put back, so the script's own
            // reading place does not move. With position 3 in 20 bytes, a payload of 10 lands at
            // 20 to 29 and the position is 3 again.
            const uint32_t position = bytes->getPosition();
            bytes->setPosition(bytes->getLength());
            bytes->write(r.payload.data(), uint32_t(r.payload.size()));
            bytes->setPosition(position);
            length = uint32_t(r.payload.size());
        }
        e->setUintProperty(5, core->doubleToAtom(double(length)));
        e->setUintProperty(6, core->doubleToAtom(r.time));
        e->setUintProperty(7, core->doubleToAtom(r.position));
        e->setUintProperty(8, r.hasSeekPoint ? trueAtom : falseAtom);
        e->setUintProperty(9, r.clientOnly ? trueAtom : falseAtom);
        list->setUintProperty(i++, e->toAtom());
    }
    return list;
}

} // namespace

NetStreamClass::NetStreamClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<NetStreamObject>;
    createDefaultPrototype();
}

NetStreamObject::NetStreamObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {}

// The server's stream is released here and not in engineDestroy, so an object whose engine stream
// was destroyed earlier still gives up its server stream on collection. The second engineDestroy
// is then harmless, as id_ is 0 by that time.
NetStreamObject::~NetStreamObject() {
    if (serverConnection_ > 0)
        releaseServerStream(serverConnection_, serverStreamId_, serverAmf3_);
    engineDestroy();
}

// Both ids must be above 0, or the pair is stored as none: (3, 0) becomes (0, 0) and the
// destructor releases nothing. A later call replaces the pair without releasing the one held
// before.
void NetStreamObject::engineServerStream(int32_t connection, int32_t streamId, bool amf3) {
    serverConnection_ = connection > 0 && streamId > 0 ? connection : 0;
    serverStreamId_ = serverConnection_ ? streamId : 0;
    serverAmf3_ = amf3;
}

std::shared_ptr<VideoFeed> NetStreamObject::videoFeed() {
    NetStreamService* s = netStreamService();
    return s && id_ ? s->videoFeed(id_) : nullptr;
}

// Repeated calls keep the stream already made, along with the version it was first given, and
// return true. If the engine gives id 0, the result is false and the next call tries again.
bool NetStreamObject::engineOpen(int32_t swfVersion) {
    NetStreamService* s = netStreamService();
    if (!s)
        return false;
    if (!id_) {
        id_ = s->create(swfVersion);
        // The owner is set as soon as the stream exists, so the player's shutdown can find and
        // close it. A host of another type is passed as null.
        if (id_)
            s->setOwner(id_, dynamic_cast<CorePlayer*>(static_cast<PlayerAvmCore*>(core())->settings().host));
    }
    return id_ != 0;
}

// The id is cleared even with no engine installed. Later calls then skip the engine, and
// engineOpen can make a fresh stream.
void NetStreamObject::engineDestroy() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->destroy(id_);
    id_ = 0;
}

void NetStreamObject::enginePlay(int32_t kind) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->play(id_, kind);
}

// Hands over the whole array from its first byte, whatever its position is. A null array is
// skipped, but an empty one still reaches the engine with its bytesTotal.
void NetStreamObject::engineFeed(ScriptObject* bytes, double bytesTotal) {
    ByteArray* b = bytesOf(bytes);
    if (NetStreamService* s = netStreamService(); s && id_ && b)
        s->feed(id_, b->getArray(), b->getLength(), bytesTotal);
}

void NetStreamObject::engineEnd(bool failed) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->end(id_, failed);
}

// The range is tested before the cast, because converting a double that does not fit a uint32_t is
// undefined. NaN fails the comparisons too, so such a message is dropped; 40.9 goes on as 40.
void NetStreamObject::enginePush(int32_t type, double timestamp, ScriptObject* payload) {
    ByteArray* b = bytesOf(payload);
    if (NetStreamService* s = netStreamService(); s && id_ && b && timestamp >= 0 && timestamp < 4294967296.0)
        s->pushMessage(id_, type, uint32_t(timestamp), b->getArray(), b->getLength());
}

void NetStreamObject::engineCount(int32_t type, double length) {
    if (NetStreamService* s = netStreamService(); s && id_ && length >= 0 && length < 4294967296.0)
        s->countMessage(id_, type, size_t(length));
}

// A null URL is reported as the word "null", as script would print it.
void NetStreamObject::engineReportUrl(String* url) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setReportUrl(id_, url ? scriptText(url) : std::string("null"));
}

// A file play's line names the URL the download loads: the name resolved
// the way the player resolves the running content's loads.
void NetStreamObject::engineReportFileUrl(String* name) {
    NetStreamService* s = netStreamService();
    if (!s || !id_)
        return;
    // The name as given is the fallback, kept when the host is not a CorePlayer or the name does
    // not resolve. A null name is never resolved and stays "null".
    std::string url = name ? scriptText(name) : std::string("null");
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    if (auto* player = dynamic_cast<CorePlayer*>(core->settings().host); player && name) {
        // The requester is whoever's code is running now, so this has to be called from within the
        // content's own call, not later.
        const UrlRequester who = urlRequesterFor(core->runningSecurity().identity);
        if (const UrlResolution r = player->resolveUrl(url, &who); r.valid())
            url = r.url();
    }
    s->setReportUrl(id_, url);
}

void NetStreamObject::engineRestart() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->restartAt(id_);
}

void NetStreamObject::engineStreamBegin(bool keepLists) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->streamBegin(id_, keepLists);
}

// A time below 0, NaN or too large for 32 bits leaves the buffer as it is. Fractions are dropped:
// 1500.7 cuts at 1500.
void NetStreamObject::engineCutAt(double time, bool markEnd) {
    if (NetStreamService* s = netStreamService(); s && id_ && time >= 0 && time < 4294967296.0)
        s->cutAt(id_, uint32_t(time), markEnd);
}

bool NetStreamObject::engineStep(int32_t frames) {
    NetStreamService* s = netStreamService();
    return s && id_ && s->step(id_, frames);
}

void NetStreamObject::engineBackBufferTime(double ms) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setBackBufferTime(id_, ms);
}

// Any kind but the two span marks is ignored before it reaches the engine.
void NetStreamObject::engineMark(int32_t kind) {
    if (NetStreamService* s = netStreamService(); s && id_ && (kind == 31 || kind == 32))
        s->markTotal(id_, kind);
}

bool NetStreamObject::engineSeekInBuffer(double ms) {
    NetStreamService* s = netStreamService();
    return s && id_ && s->seekInBuffer(id_, ms);
}

void NetStreamObject::engineFeedHorizon(double ms) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setFeedHorizon(id_, ms);
}

// The engine's accept or refuse result is not passed on; the script sees just the reports. The
// appended bytes are fully read before reportList writes to `into`.
ScriptObject* NetStreamObject::engineAppend(ScriptObject* bytes, ScriptObject* into) {
    std::vector<NetStreamReport> now;
    ByteArray* b = bytesOf(bytes);
    if (NetStreamService* s = netStreamService(); s && id_ && b)
        s->appendBytes(id_, b->getArray(), b->getLength(), now);
    return reportList(this, now, into);
}

void NetStreamObject::engineAppendAction(int32_t action) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->appendAction(id_, action);
}

// Without an engine or a stream the script still gets an array, an empty one, and never null.
ScriptObject* NetStreamObject::engineSeek(double ms, ScriptObject* into) {
    std::vector<NetStreamReport> now;
    if (NetStreamService* s = netStreamService(); s && id_)
        s->seek(id_, ms, now);
    return reportList(this, now, into);
}

ScriptObject* NetStreamObject::enginePause(int32_t how, ScriptObject* into) {
    std::vector<NetStreamReport> now;
    if (NetStreamService* s = netStreamService(); s && id_)
        s->pause(id_, how, now);
    return reportList(this, now, into);
}

// Close and stop both keep id_, so the object can play again on the same stream; engineDestroy is
// what gives it up.
void NetStreamObject::engineClose() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->close(id_);
}

void NetStreamObject::engineStop() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->stop(id_);
}

void NetStreamObject::engineResetRenderingRate() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->resetRenderingRate(id_);
}

void NetStreamObject::engineBufferTime(double ms) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setBufferTime(id_, ms);
}

void NetStreamObject::engineBufferTimeMax(double ms) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setBufferTimeMax(id_, ms);
}

void NetStreamObject::engineRecorded(bool recorded) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setRecorded(id_, recorded);
}

// A null URL goes on as an empty string here, unlike the word "null" of the report URL.
void NetStreamObject::engineSoundAccess(int32_t verdict, String* url) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setSoundAccess(id_, verdict, url ? scriptText(url) : std::string());
}

// The five values in whole percent, as the stream keeps them.
void NetStreamObject::engineSoundTransform(int32_t volume, int32_t ll, int32_t lr, int32_t rl, int32_t rr) {
    SoundXform x;
    x.volume = volume;
    x.ll = ll;
    x.lr = lr;
    x.rl = rl;
    x.rr = rr;
    if (NetStreamService* s = netStreamService(); s && id_)
        s->setSoundTransform(id_, x);
}

// Called before engineEndFrame within a frame: the script raises what this returns, then tells the
// engine that it has done so.
ScriptObject* NetStreamObject::engineTick(double nowMs, ScriptObject* into) {
    std::vector<NetStreamReport> out;
    if (NetStreamService* s = netStreamService(); s && id_)
        s->tick(id_, nowMs, out);
    return reportList(this, out, into);
}

void NetStreamObject::engineEndFrame() {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->endFrame(id_);
}

ScriptObject* NetStreamObject::engineFigures() {
    // The defaults stand when there is no stream, so the script reads a full list of zeros instead
    // of a short one.
    NetStreamFigures f;
    if (NetStreamService* s = netStreamService(); s && id_)
        f = s->figures(id_);
    // The script reads these by index, so the order is fixed: bytesLoaded is 3, the codecs 7 and
    // 8, latestMs 19, liveDelayMs 27. A new figure belongs at the end, since one put in between
    // would shift those after it.
    const double values[] = {f.timeMs, f.bufferTimeMs, f.bufferLengthMs, f.bytesLoaded, f.bytesTotal,
                             f.decodedFrames, f.currentFps, double(f.audioCodec), double(f.videoCodec),
                             f.audioBufferMs, f.videoBufferMs, f.dataBufferMs, f.audioBufferBytes,
                             f.videoBufferBytes, f.dataBufferBytes, f.audioBytes, f.videoBytes, f.dataBytes,
                             f.droppedFrames, f.latestMs, f.currentBytesPerSecond, f.maxBytesPerSecond,
                             f.audioBytesPerSecond, f.videoBytesPerSecond, f.dataBytesPerSecond,
                             f.playbackBytesPerSecond, f.backBufferLengthMs, f.liveDelayMs};
    ScriptObject* list = toplevel()->newArray(0);
    uint32_t i = 0;
    for (double v : values)
        list->setUintProperty(i++, core()->doubleToAtom(v));
    return list;
}

bool NetStreamObject::enginePlatform(String* url, String* base) {
    NetStreamService* s = netStreamService();
    if (!s || !id_ || !url)
        return false;
    return s->playPlatform(id_, scriptText(url), base ? scriptText(base) : std::string());
}

void NetStreamObject::enginePublish(bool on) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->publish(id_, on);
}

void NetStreamObject::enginePublishTargets(int32_t connection, ScriptObject* streams, bool direct) {
    ByteArray* b = bytesOf(streams);
    NetStreamService* s = netStreamService();
    if (!s || !id_ || !b)
        return;
    // Five bytes a stream: its id, then what it takes.
    std::vector<int32_t> ids;
    // Runs parallel to ids: entry n of each describes the same stream.
    std::vector<uint8_t> kinds;
    const uint8_t* p = b->getArray();
    // Reads whole records only: 12 bytes give two streams, and the last 2 bytes are left out.
    for (uint32_t i = 0; i + 5 <= b->getLength(); i += 5) {
        // Big-endian, widened to unsigned first so that a high byte of 128 or more does not shift
        // into a signed int's sign bit. The bytes 0, 0, 1, 2, 3 give stream 258 with kind 3.
        ids.push_back(int32_t(uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3]));
        kinds.push_back(p[i + 4]);
    }
    s->publishTargets(id_, connection, ids, kinds, direct);
}

void NetStreamObject::engineAttachCamera(ScriptObject* camera, int32_t snapshotMilliseconds) {
    // The camera's player is its script core, as the camera service has it.
    auto* c = dynamic_cast<CameraObject*>(camera);
    // Null, or an object that is not a camera, gives camera id 0, which detaches the current one.
    if (NetStreamService* s = netStreamService(); s && id_)
        s->attachCamera(id_, scriptCameraKey(core()), c ? c->cameraId() : 0, snapshotMilliseconds);
}

void NetStreamObject::engineAttachMicrophone(int32_t handle) {
    if (NetStreamService* s = netStreamService(); s && id_)
        s->attachMicrophone(id_, handle);
}

// A null payload sends nothing, while an empty one still goes to the engine with length 0.
void NetStreamObject::enginePublishData(int32_t type, ScriptObject* payload) {
    ByteArray* b = bytesOf(payload);
    if (NetStreamService* s = netStreamService(); s && id_ && b)
        s->publishData(id_, type, b->getArray(), b->getLength());
}

} // namespace coreplayer

int32_t ns_runningSwfVersion(MethodEnv* env) {
    // The version of the movie whose code runs (the root movie's included).
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    const int32_t version = core->runningSecurity().identity.swfVersion;
    // A version of 0 or below means the running code's identity carries none, so the display
    // glue's answer is used instead.
    return version > 0 ? version : geom_runningSwfVersion(env);
}
