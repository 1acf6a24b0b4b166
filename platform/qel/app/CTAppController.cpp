#include "platform/qel/app/CTAppController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "api/media/AppExtensions.h"
#include "api/media/NetStreamService.h"
#include "device/sensors/SensorSources.h"
#include "gc/GCHeap.h"
#include "platform/host/BundlePacker.h"
#include "platform/host/Extensions.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/host/LogOutput.h"
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/QELRuntime.h"
#include "player/PlayerMovie.h"
#include "player/TelemetrySpan.h"

namespace qelapp {

namespace {
constexpr uint32_t kLifeEvents = 2; // "playerlifeevents.txt"

// A paused player runs again; its streams' video starts again at a key frame.
void resumePlayer(CTPlayer& player) {
    player.resume();
    if (coreplayer::NetStreamService* streams = coreplayer::netStreamService())
        streams->playerResumed(static_cast<coreplayer::CorePlayer*>(&player));
}
} // namespace

CTAppController::CTAppController(qelhost::CTAppDescriptor& descriptor, qelhost::HostRunLoop& runLoop,
                                 qelhost::HostEventLog& events)
    : descriptor_(descriptor), runLoop_(runLoop), events_(events) {}

// The runtime ends with the player.
CTAppController::~CTAppController() { QELRuntime::instance().reset(); }

namespace {
// The screen as content sees it. Only a bundle that asks for high resolution
// ("high") gets the screen's own pixels per point; any other bundle sees the
// screen in points, one pixel each, and the density of one point.
qelhost::DeviceProfile screenForDisplayMode(qelhost::DeviceProfile device, const std::string& displayMode) {
    if (displayMode != "high" && device.scale > 0 && device.scale != 1) {
        device.dpi = static_cast<int32_t>(std::lround(device.dpi / device.scale));
        device.scale = 1;
    }
    return device;
}
} // namespace

bool CTAppController::applicationDidFinishLaunching(const LaunchSettings& launch, const coreplayer::PlayerSettings& settings,
                                                    std::string& error) {
    launch_ = launch;
    const std::string& content = descriptor_.initialWindowContent();
    if (content.rfind("http://", 0) == 0 || content.rfind("https://", 0) == 0) {
        error = "remote initial content is not supported by this host: " + content;
        return false;
    }
    contentPath_ = launch.bundleDir + "/" + content;
    size_t slash = content.find_last_of('/');
    rootUrl_ = "app:/" + (slash == std::string::npos ? content : content.substr(slash + 1));
    player_ = std::make_unique<CTPlayer>(settings, runLoop_, events_);
    if (player_->isAborted()) {
        error = "the player could not be created";
        return false;
    }
    if (!player_->attachScript(descriptor_.debugMode(), screenForDisplayMode(launch.device, descriptor_.displayMode()),
                               launch.as3Sampling, launch.as3AutoStartSampling, launch.avm)) {
        error = "the script blocks of the player could not be loaded";
        return false;
    }
    QELRuntime::instance().start(*player_, launch.bundleDir);
    events_.add("launch " + descriptor_.appID() + " " + descriptor_.version());
    return true;
}

std::vector<std::string> CTAppController::invokeArguments() const {
    if (descriptor_.urlToOpen()) return {*descriptor_.urlToOpen()};
    const auto& args = descriptor_.args();
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--") return std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end());
    return {};
}

bool CTAppController::enterAVM(std::string& error) {
    // The argument list: "-RegisterForSystemEvents" in second place is the
    // system's, not the content's.
    std::vector<std::string> args = launch_.args;
    if (args.size() > 1 && args[1] == "-RegisterForSystemEvents") args.erase(args.begin() + 1);
    descriptor_.setArgs(args);
    haveEnteredAvm_ = true;
    bool ok = true;
    player_->enter([&] {
        QELRuntime& runtime = QELRuntime::instance();
        // A root movie newer than the descriptor allows does not start; an
        // older one gets the rules of its version and of the descriptor.
        const int32_t namespaceApi = qelhost::apiVersionForNamespace(descriptor_.namespaceURI());
        const int maxVersion = descriptor_.maxSWFMajorVersion();
        runtime.setMaxSwfVersion(maxVersion);
        auto tooNew = [&](int version) {
            error = "Error #3311: the root content's SWF version " + std::to_string(version) +
                    " is above the maximum " + std::to_string(maxVersion) + " the application allows";
            ok = false;
        };
        if (!runtime.applyRootSwfVersion(rootUrl_, namespaceApi)) return tooNew(runtime.rootSwfVersion());
        // The extensions the bundle carries for this platform: their library
        // movies' scripts run in the root content's domain before its own.
        std::vector<std::string> extensions;
        if (const auto& ids = descriptor_.extensions())
            extensions = runtime.loadExtensions(launch_.bundleDir, *ids, descriptor_.hideQneSymbols());
        // The preload list is used once: a later root content finds it empty.
        for (const std::string& line : runtime.loadPreloadMovies(launch_.preloadList)) player_->traceLine(line);
        launch_.preloadList.clear();
        coreplayer::LoadResult r = player_->loadRootMovie(contentPath_, rootUrl_);
        if (!r) {
            error = r.error;
            ok = false;
            return;
        }
        // The descriptor, read through the runtime's own File, FileStream
        // and XML, gives the native application its identity.
        std::string why;
        size_t slash = contentPath_.find_last_of('/');
        std::string contentDir = slash == std::string::npos ? launch_.bundleDir : contentPath_.substr(0, slash);
        if (!runtime.initApplicationInfo(launch_.bundleDir + "/" + qelhost::kDescriptorPath, contentDir, why)) {
            error = std::string(qelhost::kDescriptorPath) + ": " + why;
            ok = false;
            return;
        }
        // The movie loaded is the one that counts (the content's own path
        // may lie where its "app:" URL does not lead).
        int version = player_->rootMovie()->swfVersion();
        if (version > maxVersion) return tooNew(version);
        player_->lowerApiVersion(std::min(qelhost::apiVersionForSwfVersion(version), namespaceApi));
        runtime.createInitialWindow(descriptor_.initialWindowTitle());
        for (const std::string& e : extensions) events_.add("extension " + e);
        events_.add("root content " + rootUrl_ + " (SWF " + std::to_string(version) + ", namespace API " +
                    std::to_string(qelhost::apiVersionForNamespace(descriptor_.namespaceURI())) + ")");
        player_->startPlayback();
    });
    if (!ok) return false;
    player_->setApplicationActive(true);
    player_->setPlayerActive(true, true);
    // Turning execute-in-background off ends a running background task.
    player_->setBackgroundSwitchedOff([this] {
        if (isBackgroundTaskRunning()) endBackgroundTask();
    });
    return true;
}

void CTAppController::dispatchStartupEvents() {
    if (startupEventsSent_ || !player_) return;
    startupEventsSent_ = true;
    events_.add("event resize");
    events_.add("event status primary");
    std::vector<std::string> args = invokeArguments();
    std::string list;
    for (const auto& a : args) list += (list.empty() ? "" : ",") + a;
    events_.add("event invoke standard [" + list + "]");
    player_->enter([&] {
        player_->dispatchApplicationEvent("status", "primary");
        player_->dispatchApplicationEvent("invoke", "standard", args);
    });
}

void CTAppController::dispatchSuspendEvent() {
    events_.add("event suspend");
    player_->dispatchApplicationEvent("suspend", "");
}

void CTAppController::endBackgroundTask() {
    if (!player_) return;
    events_.add("background task ended");
    backgroundTask_ = false;
    player_->enter([&] {
        suspendPlayer();
        onBackground();
    });
}

void CTAppController::lifeLog(const char* format) {
    std::string name = player_ ? player_->rootMovieName() : std::string("Unknown");
    qelhost::traceLogf(kLifeEvents, format, name.c_str());
}

void CTAppController::setSlowFrameClock(bool slow) {
    if (slowFrameClock_ == slow) return;
    slowFrameClock_ = slow;
    events_.add(slow ? "frame clock slow" : "frame clock normal");
}

void CTAppController::applicationWillResignActive() {
    if (inResignation_ || !player_) return;
    inResignation_ = true;
    events_.add("resign active");
    player_->enter([&] {
        if (player_->slowClockWhileInactive()) setSlowFrameClock(true);
        player_->setPlayerActive(false, true);
        onOffscreen();
        player_->setApplicationActive(false);
    });
}

void CTAppController::applicationDidBecomeActive() {
    if (!inResignation_ || !player_) return;
    inResignation_ = false;
    events_.add("become active");
    player_->enter([&] {
        if (player_->slowClockWhileInactive()) setSlowFrameClock(false);
        player_->setApplicationActive(true);
        onOnscreen();
        backgroundTask_ = false;
        if (playerWasPaused_) {
            resumePlayer(*player_);
            events_.add("player resumed");
            playerWasPaused_ = false;
        }
        player_->setPlayerActive(true, true);
        events_.add("event invoke");
        player_->dispatchApplicationEvent("invoke", "standard");
    });
}

void CTAppController::applicationDidEnterBackground() {
    if (!player_) return;
    applicationWillResignActive();
    events_.add("enter background");
    bool suspended = false;
    player_->enter([&] {
        if (descriptor_.exitsOnSuspend()) return;
        const std::string kept = keepingBackgroundMode();
        if (!kept.empty()) {
            events_.add("kept running by background mode " + kept);
            return;
        }
        if (player_->executeInBackground()) {
            backgroundTask_ = true;
            events_.add("background task begun");
            return;
        }
        suspendPlayer();
        suspended = true;
    });
    // The core's background notification follows once the shell has
    // suspended the player; one kept running by a background task is not
    // in the background for the core (its notification would pause it).
    if (suspended) player_->enter([&] { onBackground(); });
}

std::string CTAppController::keepingBackgroundMode() const {
    for (const std::string& mode : launch_.backgroundModes) {
        if (mode == "audio") {
            coreplayer::MovieSoundMixer* mixer = player_->soundMixer();
            if (mixer && !mixer->soundingMovies(player_.get()).empty()) return mode;
        } else if (mode == "location") {
            if (qeldevice::SensorSources::instance().registered(coreplayer::SensorService::kGeolocation) > 0) return mode;
        }
    }
    return {};
}

void CTAppController::suspendPlayer() {
    dispatchSuspendEvent();
    playerWasPaused_ = true;
    if (!player_->isPaused()) {
        player_->pause();
        events_.add("player paused");
    }
}

void CTAppController::applicationWillEnterForeground() {
    if (!player_) return;
    events_.add("enter foreground");
    player_->enter([&] { onForeground(); });
    applicationDidBecomeActive();
}

void CTAppController::applicationDidReceiveMemoryWarning() {
    qelhost::consolePrint("Application received a memory warning from the system.\n");
    events_.add("memory warning");
    if (!player_) return;
    // As much as can be freed: the heap's listeners are asked (the
    // collectors collect in full, the player gives back its caches and
    // purges its render resources, the GPU renderer's among them, with its
    // next frame). They are asked whether or not the heap gives free pages
    // back to the system: this host keeps swept pages committed (the heap
    // starts with returnMemory off), which would make freeMemory do nothing.
    player_->enter([] {
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) heap->requestFreeMemory(SIZE_MAX);
    });
}

bool CTAppController::applicationHandleOpenURL(const std::string& url) {
    if (!haveEnteredAvm_) {
        descriptor_.setUrlToOpen(url);
        return true;
    }
    if (!player_) return true;
    events_.add("event invoke standard [" + url + "]");
    player_->enter([&] { player_->dispatchApplicationEvent("invoke", "standard", {url}); });
    return true;
}

int CTAppController::applicationWillTerminate() {
    if (terminationStarted_) return exitCode_;
    terminationStarted_ = true;
    // Content's last window closed and its "exiting" went out already.
    if (player_ && player_->exitingDispatched()) autoExited_ = true;
    if (!autoExited_) {
        autoExited_ = true;
        inSystemInitiatedExitSequence_ = true;
        if (player_) {
            bool entered = player_->enter([&] {
                if (!haveEnteredAvm_) return;
                events_.add("event exiting");
                player_->dispatchApplicationEvent("exiting", "");
            });
            if (!entered) return exitCode_;
        }
    }
    if (player_) {
        player_->stopFrameClock();
        // The content's streams still open close as a close would, their
        // report lines written, without script.
        if (coreplayer::NetStreamService* streams = coreplayer::netStreamService())
            streams->closeAllFor(static_cast<coreplayer::CorePlayer*>(player_.get()));
        player_->shutdown();
    }
    // The extensions' finalizers run and their libraries close.
    coreplayer::unloadExtensions();
    events_.add("exit " + std::to_string(exitCode_));
    return exitCode_;
}

// A connected profiler hears when the player leaves and comes back to the
// foreground.
void CTAppController::tellProfilerForeground(bool foreground) {
    coreplayer::TelemetryConnection* telemetry = player_ ? player_->telemetry() : nullptr;
    if (telemetry && telemetry->isConnected()) telemetry->writeMetric(".foreground", foreground ? 1 : 0);
}

void CTAppController::onBackground() {
    if (inBackground_) return;
    tellProfilerForeground(false);
    lifeLog("Player in background [%s]\r\n");
    inBackground_ = true;
    evaluatePausing();
}

void CTAppController::onForeground() {
    if (!inBackground_) return;
    tellProfilerForeground(true);
    lifeLog("Player in foreground [%s]\r\n");
    inBackground_ = false;
    evaluateResuming();
}

void CTAppController::onOffscreen() {
    if (offscreen_) return;
    lifeLog("Player offscreen [%s]\r\n");
    offscreen_ = true;
    player_->throttle();
    events_.add("player offscreen");
}

void CTAppController::onOnscreen() {
    if (!offscreen_) return;
    lifeLog("Player back onscreen [%s]\r\n");
    offscreen_ = false;
    player_->unthrottle();
    events_.add("player onscreen");
}

void CTAppController::evaluatePausing() {
    if ((forcedPause_ || inBackground_) && !player_->isPaused()) {
        lifeLog("Player paused [%s]\r\n");
        player_->pause();
        events_.add("player paused");
    }
}

void CTAppController::evaluateResuming() {
    if (forcedPause_ || inBackground_) return;
    if (player_->isPaused() && !playerWasPaused_) {
        lifeLog("Player resumed [%s]\r\n");
        resumePlayer(*player_);
        events_.add("player resumed");
    }
}

} // namespace qelapp
