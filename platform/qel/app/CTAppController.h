// The application delegate: launch (descriptor, runtime start, entry into
// the script world on the next run-loop turn) and the life cycle (resign,
// activate, background, foreground, memory warning, termination with the
// exit code), each step logged to the host's event log in the order it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/AppDescriptor.h"
#include "platform/host/ConfigFile.h"
#include "platform/host/DeviceProfile.h"
#include "player/CorePlayer.h"

namespace qelhost {
class HostRunLoop;
class HostEventLog;
class InfoPlist;
} // namespace qelhost

namespace qelapp {

class CTPlayer;

struct LaunchSettings {
    std::string bundleDir;     // the bundle folder (resources, configuration)
    std::string documentsDir;  // the application's Documents folder
    std::vector<std::string> args;
    std::vector<std::string> backgroundModes; // "UIBackgroundModes"
    qelhost::DeviceProfile device;
    // The configuration's "AS3Sampling" and "AS3AutoStartSampling".
    bool as3Sampling = true;
    bool as3AutoStartSampling = false;
    // The configuration's preload movies, loaded before the root content.
    std::vector<std::string> preloadList;
    // The configuration's VM settings.
    qelhost::AvmCoreInitialSettings avm;
};

class CTAppController {
public:
    CTAppController(qelhost::CTAppDescriptor& descriptor, qelhost::HostRunLoop& runLoop, qelhost::HostEventLog& events);
    ~CTAppController();

    // Creates the platform player and schedules the entry into the script
    // world. False with a message when the player cannot be made.
    bool applicationDidFinishLaunching(const LaunchSettings& launch, const coreplayer::PlayerSettings& player,
                                       std::string& error);
    // Loads and starts the root content. False with a message (the content
    // could not start): a missing or broken movie, or a root movie newer than
    // the descriptor allows (error 3311).
    bool enterAVM(std::string& error);
    bool haveEnteredAvm() const { return haveEnteredAvm_; }

    void applicationWillResignActive();
    // Switches the stage's frame clock (the host's event log tells it).
    void setSlowFrameClock(bool slow);
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    // The system asks the application to open a URL: before the entry it
    // waits on the descriptor as the start's invoke argument; afterwards it
    // goes to content as an "invoke" of its own. Always answers true.
    bool applicationHandleOpenURL(const std::string& url);
    // Runs the termination once; answers the exit code.
    int applicationWillTerminate();
    bool terminated() const { return terminationStarted_; }

    // The start-up events ("resize", "status", "invoke" with the launch
    // arguments), once, when the content is ready to hear them: after the
    // first frame has built the root content's document.
    void dispatchStartupEvents();
    // The native application's "suspend".
    void dispatchSuspendEvent();
    // The background task ends (its time ran out or content turned
    // execute-in-background off): "suspend", and the player pauses.
    void endBackgroundTask();
    bool isBackgroundTaskRunning() const { return backgroundTask_; }

    void setExitCode(int32_t code) { exitCode_ = code; }
    // The runtime's exit: the content's code, and the exit is no longer the
    // system's.
    void contentExit(int32_t code) {
        setExitCode(code);
        inSystemInitiatedExitSequence_ = false;
    }
    bool inSystemInitiatedExitSequence() const { return inSystemInitiatedExitSequence_; }
    int32_t exitCode() const { return exitCode_; }
    bool inResignation() const { return inResignation_; }
    // The stage's frame clock ticks four times a second (while content that
    // asks for it is inactive), else at its normal rate.
    bool slowFrameClock() const { return slowFrameClock_; }

    CTPlayer* player() const { return player_.get(); }
    // The arguments the "invoke" event carries at start-up.
    std::vector<std::string> invokeArguments() const;
    const std::string& contentPath() const { return contentPath_; }
    const std::string& rootUrl() const { return rootUrl_; }

private:
    // The observer of the core's life-cycle notifications.
    void onBackground();
    void tellProfilerForeground(bool foreground);
    void onForeground();
    void onOffscreen();
    void onOnscreen();
    void evaluatePausing();
    void evaluateResuming();
    void lifeLog(const char* format);
    // "suspend", and the player pauses until the shell resumes it.
    void suspendPlayer();
    // The first of the bundle's background modes that keeps the player
    // running now: "audio" while it plays a sound, "location" while a
    // geolocation object is listened to; empty when none does.
    std::string keepingBackgroundMode() const;

    qelhost::CTAppDescriptor& descriptor_;
    qelhost::HostRunLoop& runLoop_;
    qelhost::HostEventLog& events_;
    LaunchSettings launch_;
    std::unique_ptr<CTPlayer> player_;
    std::string contentPath_, rootUrl_;

    bool haveEnteredAvm_ = false;
    bool inResignation_ = false;
    bool slowFrameClock_ = false;
    bool playerWasPaused_ = false;
    bool backgroundTask_ = false;
    bool autoExited_ = false;
    bool inSystemInitiatedExitSequence_ = false;
    bool terminationStarted_ = false;
    bool startupEventsSent_ = false;
    int32_t exitCode_ = 0;
    // The core's life-cycle bits.
    bool offscreen_ = false, inBackground_ = false, forcedPause_ = false;
};

} // namespace qelapp
