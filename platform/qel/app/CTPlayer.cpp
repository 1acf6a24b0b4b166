#include "platform/qel/app/CTPlayer.h"

#include "platform/qel/app/BackgroundWorkManager.h"

#include "player/FrameStatistics.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/CTStandaloneViewController.h"

#include "api/display/InputController.h"
#include "gc/GCRoot.h"
#include "api/media/RtmpService.h"
#include "api/media/ScriptBridge.h"
#include "avm1/PlayerScriptSide.h"
#include "api/media/AppPlatformFile.h"
#include "net/NetworkInfo.h"
#include "net/URLStream.h"
#include "net/ScriptNetService.h"
#include "player/View.h"
#include "net/LegacyFileReference.h"
#include "net/LegacyLocalConnection.h"
#include "net/LegacyXMLSocket.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyNetGroup.h"
#include "net/rtmp/LegacyNetStream.h"
#include "net/rtmp/LegacySharedObject.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "net/rtmfp/ScriptRtmfpService.h"
#include "device/globalization/IcuServices.h"
#include "device/media/PhotoAlbum.h"
#include "device/sensors/PushNotifications.h"
#include "device/sensors/SensorSources.h"
#include "media/NetStreamEngine.h"
#include "platform/host/HostRunLoop.h"
#include "platform/qel/app/EGLDevice.h"
#include "platform/qel/app/PlainDescriptor.h"
#include "platform/base/LocaleTag.h"
#include "platform/host/HostServices.h"
#include "platform/host/LogOutput.h"
#include "player/MessageQueue.h"
#include "render/stage3d/Context3DBackend.h"
#include "render/stage3d/Stage3DService.h"
#include "player/PlayerMovie.h"
#include "api/display/ScriptText.h"
#include "vm/AtomConversions.h"
#include "vm/AvmCore.h"
#include "vm/builtins/DataIO.h"
#include "vm/String.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

namespace qelapp {

namespace {
// Time the main thread gives the queued messages of a player that is not
// playing: all of them.
constexpr double kIdleMessageBudgetMs = 3600000;
constexpr uint32_t kStatisticsCategory = 0; // "playerstats.txt"
constexpr uint32_t kLifeEventsCategory = 2; // "playerlifeevents.txt"
} // namespace

CTPlayer::CTPlayer(const coreplayer::PlayerSettings& settings, qelhost::HostRunLoop& runLoop, qelhost::HostEventLog& events)
    : CorePlayer(settings), runLoop_(runLoop), events_(events) {
    // Legacy movies get their script side (clip objects, timers) when they start.
    setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
    // Script's background work runs on the player's worker queue.
    installScriptBackgroundQueue();
    if ((globals_ = CTGlobals::current())) globals_->registerPlayer(this);
}

namespace {

// A Stage3D context of its own GL device: the device outlives the back end
// that draws through it.
class EGLStage3DHost final : public coreplayer::Stage3DContextHost, public coreplayer::Stage3DTarget {
public:
    EGLStage3DHost(std::unique_ptr<EGLDevice> device, int32_t profile)
        : device_(std::move(device)), backend_(std::make_unique<coreplayer::Context3DBackend>(*this, profile)) {
        live().insert(this);
    }
    ~EGLStage3DHost() override {
        backend_.reset();
        live().erase(this);
    }
    // The hosts alive now (main thread only).
    static std::set<EGLStage3DHost*>& live() {
        static std::set<EGLStage3DHost*> hosts;
        return hosts;
    }
    void lose() { lost_ = true; }
    bool initialise() { return backend_->backendInitialise(); }
    coreplayer::Context3DCore& core() override { return *backend_; }
    const coreplayer::GLApi& gl() const override { return device_->gl(); }
    void* entryPoint(const char* name) override { return device_->entryPoint(name); }
    bool enter() override { return !lost_ && device_->makeCurrent(); }
    // The presented frame is handed to the stage's Stage3D layer
    // (Stage3DLayers) by the script side: as the back end's texture, which
    // the window's display samples, when the two contexts share objects;
    // else read back.
    void present(uint32_t, int32_t, int32_t) override {}
    bool sharesTexturesWithDisplay() const override { return device_->sharesWithWindow(); }
    // The display's own context may have run between two calls.
    bool stateDisturbed() override { return true; }

private:
    std::unique_ptr<EGLDevice> device_;
    std::unique_ptr<coreplayer::Context3DBackend> backend_;
    bool lost_ = false;
};

// Contexts for a view in the direct render mode.
class EGLStage3DService final : public coreplayer::Stage3DService {
public:
    std::unique_ptr<coreplayer::Stage3DContextHost> createContext(int32_t profile) override {
        std::string error;
        std::unique_ptr<EGLDevice> device = EGLDevice::create(error, EGLDevice::window());
        if (!device) return nullptr;
        if (events)
            events->add(device->sharesWithWindow() ? "stage3d context shares the window's GL objects"
                                                   : "stage3d context of its own: presented frames are read back");
        auto host = std::make_unique<EGLStage3DHost>(std::move(device), profile);
        if (!host->initialise()) return nullptr;
        return host;
    }
    qelhost::HostEventLog* events = nullptr;
};

EGLStage3DService g_stage3DService;

} // namespace

void loseStage3DContexts() {
    for (EGLStage3DHost* host : EGLStage3DHost::live()) host->lose();
}

int CTPlayer::chooseRenderer(const std::string& renderMode, int32_t width, int32_t height) {
    int wanted = renderMode == "direct" ? 4 : renderMode == "gpu" ? 3 : 1;
    rendererType_ = 1;
    glDevice_.reset();
    coreplayer::installStage3DService(nullptr);
    if (wanted == 1) return rendererType_;
    std::string error;
    glDevice_ = EGLDevice::create(error);
    if (!glDevice_) {
        // No GPU context: the software renderer draws, as it would without a GPU.
        events_.add("display context software (" + error + ")");
        return rendererType_;
    }
    rendererType_ = wanted;
    // Only a direct view gives Stage3D contexts.
    g_stage3DService.events = &events_;
    coreplayer::installStage3DService(wanted == 4 ? &g_stage3DService : nullptr);
    events_.add(std::string("display context ") + (wanted == 4 ? "direct " : "gpu ") + std::to_string(width) + "x" +
                std::to_string(height) + " " + glDevice_->rendererName());
    return rendererType_;
}

std::unique_ptr<EGLDevice> CTPlayer::takeGLDevice(std::string& error) {
    if (glDevice_) return std::move(glDevice_);
    return EGLDevice::create(error);
}

void CTPlayer::releaseDisplayContext() { glDevice_.reset(); }

CTPlayer::~CTPlayer() {
    // The stage's input and the script side go first, inside the player's
    // gate (they live on the player's collector).
    if (stageInput_ && !enter([this] { releaseStageInput(); })) stageInput_.release();
    if (bridge_) {
        if (!enter([this] { bridge_.reset(); })) bridge_.release(); // the heap is gone: nothing left to free it into
    }
    if (globals_) globals_->unregisterPlayer(this);
    if (g_stage3DService.events == &events_) g_stage3DService.events = nullptr;
}

coreplayer::InputController* CTPlayer::stageInput() {
    if (!stageInput_) stageInput_ = coreplayer::InputController::create(*this);
    // Legacy clips drag with the stage's pointer (startDrag, stopDrag).
    if (stageInput_)
        if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(legacyScriptSide());
            side && side->pointerInput() != &stageInput_->pointer())
            side->setPointerInput(&stageInput_->pointer());
    return stageInput_.get();
}

void CTPlayer::releaseStageInput() {
    if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(legacyScriptSide())) side->setPointerInput(nullptr);
    stageInput_.reset();
}

bool CTPlayer::attachScript(bool debugger, const qelhost::DeviceProfile& device, bool sampling, bool autoStartSampling,
                            const qelhost::AvmCoreInitialSettings& avm) {
    bool ok = false;
    coreplayer::installScriptNetService();
    coreplayer::installScriptRtmpService(); // NetConnection's RTMP connections
    coreplayer::installLegacySharedObjects(); // and the legacy SharedObject, on the same store
    coreplayer::installLegacyNetConnections(); // and the legacy NetConnection, over the same connections
    coreplayer::installLegacyNetStreams(); // and its NetStream, over NetStream's engine
    coreplayer::installLegacyNetGroups(); // and its NetGroup, over the RTMFP connections
    coreplayer::installLegacyXMLSockets(); // and the legacy XMLSocket, over the same sockets
    coreplayer::installLegacyLocalConnections(); // and the legacy LocalConnection, over the shared blocks
    coreplayer::installLegacyFileReferences(); // and the legacy FileReference, over the file dialogs
    coreplayer::installScriptRtmfpService(); // and its RTMFP ones, over those
    coreplayer::installNetworkChangeDetector(); // what tells them and the application of network changes
    qeldevice::installIcuGlobalization(); // the locale engine of tevix.globalization
    qeldevice::installSensorSources(); // the accelerometer and geolocation the input feeds
    qeldevice::installPushNotifications(); // the push lines of the input
    qeldevice::installPhotoAlbum(); // the album and the picker the pick lines answer
    qelmedia::installNetStreamEngine(); // NetStream's engine
    screenWidthPoints_ = device.screenWidthPoints;
    screenHeightPoints_ = device.screenHeightPoints;
    screenScale_ = device.scale;
    enter([&] {
        coreplayer::PlayerAvmSettings settings;
        settings.consoleLine = [this](const std::string& line) { traceLine(line); };
        settings.errorLine = [this](const std::string& line) { errorLine(line); };
        settings.debugger = debugger;
        settings.sampling = sampling;
        settings.autoStartSampling = autoStartSampling;
        settings.traceLevel = avm.as3TraceLevel;
        settings.verboseFlags = avm.verboseFlags;
        settings.cacheSizes.bindings = avm.cacheBindings;
        settings.cacheSizes.metadata = avm.cacheMetadata;
        settings.cacheSizes.third = avm.cacheMethods;
        settings.executionMode = avm.executionMode;
        settings.device.screenWidth = device.screenWidthPixels();
        settings.device.screenHeight = device.screenHeightPixels();
        settings.device.screenDPI = device.dpi;
        // The device's list as language tags: each entry parsed and written
        // again, those that are no tag left out, "en" when none is left.
        setPreferredLanguagesSetting(device.languages);
        settings.device.languages = getPreferredLanguages();
        settings.device.systemName = device.systemName;
        settings.device.systemVersion = device.systemVersion;
        settings.device.model = device.model;
        settings.device.maxTouchPoints = device.maxTouchPoints;
        settings.device.stageVideoPlanes = device.stageVideoPlanes;
        bridge_ = std::make_unique<coreplayer::ScriptBridge>(*this, settings);
        ok = bridge_->started();
        if (!ok) bridge_.reset();
    });
    return ok;
}

void CTPlayer::frameHook() {
    if (!bridge_ || !rootMovie()) return;
    // The frame runs its script timers between enterFrame and construction.
    bridge_->frame(rootMovie()->currentFrame() + 1);
}

int CTPlayer::startFrameTimer(int intervalMs, int) {
    frameTimerOn_ = true;
    events_.add("frame timer " + std::to_string(intervalMs) + " ms");
    return 1;
}

void CTPlayer::stopFrameTimer() {
    if (frameTimerOn_) events_.add("frame timer stopped");
    frameTimerOn_ = false;
}

void CTPlayer::hostCommand(const std::string& command) {
    CorePlayer::hostCommand(command);
    events_.add("host command " + command);
}

// What the system is asked to open: the URL without its leading white
// space, and a request's data as its query unless the URL already ends with
// exactly that data (the system opens no body). A text that is no URL as it
// stands (spaces, other bytes a URL cannot hold) is opened with those bytes
// percent-escaped as UTF-8; escapes already there are kept.
std::string CTPlayer::externalUrl(const std::string& url, const std::string& data) {
    const size_t start = url.find_first_not_of(" \t\r\n");
    std::string out = start == std::string::npos ? std::string() : url.substr(start);
    const bool endsWithData = out.size() >= data.size() && out.compare(out.size() - data.size(), data.size(), data) == 0;
    if (!data.empty() && !endsWithData)
        out += "?" + data;
    auto illegal = [](unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr; };
    if (std::none_of(out.begin(), out.end(), [&](char c) { return illegal(static_cast<unsigned char>(c)); }))
        return out;
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!illegal(c)) {
            escaped += ch;
            continue;
        }
        escaped += '%';
        escaped += kHex[c >> 4];
        escaped += kHex[c & 15];
    }
    return escaped;
}

bool CTPlayer::mapApplicationUrl(const std::string& url, std::string& mapped) {
    const std::string file = coreplayer::NetOptions::shared().applicationFile(url);
    return !file.empty() && coreplayer::PlatformFile().pathToURL(file, mapped);
}

void CTPlayer::navigateToUrl(const std::string& url, const std::string& window, const std::string& data) {
    // Opening URLs is recorded, never done: a headless host has no browser.
    CorePlayer::navigateToUrl(url, window, data);
    const std::string opened = externalUrl(url, data);
    events_.add("open url " + opened + (window.empty() ? "" : " in " + window));
    qelhost::consolePrint("qel: content asked to open %s\n", opened.c_str());
}

void CTPlayer::wakeMainThread(bool frameTimerRunning) {
    CorePlayer::wakeMainThread(frameTimerRunning);
    // Queued messages are delivered on the next turn of the main run loop.
    if (!frameTimerRunning) {
        runLoop_.post([this] { enter([this] { messages().deliverIfIdle(kIdleMessageBudgetMs); }); });
        return;
    }
    if (asyncNotificationPending_.exchange(true)) return;
    runLoop_.post([this] {
        double interval = frameInterval();
        if (!(interval > 0)) interval = 1;
        const double budget = double(int64_t(interval / 0.33));
        // A refused entry (the heap gave out) leaves the flag set: nothing
        // more is scheduled.
        if (enter([&] { messages().deliverIfIdle(budget); })) asyncNotificationPending_ = false;
    });
}

// The core's log lines by their kind: its pause and resume lines are life
// events; the status line has a category of its own (logPlayerStatus);
// the rest are warnings of the player's error reporter.
// The names of the runtime's console messages by id (1 to 101), which stand
// for their texts; id 79 has none.
void CTPlayer::localizedString(int id, std::string& out) const {
    static const char* const kNames[] = {
        "IDS_CONSOLE_CASE",
        "IDS_CONSOLE_SANDBOX",
        "IDS_CONSOLE_NOT_PERMITTED",
        "IDS_CONSOLE_TITLE",
        "IDS_CONSOLE_SVCOMMAND_HALTED",
        "IDS_CONSOLE_URL_HALTED",
        "IDS_CONSOLE_SECURITY_CONTEXT",
        "IDS_CONSOLE_SECURITY_NULL",
        "IDS_CONSOLE_SECURITY_PLAYER",
        "IDS_CONSOLE_WARN_NO_PROP",
        "IDS_CONSOLE_WARN_NOT_A_FUNC",
        "IDS_CONSOLE_WARN_NOT_DEFINED",
        "IDS_CONSOLE_WARN_400",
        "IDS_CONSOLE_WARN_401",
        "IDS_CONSOLE_WARN_402",
        "IDS_CONSOLE_WARN_403",
        "IDS_CONSOLE_WARN_404",
        "IDS_CONSOLE_WARN_405",
        "IDS_CONSOLE_WARN_406",
        "IDS_CONSOLE_WARN_500",
        "IDS_CONSOLE_WARN_501",
        "IDS_CONSOLE_WARN_502",
        "IDS_CONSOLE_WARN_503",
        "IDS_CONSOLE_WARN_504",
        "IDS_CONSOLE_WARN_505",
        "IDS_CONSOLE_WARN_NO_CONNECT",
        "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL",
        "IDS_CONSOLE_WARN_CORRUPT_DATA",
        "IDS_CONSOLE_WARN_FAIL_PLACE",
        "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR",
        "IDS_CONSOLE_WARN_FTP_FILE",
        "IDS_CONSOLE_WARN_HTTP_REQUEST",
        "IDS_CONSOLE_WARN_HTTP_QUERY",
        "IDS_CONSOLE_WARN_HTTP_SEND",
        "IDS_CONSOLE_WARN_NET_CONNECT",
        "IDS_CONSOLE_WARN_NET_OPEN",
        "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE",
        "IDS_CONSOLE_WARN_BAD_PORT",
        "IDS_CONSOLE_WARN_WARNING_LIMIT",
        "IDS_CONSOLE_WARN_UNDECLARED_PROP",
        "IDS_CONSOLE_WARN_UNDECLARED_VAR",
        "IDS_CONSOLE_WARN_SOCKET_ERROR",
        "IDS_CONSOLE_WARN_STACK",
        "IDS_CONSOLE_WARN_HOST",
        "IDS_CONSOLE_WARN_GENERIC_HOST",
        "IDS_CONSOLE_WARN_EXCEPTION",
        "IDS_CONSOLE_WARN_HTTP_STATUS",
        "IDS_CONSOLE_WARN_NO_URL",
        "IDS_CONSOLE_SECURITY_DIALOG",
        "IDS_CONSOLE_LOCAL_OUTBOUND",
        "IDS_CONSOLE_LOCAL_INBOUND",
        "IDS_CONSOLE_WARN_AVM1_LOADED_AVM2",
        "IDS_CONSOLE_WINDOW_HALTED",
        "IDS_CONSOLE_ALLOW_NETWORK",
        "IDS_CONSOLE_NO_POLICY_FILE",
        "IDS_CONSOLE_BAD_POLICY_FILE",
        "IDS_CONSOLE_PREFIX_OK",
        "IDS_CONSOLE_PREFIX_WARNING",
        "IDS_CONSOLE_PREFIX_ERROR",
        "IDS_CONSOLE_GOOD_POLICY_FILE",
        "IDS_CONSOLE_BAD_POLICY_FILE_TYPE",
        "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
        "IDS_CONSOLE_POLICY_FILE_NO_HEADERS",
        "IDS_CONSOLE_POLICY_FILE_REDIRECT",
        "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
        "IDS_CONSOLE_TOP_URL",
        "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN",
        "IDS_CONSOLE_META_POLICY_HDR_FTP",
        "IDS_CONSOLE_META_POLICY_HDR_CONFLICT",
        "IDS_CONSOLE_META_POLICY_HDR_PREV",
        "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP",
        "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
        "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE",
        "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
        "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE",
        "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
        "IDS_CONSOLE_META_POLICY_FILE_PREV",
        "IDS_CONSOLE_META_POLICY_DEFAULT",
        "",
        "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT",
        "IDS_CONSOLE_META_POLICY_IMPLICIT",
        "IDS_CONSOLE_META_POLICY_REJECT",
        "IDS_CONSOLE_POLICY_FILE_TOO_BIG",
        "IDS_CONSOLE_MASTER_SELF_INVALIDATED",
        "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
        "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW",
        "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
        "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
        "IDS_CONSOLE_SOCKET_UNAVAILABLE",
        "IDS_CONSOLE_NO_ASFUNCTION",
        "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR",
        "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR",
        "IDS_CONSOLE_POLICY_REASON_DATA",
        "IDS_CONSOLE_POLICY_REASON_HEADERS",
        "IDS_CONSOLE_QUESTIONABLE_SCRIPTING",
        "IDS_CONSOLE_WARN_ALLOW_NEVER",
        "IDS_CONSOLE_WARN_ALLOW_SAMEDOM",
        "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG",
        "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
        "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET",
        "IDS_CONSOLE_USER_ACTION_REQUIRED",
    };
    const char* name = id >= 1 && id <= 101 ? kNames[id - 1] : "";
    out = *name ? name : "IDS_<?>";
}

void CTPlayer::logLine(const std::string& line) {
    CorePlayer::logLine(line);
    static const char* const kLifeEventLines[] = {"Player paused [", "Player resumed [", "Player forced to pause [",
                                                  "Player forced to resume ["};
    for (const char* prefix : kLifeEventLines)
        if (line.rfind(prefix, 0) == 0) {
            qelhost::traceLogLine(kLifeEventsCategory, line.c_str());
            return;
        }
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (warningSink_) warningSink_(text);
}

// Kinds 1 and 2: the status line, in the statistics category.
void CTPlayer::logPlayerStatus(int kind) {
    if (kind != 1 && kind != 2) return;
    qelhost::traceLogLine(kStatisticsCategory, statistics().statusLine(*this, tickTime()).c_str());
}

void CTPlayer::audioPlaybackModeChanged(int32_t mode) {
    static const char* const kNames[] = {"media", "voice", "ambient"};
    events_.add(std::string("audio playback mode ") + (mode >= 0 && mode <= 2 ? kNames[mode] : "unknown"));
}

void CTPlayer::deliverInput(const qelhost::InputEvent& event) {
    events_.add("input " + event.describe());
}

bool CTPlayer::slowClockWhileInactive() {
    return bridge_ && bridge_->started() &&
           bridge_->core().rootContentHas(coreplayer::PlayerCompatibilityFlags::kSlowClockWhileInactive);
}

void CTPlayer::setPlayerActive(bool active, bool notify) {
    if (playerActive_ == active) return;
    playerActive_ = active;
    // Script hears it: "activate" or "deactivate" to its listeners.
    if (bridge_ && bridge_->started()) bridge_->core().broadcastActivate(active);
    if (notify) events_.add(active ? "player active" : "player inactive");
}

bool CTPlayer::mainScreen(coreplayer::MainScreen& out) const {
    if (screenWidthPoints_ <= 0 || screenHeightPoints_ <= 0) return false;
    constexpr double kStatusBar = 20;
    out = coreplayer::MainScreen{};
    out.width = out.frameWidth = screenWidthPoints_;
    out.height = out.frameHeight = screenHeightPoints_;
    out.scale = screenScale_;
    if (!(viewController_ && viewController_->isFullScreen()) && screenHeightPoints_ > kStatusBar) {
        out.frameY = kStatusBar;
        out.frameHeight = screenHeightPoints_ - kStatusBar;
    }
    return true;
}

void CTPlayer::setExecuteInBackground(bool on) {
    bool was = executeInBackground_;
    executeInBackground_ = on;
    if (was && !on && backgroundSwitchedOff_) backgroundSwitchedOff_();
}

void CTPlayer::setKeepAwake(bool on) {
    keepAwake_ = on;
    events_.add(on ? "idle timer disabled" : "idle timer enabled");
}

void CTPlayer::applicationExit(int32_t code) {
    // The first request holds: the run is already ending.
    if (exitRequest_) return;
    exitRequest_ = code;
    events_.add("application exit " + std::to_string(code));
}

void CTPlayer::applicationExitAfterExiting(int32_t code) {
    if (exitRequest_) return;
    exitingDispatched_ = true;
    applicationExit(code);
}

namespace {
// A glue method called with the strings as its arguments. The intern tables
// hold their strings weakly: each argument stays where the collector sees it
// from its making to the call's end, since making the next one can collect.
skarvel::Atom callGlueWithStrings(coreplayer::PlayerAvmCore& core, const char* method,
                                  const std::vector<std::string>& args, const std::vector<uint8_t>* bytes = nullptr) {
    const size_t argc = args.size() + (bytes ? 1 : 0);
    std::vector<skarvel::Atom> argv(argc + 1, skarvel::undefinedAtom);
    QzGC::GCRoot held(core.GetGC(), argv.data(), argv.size() * sizeof(skarvel::Atom), 0, true);
    for (size_t i = 0; i < args.size(); ++i)
        argv[i] = core.internStringUTF8(args[i].c_str(), static_cast<int32_t>(args[i].size()))->toAtom();
    if (bytes)
        argv[args.size()] = (bytes->empty() ? core.kEmptyString
                                            : skarvel::dataio::decodeUTF8Bytes(&core, bytes->data(),
                                                                              static_cast<uint32_t>(bytes->size())))
                                ->toAtom();
    return core.callGlueMethod(method, static_cast<int32_t>(argc), argv.data());
}
} // namespace

bool CTPlayer::callGlue(const char* method, const std::vector<std::string>& args) {
    if (!bridge_) return false;
    coreplayer::PlayerAvmCore& core = bridge_->core();
    bool answer = false;
    core.guarded([&] { answer = callGlueWithStrings(core, method, args) == skarvel::trueAtom; });
    return answer;
}

void CTPlayer::pollNetConnections() {
    enter([this] {
        callGlue("pollNetConnections", {});
        if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(legacyScriptSide())) side->pollNetwork(currentTimeMs());
    });
}

double CTPlayer::nextTimerWake() {
    double wake = std::numeric_limits<double>::infinity();
    if (bridge_) wake = bridge_->core().nextFastTimerWake();
    if (coreplayer::LegacyScriptSide* side = legacyScriptSide()) wake = std::min(wake, side->nextFastTimerWake(currentTimeMs()));
    return wake;
}

void CTPlayer::runTimersBetweenFrames() {
    enter([this] {
        if (bridge_) bridge_->core().runFastTimers();
        if (coreplayer::LegacyScriptSide* side = legacyScriptSide()) side->betweenFrames(currentTimeMs());
    });
}

bool CTPlayer::imeCompose(const std::string& text, int32_t selBegin, int32_t selEnd) {
    bool taken = false;
    enter([&] { taken = callGlue("imeCompose", {text, std::to_string(selBegin), std::to_string(selEnd)}); });
    return taken;
}

bool CTPlayer::imeConfirm(const std::string& text) {
    bool taken = false;
    enter([&] { taken = callGlue("imeConfirm", {text}); });
    return taken;
}

void CTPlayer::queueRootScriptBlock(const std::vector<uint8_t>& abc, uint32_t flags, const std::string& name) {
    if (bridge_) bridge_->core().loadAbcBlock(nullptr, abc.data(), abc.size(), flags, name.c_str());
}

std::optional<std::string> CTPlayer::callGlueText(const char* method, const std::vector<std::string>& args,
                                                  const std::vector<uint8_t>* bytes) {
    if (!bridge_) return std::nullopt;
    coreplayer::PlayerAvmCore& core = bridge_->core();
    std::optional<std::string> answer;
    core.guarded([&] {
        skarvel::Atom result = callGlueWithStrings(core, method, args, bytes);
        if (skarvel::isString(result)) answer = coreplayer::scriptText(skarvel::atomToString(&core, result));
    });
    return answer;
}

coreplayer::PlayerAvmCore* CTPlayer::scriptCore() { return bridge_ ? &bridge_->core() : nullptr; }

std::optional<std::string> CTPlayer::startApplication(const std::vector<std::string>& paths,
                                                      const std::vector<uint8_t>* bytes) {
    if (!bridge_ || paths.size() != 4) return std::nullopt;
    coreplayer::PlayerAvmCore& core = bridge_->core();
    std::optional<std::string> answer;
    core.guarded([&] {
        // The descriptor's text, its three texts, the content folder and its
        // last part, each where the collector sees it while the next is made.
        std::vector<skarvel::Atom> argv(6, skarvel::undefinedAtom);
        QzGC::GCRoot held(core.GetGC(), argv.data(), argv.size() * sizeof(skarvel::Atom), 0, true);
        PlainDescriptor plain;
        if (bytes && !bytes->empty()) {
            skarvel::String* text =
                skarvel::dataio::decodeUTF8Bytes(&core, bytes->data(), static_cast<uint32_t>(bytes->size()));
            argv[0] = text->toAtom();
            if (readPlainDescriptor(&core, text, plain)) {
                const std::u16string* texts[] = {&plain.id, &plain.versionNumber, &plain.version};
                for (int i = 0; i < 3; ++i)
                    argv[size_t(i) + 1] =
                        (texts[i]->empty() ? core.kEmptyString
                                           : core.newStringUTF16(reinterpret_cast<const uint16_t*>(texts[i]->data()),
                                                                 static_cast<int32_t>(texts[i]->size())))
                            ->toAtom();
                for (int i = 0; i < 2; ++i)
                    argv[size_t(i) + 4] =
                        core.internStringUTF8(paths[size_t(i) + 2].c_str(), static_cast<int32_t>(paths[size_t(i) + 2].size()))
                            ->toAtom();
                skarvel::Atom result = core.callGlueMethod("startPlainApplication", 6, argv.data());
                if (skarvel::isString(result)) answer = coreplayer::scriptText(skarvel::atomToString(&core, result));
                return;
            }
        }
        skarvel::Atom result = callGlueWithStrings(core, "startApplication", paths, bytes);
        if (skarvel::isString(result)) answer = coreplayer::scriptText(skarvel::atomToString(&core, result));
    });
    return answer;
}

void CTPlayer::serviceNetworkChange() {
    coreplayer::NetworkDetector* detector = startedNetworkDetector();
    if (!detector || !detector->takeChange()) return;
    enter([this] {
        dispatchApplicationEvent("networkChange", "");
        if (bridge_) coreplayer::rtmpNetworkChangeOf(&bridge_->core());
        if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(legacyScriptSide()))
            coreplayer::legacyNetworkChangeOf(side->runtime());
    });
}

bool CTPlayer::dispatchApplicationEvent(const char* type, const char* reason, const std::vector<std::string>& args) {
    std::vector<std::string> all{type, reason};
    all.insert(all.end(), args.begin(), args.end());
    return callGlue("applicationEvent", all);
}

bool CTPlayer::dispatchStageOrientationEvent(const char* type, const char* before, const char* after) {
    return callGlue("stageOrientationEvent", {type, before, after});
}

void CTPlayer::dispatchStageFullScreenEvent(bool on) { callGlue("stageFullScreenEvent", {on ? "true" : "false"}); }

bool CTPlayer::hostFullScreen() const { return viewController_ && viewController_->isFullScreen(); }

void CTPlayer::requestHostFullScreen(bool on) {
    if (viewController_) viewController_->setFullScreen(on);
    else if (coreplayer::View* view = windowHost()) view->hostFullScreenChanged(on);
}

std::string CTPlayer::stageOrientation() const {
    return viewController_ ? viewController_->stageOrientation() : std::string("default");
}
std::string CTPlayer::deviceOrientation() const {
    return viewController_ ? viewController_->deviceOrientation() : std::string("unknown");
}
bool CTPlayer::autoOrients() const { return viewController_ && viewController_->autoOrients(); }
void CTPlayer::setAutoOrients(bool on) {
    if (viewController_) viewController_->setAutoOrients(on);
}
void CTPlayer::setStageOrientation(const std::string& name) {
    if (viewController_) viewController_->setStageOrientation(name);
}
void CTPlayer::setStageAspectRatio(const std::string& name) {
    if (viewController_) viewController_->setStageAspectRatio(name);
}
int32_t CTPlayer::stageAspectRatio() const { return viewController_ ? viewController_->stageAspectRatio() : 0; }

std::optional<std::string> CTPlayer::askDebuggerHost() {
    qelhost::DebuggerDialogs dialogs([this](const std::string& line) { events_.add(line); });
    return dialogs.getIPAddress(debuggerAnswer_);
}

int CTPlayer::listenForDebugger(const std::string& host, int port) {
    qelhost::DebuggerDialogs dialogs([this](const std::string& line) { events_.add(line); });
    inListenDialog_ = true;
    // "cancel" presses Cancel at once; any other answer waits for a client.
    int fd = dialogs.acceptConnectionOrTimeOut(host, port, debuggerAnswer_ == "cancel" ? 0 : -1);
    inListenDialog_ = false;
    return fd;
}

void CTPlayer::traceLine(const std::string& text) {
    if (coreplayer::PlayerDebuggerAgent* agent = debuggerAgent()) agent->trace(text);
    if (traceSink_) traceSink_(text);
}

void CTPlayer::errorLine(const std::string& text) {
    if (!errorSink_) return traceLine(text);
    if (coreplayer::PlayerDebuggerAgent* agent = debuggerAgent()) agent->trace(text);
    errorSink_(text);
}

} // namespace qelapp
