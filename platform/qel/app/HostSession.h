// The started application of a run of qel: its player and the services it
// plays through (sound, camera, microphone, network, trace), the stage and
// its window, the frame loop with the input script, and the end with its
// pictures. runHost (HostMain.cpp) takes the steps in order:
//
//   launch()      the application and its player, and the services it plays through
//   showStage()   the view controller, the script world's start, the stage's pixels and window
//   startFrames() the audio device, the picture folder, the start tick
//   runFrames()   one display tick a frame until the run ends as asked
//   finish()      the last pictures, the application's end: the exit status
#pragma once

#include "device/media/ImageRotation.h"
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/display/InputController.h"
#include "api/media/TextInput.h"
#include "media/codecs/MicrophoneInstance.h"
#include "media/codecs/SoundMix.h"
#include "platform/host/InputScript.h"
#include "platform/qel/app/AudioOutput.h"
#include "platform/qel/app/CTAppController.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/CTStandaloneViewController.h"
#include "platform/qel/app/HostMicrophone.h"
#include "platform/qel/app/HostSetup.h"
#include "platform/qel/app/HostWindow.h"
#include "platform/qel/app/StagePicture.h"
#include "platform/qel/app/StageTouches.h"
#include "platform/qel/app/StageView.h"

namespace qelapp {

class HostSession {
public:
    HostSession(HostSetup& setup, RunSettings& settings, CTGlobals& globals);
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Each step but the last: false (with `error`) when the run cannot go on;
    // the step has ended the application where it had started.
    bool launch();
    bool showStage();
    bool startFrames();
    void runFrames();
    int finish();

    std::string& error;

private:
    CTPlayer& player() { return *app_.player(); }
    // The stage's pixels for the view's present size, when the run needs them.
    void paintStage();
    // A picture that cannot be written fails the run: its caller asked for the file.
    void writePicture(const std::string& path);
    // The stage's input, made at the first input that needs it.
    void makeStageInput();
    coreplayer::TextFieldInput* textFields();
    void noteKeyboard();
    void deliverToStage(const qelhost::InputEvent& e);
    // Fingers that change together (script lines of one time and phase):
    // one batch of the stage view's touches.
    void deliverTouches(const std::vector<qelhost::InputEvent>& batch);
    // One line of the input script, or an event of the window.
    void handle(const qelhost::InputEvent& e);
    void windowInput(const qelhost::InputEvent& e);
    double nextTickMs();
    // withMicrophone: the tick's pump of the microphone's sound, which
    // arrives up to each step of the stretch before the step plays while
    // a stream plays on a queue of its own (a refill a few milliseconds
    // after a packet's time must find it: steps of 128 frames).
    void pumpAudio(bool withMicrophone = false);
    static constexpr int32_t kStepFrames = 128;
    // The system's side of an audio interruption: it halts the output and
    // the microphone inputs and tells the session's listeners (begin), or
    // tells them it ended (end).
    void interruptAudio(bool begins);
    // The output queue's notice at the end of an interruption: it
    // restarted, or it closed as its device would not start again.
    void outputRestarted(bool restarted);
    // Whether script ended the run: it traced the end line or asked to exit.
    bool runEnds();
    // The host's wait for the next tick: on the virtual clock for content's
    // transfers, on the real one for the tick's time and the connections'
    // sockets. False when script ended the run meanwhile.
    bool waitForTick(double tickAt);

    HostSetup& setup_;
    RunSettings& settings_;
    CTGlobals& globals_;
    const qelhost::HostOptions& options_;

    CTAppController app_;
    Undo telemetryDetach_;
    // The mixer plays the sounds of every timeline and script; its mix goes
    // to the audio output at the clock's pace.
    qelmedia::SoundMix mixer_;
    AudioOutput audio_;
    // The output queue plays the mix through the audio output on its own
    // thread, at the pace of the player's clock held back to the time of
    // the tick still to run.
    struct OutputClock final : qelmedia::SoundClock {
        explicit OutputClock(HostSession& s) : session(s) {}
        double nowMs() override;
        void waitUntil(double ms) override;
        void wake() override;
        HostSession& session;
        std::mutex lock;
        std::condition_variable woken;
        int64_t wakes = 0;
    };
    OutputClock outputClock_{*this};
    qelmedia::SoundMixOutput queue_{mixer_, audio_, outputClock_};
    Undo cameraRelease_;
    Undo mixerRelease_;
    HostMicrophones microphones_;
    qelmedia::MicrophoneInstances microphoneInstances_{microphones_};
    Undo microphoneRelease_;
    bool endTraced_ = false;
    std::optional<CTStandaloneViewController> viewController_;
    Undo controllerRelease_;
    StagePicture stage_;
    // The launch image the window shows until the stage's first frame, turned
    // as the descriptor chose; none when the bundle has none.
    std::shared_ptr<const qeldevice::OrientedImage> launchImage_;
    // The image at launch, or (turnedTo not 0) for the device's orientation after a turn.
    void loadLaunchImage(int32_t turnedTo = 0);
    void presentLaunchImage();
    bool needsPixels_ = false;
    std::optional<StageView> stageView_;
    bool windowed_ = false;
    HostWindow window_;
    int32_t stageW_ = 1, stageH_ = 1;
    bool glContexts_ = false;

    // The frame loop's state.
    double interval_ = 1000.0 / 60;
    // The slow frame clock's period and where its ticks count from (-1: not slow).
    static constexpr double kSlowTickMs = 250;
    double slowSinceMs_ = -1;
    int64_t frameLimit_ = 1;
    double startMs_ = 0, endMs_ = 0;
    size_t nextInput_ = 0;
    bool ended_ = false;
    bool pictureFailed_ = false;
    int64_t frame_ = 0;
    // Pointer, touch, key and gesture lines reach the stage's input.
    coreplayer::InputController* stageInput_ = nullptr;
    // The stage view's fingers and the gestures recognised from them.
    struct TouchSink : StageTouchSink {
        explicit TouchSink(HostSession& s) : session(s) {}
        void touchRecord(int phase, int32_t id, double x, double y) override;
        void gesture(const coreplayer::GestureEventData& g) override;
        HostSession& session;
    };
    TouchSink touchSink_{*this};
    StageTouches touches_{touchSink_};
    // The soft keyboard has no picture here: its changes go to the event log.
    std::string keyboardShown_ = "down";
    std::vector<int16_t> mixed_;
    std::atomic<double> audioUntilMs_{0};
    // The step of a stretch the output plays up to (none: infinite).
    std::atomic<double> audioStepMs_{INFINITY};
    double audioAllowedMs_ = 0;
    void allowAudioUntil(double ms);
};

} // namespace qelapp
