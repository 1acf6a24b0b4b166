#include "player/CorePlayer.h"

#include "player/ASyncManager.h"
#include "player/ComponentFactory.h"
#include "player/PlayerWindow.h"
#include "player/View.h"
#include "player/kit/GradRampHashTable.h"

#include "render/raster/GradientFill.h"
#include "player/FrameStatistics.h"
#include "player/MessageQueue.h"
#include "player/SettingsManager.h"
#include "player/RootMovie.h"
#include "player/URLRequestQueue.h"

#include "player/movie/DisplayList.h"
#include "player/movie/MovieSoundMixer.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StageDisplay.h"
#include "render/bitmap/BitmapCache.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace coreplayer {

CorePlayer::CorePlayer(const PlayerSettings& settings) : config_(settings) {
    clock_ = settings.clock ? settings.clock : &MonotonicClock::shared();
    gc_ = settings.gc;
    messageQueue_ = std::make_unique<MessageQueue>(this);
    urlRequests_ = std::make_unique<URLRequestQueue>(this);
    stats_ = std::make_unique<FrameStatistics>();
    componentFactory_ = std::make_unique<ComponentFactory>();
    actionsManager_ = std::make_unique<DoActionsManager>(*this);
    rampCache_ = std::make_unique<GradRampHashTable>(this, &buildGradientRamp);
    bitmapCache_ = std::make_unique<BitmapCache>();
    // A bitmap character whose data is bad content fails the content.
    bitmapCache_->setBadDataHandler([this] { setContentInvalid(); });
    if (!gc_) {
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) {
            gc_ = new QzGC::GC(heap, settings.gcConfig);
            ownsGc_ = true;
        }
    }
    // The rest is built inside the gate; a refused entry leaves only the above.
    enter([&] { construct(); });
    if (settings.debuggerAgent) {
        setDebuggerAgent(settings.debuggerAgent);
        settings.debuggerAgent->attach(this);
    }
    if (settings.workerThread)
        actionsManager_->start();
}

void CorePlayer::construct() {
    if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) {
        heap->addStatusListener(this);
        heapListener_ = true;
    }
    settings_ = std::make_unique<SettingsManager>(this);
    createDisplayList();
    frameHoldLimit_ = 256;
    shutDown_ = false;
    contentInvalid_ = false;
    creationTime_ = currentTimeMs();
    // A cache configured to hold nothing is emptied as the player starts.
    if (config_.assetCache.assetCacheSizeMB == 0)
        assetCache();
}

AssetCache* CorePlayer::assetCache() {
    if (!assetCache_ && !config_.assetCacheDirectory.empty() && !shutDown_) {
        AssetCacheSettings s = config_.assetCache;
        if (settings_) {
            // Kilobytes; -1 when the user set none.
            const int kb = settings_->getInt("secureCrossDomainCacheSize");
            s.userLimitKB = kb >= 0 ? kb : -1;
        }
        assetCache_ = std::make_unique<AssetCache>(config_.assetCacheDirectory, s);
    }
    return assetCache_.get();
}

int64_t CorePlayer::trimAssetCache() {
    AssetCache* cache = assetCache();
    return cache ? cache->trim() : 0;
}

CorePlayer::~CorePlayer() {
    doPlayDepth_ = 0;
    if (heapListener_) {
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap())
            heap->removeStatusListener(this);
        heapListener_ = false;
    }
    if (!shutDown_)
        shutdown();
    actionsManager_->stop();
    messageQueue_.reset();
    if (ownsGc_) {
        // The collector goes with its heap when an abort tore the heap down,
        // and stays (leaks) when a caller still works inside it.
        if (QzGC::GCHeap::getHeap() && QzGC::GC::GetCurrent() != gc_)
            delete gc_;
        gc_ = nullptr;
        ownsGc_ = false;
    }
}

bool CorePlayer::shouldAbort() const {
    if (aborted_)
        return false;
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    // A heap torn down after an abort under this player counts as aborted.
    if ((!heap && sawHeapAbort_) ||
        (heap && heap->getStatus() == QzGC::kMemAbort && !QzGC::GCHeap::currentEnterFrame()))
        return true;
    return abortRequested_;
}

void CorePlayer::abortPlayer() {
    QzGC::GCHeap::globalLock().lock();
    QzGC::GCEnterFrame frame;
    QzGC::GCHeap::globalLock().unlock();
    frame.run([&] {
        {
            // The collector is left alone once its heap has gone.
            QzGC::GCScopedEnter collector(QzGC::GCHeap::getHeap() ? gc_ : nullptr);
            aborted_ = true;
        }
        // Outside the collector: the teardown deletes the collector it owns.
        destroy();
    });
}

void CorePlayer::memoryStatusChange(QzGC::MemoryStatus, QzGC::MemoryStatus newStatus) {
    if (newStatus == QzGC::kMemFreeRequest) {
        // Decoded images are rebuilt from their tags when next drawn: this
        // player's, and those that belong to no player.
        bitmapCache_->purgeOlderThan(BitmapCache::kPurgeAll);
        BitmapCache::shared().purgeOlderThan(BitmapCache::kPurgeAll);
        if (frameTimerRunning_ && !paused_)
            purgeRequested_ = true;
    } else if (newStatus == QzGC::kMemAbort) {
        sawHeapAbort_ = true;
        contentInvalid_ = true;
        onAbort();
    }
}

// ---- Loading -------------------------------------------------------------------------------

// "file:" URLs name local paths: "file:///a/b" and "file:/a/b"; percent escapes decoded.
static bool filePathFromUrl(const std::string& url, std::string& path) {
    if (url.compare(0, 5, "file:") != 0)
        return false;
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return false;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    path.clear();
    for (size_t i = 0; i < rest.size(); i++) {
        char c = rest[i];
        auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        if (c == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            char d = char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            if (d == '\0')
                return false; // an embedded NUL would cut the path short
            path += d;
            i += 2;
        } else {
            path += c;
        }
    }
    return !path.empty();
}

// The canonical URL of a local path: absolute, with bytes outside the
// unreserved set and '/' percent-encoded.
static std::string absoluteFileUrl(const std::string& path) {
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            abs = std::string(buf) + "/" + path;
    }
    std::string url = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : abs) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

LoadResult CorePlayer::loadRootMovie(const std::string& pathOrUrl, const std::string& contentUrl) {
    LoadResult result;
    std::string path = pathOrUrl;
    std::string url;
    if (pathOrUrl.compare(0, 5, "file:") == 0) {
        if (!filePathFromUrl(pathOrUrl, path)) {
            result.error = "Cannot load movie: not a local file URL: " + pathOrUrl;
            return result;
        }
        url = absoluteFileUrl(path);
    } else if (pathOrUrl.find("://") != std::string::npos) {
        result.error = "Cannot load movie: only local files can be loaded as the root movie: " + pathOrUrl;
        return result;
    } else {
        url = absoluteFileUrl(path);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        result.error = "Cannot load movie " + path + ": " + std::strerror(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.error = "Cannot load movie " + path + ": is a directory";
        return result;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        result.error = "Cannot load movie " + path + ": " + std::strerror(errno);
        return result;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        result.error = "Cannot load movie " + path + ": read error";
        return result;
    }
    result = loadRootMovieBytes(std::move(bytes), contentUrl.empty() ? url : contentUrl);
    if (!result.ok)
        result.error = "Cannot load movie " + path + ": " + result.error;
    return result;
}

LoadResult CorePlayer::loadRootMovieBytes(std::vector<uint8_t> bytes, const std::string& url) {
    LoadResult result;
    if (shutDown_ || aborted_) {
        result.error = "the player is shut down";
        return result;
    }
    if (bytes.empty()) {
        result.error = "the file is empty";
        return result;
    }
    bool entered = enter([&] {
        // The old content goes first: the new movie places its first frame
        // while it loads.
        if (rootMovie_)
            unloadRootContent();
        std::string error;
        PlayerMovieFactory factory = config_.movieFactory ? config_.movieFactory : &RootMovie::create;
        loadingRoot_ = true;
        struct Loaded {
            PlayerMovie*& movie;
            ~Loaded() { movie = nullptr; }
        } loaded{rootInLoad_};
        std::unique_ptr<PlayerMovie> movie = factory(*this, std::move(bytes), url, error);
        loadingRoot_ = false;
        if (!movie) {
            // What a failed load placed shows characters of a movie that is gone.
            clearDisplayList();
            result.error = error.empty() ? "not a SWF movie" : error;
            return;
        }
        rootMovie_ = std::move(movie);
        // Its first frame is on show already: the first tick plays it.
        firstFrameShown_ = rootMovie_->isAs3() && rootMovie_->scriptPlayer();
        rootUrl_ = url;
        baseUrl_.resolve(url);
        contentInvalid_ = false;
        quitSent_ = false;
        playbackReady_ = true;
        result.ok = true;
    });
    if (!entered && result.error.empty())
        result.error = "the player cannot be entered (out of memory)";
    if (result.ok)
        startPlayback();
    return result;
}

std::string CorePlayer::rootMovieName() const {
    size_t slash = rootUrl_.rfind('/');
    if (rootUrl_.empty() || slash == std::string::npos)
        return "Unknown";
    return rootUrl_.substr(slash + 1);
}

double CorePlayer::frameInterval() const {
    if (!rootMovie_)
        return 0;
    return scriptFrameRate_ > 0 ? 1000.0 / scriptFrameRate_ : rootMovie_->frameInterval();
}

double CorePlayer::playingFrameRate() const {
    if (!rootMovie_)
        return 0;
    return scriptFrameRate_ > 0 ? scriptFrameRate_ : rootMovie_->frameRate();
}

void CorePlayer::setScriptFrameRate(double rate) {
    // Not a number: nothing to time frames by, so the rate stays.
    if (std::isnan(rate))
        return;
    rate = rate <= 0 ? 0.01 : std::min(rate, 1000.0);
    const bool running = frameTimerRunning_ && !paused_;
    stopFrameClock();
    scriptFrameRate_ = rate;
    if (telemetryActive())
        config_.telemetry->writeMetric(".as.framerate", int64_t(std::llround(rate)));
    if (running)
        startFrameClock(std::max(1, int(std::lround(1000.0 / rate))));
}

void CorePlayer::setStageQuality(int32_t word) {
    if (word == stageQuality_)
        return;
    stageQuality_ = word;
    if (viewWidth_ > 0 && viewHeight_ > 0)
        layoutStageView(viewWidth_, viewHeight_);
}

void CorePlayer::setShowDefaultContextMenu(bool on) {
    if (on == showDefaultContextMenu_)
        return;
    showDefaultContextMenu_ = on;
    hostCommand(std::string("SVCommand:showmenu ") + (on ? "true" : "false"));
}

// ---- Content errors, quit, unload, shutdown --------------------------------------------------

void CorePlayer::setContentInvalid() { contentInvalid_ = true; }

void CorePlayer::quitCheck() {
    if (contentInvalid_ && !quitSent_) {
        quitSent_ = true;
        hostCommand("SVCommand:quit");
        unloadRootContent();
    }
}

void CorePlayer::unloadRootContent() {
    scriptFrameRate_ = 0;
    // The host's zoom was a part of the old movie's frame.
    SRECT::setEmpty(zoomRect_);
    // Queued requests of the old content do not outlive it, nor do its
    // unfinished loads.
    urlRequests_->process(true);
    closeStreams();
    // Its sounds end with it, without completion.
    if (soundMixer_)
        soundMixer_->stopChannelsOfPlayer(this);
    // Child movies whose first frame is still on its way go with the
    // content that loaded them (each one's destructor releases it).
    std::vector<SObject*> loading = std::move(loadingMovies_);
    loadingMovies_.clear();
    for (SObject* root : loading)
        delete root;
    // The objects go before the movie whose characters they show; no list
    // keeps listeners of the old content.
    clearDisplayList();
    if (displayLists_) {
        DisplayListManager::Iterator lists(*displayLists_);
        while (DisplayList* list = lists.next())
            list->clearEventLists();
    }
    if (rootMovie_)
        rootMovie_->reset();
    rootMovie_.reset();
    // The movies it imported from go after their importers.
    unloadDetachedMovies();
    playbackReady_ = false;
    stopFrameClock();
    frameTimerRunning_ = false;
}

void CorePlayer::holdLoadingMovie(SObject* root) {
    if (root && std::find(loadingMovies_.begin(), loadingMovies_.end(), root) == loadingMovies_.end())
        loadingMovies_.push_back(root);
}

void CorePlayer::releaseLoadingMovie(SObject* root) {
    loadingMovies_.erase(std::remove(loadingMovies_.begin(), loadingMovies_.end(), root), loadingMovies_.end());
}

void CorePlayer::enableDebugger(ScriptPlayer* movie, const std::string& password) {
    PlayerDebuggerAgent* agent = debuggerAgent();
    if (!agent || !movie)
        return;
    // Only the root movie and movies with script bytecode enable it. The
    // root reads its first frame before it becomes the player's root.
    if (!movie->isAS3() && !loadingRoot_ && !(rootMovie_ && rootMovie_->scriptPlayer() == movie))
        return;
    agent->debugTagRead(password, movie->url());
}

void CorePlayer::enterDebuggerHalt() {
    if (halted_)
        return;
    halted_ = true;
    haltRequested_ = false;
    while (halted_) {
        PlayerDebuggerAgent* agent = debuggerAgent();
        if (!agent) {
            halted_ = false;
            break;
        }
        agent->serviceWhileHalted();
    }
    if (PlayerDebuggerAgent* agent = debuggerAgent())
        agent->haltEnded();
}

void CorePlayer::shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    if (PlayerDebuggerAgent* agent = debuggerAgent())
        agent->playerExit(true);
    // Nothing runs on the player thread once the content goes.
    actionsManager_->stop();
    ASyncManager::shared().closeAllFor(this);
    closeStreams();
    urlRequests_->process(true);
    ASyncManager::shared().sweep(this);
    unloadRootContent();
    settings_.reset();
    assetCache_.reset();
    // Views draw the display list: they go before it.
    closeNativeWindows();
    releaseDisplayList();
    displayLists_.reset();
    // Its clip objects let go of the nodes that went above.
    if (ownedLegacyScript_ && legacyScript_ == ownedLegacyScript_.get())
        legacyScript_ = nullptr;
    ownedLegacyScript_.reset();
}

// ---- Host operations -------------------------------------------------------------------------

void CorePlayer::hostCommand(const std::string& command) { hostCommands_.push_back(command); }

void CorePlayer::navigateToUrl(const std::string& url, const std::string& window, const std::string&) {
    navigations_.push_back(window.empty() ? url : url + " [" + window + "]");
}

void CorePlayer::wakeMainThread(bool) { wakeRequests_.fetch_add(1, std::memory_order_relaxed); }

void CorePlayer::logLine(const std::string& line) { logLines_.push_back(line); }

void CorePlayer::logPlayerStatus(int kind) {
    if (kind != 1 && kind != 2)
        return;
    if (config_.dataDirectory.empty())
        return;
    std::string line = stats_->statusLine(*this, tickTime_);
    std::string path = config_.dataDirectory + "/playerstats.txt";
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

} // namespace coreplayer
