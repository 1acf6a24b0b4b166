#include "platform/qel/app/HostMain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "api/display/InputController.h"
#include "api/media/AppPlatformFile.h"
#include "api/media/RtmpService.h"
#include "avm1/MicrophoneService.h"
#include "api/media/StageTextNatives.h"
#include "api/media/StageWebViewNatives.h"
#include "api/media/TextInput.h"
#include "device/media/PhotoAlbum.h"
#include "device/sensors/PushNotifications.h"
#include "device/sensors/SensorSources.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "diagnostics/telemetry/PlayerTelemetrySetup.h"
#include "gc/GCHeap.h"
#include "gc/GCHeapConfig.h"
#include "gc/VMPI.h"
#include "platform/host/AppDescriptor.h"
#include "platform/host/BundlePacker.h"
#include "platform/host/ConfigFile.h"
#include "platform/host/DeviceProfile.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/host/InputScript.h"
#include "platform/host/LogOutput.h"
#include "platform/host/OrientationControllers.h"
#include "platform/ios/PlatformTrace.h"
#include "media/codecs/MicrophoneInstance.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/CameraSources.h"
#include "media/codecs/SoundMix.h"
#include "media/codecs/VideoDecoder.h"
#include "platform/qel/app/AudioOutput.h"
#include "platform/qel/app/CTAppController.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/CTStandaloneViewController.h"
#include "platform/qel/app/HostMicrophone.h"
#include "platform/qel/app/HostWindow.h"
#include "platform/qel/app/StagePicture.h"
#include "platform/qel/app/StageView.h"
#include "net/ScriptNetService.h"
#include "net/URLStream.h"
#include "player/SettingsManager.h"
#include "player/SoundService.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"
#include "player/movie/DisplayList.h"
#include "text/TextStrings.h"

namespace qelapp {

namespace fs = std::filesystem;

namespace {

// How long the virtual clock waits, in real time, for content's transfers
// before it moves on to the next frame.
constexpr int kIoWaitMs = 10000;

int fail(const std::string& message) {
    qelhost::consolePrint("qel: %s\n", message.c_str());
    return 1;
}

// A bare movie runs from a bundle packed into a temporary folder, removed
// when the run ends.
void removeTree(const std::string& dir) {
    if (dir.empty())
        return;
    try {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } catch (...) {
        // Out of memory while removing it: the folder stays.
    }
}

// The bare movie's bundle, packed for this run: removed at the end, and
// also when the run ends in the heap's out-of-memory exit, which skips
// every destructor.
struct TempBundle {
    std::string dir;
    TempBundle() { current() = this; }
    ~TempBundle() {
        current() = nullptr;
        removeTree(dir);
    }
    TempBundle(const TempBundle&) = delete;
    TempBundle& operator=(const TempBundle&) = delete;
    static TempBundle*& current() {
        static TempBundle* bundle = nullptr;
        return bundle;
    }
    static void removeAtExit() {
        if (TempBundle* b = current())
            removeTree(b->dir);
    }
};

// Where a bare movie's bundle is packed: TMPDIR when it is set; else a
// folder kept in memory, the user's runtime folder or /dev/shm, when one can
// be written; else /tmp. The bundle lives for one run: on a disk's file
// system making and removing its three folders cost about half a
// millisecond of the start (more where the disk discards freed blocks).
std::string bundleTempRoot() {
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) return tmpdir;
    const char* const memoryFolders[] = {std::getenv("XDG_RUNTIME_DIR"), "/dev/shm"};
    for (const char* dir : memoryFolders) {
        struct stat st {};
        if (dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0)
            return dir;
    }
    return "/tmp";
}

// $XDG_DATA_HOME/qel: every application's folder lies below it.
std::string applicationDataRoot() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
    else base = "/tmp";
    return base + "/qel";
}

// The id names a folder: keep it to one path component.
std::string applicationFolderName(const std::string& appID) {
    std::string safe;
    for (char c : appID) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    if (safe.empty() || safe == "." || safe == "..") safe = "app";
    return safe;
}

std::string defaultDocumentsFolder(const std::string& appID) {
    return applicationDataRoot() + "/" + applicationFolderName(appID) + "/Documents";
}

// What the file classes of the sandbox name: the storage folder lies in the
// application's folder under the data root, beside its Documents.
void setApplicationStorage(const std::string& appID, const std::string& documents) {
    coreplayer::AppStorage& storage = coreplayer::AppStorage::shared();
    storage.applicationId = applicationFolderName(appID);
    storage.dataRoot = applicationDataRoot();
    storage.documentsDir = documents;
    storage.resourceDir = coreplayer::NetOptions::shared().appRoot;
    // "app-storage:/" URLs name the files of the storage folder, the one
    // File.applicationStorageDirectory gives.
    coreplayer::NetOptions::shared().appStorageRoot =
        storage.dataRoot + "/" + storage.applicationId +
        (storage.publisherId.empty() ? "" : "." + storage.publisherId) + "/Local Store";
    const char* home = std::getenv("HOME");
    storage.userDir = home && *home ? home : "";
    storage.desktopDir = storage.userDir.empty() ? "" : storage.userDir + "/Desktop";
}

void lifeTraceSink(uint32_t category, const char* line) { qelhost::traceLogLine(category, line); }

// The bound of the script heap when nothing sets one: 512 MB, more than a
// device gives a whole application, so content made for one never reaches
// it in script objects (the pixels of bitmaps lie outside the heap), and a
// run that allocates without end stops well inside a machine's memory.
constexpr uint32_t kDefaultHeapLimitPages = 131072;

// The heap the players live in, from the settings of the configuration.
bool startHeap(const qelhost::ConfigSettings& config) {
    QzGC::GCHeap::initGlobalLock();
    // Standard output is the content's (its trace): the heap's own
    // messages, the out-of-memory one among them, go to standard error.
    QzGC::setPlatformLogStream(stderr);
    QzGC::GCHeapConfig heapConfig;
    heapConfig.initialSize = 512; // pages reserved and committed at start
    // Pages a sweep frees stay committed for the next allocations instead
    // of going back to the system after each collection. A memory warning
    // still asks the heap's listeners to free what they can
    // (CTAppController).
    heapConfig.returnMemory = false;
    if (config.HeapSoftLimitBlocks) heapConfig.heapSoftLimit = config.HeapSoftLimitBlocks;
    if (config.HeapHardLimitBlocks) heapConfig.heapLimit = config.HeapHardLimitBlocks;
    // Asked for no limit, the script heap would grow until the machine's
    // memory ran out: past kDefaultHeapLimitPages it ends in the
    // out-of-memory abort. "QZGC_HEAP_LIMIT" (pages; 4294967295 for none) or
    // the configuration's HeapHardLimit (megabytes) set another bound.
    uint32_t asked = 0;
    if (heapConfig.heapLimit == QzGC::GCHeapConfig::kNoLimit &&
        !QzGC::GCHeapConfig::parsePages(std::getenv("QZGC_HEAP_LIMIT"), asked))
        heapConfig.heapLimit = kDefaultHeapLimitPages;
    heapConfig.gcstats = config.gcStats;
    // This host runs one player: when memory runs out (the collector's heap,
    // or a native allocation under the player) the process ends there with
    // status 1 after the heap's message, and no teardown reads what the
    // aborted collector held.
    heapConfig.outOfMemoryExitCode = 1;
    heapConfig.beforeOutOfMemoryExit = &TempBundle::removeAtExit;
    return QzGC::GCHeap::tryInit(heapConfig) && QzGC::GCHeap::getHeap() != nullptr;
}

std::string framePictureName(const std::string& dir, int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(frame));
    return dir + "/" + name;
}

// What the configuration files say of the network: the administrator's file,
// full-screen and peer-to-peer switches of the system file go into the
// player's settings store, and when
// the user file asks for it every policy-file decision is written to
// "policyfiles.txt" in the logs folder.
void applyNetworkSettings(CTPlayer& player, const qelhost::ConfigSettings& config, const std::string& logs) {
    auto joined = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& domain : list) out += (out.empty() ? "" : ",") + domain;
        return out;
    };
    player.enter([&] {
        coreplayer::SettingsManager* settings = player.settings();
        if (!settings) return;
        settings->setBool("FileUploadDisable", config.FileUploadDisable);
        settings->setBool("FileDownloadDisable", config.FileDownloadDisable);
        settings->setBool("LocalFileReadDisable", config.LocalFileReadDisable);
        settings->setBool("DisableDeviceFontEnumeration", config.DisableDeviceFontEnumeration);
        settings->setBool("TTEShowFontFallbackEnable", config.TTEShowFontFallbackEnable);
        settings->setInt("TTEShowFontFallbackColor", config.TTEShowFontFallbackColor);
        settings->setBool("FullScreenDisable", config.FullScreenDisable);
        settings->setBool("FullScreenInteractiveDisable", config.FullScreenInteractiveDisable);
        settings->setInt("DisableAVM1Loading", config.DisableAVM1Loading);
        settings->setBool("RTMFPP2PDisable", config.RTMFPP2PDisable);
        settings->setValue("RTMFPTURNProxy", config.RTMFPTURNProxy);
        settings->setValue("FileUploadEnabledDomain", joined(config.FileUploadEnabledDomain));
        settings->setValue("FileDownloadEnabledDomain", joined(config.FileDownloadEnabledDomain));
    });
    if (config.PolicyFileLog && !logs.empty()) {
        coreplayer::installScriptNetService();
        if (auto* service = dynamic_cast<coreplayer::ScriptNetService*>(coreplayer::netService()))
            service->policyLog().filePath = logs + "/policyfiles.txt";
    }
}

} // namespace

// What the host window hears of the focused text field for its native text
// input: this host has no native editor, so each message is logged.
class LoggedTextInputHost : public coreplayer::TextInputHost {
public:
    explicit LoggedTextInputHost(qelhost::HostEventLog& events) : events_(events) {}
    void onFocusEditText(bool focused) override { events_.add(std::string("text input focus ") + (focused ? "in" : "out")); }
    void onEditTextSelectionChanged(bool flag) override {
        events_.add(std::string("text input selection changed ") + (flag ? "1" : "0"));
    }
    // The field edited is the focused one, whose bounds the editor follows.
    bool editTextNeedsNewGlobalBounds(const coreplayer::SObject&) override { return true; }
    void onEditTextGlobalBoundsChanged(const coreplayer::SObject&, const coreplayer::SRECT& b) override {
        auto px = [](int32_t twips) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", twips / 20.0);
            return std::string(buf);
        };
        events_.add("text input bounds " + px(b.xmin) + "," + px(b.ymin) + "," + px(b.xmax - b.xmin) + "," +
                    px(b.ymax - b.ymin));
    }

private:
    qelhost::HostEventLog& events_;
};

int runHost(const qelhost::HostOptions& options) {
    // Device and input first: a bad profile or script never starts content.
    std::string error;
    auto device = qelhost::DeviceProfile::load(options.device, error);
    if (!device) return fail(error);
    qelhost::InputScript input;
    if (!options.inputScript.empty()) {
        auto script = qelhost::InputScript::load(options.inputScript, error);
        if (!script) return fail(error);
        input = std::move(*script);
    }
    // Only the input script's pick lines can answer the camera interface:
    // without any, the device has no camera.
    qeldevice::PhotoAlbum::instance().setCameraAvailable(
        std::any_of(input.events.begin(), input.events.end(),
                    [](const qelhost::InputEvent& e) { return e.kind == qelhost::InputKind::Pick; }));

    // The bundle, or a bare movie packed on the fly.
    std::error_code ec;
    fs::path target(options.target);
    if (!fs::exists(target, ec)) return fail("cannot open " + options.target + ": " + std::strerror(ENOENT));
    TempBundle temp;
    std::string bundleDir;
    if (fs::is_directory(target, ec)) {
        bundleDir = fs::absolute(target, ec).lexically_normal().string();
        if (!bundleDir.empty() && bundleDir.back() == '/') bundleDir.pop_back();
    } else {
        std::ifstream probe(options.target, std::ios::binary);
        if (!probe) return fail("cannot read " + options.target + ": " + std::strerror(errno));
        std::string pattern = bundleTempRoot() + "/qel-bundle-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (!made) return fail(std::string("cannot make a temporary bundle: ") + std::strerror(errno));
        temp.dir = made;
        qelhost::PackResult packed = qelhost::packBareMovie(fs::absolute(target, ec).string(), temp.dir, true);
        if (!packed.ok) return fail(packed.error);
        bundleDir = temp.dir;
    }
    // Extra trust anchors (PEM) beside the system's, for servers with
    // certificates of their own such as test servers; verification stays on.
    if (const char* ca = std::getenv("QEL_CA_FILE"); ca && *ca) coreplayer::NetOptions::shared().caFile = ca;
    // "app:/" names the bundle, or for a bare movie the folder beside it,
    // so that its relative URLs find the files that came with it.
    coreplayer::NetOptions::shared().appRoot =
        temp.dir.empty() ? bundleDir : fs::absolute(target, ec).lexically_normal().parent_path().string();
    std::string infoPath = bundleDir + "/" + qelhost::kInfoPlistName;
    std::string infoText;
    if (!qelhost::readTextFileAsUTF8(infoPath, infoText))
        return fail("not an application bundle: " + infoPath + " cannot be read (make one with qelpack)");
    auto info = qelhost::InfoPlist::parse(infoText, error);
    if (!info) return fail(infoPath + ": " + error);
    // The name alerts give the application: its display name, else its
    // bundle name, else the bundle folder's (a bare movie's own name).
    std::string applicationName =
        temp.dir.empty() ? fs::path(bundleDir).filename().string() : fs::path(target).stem().string();
    for (const char* key : {"CFBundleName", "CFBundleDisplayName"})
        if (const qelhost::PlistValue* v = info->find(key); v && !v->stringValue().empty())
            applicationName = v->stringValue();
    std::vector<std::string> backgroundModes;
    if (const qelhost::PlistValue* modes = info->find("UIBackgroundModes")) backgroundModes = modes->items;
    qelhost::CTAppDescriptor descriptor(std::move(*info), fs::path(bundleDir).filename().string(), "QEL", device->model);

    // Process settings: configuration files from the bundle folder, then the logs.
    std::string documents = defaultDocumentsFolder(descriptor.appID());
    setApplicationStorage(descriptor.appID(), documents);
    qelhost::CTFileManager files(documents);
    if (!options.logDir.empty()) {
        if (!qelhost::CTFileManager::makeFolders(options.logDir)) return fail("cannot make the log folder " + options.logDir);
        files.setLogsFolder(fs::absolute(options.logDir, ec).string());
    }
    qelhost::ConfigSettings config;
    config.debuggerMode = descriptor.debugMode();
    qelhost::readConfigFiles(config, files, bundleDir);
    qelhost::setLogCategoryMask(config.logCategoryMask);
    qelhost::setLogFileManager(&files);
    setPlatformTraceSink(lifeTraceSink);
    setPlatformTraceMask(config.logCategoryMask);

    qelhost::HostEventLog events;
    // Declared before the player, whose stage input keeps a pointer to it.
    LoggedTextInputHost textHost(events);
    std::string logs;
    if (files.logsFolder(logs)) events.open(logs + "/hostevents.txt");
    events.add("device " + device->name + " " + std::to_string(device->screenWidthPixels()) + "x" +
               std::to_string(device->screenHeightPixels()) + " " + device->model);

    qelhost::HostAlerts alerts;
    alerts.setDefaultAnswer(options.alertAnswer);
    alerts.setLogger([&](const std::string& line) {
        events.add(line);
        qelhost::consolePrint("qel: %s\n", line.c_str());
    });
    // A web view's certificate alert is answered as the others are.
    coreplayer::setWebViewAlert(
        [&alerts](const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
            return alerts.show(qelhost::AlertRequest{title, message, buttons});
        },
        applicationName);

    if (!startHeap(config)) return fail("out of memory: cannot reserve the heap");
    // What the players share; they join it as they are made.
    CTGlobals globals;

    // The display clock: virtual time moves one frame interval per tick.
    coreplayer::VirtualClock virtualClock;
    coreplayer::MonotonicClock realClock;
    bool isVirtual = options.clock == qelhost::ClockMode::Virtual;
    coreplayer::appFileHoldWork(isVirtual);
    coreplayer::URLStreamProvider::setSteadyDelivery(isVirtual);
    coreplayer::PlayerClock& clock = isVirtual ? static_cast<coreplayer::PlayerClock&>(virtualClock) : realClock;

    coreplayer::PlayerSettings playerSettings;
    playerSettings.clock = &clock;
    playerSettings.dataDirectory = documents;
    // Bit 0 of the log categories turns the frame statistics on: their
    // status line goes to that category's file.
    playerSettings.statistics = (config.logCategoryMask & 1) != 0;
    playerSettings.adaptRateEnable = config.AdaptRateEnable;
    playerSettings.adaptRateMinRender = config.AdaptRateMinRender;
    playerSettings.adaptRateTrigger = config.AdaptRateTrigger;
    playerSettings.adaptRateMax = config.AdaptRateMax;
    playerSettings.scriptStuckTimeout = config.ScriptStuckTimeoutMs / 1000;
    // A test harness on a loaded machine (or a sanitizer build) stretches
    // every script time limit by this factor; what the limits do is unchanged.
    if (const char* scale = std::getenv("QEL_SCRIPT_TIME_SCALE"); scale && *scale) {
        char* end = nullptr;
        double f = std::strtod(scale, &end);
        if (end && !*end && std::isfinite(f) && f >= 1 && f <= 100)
            playerSettings.scriptTimeScale = f;
    }

    // A telemetry configuration in the application's folder (for a bare movie
    // the folder beside it) connects the player to a profiler.
    qeldiag::PlayerTelemetrySetup telemetry;
    const double globalsStartMillis = std::floor(double(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count()));
    playerSettings.telemetry = telemetry.prepare(coreplayer::NetOptions::shared().appRoot, qelhost::readTextFileAsUTF8);
    // A debugging player connects to the remote script debugger of the
    // descriptor's debug host (the local host without one) when its movie
    // carries the debug-enabling tag.
    coreplayer::DebuggerAgentRef debuggerAgent;
    if (descriptor.debugMode()) {
        qeldiag::DebuggerLaunch launch;
        launch.debuggerMode = true;
        if (const std::optional<std::string>& host = descriptor.debugHost()) launch.host = *host;
        launch.listenPort = descriptor.incomingDebugPort();
        debuggerAgent = new qeldiag::PlayerDebugger(launch);
        playerSettings.debuggerAgent = debuggerAgent.get();
    }

    qelhost::HostRunLoop runLoop;
    // On the real clock a connection's socket wakes the loop between frames
    // (on the virtual one frames alone move the run, so it repeats exactly).
    struct NetWake {
        explicit NetWake(qelhost::HostRunLoop* loop) {
            if (loop) coreplayer::setNetWakeHook([](void* c) { static_cast<qelhost::HostRunLoop*>(c)->wake(); }, loop);
        }
        ~NetWake() { coreplayer::setNetWakeHook(nullptr, nullptr); }
    } netWake(options.clock == qelhost::ClockMode::Virtual ? nullptr : &runLoop);
    int status = 0;
    {
        CTAppController app(descriptor, runLoop, events);
        LaunchSettings launch;
        launch.bundleDir = bundleDir;
        launch.documentsDir = documents;
        launch.args.push_back("qel");
        if (!options.contentArgs.empty()) {
            launch.args.push_back("--");
            launch.args.insert(launch.args.end(), options.contentArgs.begin(), options.contentArgs.end());
        }
        launch.backgroundModes = backgroundModes;
        launch.device = *device;
        launch.as3Sampling = config.AS3Sampling;
        launch.as3AutoStartSampling = config.AS3AutoStartSampling;
        if (!app.applicationDidFinishLaunching(launch, playerSettings, error)) return fail(error);
        CTPlayer& player = *app.player();
        telemetry.attach(&player, descriptor.debugMode(), globalsStartMillis);
        struct TelemetryDetach {
            qeldiag::PlayerTelemetrySetup& telemetry;
            ~TelemetryDetach() { telemetry.detach(); } // before the player's script core goes
        } telemetryDetach{telemetry};
        player.setDebuggerAnswer(options.debuggerAnswer);
        // The mixer plays the sounds of every timeline and script; its mix
        // goes to the audio output at the clock's pace.
        qelmedia::SoundMix mixer;
        AudioOutput audio;
        const std::string audioSpec = !options.audio.empty() ? options.audio
                                      : options.window && !options.headless ? "sdl" : "none";
        if (!audio.open(audioSpec, error)) {
            if (options.audio.empty()) {
                events.add("no sound: " + error);
                error.clear();
            } else {
                app.applicationWillTerminate();
                return fail(error);
            }
        }
        mixer.setOutputExists(audio.active());
        player.setSoundMixer(&mixer);
        coreplayer::setSoundService(&mixer);
        // Timeline video characters decode through the codec library.
        coreplayer::setVideoDecoderFactory(&coreplayer::softwareVideoDecoders());
        // The device's camera: a test pattern, a file's frames, or none. Its
        // frames follow the player's clock: at each tick on the virtual
        // clock, on a capture thread of their own on the real one. A file
        // that cannot serve leaves the device without a camera; the movie
        // runs on.
        {
            std::string cameraError, cameraWarning;
            coreplayer::setCameraTickClock([&clock] { return uint32_t(std::llround(std::max(0.0, clock.nowMs()))); });
            coreplayer::PlatformCameraManager::shared().setModel(device->model);
            if (!coreplayer::installHostCameras(options.camera, [&clock] { return clock.nowMs(); }, !isVirtual,
                                                cameraError, cameraWarning))
                qelhost::consolePrint("qel: camera: %s\n", cameraError.c_str());
            if (!cameraWarning.empty()) qelhost::consolePrint("qel: camera: %s\n", cameraWarning.c_str());
            coreplayer::CameraInstances::Access access = coreplayer::CameraInstances::Access::kGrant;
            coreplayer::CameraInstances::parseAccess(options.cameraAccess, access);
            coreplayer::CameraInstances::shared().setAccess(access);
            coreplayer::installCameraService(&coreplayer::CameraInstances::shared());
        }
        struct CameraRelease {
            ~CameraRelease() {
                coreplayer::CameraInstances::shared().releaseAll();
                coreplayer::CameraInstances::shared().setAccess(coreplayer::CameraInstances::Access::kGrant);
                coreplayer::PlatformCameraManager::shared().reset();
                coreplayer::setCameraTickClock(nullptr);
            }
        } cameraRelease;
        struct MixerRelease {
            CTPlayer& player;
            ~MixerRelease() {
                coreplayer::setSoundService(nullptr);
                player.setSoundMixer(nullptr);
            }
        } mixerRelease{player};
        // The microphone: a tone or a file's sound, fed at the clock's pace;
        // without --mic (or with a file that is no sound) there is none.
        HostMicrophones microphones;
        microphones.setOutputOpen(audio.active());
        if (!options.mic.empty()) {
            std::string micError, micWarning;
            if (!microphones.configure(options.mic, micError, micWarning)) {
                qelhost::consolePrint("qel: %s; no microphone\n", micError.c_str());
                events.add("no microphone: " + micError);
            } else if (!micWarning.empty()) {
                qelhost::consolePrint("qel: %s\n", micWarning.c_str());
                events.add("microphone: " + micWarning);
            }
        }
        qelmedia::MicrophoneInstances microphoneInstances(microphones);
        coreplayer::setMicrophoneService(&microphoneInstances);
        struct MicrophoneRelease {
            qelmedia::MicrophoneInstances& instances;
            HostMicrophones& devices;
            ~MicrophoneRelease() {
                coreplayer::setMicrophoneService(nullptr);
                instances.releaseAll();
                devices.stopAll();
            }
        } microphoneRelease{microphoneInstances, microphones};
        applyNetworkSettings(player, config, logs);
        bool trace = options.trace;
        bool endTraced = false;
        // Trace output, on standard output when it is shown there.
        auto shown = [trace](const std::string& line) {
            if (!trace) return false;
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return true;
        };
        player.setTraceSink([shown, &config, &options, &endTraced](const std::string& line) {
            if (options.endOnTrace && line == *options.endOnTrace) endTraced = true;
            if (!shown(line) && (config.ErrorReportingEnable || config.TraceOutputFileEnable))
                qelhost::consolePrint("%s\n", line.c_str());
        });
        // Uncaught errors' reports: beside the trace where it is shown,
        // else on the console (the trace file) when error reporting is on.
        player.setErrorSink([shown, &config](const std::string& line) {
            if (!shown(line) && config.ErrorReportingEnable) qelhost::consolePrint("%s\n", line.c_str());
        });
        player.setWarningSink([&config](const std::string& line) {
            if (config.ErrorReportingEnable) qelhost::consolePrint("%s\n", line.c_str());
        });

        // The interface's orientation: the launch image follows the device
        // until the stage shows, the standalone controller from then on.
        qelhost::OrientationSettings orientationSettings;
        orientationSettings.hasDefaultOrientation = descriptor.hasDefaultOrientation();
        orientationSettings.wantsLandscape = descriptor.wantsLandscape();
        orientationSettings.wantsPortrait = descriptor.wantsPortrait();
        orientationSettings.autoOrients = descriptor.autoOrients();
        orientationSettings.isPad = descriptor.isPadDevice();
        CTStandaloneViewController viewController(orientationSettings, player, runLoop, events, device->orientation);
        // A descriptor that hides the status bar starts in full screen.
        viewController.setLaunchFullScreen(descriptor.wantsFullScreen());
        player.setViewController(&viewController);
        struct ControllerRelease {
            CTPlayer& player;
            ~ControllerRelease() { player.setViewController(nullptr); }
        } controllerRelease{player};

        // The script world is entered on the next turn of the run loop.
        bool started = false;
        runLoop.post([&] { started = app.enterAVM(error); });
        runLoop.runTurn();
        if (!started) {
            app.applicationWillTerminate();
            return fail(error.empty() ? "the content could not start" : error);
        }

        coreplayer::PlayerMovie* movie = player.rootMovie();
        int32_t stageW = std::max(1, std::min(movie ? movie->stageWidth() : 0, 8192));
        int32_t stageH = std::max(1, std::min(movie ? movie->stageHeight() : 0, 8192));
        const bool glContexts = player.chooseRenderer(descriptor.renderMode(), stageW, stageH) != 1;
        player.setDepthAndStencil(descriptor.depthAndStencil());
        viewController.setViewSize(stageW, stageH);
        // The stage's pixels are made only for a run that shows or writes them.
        StagePicture stage;
        bool needsPixels = options.window || !options.pngFile.empty() || options.pngEvery > 0 ||
                           std::any_of(input.events.begin(), input.events.end(),
                                       [](const qelhost::InputEvent& e) { return e.kind == qelhost::InputKind::Picture; });
        // The stage's window: the player's view drives its display context.
        StageView stageView(player, events, stage);
        viewController.syncViewFullScreen();
        // The stage takes its place in the view whether or not it is drawn:
        // content reads the same matrices and bounds either way.
        if (!needsPixels) player.enter([&] { player.layoutStageView(viewController.viewWidth(), viewController.viewHeight()); });
        auto paintStage = [&] {
            if (!needsPixels) return;
            // The view's size: the movie's, turned with the interface.
            const int32_t viewW = viewController.viewWidth(), viewH = viewController.viewHeight();
            stageView.paint(viewW, viewH);
        };
        paintStage();

        bool windowed = options.window && !options.headless;
        HostWindow window;
        if (windowed) {
            if (!window.open(descriptor.initialWindowTitle(), stageW, stageH, glContexts, error)) {
                stageView.release();
                app.applicationWillTerminate();
                return fail(error);
            }
            events.add("window " + std::to_string(stageW) + "x" + std::to_string(stageH) + " " + window.driverName());
        }

        double interval = player.frameInterval();
        if (!(interval > 0) || !std::isfinite(interval)) interval = 1000.0 / 60;
        int64_t frameLimit = options.frames ? *options.frames : (options.seconds || windowed ? INT64_MAX : 1);
        // The device plays from here, a tick's worth of silence ahead of the mix.
        audio.start(interval);
        mixer.setOutputLatency(audio.leadFrames());
        double startMs = clock.nowMs();
        double endMs = options.seconds ? startMs + *options.seconds * 1000 : INFINITY;
        size_t nextInput = 0;
        bool ended = false;

        // A picture that cannot be written fails the run: its caller asked for the file.
        bool pictureFailed = false;
        auto writePicture = [&](const std::string& path) {
            paintStage();
            if (!stage.writePng(path)) {
                qelhost::consolePrint("qel: cannot write %s\n", path.c_str());
                pictureFailed = true;
            } else {
                events.add("picture " + path);
            }
        };
        // Pointer, touch, key and gesture lines reach the stage's input.
        coreplayer::InputController* stageInput = nullptr;
        // The soft keyboard has no picture here: its changes go to the event log.
        std::string keyboardShown = "down";
        auto noteKeyboard = [&] {
            if (!stageInput) return;
            std::string now = stageInput->softKeyboardState();
            if (now == keyboardShown) return;
            keyboardShown = now;
            events.add("soft keyboard " + now);
        };
        // Asked again each time: a legacy movie loaded later gets the pointer too.
        auto textFields = [&]() -> coreplayer::TextFieldInput* {
            return stageInput ? dynamic_cast<coreplayer::TextFieldInput*>(stageInput->keyboard().textEditor) : nullptr;
        };
        auto makeStageInput = [&] {
            const bool fresh = !stageInput;
            stageInput = player.stageInput();
            if (stageInput && fresh) stageInput->setSoftKeyboardBehavior(descriptor.softKeyboardBehavior());
            if (coreplayer::TextFieldInput* fields = textFields()) fields->setHost(&textHost);
        };
        auto deliverToStage = [&](const qelhost::InputEvent& e) {
            player.enter([&] {
                makeStageInput();
                if (!stageInput) return;
                const int phase = e.phase == qelhost::InputPhase::Down ? 1
                                  : e.phase == qelhost::InputPhase::Move ? 2
                                  : e.phase == qelhost::InputPhase::Up   ? 3
                                                                          : 0;
                switch (e.kind) {
                case qelhost::InputKind::Mouse: stageInput->mouse(phase, e.x, e.y); break;
                case qelhost::InputKind::Touch: stageInput->touch(phase, e.id, e.x, e.y); break;
                case qelhost::InputKind::Key: stageInput->key(phase, static_cast<uint32_t>(e.id)); break;
                case qelhost::InputKind::Gesture: stageInput->gesture(e.name, e.x, e.y); break;
                case qelhost::InputKind::Keyboard: stageInput->softKeyboardClosed(); break;
                case qelhost::InputKind::Compose:
                case qelhost::InputKind::Confirm:
                    if (coreplayer::TextFieldInput* fields = textFields()) {
                        std::u16string text = coreplayer::decodeText(e.text, 10);
                        if (e.kind == qelhost::InputKind::Compose)
                            fields->compose(text, e.id, static_cast<int32_t>(e.x));
                        else
                            fields->confirmComposition(text);
                    }
                    break;
                default: break;
                }
            });
            noteKeyboard();
        };
        auto handle = [&](const qelhost::InputEvent& e) {
            switch (e.kind) {
            case qelhost::InputKind::Lifecycle:
                events.add("input " + e.describe());
                if (e.name == "background") app.applicationDidEnterBackground();
                else if (e.name == "foreground") app.applicationWillEnterForeground();
                else if (e.name == "deactivate") app.applicationWillResignActive();
                else if (e.name == "activate") app.applicationDidBecomeActive();
                else if (e.name == "memoryWarning") app.applicationDidReceiveMemoryWarning();
                else if (e.name == "terminate") ended = true;
                globals.updateActivityMode();
                break;
            case qelhost::InputKind::Paste:
                qelhost::HostPasteboard::general().setValue("public.utf8-plain-text", e.text);
                events.add("input " + e.describe());
                break;
            case qelhost::InputKind::Alert:
                alerts.queueAnswer(e.id);
                events.add("input " + e.describe());
                break;
            case qelhost::InputKind::Picture:
                events.add("input " + e.describe());
                writePicture(e.text);
                break;
            case qelhost::InputKind::Rotate:
                device->orientation = e.name;
                events.add("input " + e.describe());
                viewController.deviceDidRotate(e.name);
                break;
            case qelhost::InputKind::Accelerometer:
                events.add("input " + e.describe());
                qeldevice::SensorSources::instance().feedAcceleration(e.timeMs, e.values[0], e.values[1], e.values[2],
                                                                      viewController.stageOrientation());
                break;
            case qelhost::InputKind::Pick:
                events.add("input " + e.describe());
                qeldevice::PhotoAlbum::instance().answer(e.text);
                break;
            case qelhost::InputKind::StageText: {
                events.add("input " + e.describe());
                coreplayer::StageTextTyping typing;
                typing.kind = e.name;
                typing.text = e.text;
                typing.x = e.x;
                typing.y = e.y;
                typing.count = e.id;
                coreplayer::queueStageTextTyping(typing);
                // The user touches the screen: the stage's input (and so
                // its focus events) exists from here.
                player.enter([&] { makeStageInput(); });
                break;
            }
            case qelhost::InputKind::WebView:
                events.add("input " + e.describe());
                coreplayer::queueWebViewFollow(e.id);
                break;
            case qelhost::InputKind::Push: {
                events.add("input " + e.describe());
                auto& push = qeldevice::PushNotifications::instance();
                if (e.name == "token") push.deliverToken(e.text);
                else if (e.name == "fail") push.deliverFailure(e.text);
                else if (e.name == "notification") push.deliverNotification(e.text);
                break;
            }
            case qelhost::InputKind::Location: {
                events.add("input " + e.describe());
                auto& sensors = qeldevice::SensorSources::instance();
                if (e.name == "heading") sensors.feedHeading(e.timeMs, e.values[0]);
                else if (e.name == "fail") sensors.feedLocationFailure(int(e.values[0]));
                else if (e.name == "auth") sensors.feedAuthorization(int(e.values[0]));
                else sensors.feedLocation(e.timeMs, e.values.data());
                break;
            }
            case qelhost::InputKind::Resize:
                events.add("input " + e.describe());
                viewController.windowResized(static_cast<int32_t>(e.x), static_cast<int32_t>(e.y));
                break;
            default:
                player.deliverInput(e);
                deliverToStage(e);
            }
        };

        // The window's keyboard types into a StageText while one edits;
        // a press or a touch may begin editing one.
        auto windowInput = [&](const qelhost::InputEvent& e) {
            if (e.kind == qelhost::InputKind::Key && coreplayer::stageTextEditing()) {
                coreplayer::StageTextTyping typing;
                if (e.phase == qelhost::InputPhase::Down && e.y == 0 &&
                    coreplayer::stageTextTypingOfKey(static_cast<uint32_t>(e.id), e.x != 0, typing))
                    coreplayer::queueStageTextTyping(typing);
                return;
            }
            if ((e.kind == qelhost::InputKind::Mouse || e.kind == qelhost::InputKind::Touch) &&
                e.phase == qelhost::InputPhase::Down) {
                coreplayer::StageTextTyping tap;
                tap.kind = "tap";
                tap.x = e.x;
                tap.y = e.y;
                coreplayer::queueStageTextTyping(tap);
            }
            handle(e);
        };
        if (options.pngEvery > 0 && !qelhost::CTFileManager::makeFolders(options.pngDir)) {
            stageView.release();
            app.applicationWillTerminate();
            return fail("cannot make the picture folder " + options.pngDir);
        }
        // The start tick sets the player's frame timing; each display tick
        // after it moves the clock to the player's next frame time (on the
        // virtual clock at once, on the real clock by waiting), so every tick
        // of a playing movie plays one frame. Each tick is marked entered
        // (".enter" for a profiler), as the display link's ticks are.
        microphones.pump(clock.nowMs());
        player.enter([&] { player.doPlay(1, true); });
        auto nextTickMs = [&] {
            double now = clock.nowMs();
            double due = std::ceil(player.nextFrameTime());
            return due > now ? due : now + interval;
        };
        // Every frame of the mix that the clock has passed goes out, but
        // never past the time of the tick still to run: the mix is pulled a
        // buffer at a time, so a buffer that a tick's time falls in is mixed
        // before that tick, and a sound the tick starts or stops is heard
        // from the next buffer on, no earlier than its frame, as a device
        // mixing a buffer when it needs one hears it. The limit holds on
        // either clock, so the file and the device take the same samples.
        std::vector<int16_t> mixed;
        std::atomic<double> audioUntilMs{startMs};
        auto pumpAudio = [&] {
            const double until = std::min(clock.nowMs(), audioUntilMs.load());
            const int64_t due = std::llround((until - startMs) * 44.1) - audio.framesWritten();
            if (due <= 0) return;
            mixed.resize(size_t(due) * 2);
            mixer.render(mixed.data(), int32_t(due), until);
            audio.write(mixed.data(), int32_t(due));
        };
        // A device's helper writes the mix while the host waits or shows its
        // picture (the player is left alone meanwhile). It enters the player
        // as the host's own pump does: the stream feed the mix calls may look
        // up a sound's class in the script engine.
        audio.setIdlePump([&] { player.enter(pumpAudio); });
        // Whether script ended the run: it traced the end line or asked to exit.
        auto runEnds = [&] {
            if (endTraced) {
                events.add("end line traced");
                return true;
            }
            if (auto code = player.exitRequested()) {
                app.contentExit(*code);
                return true;
            }
            return false;
        };
        int64_t frame = 0;
        while (!ended && frame < frameLimit) {
            double tickAt = nextTickMs();
            if (tickAt > endMs) break;
            audioUntilMs = tickAt;
            if (isVirtual) {
                // Loads content started come in before virtual time moves on,
                // whatever the network's pace, so a run repeats exactly: the
                // clock waits (in real time, up to kIoWaitMs a frame) while a
                // transfer is still getting its next result.
                auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoWaitMs);
                coreplayer::appFileReleaseWork();
                while ((coreplayer::URLStreamProvider::busyTransfers() > 0 || coreplayer::appFileWorkInFlight() > 0) &&
                       std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                virtualClock.setMs(tickAt);
            } else {
                // The host waits for the tick, and for the connections'
                // sockets: news on one lets the connections poll now,
                // between frames, so an answer reaches its handler without
                // waiting for the next frame's timer pass.
                bool polled = false;
                for (double wait = tickAt - clock.nowMs(); wait > 0; wait = tickAt - clock.nowMs()) {
                    audio.beginIdle();
                    bool woke = runLoop.waitForWake(wait);
                    audio.endIdle();
                    if (!woke) continue;
                    player.pollNetConnections();
                    polled = true;
                    if (endTraced || player.exitRequested()) break;
                }
                // What script did between frames may end the run as a frame's script does.
                if (polled && runEnds()) break;
            }
            // The microphone's sound up to the tick's time arrives, and on the
            // virtual clock the capture threads take it before the tick runs.
            microphones.pump(clock.nowMs(), isVirtual ? kIoWaitMs : 0);
            // The mix up to the tick's time goes out before anything of the
            // tick (input, posted work, the frame) can start a sound.
            player.enter(pumpAudio);
            double now = clock.nowMs() - startMs;
            while (nextInput < input.events.size() && input.events[nextInput].timeMs <= now && !ended)
                handle(input.events[nextInput++]);
            if (ended) break;
            if (windowed && !window.pump(now, windowInput)) {
                events.add("window closed");
                break;
            }
            // Work posted to the main thread runs before the frame, and news
            // of a network change.
            runLoop.runTurn();
            player.serviceNetworkChange();
            player.enter([&] { player.doPlay(1, true); });
            // Until the next tick the mix may go on to its time at the earliest.
            audioUntilMs = std::ceil(player.nextFrameTime());
            noteKeyboard();
            // A field that script moved or resized tells its new bounds.
            if (coreplayer::TextFieldInput* fields = textFields()) player.enter([&] { fields->updateGlobalBoundsForInput(); });
            ++frame;
            // The first frame built the root content's document: it can hear them now.
            if (frame == 1) {
                viewController.stageShown();
                app.dispatchStartupEvents();
            }
            if (options.pngEvery > 0 && frame % options.pngEvery == 0) writePicture(framePictureName(options.pngDir, frame));
            if (windowed) {
                // After a turn the window follows the stage view's sides.
                window.resize(viewController.viewWidth(), viewController.viewHeight());
                paintStage();
                audio.beginIdle();
                window.present(stage);
                audio.endIdle();
            }
            if (runEnds()) break;
        }
        events.add("frames " + std::to_string(frame));
        audio.setIdlePump(nullptr);
        audioUntilMs = INFINITY;
        player.enter(pumpAudio);
        audio.close();
        if (!options.pngFile.empty()) writePicture(options.pngFile);
        if (windowed && !options.windowPngFile.empty()) {
            StagePicture shown;
            if (!window.readBack(shown) || !shown.writePng(options.windowPngFile)) {
                qelhost::consolePrint("qel: cannot write %s\n", options.windowPngFile.c_str());
                pictureFailed = true;
            } else {
                events.add("window picture " + options.windowPngFile);
            }
        }
        stageView.release();
        status = app.applicationWillTerminate();
        if (pictureFailed && status == 0) status = 1;
        player.releaseDisplayContext();
        qelhost::writeLeakReport(files, config.EnableLeakFile, -1);
    }
    setPlatformTraceSink(nullptr);
    qelhost::setLogFileManager(nullptr);
    std::fflush(stdout);
    return status;
}

} // namespace qelapp
