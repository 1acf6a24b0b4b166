#pragma once
// The player instance: one running content with its collector, root movie,
// queues, settings and frame cycle. Every entry from the host passes the
// guarded entry (enter()); the frame cycle runs on the host's main thread
// through doPlay().
//
// Construction takes a PlayerSettings record (the clock, the collector, the
// settings folder, the frame-cycle configuration). The host then loads the
// root movie (loadRootMovie) and ticks doPlay() from its frame timer.
#include "player/PlayerClock.h"
#include "player/PlayerDebuggerAgent.h"
#include "player/PlayerMovie.h"
#include "player/PlayerStream.h"
#include "player/RunningAverage.h"
#include "player/SharedObjectList.h"
#include "player/TelemetrySpan.h"
#include "player/UrlAccess.h"
#include "player/DoActionsManager.h"
#include "player/NetworkDetector.h"
#include "player/LegacyScriptSide.h"
#include "player/movie/ActionList.h"
#include "player/movie/AssetCache.h"
#include "player/movie/MovieHost.h"
#include "render/raster/Geometry.h"

#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"

#include <atomic>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace QzGC {
class GC;
}

namespace coreplayer {

class ComponentFactory;
class CorePlayer;
class InputController;
class GradRampHashTable;
class RPaintSampler;
class BitmapCache;
struct GradRampEntry;
struct GradientRampKey;
class DoActionsManager;
class DisplayList;
class DisplayListManager;
class LegacyScriptSide;
struct DragManager;
class PlayerWindow;
class SObject;
class View;
class MessageQueue;
class NetworkDetector;
class ScriptThread;
class StageDisplay;
class PlayerMovie;
class SettingsManager;
class URLRequestQueue;
struct FrameStatistics;
struct URLRequest;

// What the host hands a new player.
struct PlayerSettings {
    // Null: the host's monotonic clock. The player does not own it.
    PlayerClock* clock = nullptr;
    // The player's collector; null makes one over the process heap, owned by
    // the player (the heap must exist: without it every entry is refused).
    QzGC::GC* gc = nullptr;
    // The settings of the collector the player makes when `gc` is null.
    QzGC::GCConfig gcConfig;
    // Folder of the settings store and the status line; empty: none is written.
    std::string dataDirectory;
    // The frame statistics switch of the globals (status line, quality switch).
    bool statistics = false;
    // The adaptive render limit (configuration keys "AdaptRate...").
    bool adaptRateEnable = false;
    int adaptRateMinRender = 500;
    int adaptRateTrigger = 200;
    int adaptRateMax = 100;
    // Makes the root movie from its bytes; null: the movie library's loader (RootMovie).
    PlayerMovieFactory movieFactory = nullptr;
    // "OverrideUserInvokedActions": every context counts as trusted.
    bool overrideUserInvokedActions = false;
    // The application's base path ("." : relative URLs resolve against the root movie).
    std::string appBasePath = ".";
    // Resolve every URL against the root movie even when a context is given.
    bool resolveAgainstRootSwf = false;
    // The telemetry connection (null: none; spans then write nothing).
    TelemetryConnection* telemetry = nullptr;
    // "ScriptStuckTimeout" in seconds; 0 keeps the player's default.
    int scriptStuckTimeout = 0;
    // Every script time limit is multiplied by this (the test harness runs
    // movies on loaded machines and in sanitizer builds with a larger one).
    double scriptTimeScale = 1;
    // The action phase and marshalled calls run on the player's own thread.
    bool workerThread = false;
    // The remote script debugger's agent (null: none).
    PlayerDebuggerAgent* debuggerAgent = nullptr;
    // The maker's own domain: content whose root movie comes from a host
    // inside it sees the maker's diagnostics (isRootFromVendorSite).
    std::string vendorDomainSuffix = "vexli.com";
    // The folder of the signed library cache (empty: no cache) and the
    // configuration's say over it ("LocalFileReadDisable", "AssetCacheSize").
    std::string assetCacheDirectory;
    AssetCacheSettings assetCache;
};

// The outcome of loading a root movie.
struct LoadResult {
    bool ok = false;
    std::string error; // a clear message when !ok
    explicit operator bool() const { return ok; }
};


class CorePlayer : public MovieHost, public QzGC::HeapStatusListener {
public:
    explicit CorePlayer(const PlayerSettings& settings = PlayerSettings());
    // Teardown: runs shutdown() when it has not run.
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    // ---- Guarded entry ---------------------------------------------------------
    // Runs `work` inside the player's gate: refused when the heap is gone or has
    // aborted; an out-of-memory abort under `work` unwinds to here. When the
    // player must be dropped (the heap aborted under it), the player is
    // destroyed (delete this) and false returned; `work` then did not run.
    template <typename F>
    bool enter(F&& work);
    bool shouldAbort() const;
    // Destroys the player through destroy(); `aborted` is set first so a
    // nested entry during the teardown does not abort twice.
    void abortPlayer();
    // Deletes the instance (heap-allocated players only).
    virtual void destroy() { delete this; }
    virtual void onAbort() {}
    bool isAborted() const { return aborted_; }

    // ---- Loading --------------------------------------------------------------
    // A root movie from a file path or a "file:" URL. Errors: missing or
    // unreadable file, empty file, not a SWF; the player then has no content.
    // `contentUrl`, when given, is the URL the content is known by (an
    // application's "app:/" URL): its sandbox and the base of its relative
    // URLs follow from it.
    LoadResult loadRootMovie(const std::string& pathOrUrl, const std::string& contentUrl = {});
    // A root movie from bytes already read; `url` names it (may be empty).
    LoadResult loadRootMovieBytes(std::vector<uint8_t> bytes, const std::string& url);
    PlayerMovie* rootMovie() const { return rootMovie_.get(); }
    // The root movie, also while its first frame is being read (its code
    // may run then, before it becomes the player's root movie).
    PlayerMovie* rootMovieOrLoading() const { return rootMovie_ ? rootMovie_.get() : rootInLoad_; }
    // Called by the root movie as it starts to read its first frame.
    void rootMovieLoading(PlayerMovie* movie) { rootInLoad_ = movie; }
    // Level 0 is the root movie's timeline (null without one); there are no
    // other levels yet.
    ScriptPlayer* findLevel(int level) override;
    // ---- Imported movies -------------------------------------------------------------
    // Movies that others import assets from live outside the levels, each
    // under an internal level number of its own (0, 1, ... as they are made),
    // and go with the root content. An import URL must pass the access check
    // of loads into content; a movie already loaded from the same URL
    // (compared without ASCII case) serves every importer.
    int importLevel(ScriptPlayer* importer, const char* url, bool mayLoad) override;
    ScriptPlayer* importSource(int level) override;
    // SWF 6 and later importers: the exporter's URL must be readable by
    // the importer's sandbox; another domain needs a policy file of the
    // exporter's host granting it (answered from the frame cycle).
    int authorizeImport(ScriptPlayer* importer, ScriptPlayer* exporter) override;
    ScriptPlayer* findDetachedMovieByUrl(const std::string& url, const UrlRequester* requester) const;
    // Starts the load of a new detached movie: its level number, or -1 when
    // the load cannot start.
    int loadIntoNewLevel(const std::string& url, const UrlRequester* requester);
    size_t detachedMovieCount() const { return detachedMovies_.size(); }
    // The identity a movie's code acts under for its URL checks (the root
    // content's for a movie known by no URL).
    ContentSecurity movieSecurity(const ScriptPlayer* movie) const;
    // Whether the administrator's "DisableDeviceFontEnumeration" keeps the
    // device fonts from content of the sandbox (application and runtime
    // content always sees them).
    bool isDeviceFontEnumerationDisabled(int sandbox) const;
    // The configuration's "LocalFileReadDisable" keeps the requester's
    // requests off file URLs (never the application's or trusted runtime's).
    bool isLocalFileRequestRefused(const std::string& url, const UrlRequester* r) const;
    // Whether the administrator's "FullScreenDisable" (plain full screen)
    // or "FullScreenInteractiveDisable" keeps the caller out of full screen;
    // application and runtime-trusted callers are never kept out.
    bool isFullScreenDisabled(const UrlRequester* requester, bool interactive) const;
    // A load into level 0 (the new root's bytes, already read whole) or,
    // with no bytes, an unload of level 0: done when the tick that asked
    // ends, where no stream of the old content is reporting and no script
    // holds its objects.
    void replaceRootAfterTick(std::vector<uint8_t> bytes, std::string url);
    // A movie that goes takes with it the objects of the stage's tree that
    // show characters other movies imported from it.
    void movieCharactersGone(ScriptPlayer* user, ScriptPlayer* owner) override;
    const std::string& rootUrl() const { return rootUrl_; }
    // The root movie is remote content from a host inside the maker's
    // domain (the vendorDomainSuffix setting): it unlocks the maker's
    // diagnostics, such as the codec line of render-state events.
    bool isRootFromVendorSite() const;
    // Render-state events carry a codec line: the root comes from the
    // maker's domain and is of SWF 13 on.
    bool givesCodecInfo() const;
    // The last path component of the root URL, "Unknown" when there is none.
    std::string rootMovieName() const;

    // ---- Frame cycle ------------------------------------------------------------
    // One tick. tickKind 1: a frame plays only when its time has come; any
    // other kind plays one whenever playing is allowed.
    void doPlay(int tickKind = 1, bool markEnter = false);
    // The first frame timing of the content (called once the movie is ready).
    void startPlayback();
    bool startFrameTimerIfReady();
    // Renders every display list (the views draw here once they exist).
    virtual void renderAll();
    // updateAfterEvent: the stage is drawn as soon as the handling of the
    // current input or timer event ends.
    void requestUpdateAfterEvent() { updateAfterEvent_ = true; }
    bool updateAfterEventRequested() const { return updateAfterEvent_; }
    // Called when an input or timer event has been handled: renders when one
    // of its handlers asked for it, and clears the request either way.
    void renderAfterEvent();
    // The event-driven frame step of input handlers: the clip event goes to
    // every timeline; when a timeline answers with a wanted bit, a tick runs
    // at once. Answers whether any timeline took the event.
    bool eventFrameStep(uint32_t clipEvent, int wanted);
    // Frame interval of the root movie in ms (0 without a movie).
    double frameInterval() const;
    int framesPlayed() const { return framesPlayed_; }
    int framesSkipped() const { return framesSkipped_; }
    double nextFrameTime() const { return nextFrameTime_; }
    bool playbackReady() const { return playbackReady_; }
    bool frameTimerRunning() const { return frameTimerRunning_; }
    int doPlayDepth() const { return doPlayDepth_; }
    void setFrameHold(uint16_t count);
    int frameSkipInterval() const { return frameSkipInterval_; }
    int renders() const { return renders_; }
    uint16_t frameHoldCount() const { return frameHoldCount_; }

    // ---- The player thread ----------------------------------------------------------
    // The action phase of a frame: on the player's worker thread when it
    // runs (the caller waits), else here.
    void doActions(int flag);
    // The phase itself, on whichever thread runs it.
    void runActionPhase(int flag);
    DoActionsManager& actionsManager() { return *actionsManager_; }
    // Runs `work` on the player thread and answers its result.
    template <typename F>
    auto onPlayerThread(F&& work) -> decltype(work());
    bool actionsOnWorker() const { return actionsOnWorker_; }

    // ---- Clock --------------------------------------------------------------------
    PlayerClock& clock() const { return *clock_; }
    double currentTimeMs() const override { return clock_->nowMs(); }
    // 24 at first; the platform lowers it at start-up for the root movie's
    // SWF version and the application descriptor's namespace.
    int32_t apiVersion() const override { return apiVersion_; }
    bool useFloatMatrices() const override { return contentSwfVersion() >= 8; }
    void lowerApiVersion(int32_t version) {
        if (version < apiVersion_) apiVersion_ = version;
    }

    // ---- Pause, resume, throttle, frame clock ------------------------------------
    void pause();
    void resume();
    // Decoded images and what the view's renderer keeps for drawing go;
    // they are made again when next drawn.
    void releaseRenderResources();
    bool isPaused() const { return paused_; }
    void throttle();
    void unthrottle();
    bool isThrottled() const { return throttled_; }
    int startFrameClock(int intervalMs);
    void stopFrameClock();
    int frameTimerRate() const { return frameTimerRate_; }

    // ---- Content errors, quit, shutdown ------------------------------------------
    void setContentInvalid() override;
    bool contentInvalid() const { return contentInvalid_; }
    // Tells the host "SVCommand:quit" once and unloads the root content.
    void quitCheck();
    void unloadRootContent();
    void shutdown();
    bool isShutDown() const { return shutDown_; }
    // The root of a child movie a Loader is still feeding before its first
    // frame made it content: nothing else owns it, so the player deletes the
    // ones it still holds when its content goes (an unload of the root
    // content, the shutdown). Released once placed, and by its destructor.
    void holdLoadingMovie(SObject* root);
    void releaseLoadingMovie(SObject* root);
    size_t loadingMovieCount() const { return loadingMovies_.size(); }

    // ---- URLs, access and navigation -------------------------------------------------
    // Resolves a URL text against the requester's URL, or the player's base
    // when there is no requester (or every URL resolves against the root).
    UrlResolution resolveUrl(const std::string& url, const UrlRequester* requester) const;
    const UrlResolution& baseUrl() const { return baseUrl_; }
    bool isTrustedContext(const UrlRequester* requester) const;
    // 0 "all", 1 "internal", 2 "none".
    int allowNetworking() const { return allowNetworking_; }
    void setAllowNetworking(int mode) { allowNetworking_ = mode >= 0 && mode <= 2 ? mode : 2; }
    // 0 unset, 1 "always", 2 "never", 3 "sameDomain".
    int allowScriptAccess() const { return allowScriptAccess_; }
    void setAllowScriptAccess(int mode) { allowScriptAccess_ = mode >= 0 && mode <= 3 ? mode : 2; }
    const char* allowNetworkingName() const;
    const char* allowScriptAccessName() const;
    void setUserEvent(bool on) { userEvent_ = on; }
    bool inUserEvent() const { return userEvent_; }
    // Security and loading warnings meant for a connected debugger.
    void reportDebuggerWarning(const std::string& url, const std::string& contextUrl, int id);
    void warning(int number, const std::string& first, const std::string& second) override;
    const std::vector<std::string>& debuggerWarnings() const { return warnings_; }
    // Queues a request for the next frame phase; false when refused at queueing.
    bool queueUrlRequest(std::unique_ptr<URLRequest> request);
    // Where a request goes: dropped, a recorded browser navigation, or a load.
    void routeUrlRequest(URLRequest& request);
    bool canScriptHostPage(const UrlRequester* requester, bool forSelfWindow);
    // Whether the requester may script the player's container (host
    // commands, the external interface): by the allowScriptAccess mode and
    // the sandboxes of the requester and of the player's own content.
    bool canScriptContainer(const UrlRequester* requester);
    bool isNavigationSchemeAllowed(const std::string& url, const UrlRequester* requester, bool inUserEvent) const;
    std::string uniqueWindowName(const std::string& windowName);
    // The movie a target path or level names (only the root exists for now).
    PlayerMovie* findTargetMovie(const std::string& target) const;
    // The SWF version that governs script behaviour (the root movie's).
    int contentSwfVersion() const;
    // Loads asked of the player that the loader has not started (level and
    // target loads wait for the movie loader's URL streams).
    const std::vector<std::string>& pendingLoads() const { return pendingLoads_; }

    // ---- Load streams ----------------------------------------------------------------
    // What a player load's URL stream reports, on the player thread. Open
    // answers 1 when the stream has a target movie, 0 when the request was
    // dropped (it is then marked done).
    virtual int onStreamOpened(PlayerStream& stream);
    void onStreamData(PlayerStream& stream, const uint8_t* bytes, size_t length);
    // The default hands the bytes to the target movie.
    virtual void deliverStreamData(PlayerStream& stream, const uint8_t* bytes, size_t length);
    void onStreamLength(PlayerStream& stream, int64_t totalBytes);
    void onStreamClosed(PlayerStream& stream);
    // The default ends the target's stream and finishes its load as successful.
    virtual void onStreamFinished(PlayerStream& stream);
    void onStreamFailed(PlayerStream& stream);
    // Starts a player load's URL stream through the stream service (the
    // player's own, else the process-wide one). The player services it from
    // its network pump until it is done. Null: no service, a file URL while
    // local files may not be read, or the transfer did not start.
    PlayerStream* startUrlStream(PlayerStreamRequest request);
    // A load into a target: an over-long URL (4095 bytes or more) is
    // ignored; the URL is resolved against the requester (the player's base
    // without one) before the stream starts.
    static constexpr size_t kMaxLoadUrl = 4094;
    PlayerStream* loadUrl(const std::string& url, PlayerStreamRequest request, const UrlRequester* requester);
    void setStreamService(PlayerStreamService* service) { streamService_ = service; }
    // The policy-file check of a legacy load that asked for one (its stream
    // service's; see PlayerStreamService::policyCheck), and its answer.
    int32_t policyCheck(const std::string& url, const ContentSecurity& requester,
                        const std::string& headerText = std::string(), bool forData = true);
    // A navigation that sends custom headers or a multipart body: held until
    // the target's policy files grant them to `requester`, then queued; any
    // other answer drops it.
    void authorizeNavigation(std::unique_ptr<URLRequest> request, const ContentSecurity& requester, bool multipart);
    int32_t policyAnswer(int32_t id);
    // A policy file legacy content names, handed to the stream service.
    void loadPolicyFile(const std::string& url, const ContentSecurity& requester);
    // Streams still running (those the pump has not dropped).
    size_t activeStreams() const { return streams_.size(); }
    // Services every running stream and drops those that are done; answers
    // the results handled. The network pump of each tick runs it.
    size_t pumpStreams();
    void setLocalFileReading(bool allowed) { localFileReading_ = allowed; }
    static const char* defaultUserAgent();
    // A target movie for a request's target value (variables loads).
    virtual StreamTargetMovie* newTargetMovie(PlayerStream& stream) { return stream.makeTargetForValue(); }
    // The remoting connections, in the order they were made.
    void addNetConnection(RemotingConnection* connection);
    void removeNetConnection(RemotingConnection* connection);
    size_t netConnectionCount() const { return netConnections_.size(); }

    // ---- Script limits and small policies ------------------------------------------
    virtual int defaultScriptTimeout() const { return 15000; }
    int scriptTimeout();
    // Below 1: the default; capped at 60000; a positive "ScriptStuckTimeout" wins.
    void setScriptTimeout(int ms);
    // Whether content of the root movie's version may make a bitmap this size.
    virtual bool validateBitmapSize(int width, int height) const;
    virtual int bitmapSizeLimit() const;
    // Nested; the first stops the frame clock, the last starts it again.
    void enterModalDialog();
    void leaveModalDialog();
    int modalDialogDepth() const { return modalDepth_; }
    static bool parseBooleanOption(const std::string& text);

    // ---- Services ------------------------------------------------------------------
    MessageQueue& messages() { return *messageQueue_; }
    URLRequestQueue& urlRequests() { return *urlRequests_; }
    // The legacy script model the frame cycle drives (not owned; null for none).
    void setLegacyScriptSide(LegacyScriptSide* side) { legacyScript_ = side; }
    LegacyScriptSide* legacyScriptSide() const { return legacyScript_; }
    // With a factory, the first legacy movie that starts makes the side the
    // player owns (freed when the player shuts down).
    void setLegacyScriptFactory(LegacyScriptFactory factory) { legacyFactory_ = factory; }
    void movieStarted(ScriptPlayer* movie) override;
    SettingsManager* settings() { return settings_.get(); }
    // The signed library cache, made on first need (null without a cache
    // folder). Its limit follows the configuration, else the user setting
    // "secureCrossDomainCacheSize".
    AssetCache* assetCache();
    // Evicts libraries until the cache is within its limit; the size left.
    int64_t trimAssetCache();
    const PlayerSettings& config() const { return config_; }
    QzGC::GC* gc() const { return gc_; }
    TelemetryConnection* telemetry() const { return config_.telemetry; }
    // Told of the stage paints' rows while a script sampler runs (null:
    // nobody; not owned: its owner clears it before it goes).
    RPaintSampler* paintSampler() const { return paintSampler_; }
    void setPaintSampler(RPaintSampler* sampler) { paintSampler_ = sampler; }
    bool telemetryActive() const { return config_.telemetry && config_.telemetry->isConnected(); }
    void enableTelemetry(const uint8_t* digest) override {
        if (telemetryActive()) config_.telemetry->enableTelemetryTag(digest);
    }
    void enableDebugger(ScriptPlayer* movie, const std::string& password) override;

    // ---- Platform operations (the host's player subclass answers these) --------
    // Starts the host frame timer; 1 when it runs.
    virtual int startFrameTimer(int /*intervalMs*/, int /*tolerance*/) { return 1; }
    virtual void stopFrameTimer() {}
    // A command to the host ("SVCommand:quit" and the other "SVCommand:" texts).
    virtual void hostCommand(const std::string& command);
    // A host command the URL request queue delivers: "SVCommand:" and its
    // name (any letter case), with its argument text. It is told to the host
    // (hostCommand) and what this player does with it is done: "allowscale"
    // picks the default or the no-scale mode, "showmenu" the context-menu
    // state, "fullscreen" and "trapAllKeys" change nothing; "quit" and
    // "exec" (no program is ever run) are not taken. True when taken.
    virtual bool handleHostCommand(const std::string& url, const std::string& argument);
    // A navigation: recorded and reported on this host, never opened. The
    // data is the request's body (empty for a GET, whose data is in its URL).
    virtual void navigateToUrl(const std::string& url, const std::string& window, const std::string& data);
    // The native URL a navigation opens in place of an application URL
    // ("app:/", "app-storage:/"); false: the URL is opened as it is.
    virtual bool mapApplicationUrl(const std::string& url, std::string& mapped) {
        (void)url;
        (void)mapped;
        return false;
    }
    // Called between frame phases (script hook of the platform).
    virtual void frameHook() {}
    // Whether a tick may run at all (the platform's own gate).
    virtual bool tickAllowed() { return true; }
    // Wakes the main thread to deliver queued messages (the application
    // delegate while the frame timer runs, a one-shot main-thread service
    // otherwise). The host's player subclass forwards it to its run loop.
    virtual void wakeMainThread(bool frameTimerRunning);
    int wakeRequests() const { return wakeRequests_; }
    // Kind 1 (and 2, the periodic one) writes the status line to
    // "playerstats.txt" in the data folder.
    virtual void logPlayerStatus(int kind);
    const FrameStatistics& statistics() const { return *stats_; }
    FrameStatistics& statistics() { return *stats_; }
    int tickTime() const { return tickTime_; }
    // A log line of the player (ends in "\r\n").
    virtual void logLine(const std::string& line);
    const std::vector<std::string>& hostCommands() const { return hostCommands_; }
    const std::vector<std::string>& navigations() const { return navigations_; }
    const std::vector<std::string>& logLines() const { return logLines_; }

    // ---- Display list and MovieHost ----------------------------------------------------
    DisplayList* mainDisplayList() const;
    // Every display list of the player (the main one and those of native
    // windows), newest first; a list joins when made and leaves before it
    // goes. Null once the player has shut down.
    DisplayListManager* displayLists() const { return displayLists_.get(); }
    // The list of the player that shows the object (it or an ancestor is a
    // list's root); null when it is on none of the player's lists.
    DisplayList* displayListOf(const SObject* object) const;
    // Children of the root movie's timeline root (depth 0 under the stage).
    int displayedObjects() const;
    // The stage layout: scale mode and alignment bits (StageLayout.h), and
    // the view's size in pixels; the view matrix follows them.
    void setStageLayoutFlags(int32_t flags);
    int32_t stageLayoutFlags() const { return stageLayoutFlags_; }
    // The aspect ratio the platform keeps the stage to: 0 none, 1 portrait,
    // 2 landscape (a platform's player answers it with its orientation).
    virtual int32_t stageAspectRatio() const { return 0; }
    // Recomputes the main list's view matrix for a view of width x height
    // pixels over the root movie's frame; true when it changed.
    bool layoutStageView(int32_t width, int32_t height);
    // The stage size script reads, in pixels (0 x 0 before the first
    // layout): the movie's, or the view's in "noScale". A layout that
    // changes a view-following size has the script side send "resize".
    int32_t reportedStageWidth() const { return stageWidth_; }
    int32_t reportedStageHeight() const { return stageHeight_; }
    // The reported size, the root movie's before the first layout.
    bool stagePixelSize(double& width, double& height) const override;
    // The frame rate script set on the stage (clamped to 0.01 ... 1000);
    // it replaces the root movie's until the root content goes. The frame
    // clock restarts at the new interval when it was running.
    void setScriptFrameRate(double rate);
    // The frame rate playing now: script's, else the root movie's (0 without).
    double playingFrameRate() const;
    // The stage's rendering quality word: level in bits 0-2, automatic
    // bit 3, best bit 4, linear bit 5 (HIGH by default).
    int32_t stageQuality() const { return stageQuality_; }
    void setStageQuality(int32_t word);
    // A quality by its name ("LOW" ... "16X16LINEAR", any letter case);
    // false, changing nothing, for a name outside the table.
    bool setQualityByName(const std::string& name);
    // The host's zoom of the main view: a rectangle of the root movie in
    // twips shown in place of its frame (empty: not zoomed). zoomBy scales
    // the part now shown about its centre by a 16.16 factor (0x8000 halves
    // it: zooms in); zoom100 shows the movie at its own size ("noScale");
    // homeView drops the zoom and turns "noScale" back into "showAll".
    const SRECT& zoomRect() const { return zoomRect_; }
    void zoomBy(int32_t factor);
    void zoom100();
    void homeView();
    // The root movie's timeline (null before it is loaded).
    ScriptThread* rootTimeline() const;
    // Moves the root timeline to a zero-based frame; unless the player is
    // held inside script by its debugger, the frame's queued actions run
    // now and the stage is redrawn.
    void gotoFrame(int32_t frame);
    // Whether the host shows its default context menu ("SVCommand:showmenu").
    bool showDefaultContextMenu() const { return showDefaultContextMenu_; }
    void setShowDefaultContextMenu(bool on);
    // Full screen: whether the embedding permits it (plain, interactive),
    // the interactive permission once used, and the source rectangle in
    // pixels (empty: the whole stage).
    bool allowsFullScreen() const { return allowFullScreen_ || allowFullScreenInteractive_; }
    bool allowsFullScreenInteractive() const { return allowFullScreenInteractive_; }
    void setFullScreenPermissions(bool plain, bool interactive)
    {
        allowFullScreen_ = plain;
        allowFullScreenInteractive_ = interactive;
    }
    bool fullScreenInteractiveUsed() const { return fullScreenInteractiveUsed_; }
    void markFullScreenInteractiveUsed() { fullScreenInteractiveUsed_ = true; }
    const SRECT& fullScreenSourceRect() const { return fullScreenSourceRect_; }
    void setFullScreenSourceRect(const SRECT& r) { fullScreenSourceRect_ = r; }
    SObject* placeObject(SObject* parent, const PlaceRecord& record) override;
    SObject* modifyObject(SObject* parent, const PlaceRecord& record) override;
    void removeObject(SObject* parent, int32_t depth) override;
    void setTabIndex(SObject* parent, int32_t depth, int32_t index) override;
    void setScriptLimits(int maxRecursion, int timeoutMs) override;
    // The movie's ScriptLimits (0: none given).
    int maxRecursion() const { return maxRecursion_; }
    int scriptTimeoutMs() const { return scriptTimeoutMs_; }
    int movieScriptTimeoutMs() const override;
    void setBackgroundColor(uint32_t argb, int priority) override;
    void beginRewind(SObject* root) override;
    void endRewind(SObject* root) override;
    bool isAborting() const override { return aborted_; }
    // Every timeline of the player (the root movie's and those of sprites).
    void registerTimeline(ScriptThread* timeline) override;
    // The action lists clip events queue on; the action phase takes them
    // (the runtime runs no legacy bytecode, so their blocks are dropped).
    PlayerActionLists* actionLists() override { return &actionLists_; }
    void attachLegacyClass(SObject* clip) override;
    void unregisterTimeline(ScriptThread* timeline) override;
    void forgetTimelinesOf(ScriptPlayer* movie) override;
    // The debugger tracks the movies that load and go.
    void loadCompleted(ScriptPlayer* movie, bool ok) override;
    void movieDestroyed(ScriptPlayer* movie) override;
    size_t timelineCount() const { return timelines_.size() - timelineHoles_; }
    StageDisplay* stageDisplay() const { return stage_.get(); }
    MovieScriptHost* scriptHost() override { return scriptHost_; }
    bool makesLegacyTextImages() const override { return legacyScript_ && legacyScript_->makesTextImages(); }
    // The script side (the bridge sets it; none until then).
    void setScriptHost(MovieScriptHost* host) { scriptHost_ = host; }

    // ---- Small services -------------------------------------------------------------
    // The window the player shows in (null: headless) and its host view.
    virtual PlayerWindow* window() const { return window_; }
    void setWindow(PlayerWindow* window) { window_ = window; }
    // The host view of the stage (the host's player may keep its own when it
    // has no window); null: none.
    virtual View* windowHost() const;
    // Full screen of a host window that has no view yet (content that asks
    // before the host made it): the host's state, and a request to it.
    virtual bool hostFullScreen() const { return false; }
    virtual void requestHostFullScreen(bool /*on*/) {}
    // The host's input of the stage, made now when the host makes it on
    // demand (content that drags or moves focus before the first input
    // event); null: the host has none.
    virtual InputController* stageInput() { return nullptr; }
    // The display list the window's view shows (null without window or view).
    DisplayList* windowId() const;
    // The Mouse show and hide of script; answers whether the cursor was
    // visible before. A hide while hides are deferred only becomes pending.
    bool setMouseVisible(bool show);
    bool cursorHidden() const { return cursorHidden_; }
    bool cursorHidePending() const { return pendingHide_; }
    void setCursorHideDeferred(bool on) { hideDeferred_ = on; }
    // The platform's cursor operation: `kind` is the visibility (1 shown)
    // without a window, else the cursor kind the window computes.
    virtual void platformSetCursor(int /*kind*/) {}
    // The object key handling gives focus to once it can; cleared when the
    // object leaves the main display list.
    SObject* pendingFocus() const;
    void setPendingFocus(SObject* object) { pendingFocus_ = object; }
    // Host events nest (a modal loop inside an event); nothing renders while
    // one is open. Flag 1 closes one, any other flag opens one.
    void adjustEventNesting(int flag);
    int eventNesting() const { return eventNesting_; }
    // Sound channels that finished on the mixer's thread, handed to the
    // player thread (last in, first out).
    struct CompletedSound {
        CompletedSound* nextCompleted = nullptr;
    };
    void addCompletedSound(CompletedSound* channel);
    CompletedSound* takeCompletedSound();
    // The mixer the host installed for the timelines' sounds (null: silent).
    void setSoundMixer(MovieSoundMixer* mixer) { soundMixer_ = mixer; }
    MovieSoundMixer* soundMixer() override { return soundMixer_; }
    int32_t soundBufferTime() const override { return soundBufferTime_; }
    void setSoundBufferTime(int32_t seconds) override { soundBufferTime_ = seconds; }
    // Script text a movie reset hands over; kept until the player goes.
    void addDeadScript(std::string text) { deadScripts_.push_front(std::move(text)); }
    const std::forward_list<std::string>& deadScripts() const { return deadScripts_; }
    // Redraw regions: switching them off redraws everything once.
    void setShowRedrawRegions(bool on);
    bool showRedrawRegions() const { return showRedrawRegions_; }
    void setRedrawRegionColor(uint32_t argb) { redrawRegionColor_ = argb; }
    uint32_t redrawRegionColor() const { return redrawRegionColor_; }
    void setExecuteInBackground(bool on) { executeInBackground_ = on; }
    bool executeInBackground() const { return executeInBackground_; }
    // The keyboard the host offers (1 alphanumeric) and whether it is a soft one.
    virtual int physicalKeyboardType() const { return 1; }
    virtual bool hasVirtualKeyboard() const { return false; }
    void markScriptFileManagerReady() { scriptFileManagerReady_ = true; }
    bool scriptFileManagerReady() const { return scriptFileManagerReady_; }
    // A text of the host's language for an id; this host has none.
    virtual void localizedString(int /*id*/, std::string& out) const { out.clear(); }
    virtual void updateIdleTimer() {}
    virtual void finishConstruction() {}
    // The one cached surface device-font text is drawn on: null while it is
    // in use; remade when it was made for another view, is too small, or of
    // another mode. At least 256 pixels wide.
    struct TextSurface {
        const View* view = nullptr;
        int32_t width = 0, height = 0;
        int mode = 0;
        std::vector<uint32_t> pixels;
        int32_t clipWidth = 0, clipHeight = 0; // the rectangle asked for
    };
    TextSurface* acquireTextSurface(const View* view, int32_t width, int32_t height, int mode);
    void releaseTextSurface() { textSurfaceInUse_ = false; }
    // What the bitmap cache may do with the surface: drop it while unused.
    bool purgeTextSurface();
    int textSurfacesMade() const { return textSurfacesMade_; }

    // ---- The debugger's connection settings --------------------------------------------
    // What decides whether the debugger offers its connection prompt, kept
    // in the settings store under "localhost", "dontShow",
    // "listenForConnection", "machine" and "port".
    struct DebuggerSettings {
        bool localhost = false, dontShow = false, listenForConnection = false;
        std::string machine;
        int port = 0;
    };
    void readDebuggerSettings(DebuggerSettings& out);
    // The host's debugger dialogs: a debugger host the user gives (none:
    // no dialog or no answer), and one connection accepted on the address
    // and port in listen mode (-1: none, or the wait ran out).
    virtual std::optional<std::string> askDebuggerHost() { return std::nullopt; }
    virtual int listenForDebugger(const std::string& /*host*/, int /*port*/) { return -1; }
    // Nothing without a settings store.
    void writeDebuggerSettings(const DebuggerSettings& settings);

    // ---- Stage, movies and lists that go ----------------------------------------------
    // The main list's root gives up its script object (the stage object is
    // unbound from it); nothing without one.
    void detachStage();
    // A movie goes: its interval timers, its listeners on every list's
    // frame-event lists and what the script side keeps of it (listener
    // lists, connections) are dropped.
    void forgetMovie(ScriptPlayer* movie);
    // The list leaves the player: off its set of lists, the player's window
    // cleared when it showed the list, and the list detached.
    void removeDisplayList(DisplayList* list);
    // Hands the list's window the caret of its focused editable field and
    // the field's bounds, in stage twips (the caret's box, else the field's
    // width at its top and bottom); false when nothing was handed.
    bool revealFocusedTextCaret(DisplayList& list);
    // The pointer (stage pixels) in the own pixels of every text field of
    // the main list that has a style sheet, for the styles of the links
    // under it. Answers the number of fields told.
    int forwardMouseToTextFields(double stageX, double stageY, bool buttonDown = false);
    // The application descriptor's depth-and-stencil value (-1: none given).
    void setDepthAndStencil(int value) { depthAndStencil_ = value < 0 ? -1 : value != 0; }
    int depthAndStencil() const { return depthAndStencil_; }
    // Whether a surface of the requested depth and stencil may be made: only
    // code with the descriptor switch on, under a descriptor that gave a
    // value, must ask for that value.
    bool checkDepthAndStencil(bool requested) const;
    // What the external interface keeps for the player, made on first use.
    // This host has no page to call: the interface stays unavailable.
    struct ExternalInterfaceData {
        bool available = false;
        int32_t marshallExceptions = 0;
        CorePlayer* player = nullptr;
        void* callbacks = nullptr;
        void* client = nullptr;
    };
    ExternalInterfaceData& externalInterfaceData();
    // The detector of network changes, made by the installed factory and
    // started once on first request; null without a factory.
    NetworkDetector* networkDetector();
    // The detector when one was made (none is made here).
    NetworkDetector* startedNetworkDetector() const { return networkDetector_.get(); }
    // The player's shared objects, in the order they were made.
    SharedObjectList& sharedObjects() { return sharedObjects_; }

    // ---- Platform parts ---------------------------------------------------------------
    ComponentFactory& componentFactory() const { return *componentFactory_; }
    // Replaces the factory (the old one is deleted); null restores this host's.
    void setComponentFactory(std::unique_ptr<ComponentFactory> factory);
    // Made by the factory on first request.
    DragManager& dragManager();
    // A native window over `list`: the factory makes the view, then the
    // window; the player keeps both and the first becomes its window.
    PlayerWindow* makeNativeWindow(DisplayList& list);
    // Binds a new window and its view to the list the view shows.
    void attachNewWindow(PlayerWindow* window, View* view, DisplayList& list);
    // The display list a view of this player was made for (null: none).
    DisplayList* viewList(const View* view) const;
    size_t nativeWindowCount() const { return nativeWindows_.size(); }
    // The player's cache of gradient ramps, shared by the fill colours of its
    // paints: a gradient drawn by many objects or frames builds its ramp once.
    GradRampHashTable& rampCache() { return *rampCache_; }
    // The player's purgeable bitmap cache: its decoded images, aged by its
    // frames and given back when it pauses (other players keep theirs).
    BitmapCache* bitmapCache() override { return bitmapCache_.get(); }
    // The shared ramp for the key (one more use), or null without memory.
    GradRampEntry* acquireGradientRamp(const GradientRampKey& key);
    void releaseGradientRamp(GradRampEntry* entry);
    // The debugger agent (none without a remote debugger).
    void setDebuggerAgent(PlayerDebuggerAgent* agent) { debuggerAgent_ = agent; }
    PlayerDebuggerAgent* debuggerAgent() const { return debuggerAgent_.get(); }
    // ---- The debugger halt ------------------------------------------------------------
    // A halt request stops the player at its next opportunity (the script
    // core's next line or method entry); the halt loop serves the debugger
    // until a release or an end lets the player run on.
    void requestDebuggerHalt() { haltRequested_ = true; }
    bool debuggerHaltRequested() const { return haltRequested_; }
    void clearDebuggerHaltRequest() { haltRequested_ = false; }
    void releaseDebuggerHalt(bool resume) {
        haltRequested_ = false;
        if (resume && halted_) halted_ = false;
    }
    void endDebuggerHalt() { halted_ = false; }
    bool debuggerHalted() const { return halted_; }
    void enterDebuggerHalt();

    // ---- Memory status ---------------------------------------------------------------
    void memoryStatusChange(QzGC::MemoryStatus oldStatus, QzGC::MemoryStatus newStatus) override;

protected:
    bool purgePending() const { return purgeRequested_; }
    // Frame-cycle pieces (CorePlayerFrame.cpp).
    bool enterFrameWork();
    bool networkPump(int tickKind);
    void framePhases();
    void renderStep();
    void computeNextFrameTime();
    void reviewAdaptiveLimit();
    void dispatchThrottleEvents();

private:
    RPaintSampler* paintSampler_ = nullptr;
    void construct();
    void createDisplayList();
    void clearDisplayList();
    void releaseDisplayList();
    void advanceTimelines();
    // Stream-sound pacing (CorePlayerSoundPacing.cpp).
    bool paceByStreamSound();
    bool streamSoundHolds(ScriptThread* timeline);
    RemotingConnection* remotingConnectionFor(const PlayerStream& stream) const;
    void tickBody(int tickKind, bool markEnter);
    // Imported movies (CorePlayerImports.cpp).
    struct DetachedMovie {
        int level = -1;
        std::unique_ptr<ScriptPlayer> movie;
    };
    std::vector<DetachedMovie> detachedMovies_;
    int importLevelCounter_ = 0;
    struct ImportPermission {
        ScriptPlayer* importer = nullptr;
        int32_t check = 0; // the policy check's id
    };
    std::vector<ImportPermission> importPermissions_;
    void pollImportPermissions();
    void unloadDetachedMovies();

    PlayerSettings config_;
    PlayerClock* clock_ = nullptr;
    QzGC::GC* gc_ = nullptr;
    bool ownsGc_ = false;
    MovieScriptHost* scriptHost_ = nullptr;

    std::vector<ScriptThread*> timelines_;
    // Where each timeline is in timelines_, and how many slots are empty.
    std::unordered_map<const ScriptThread*, size_t> timelineIndex_;
    size_t timelineHoles_ = 0;
    void compactTimelines();
    bool actionListsHoldEntries() const;
    bool walkingTimelines_ = false;
    std::vector<SObject*> loadingMovies_;
    int32_t stageLayoutFlags_ = 0;
    double scriptFrameRate_ = 0;
    int32_t stageQuality_ = 2;
    int32_t apiVersion_ = 24;
    bool showDefaultContextMenu_ = true;
    bool allowFullScreen_ = true, allowFullScreenInteractive_ = true, fullScreenInteractiveUsed_ = false;
    SRECT fullScreenSourceRect_{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SRECT zoomRect_{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    // Zooms to a rectangle of the given size about a centre, kept inside the frame.
    void zoomTo(int32_t width, int32_t height, int32_t centerX, int32_t centerY);
    // The root movie's frame rectangle in twips (the view's size without one).
    SRECT layoutFrameRect() const;
    int32_t viewWidth_ = 0, viewHeight_ = 0;
    int32_t stageWidth_ = 0, stageHeight_ = 0;
    // Before the stage: the lists leave the manager as they go.
    std::unique_ptr<DisplayListManager> displayLists_;
    std::unique_ptr<StageDisplay> stage_;
    std::unique_ptr<PlayerMovie> rootMovie_;
    std::string rootUrl_;

    std::unique_ptr<MessageQueue> messageQueue_;
    std::unique_ptr<URLRequestQueue> urlRequests_;
    LegacyScriptSide* legacyScript_ = nullptr;
    LegacyScriptFactory legacyFactory_ = nullptr;
    std::unique_ptr<LegacyScriptSide> ownedLegacyScript_;
    std::unique_ptr<SettingsManager> settings_;
    std::unique_ptr<AssetCache> assetCache_;
    std::unique_ptr<FrameStatistics> stats_;

    // Frame timing.
    double nextFrameTime_ = 0, frameDueTime_ = 0;
    int tickTime_ = 0, framesDue_ = 0;
    int lastFrameTime_ = 0, lastRenderTime_ = 0;
    int16_t frameSkipLevel_ = 8;
    int frameSkipInterval_ = 0, nextSkipReview_ = 0;
    int frameTimerRate_ = 0;
    int frameTimerStarts_ = 0;
    bool playbackReady_ = false, frameTimerRunning_ = false;
    int framesPlayed_ = 0, framesSkipped_ = 0, renders_ = 0;
    int doPlayDepth_ = 0;
    struct RootChange {
        bool due = false;
        std::vector<uint8_t> bytes;
        std::string url;
    } rootChange_;
    void runRootChange();
    uint16_t frameHoldCount_ = 0, frameHoldLimit_ = 256;
    bool frameHoldOverflow_ = false;
    int eventSuppressCount_ = 0, dispatchSuppressCount_ = 0;
    bool enterFrameSuppressed_ = false, renderSuppressed_ = false;
    bool updateAfterEvent_ = false;
    int throttleState_ = 0, throttleRequest_ = 0;
    double throttleRate_ = 4;
    double creationTime_ = 0;
    RunningAverage frameIntervalAvg_, workTimeAvg_, renderTimeAvg_;
    double renderStartTime_ = 0;

    // State flags.
    bool paused_ = false, throttled_ = false;
    int maxRecursion_ = 0, scriptTimeoutMs_ = 0;
    bool firstFrameShown_ = false; // the root's first frame waits for its first tick
    // Atomic: a bitmap decode on a rasteriser thread may set it.
    std::atomic<bool> contentInvalid_{false};
    bool contentErrorReported_ = false;
    bool quitSent_ = false;
    bool shutDown_ = false, aborted_ = false, abortRequested_ = false;
    bool purgeRequested_ = false;
    bool heapListener_ = false;
    bool sawHeapAbort_ = false;

    std::vector<std::string> hostCommands_, navigations_, logLines_;
    std::atomic<int> wakeRequests_{0};
    int scriptTimeout_ = 0, modalDepth_ = 0;
    std::vector<std::string> warnings_, pendingLoads_;
    std::vector<std::pair<std::string, std::string>> windowNames_;
    uint32_t windowNameSeed_ = 0x9E3779B9u;
    UrlResolution baseUrl_;
    int allowNetworking_ = 0, allowScriptAccess_ = 0;
    bool userEvent_ = false, trustedCall_ = false;
    std::vector<RemotingConnection*> netConnections_;
    PlayerStreamService* streamService_ = nullptr;
    std::vector<std::unique_ptr<PlayerStream>> streams_;
    bool pumpingStreams_ = false, localFileReading_ = true;
    void closeStreams();
    PlayerWindow* window_ = nullptr;
    std::unique_ptr<ComponentFactory> componentFactory_;
    std::unique_ptr<DragManager> dragManager_;
    std::unique_ptr<DoActionsManager> actionsManager_;
    PlayerActionLists actionLists_;
    std::atomic<bool> actionsOnWorker_{false};
    DebuggerAgentRef debuggerAgent_;
    bool haltRequested_ = false;
    bool loadingRoot_ = false; // the root movie's first frame is being read
    PlayerMovie* rootInLoad_ = nullptr; // that movie, until it is the root
    bool halted_ = false;
    std::unique_ptr<GradRampHashTable> rampCache_;
    std::unique_ptr<BitmapCache> bitmapCache_;
    struct NativeWindow {
        std::unique_ptr<View> view;
        std::unique_ptr<PlayerWindow> window;
        DisplayList* list = nullptr;
    };
    std::vector<NativeWindow> nativeWindows_;
    void closeNativeWindows();
    bool cursorHidden_ = false, hideDeferred_ = false, pendingHide_ = false;
    SObject* pendingFocus_ = nullptr;
    int eventNesting_ = 0;
    std::mutex completedSoundsLock_;
    CompletedSound* completedSounds_ = nullptr;
    MovieSoundMixer* soundMixer_ = nullptr;
    ScriptThread* pacingTimeline_ = nullptr;
    int32_t soundBufferTime_ = 5; // SoundMixer.bufferTime, seconds
    int32_t soundSyncLag_[5] = {};
    int soundSyncIndex_ = 0;
    std::forward_list<std::string> deadScripts_;
    bool showRedrawRegions_ = false;
    uint32_t redrawRegionColor_ = 0xFFFF0000u;
    bool executeInBackground_ = false, scriptFileManagerReady_ = false;
    std::unique_ptr<TextSurface> textSurface_;
    int depthAndStencil_ = -1;
    std::unique_ptr<ExternalInterfaceData> externalInterface_;
    std::unique_ptr<NetworkDetector> networkDetector_;
    bool networkDetectorAsked_ = false;
    SharedObjectList sharedObjects_;
    bool textSurfaceInUse_ = false;
    int textSurfacesMade_ = 0;

    friend class MessageQueue;
    friend class DoActionsManager;
    friend struct FrameStatistics;
};

// ---- The player thread -----------------------------------------------------------
template <typename F>
auto CorePlayer::onPlayerThread(F&& work) -> decltype(work()) {
    return actionsManager_->call(std::forward<F>(work));
}

// ---- The guarded entry -----------------------------------------------------------

// Marks where per-entry work of the platform belongs; its steps do nothing.
class PlayerEntryScope {
public:
    explicit PlayerEntryScope(CorePlayer*) {}
};

template <typename F>
bool CorePlayer::enter(F&& work) {
    if (shouldAbort()) {
        abortPlayer();
        return false;
    }
    QzGC::EntryResult r = QzGC::guardedEntry([&] {
        QzGC::GCScopedEnter collector(gc_);
        PlayerEntryScope scope(this);
        try {
            work();
        } catch (const std::bad_alloc&) {
            // Native memory ran out under the entry: the same abort as when
            // the collector's heap runs out.
            if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap())
                heap->abortOutOfMemory();
            throw;
        }
    });
    return r == QzGC::EntryResult::kDone;
}

} // namespace coreplayer
