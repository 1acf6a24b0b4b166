// The platform player: the core player with the host's answers to its
// platform operations (frame timer, host commands, URLs, log lines, waking
// the main thread) and the entries through which host input reaches it.
#pragma once

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/display/ApplicationNatives.h"
#include "api/display/OrientationNatives.h"
#include "platform/host/ConfigFile.h"
#include "platform/host/DebuggerDialogs.h"
#include "platform/host/ConfigFile.h"
#include "platform/host/DeviceProfile.h"
#include "platform/host/InputScript.h"
#include "platform/host/NativeFontCache.h"
#include "player/CorePlayer.h"

namespace qelhost {
class HostRunLoop;
class HostEventLog;
} // namespace qelhost

namespace coreplayer {
class InputController;
class PlayerAvmCore;
class ScriptBridge;
} // namespace coreplayer

namespace qelapp {

class EGLDevice;
class CTGlobals;
class CTStandaloneViewController;

class CTPlayer : public coreplayer::CorePlayer,
                 public coreplayer::ApplicationHost,
                 public coreplayer::OrientationHost {
public:
    CTPlayer(const coreplayer::PlayerSettings& settings, qelhost::HostRunLoop& runLoop, qelhost::HostEventLog& events);
    ~CTPlayer() override;

    // Gives the player its script side (the console goes to the trace
    // sink); false when the script blocks cannot load.
    // Content sees the device of the profile through Capabilities.
    // A debugging player's script sampler may sample (sampling) and starts at
    // once (autoStartSampling) as the configuration says.
    // The configuration's VM settings reach the script core (avm).
    bool attachScript(bool debugger, const qelhost::DeviceProfile& device, bool sampling = true,
                      bool autoStartSampling = false, const qelhost::AvmCoreInitialSettings& avm = {});
    // The device's screen in points and its pixels per point (from the
    // profile script was attached with).
    void screenBounds(int32_t& width, int32_t& height, double& scale) const {
        width = screenWidthPoints_;
        height = screenHeightPoints_;
        scale = screenScale_;
    }
    // The script side of a frame once the root timeline has advanced, then
    // the timers due.
    void frameHook() override;

    // Heap-allocated players are destroyed by the host, not by themselves.
    void destroy() override {}

    int startFrameTimer(int intervalMs, int tolerance) override;
    void stopFrameTimer() override;
    void hostCommand(const std::string& command) override;
    void navigateToUrl(const std::string& url, const std::string& window, const std::string& data) override;
    // The URL the system is asked to open for a navigation with this data.
    static std::string externalUrl(const std::string& url, const std::string& data);
    // An application or storage URL opens as the file URL of what it names.
    bool mapApplicationUrl(const std::string& url, std::string& mapped) override;
    // Queued messages get a turn of the main run loop: a playing player's
    // requests are coalesced while one is pending and delivered within a
    // budget of its frame interval / 0.33; a player that is not playing
    // gets one delivery per request with an hour's budget (its whole queue).
    void wakeMainThread(bool frameTimerRunning) override;
    bool mainThreadServicePending() const { return asyncNotificationPending_; }
    void logLine(const std::string& line) override;
    void localizedString(int id, std::string& out) const override;
    void logPlayerStatus(int kind) override;
    // The audio session follows the mode: the host's event log tells it.
    void audioPlaybackModeChanged(int32_t mode) override;

    // Input from the window or the input script. The core's view takes
    // pointer, touch, key and gesture records once it has its input entries;
    // until then the host's event log is where they arrive, in order.
    void deliverInput(const qelhost::InputEvent& event);

    // The stage's input (pointer, touch, keys, gestures), made at first use
    // once the stage and the script side exist (null before); legacy clips
    // drag with its pointer. Inside the player's gate.
    coreplayer::InputController* stageInput();
    void releaseStageInput();

    // The application-active flag and the active state of Part of the shell.
    void setPlayerActive(bool active, bool notify);
    // Whether the root content asks for the slow frame clock while the
    // application is inactive (content of SWF 14 and later).
    bool slowClockWhileInactive();
    bool applicationActive() const { return applicationActive_; }
    void setApplicationActive(bool a) { applicationActive_ = a; }
    bool executeInBackground() const override { return executeInBackground_; }
    // The profile's screen; the application frame leaves out the status bar
    // (20 points at the top) unless it is hidden (full screen).
    bool mainScreen(coreplayer::MainScreen& out) const override;
    // Turning the switch off while a background task runs ends that task
    // (the delegate's hook).
    void setExecuteInBackground(bool on) override;
    // The system idle mode: the idle timer is enabled, then disabled again
    // while keep-awake is set; the host's event log tells each setting.
    bool keepAwake() const override { return keepAwake_; }
    void setKeepAwake(bool on) override;
    void setBackgroundSwitchedOff(std::function<void()> hook) { backgroundSwitchedOff_ = std::move(hook); }

    // The content's exit: the run ends after the running frame with its code.
    void applicationExit(int32_t code) override;
    void applicationExitAfterExiting(int32_t code) override;
    // Content has sent its own "exiting" for the exit it asked for.
    bool exitingDispatched() const { return exitingDispatched_; }
    std::optional<int32_t> exitRequested() const { return exitRequest_; }
    // One life-cycle event to the native application object of content
    // ("invoke", "suspend", "exiting", "status"), inside the script's guard:
    // a listener's error is reported, never thrown here. True when a
    // listener prevented the default.
    bool dispatchApplicationEvent(const char* type, const char* reason, const std::vector<std::string>& args = {});
    // "orientationChanging" (cancelable: true when a listener prevented
    // it) or "orientationChange" to the stage, with the stage's names of
    // the orientations before and after.
    bool dispatchStageOrientationEvent(const char* type, const char* before, const char* after);
    // "fullScreen" to the stage: the window entered or left full screen
    // later than content asked for it.
    void dispatchStageFullScreenEvent(bool on);

    // The stage's view (the stage view registers it while it has one): the
    // view content's display state and full-screen requests go to.
    void setStageView(coreplayer::View* view) { stageView_ = view; }
    coreplayer::View* windowHost() const override { return stageView_ ? stageView_ : CorePlayer::windowHost(); }

    // The window's view controller answers the stage's orientation
    // questions; without one the stage keeps what content set.
    void setViewController(CTStandaloneViewController* controller) { viewController_ = controller; }
    std::string stageOrientation() const override;
    std::string deviceOrientation() const override;
    bool autoOrients() const override;
    void setAutoOrients(bool on) override;
    void setStageOrientation(const std::string& name) override;
    void setStageAspectRatio(const std::string& name) override;
    int32_t stageAspectRatio() const override;
    // Full screen is the window's (its status bar hidden): the stage view's
    // requests go to the view controller, which may hold them back.
    bool hostFullScreen() const override;
    void requestHostFullScreen(bool on) override;

    // What the player debugger asks of the platform when no client is
    // reachable: a host to connect to (nothing: cancelled), or a connection
    // accepted in listen mode (-1: none). Answered by the host's setting.
    void setDebuggerAnswer(std::string answer) { debuggerAnswer_ = std::move(answer); }
    std::optional<std::string> askDebuggerHost() override;
    int listenForDebugger(const std::string& host, int port) override;
    bool inListenDialog() const { return inListenDialog_; }

    // The renderer the descriptor's render mode asks for: "gpu" (3) and
    // "direct" (4) get a GL display over an OpenGL ES 2 device when one can
    // be made, anything else (or no device) the software renderer (1). The
    // device made here is the first display's.
    int chooseRenderer(const std::string& renderMode, int32_t width, int32_t height);
    int rendererType() const { return rendererType_; }
    bool isGPURenderer() const { return rendererType_ == 3 || rendererType_ == 4; }
    // The device for a new GL display: the one chooseRenderer made, then
    // new ones.
    std::unique_ptr<EGLDevice> takeGLDevice(std::string& error);
    void releaseDisplayContext();

    // The native fonts of device-font text, kept for the player's life.
    qelhost::NativeFontCache& fontCache() { return fontCache_; }

    // One line of the content's trace output.
    using TraceSink = std::function<void(const std::string&)>;
    void setTraceSink(TraceSink sink) { traceSink_ = std::move(sink); }
    void traceLine(const std::string& text);
    // One line of an uncaught error's report (the player's error
    // reporter); without a sink of its own it goes where trace output goes.
    void setErrorSink(TraceSink sink) { errorSink_ = std::move(sink); }
    // The core's warnings (its log lines other than life events).
    void setWarningSink(TraceSink sink) { warningSink_ = std::move(sink); }
    void errorLine(const std::string& text);
    // A glue method of the script side called with string arguments inside
    // the script's guard: its answer as text, nothing when it threw or
    // answered no string.
    // A script block that runs in the root content's domain, before the
    // root movie's own blocks when queued before it loads.
    void queueRootScriptBlock(const std::vector<uint8_t>& abc, uint32_t flags, const std::string& name);
    // With `bytes`, one more argument follows the strings: the bytes as
    // UTF-8 text, decoded as ByteArray.readUTFBytes decodes them.
    std::optional<std::string> callGlueText(const char* method, const std::vector<std::string>& args,
                                            const std::vector<uint8_t>* bytes = nullptr);
    // The application's start (`paths`: the descriptor's path and last part,
    // the content folder's and its last part; `bytes`: the descriptor as the
    // host read it, or null). A plain descriptor's texts are taken here and
    // the script keeps its text, parsed as XML when content first asks for
    // it; any other goes through the script's own read and parse, which give
    // the errors. The answer is startApplication's: "id:" and the id's text,
    // or "error:" and why.
    std::optional<std::string> startApplication(const std::vector<std::string>& paths,
                                                const std::vector<uint8_t>* bytes);
    // The script side's core (null before attachScript).
    coreplayer::PlayerAvmCore* scriptCore();
    // Between frames: the script connections poll now (a socket had news),
    // their answers and statuses reaching script as in a frame's timer pass;
    // the legacy connections take theirs too.
    void pollNetConnections();
    // Timers faster than the frame rate run between frames too: when the
    // next of script's or legacy script's wants its pass (player ms; +inf
    // when none does), and that pass.
    double nextTimerWake();
    void runTimersBetweenFrames();
    // The input method's composition (selection begin and end within it)
    // and its confirmation, for a focused object that is no text field:
    // the script IME client it names takes them. False when none does.
    bool imeCompose(const std::string& text, int32_t selBegin, int32_t selEnd);
    bool imeConfirm(const std::string& text);
    // Once a tick, when the player watches the network (a connection
    // started, or content listens for "networkChange"): after a change the
    // native application hears "networkChange" and every connection of
    // script and of legacy script its network change (their statuses come
    // with their next poll).
    void serviceNetworkChange();

private:
    std::atomic<bool> asyncNotificationPending_{false};
    coreplayer::View* stageView_ = nullptr;
    int32_t screenWidthPoints_ = 0, screenHeightPoints_ = 0;
    double screenScale_ = 1;
    // A glue method of the script side called with string arguments inside
    // the script's guard; true when it answered true.
    bool callGlue(const char* method, const std::vector<std::string>& args);

    qelhost::HostRunLoop& runLoop_;
    qelhost::HostEventLog& events_;
    TraceSink traceSink_;
    TraceSink errorSink_;
    TraceSink warningSink_;
    std::unique_ptr<coreplayer::ScriptBridge> bridge_;
    std::string debuggerAnswer_ = "cancel";
    bool inListenDialog_ = false;
    bool applicationActive_ = false;
    bool playerActive_ = false;
    bool executeInBackground_ = false;
    bool keepAwake_ = false;
    bool exitingDispatched_ = false;
    bool frameTimerOn_ = false;
    std::function<void()> backgroundSwitchedOff_;
    std::optional<int32_t> exitRequest_;
    qelhost::NativeFontCache fontCache_;
    int rendererType_ = 1;
    std::unique_ptr<EGLDevice> glDevice_;
    CTStandaloneViewController* viewController_ = nullptr;
    std::unique_ptr<coreplayer::InputController> stageInput_;
    CTGlobals* globals_ = nullptr;
};

// The GPU contexts of the live Stage3D contexts are lost: none can be made
// current again (their back ends report a lost device). For tests.
void loseStage3DContexts();

} // namespace qelapp
