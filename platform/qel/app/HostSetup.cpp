#include "platform/qel/app/HostSetup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "api/media/AppPlatformFile.h"
#include "api/media/RtmpService.h"
#include "api/media/StageWebViewNatives.h"
#include "device/media/PhotoAlbum.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "gc/GCHeap.h"
#include "gc/GCHeapConfig.h"
#include "gc/VMPI.h"
#include "net/LegacyFileReference.h"
#include "net/URLStream.h"
#include "platform/host/BundlePacker.h"
#include "platform/host/LogOutput.h"
#include "platform/base/PlatformTrace.h"
#include "vm/VerboseFlags.h"

namespace qelapp {

namespace fs = std::filesystem;

int fail(const std::string& message) {
    qelhost::consolePrint("qel: %s\n", message.c_str());
    return 1;
}

namespace {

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

} // namespace

TempBundle::~TempBundle() {
    current() = nullptr;
    removeTree(dir);
}

void TempBundle::removeAtExit() {
    if (TempBundle* b = current())
        removeTree(b->dir);
}

void LoggedTextInputHost::onFocusEditText(bool focused) {
    events_.add(std::string("text input focus ") + (focused ? "in" : "out"));
}

void LoggedTextInputHost::onEditTextSelectionChanged(bool flag) {
    events_.add(std::string("text input selection changed ") + (flag ? "1" : "0"));
}

void LoggedTextInputHost::onEditTextGlobalBoundsChanged(const coreplayer::SObject&, const coreplayer::SRECT& b) {
    auto px = [](int32_t twips) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", twips / 20.0);
        return std::string(buf);
    };
    events_.add("text input bounds " + px(b.xmin) + "," + px(b.ymin) + "," + px(b.xmax - b.xmin) + "," +
                px(b.ymax - b.ymin));
}

bool HostSetup::loadDeviceAndInput() {
    device = qelhost::DeviceProfile::load(options.device, error);
    if (!device) return false;
    if (!options.inputScript.empty()) {
        auto script = qelhost::InputScript::load(options.inputScript, error);
        if (!script) return false;
        input = std::move(*script);
    }
    // Only the input script's pick lines can answer the camera interface:
    // without any, the device has no camera.
    qeldevice::PhotoAlbum::instance().setCameraAvailable(
        std::any_of(input.events.begin(), input.events.end(),
                    [](const qelhost::InputEvent& e) { return e.kind == qelhost::InputKind::Pick; }));
    return true;
}

bool HostSetup::openBundle() {
    std::error_code ec;
    target = options.target;
    if (!fs::exists(target, ec)) {
        error = "cannot open " + options.target + ": " + std::strerror(ENOENT);
        return false;
    }
    if (fs::is_directory(target, ec)) {
        bundleDir = fs::absolute(target, ec).lexically_normal().string();
        if (!bundleDir.empty() && bundleDir.back() == '/') bundleDir.pop_back();
    } else {
        std::ifstream probe(options.target, std::ios::binary);
        if (!probe) {
            error = "cannot read " + options.target + ": " + std::strerror(errno);
            return false;
        }
        std::string pattern = bundleTempRoot() + "/qel-bundle-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (!made) {
            error = std::string("cannot make a temporary bundle: ") + std::strerror(errno);
            return false;
        }
        temp.dir = made;
        qelhost::PackResult packed = qelhost::packBareMovie(fs::absolute(target, ec).string(), temp.dir, true);
        if (!packed.ok) {
            error = packed.error;
            return false;
        }
        bundleDir = temp.dir;
    }
    // Extra trust anchors (PEM) beside the system's, for servers with
    // certificates of their own such as test servers; verification stays on.
    if (const char* ca = std::getenv("QEL_CA_FILE"); ca && *ca) coreplayer::NetOptions::shared().caFile = ca;
    // "app:/" names the bundle, or for a bare movie the folder beside it,
    // so that its relative URLs find the files that came with it.
    coreplayer::NetOptions::shared().appRoot =
        temp.dir.empty() ? bundleDir : fs::absolute(target, ec).lexically_normal().parent_path().string();
    return true;
}

bool HostSetup::readDescriptor() {
    std::string infoPath = bundleDir + "/" + qelhost::kInfoPlistName;
    std::string infoText;
    if (!qelhost::readTextFileAsUTF8(infoPath, infoText)) {
        error = "not an application bundle: " + infoPath + " cannot be read (make one with qelpack)";
        return false;
    }
    auto info = qelhost::InfoPlist::parse(infoText, error);
    if (!info) {
        error = infoPath + ": " + error;
        return false;
    }
    // The name alerts give the application: its display name, else its
    // bundle name, else the bundle folder's (a bare movie's own name).
    applicationName = temp.dir.empty() ? fs::path(bundleDir).filename().string() : fs::path(target).stem().string();
    for (const char* key : {"CFBundleName", "CFBundleDisplayName"})
        if (const qelhost::PlistValue* v = info->find(key); v && !v->stringValue().empty())
            applicationName = v->stringValue();
    if (const qelhost::PlistValue* modes = info->find("UIBackgroundModes")) backgroundModes = modes->items;
    descriptor.emplace(std::move(*info), fs::path(bundleDir).filename().string(), "QEL", device->model);
    return true;
}

bool HostSetup::openLogs() {
    // Process settings: configuration files from the bundle folder, then the logs.
    documents = defaultDocumentsFolder(descriptor->appID());
    setApplicationStorage(descriptor->appID(), documents);
    files.emplace(documents);
    if (!options.logDir.empty()) {
        if (!qelhost::CTFileManager::makeFolders(options.logDir)) {
            error = "cannot make the log folder " + options.logDir;
            return false;
        }
        std::error_code ec;
        files->setLogsFolder(fs::absolute(options.logDir, ec).string());
    }
    config.debuggerMode = descriptor->debugMode();
    qelhost::readConfigFiles(config, *files, bundleDir);
    if (!config.avm.verboseList.empty()) {
        // The VM reads the category list; its heap names switch the heap's
        // diagnostics (started below, in startHeap).
        skarvel::VerboseHeapSwitches heap;
        config.avm.verboseFlags = skarvel::parseVerboseFlags(config.avm.verboseList.c_str(), nullptr, &heap);
        config.gcStats = config.gcStats || heap.memstats;
        config.gcVerbose = config.gcVerbose || heap.occupancy;
    }
    coreplayer::NetOptions::shared().disableSockets = config.DisableSockets;
    coreplayer::NetOptions::shared().socketsTo = config.EnableSocketsTo;
    qelhost::setLogCategoryMask(config.logCategoryMask);
    qelhost::setLogFileManager(&*files);
    setPlatformTraceSink(lifeTraceSink);
    setPlatformTraceMask(config.logCategoryMask);

    if (files->logsFolder(logs)) events.open(logs + "/hostevents.txt");
    events.add("device " + device->name + " " + std::to_string(device->screenWidthPixels()) + "x" +
               std::to_string(device->screenHeightPixels()) + " " + device->model);

    alerts.setDefaultAnswer(options.alertAnswer);
    alerts.setLogger([this](const std::string& line) {
        events.add(line);
        qelhost::consolePrint("qel: %s\n", line.c_str());
    });
    // A web view's certificate alert is answered as the others are.
    coreplayer::setWebViewAlert(
        [this](const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
            return alerts.show(qelhost::AlertRequest{title, message, buttons});
        },
        applicationName);
    // The legacy FileReference's download says through it that the device
    // has none.
    coreplayer::setLegacyErrorAlert([this](const std::string& title, const std::string& message) {
        alerts.show(qelhost::AlertRequest{title, message, {"OK"}});
    });
    return true;
}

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
    // The configuration's "GCOption": the memory manager's own option words
    // ("-memstats", "-memlimit", "-load" ...); a bad value leaves its setting
    // as it was and says so on standard error, other words are ignored.
    if (!config.gcOption.empty()) QzGC::GCHeap::parseOptions(heapConfig, config.gcOption.c_str());
    // Asked for no limit, the script heap would grow until the machine's
    // memory ran out: past kDefaultHeapLimitPages it ends in the
    // out-of-memory abort. "QZGC_HEAP_LIMIT" (pages; 4294967295 for none) or
    // the configuration's HeapHardLimit (megabytes) set another bound.
    uint32_t asked = 0;
    if (heapConfig.heapLimit == QzGC::GCHeapConfig::kNoLimit &&
        !QzGC::GCHeapConfig::parsePages(std::getenv("QZGC_HEAP_LIMIT"), asked))
        heapConfig.heapLimit = kDefaultHeapLimitPages;
    heapConfig.gcstats = config.gcStats;
    heapConfig.verbose = heapConfig.verbose || config.gcVerbose;
    // This host runs one player: when memory runs out (the collector's heap,
    // or a native allocation under the player) the process ends there with
    // status 1 after the heap's message, and no teardown reads what the
    // aborted collector held.
    heapConfig.outOfMemoryExitCode = 1;
    heapConfig.beforeOutOfMemoryExit = &TempBundle::removeAtExit;
    return QzGC::GCHeap::tryInit(heapConfig) && QzGC::GCHeap::getHeap() != nullptr;
}

QzGC::GCConfig collectorConfig(const qelhost::GCInitialSettings& gc) {
    QzGC::GCConfig c;
    c.initialSize = gc.initialSize;
    c.drc = gc.deferredReferenceCounting;
    c.incrementalValidation = gc.incrementalValidation;
    c.mode = gc.incremental ? QzGC::GCConfig::kIncremental : QzGC::GCConfig::kNonIncremental;
    return c;
}

RunSettings::RunSettings(HostSetup& setup)
    : isVirtual(setup.options.clock == qelhost::ClockMode::Virtual),
      clock(isVirtual ? static_cast<coreplayer::PlayerClock&>(virtualClock) : realClock) {
    const qelhost::ConfigSettings& config = setup.config;
    coreplayer::appFileHoldWork(isVirtual);
    coreplayer::URLStreamProvider::setSteadyDelivery(isVirtual);

    playerSettings.clock = &clock;
    playerSettings.dataDirectory = setup.documents;
    playerSettings.gcConfig = collectorConfig(config.gc);
    // Bit 0 of the log categories turns the frame statistics on: their
    // status line goes to that category's file.
    playerSettings.statistics = (config.logCategoryMask & 1) != 0;
    playerSettings.adaptRateEnable = config.AdaptRateEnable;
    playerSettings.adaptRateMinRender = config.AdaptRateMinRender;
    playerSettings.adaptRateTrigger = config.AdaptRateTrigger;
    playerSettings.adaptRateMax = config.AdaptRateMax;
    playerSettings.scriptStuckTimeout = config.ScriptStuckTimeoutMs / 1000;
    // The signed library cache is the user's, shared by every application.
    playerSettings.assetCacheDirectory = applicationDataRoot() + "/AssetCache";
    playerSettings.assetCache.localFileReadDisable = config.LocalFileReadDisable;
    playerSettings.assetCache.assetCacheSizeMB = config.assetCacheSizeSet ? config.AssetCacheSize : -1;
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
    globalsStartMillis = std::floor(double(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count()));
    playerSettings.telemetry = telemetry.prepare(coreplayer::NetOptions::shared().appRoot, qelhost::readTextFileAsUTF8);
    // A debugging player connects to the remote script debugger of the
    // descriptor's debug host (the local host without one) when its movie
    // carries the debug-enabling tag.
    if (setup.descriptor->debugMode()) {
        qeldiag::DebuggerLaunch launch;
        launch.debuggerMode = true;
        if (const std::optional<std::string>& host = setup.descriptor->debugHost()) launch.host = *host;
        launch.listenPort = setup.descriptor->incomingDebugPort();
        debuggerAgent = new qeldiag::PlayerDebugger(launch);
        playerSettings.debuggerAgent = debuggerAgent.get();
    }

    // On the real clock a connection's socket wakes the loop between frames
    // (on the virtual one frames alone move the run, so it repeats exactly).
    if (!isVirtual)
        coreplayer::setNetWakeHook([](void* c) { static_cast<qelhost::HostRunLoop*>(c)->wake(); }, &runLoop);
    netWake = [] { coreplayer::setNetWakeHook(nullptr, nullptr); };
}

} // namespace qelapp
