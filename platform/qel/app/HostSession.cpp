#include "platform/qel/app/HostSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

#include "api/media/AppPlatformFile.h"
#include "api/media/RtmpService.h"
#include "api/media/StageTextNatives.h"
#include "api/media/StageWebViewNatives.h"
#include "avm1/MicrophoneService.h"
#include "device/media/PhotoAlbum.h"
#include "device/sensors/PushNotifications.h"
#include "device/sensors/SensorSources.h"
#include "media/codecs/AudioSession.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/CameraSources.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/VideoDecoder.h"
#include "net/ScriptNetService.h"
#include "net/URLStream.h"
#include "platform/host/HostFiles.h"
#include "platform/host/LogOutput.h"
#include "render/bitmap/PNGDecoder.h"
#include "platform/host/OrientationControllers.h"
#include "player/PlayerMovie.h"
#include "player/SettingsManager.h"
#include "player/SoundService.h"
#include "text/TextStrings.h"

namespace qelapp {

namespace {

// How long the virtual clock waits, in real time, for content's transfers
// before it moves on to the next frame.
constexpr int kIoWaitMs = 10000;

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

HostSession::HostSession(HostSetup& setup, RunSettings& settings, CTGlobals& globals)
    : error(setup.error), setup_(setup), settings_(settings), globals_(globals), options_(setup.options),
      app_(*setup.descriptor, settings.runLoop, setup.events) {
    globals_.setMulticoreDisabled(setup.config.DisableMulticoreRenderer);
}

// The application and its player, and the services it plays through:
// sound, video decoding, the camera, the microphone, the network settings
// and the trace.
bool HostSession::launch() {
    LaunchSettings launch;
    launch.bundleDir = setup_.bundleDir;
    launch.documentsDir = setup_.documents;
    launch.args.push_back("qel");
    if (!options_.contentArgs.empty()) {
        launch.args.push_back("--");
        launch.args.insert(launch.args.end(), options_.contentArgs.begin(), options_.contentArgs.end());
    }
    launch.backgroundModes = setup_.backgroundModes;
    launch.device = *setup_.device;
    launch.as3Sampling = setup_.config.AS3Sampling;
    launch.as3AutoStartSampling = setup_.config.AS3AutoStartSampling;
    launch.preloadList = setup_.config.preloadList;
    launch.avm = setup_.config.avm;
    if (!app_.applicationDidFinishLaunching(launch, settings_.playerSettings, error)) return false;
    CTPlayer& player = this->player();
    settings_.telemetry.attach(&player, setup_.descriptor->debugMode(), settings_.globalsStartMillis);
    // Before the player's script core goes.
    telemetryDetach_ = [this] { settings_.telemetry.detach(); };
    player.setDebuggerAnswer(options_.debuggerAnswer);

    const std::string audioSpec = !options_.audio.empty()                 ? options_.audio
                                  : options_.window && !options_.headless ? "sdl"
                                                                          : "none";
    if (!audio_.open(audioSpec, error)) {
        if (options_.audio.empty()) {
            setup_.events.add("no sound: " + error);
            error.clear();
        } else {
            app_.applicationWillTerminate();
            return false;
        }
    }
    mixer_.setOutputExists(audio_.active());
    player.setSoundMixer(&mixer_);
    coreplayer::setSoundService(&mixer_);
    // Streamed audio plays on queues of its own beside the mix (speech
    // stays in the mix, which takes it from its jitter buffer in time).
    qelmedia::setStreamSoundHost(&audio_);
    // Timeline video characters decode through the codec library.
    coreplayer::setVideoDecoderFactory(&coreplayer::softwareVideoDecoders());
    // The device's camera: a test pattern, a file's frames, or none. Its
    // frames follow the player's clock: at each tick on the virtual
    // clock, on a capture thread of their own on the real one. A file
    // that cannot serve leaves the device without a camera; the movie
    // runs on.
    {
        coreplayer::PlayerClock& clock = settings_.clock;
        std::string cameraError, cameraWarning;
        coreplayer::setCameraTickClock([&clock] { return uint32_t(std::llround(std::max(0.0, clock.nowMs()))); });
        coreplayer::PlatformCameraManager::shared().setModel(setup_.device->model);
        if (!coreplayer::installHostCameras(options_.camera, [&clock] { return clock.nowMs(); }, !settings_.isVirtual,
                                            cameraError, cameraWarning))
            qelhost::consolePrint("qel: camera: %s\n", cameraError.c_str());
        if (!cameraWarning.empty()) qelhost::consolePrint("qel: camera: %s\n", cameraWarning.c_str());
        coreplayer::CameraInstances::Access access = coreplayer::CameraInstances::Access::kGrant;
        coreplayer::CameraInstances::parseAccess(options_.cameraAccess, access);
        coreplayer::CameraInstances::shared().setAccess(access);
        coreplayer::installCameraService(&coreplayer::CameraInstances::shared());
    }
    cameraRelease_ = [] {
        coreplayer::CameraInstances::shared().releaseAll();
        coreplayer::CameraInstances::shared().setAccess(coreplayer::CameraInstances::Access::kGrant);
        coreplayer::PlatformCameraManager::shared().reset();
        coreplayer::setCameraTickClock(nullptr);
    };
    mixerRelease_ = [&player] {
        qelmedia::setStreamSoundHost(nullptr);
        coreplayer::setSoundService(nullptr);
        player.setSoundMixer(nullptr);
    };
    // The microphone: a tone or a file's sound, fed at the clock's pace;
    // without --mic (or with a file that is no sound) there is none.
    microphones_.setOutputOpen(audio_.active());
    if (!options_.mic.empty()) {
        std::string micError, micWarning;
        if (!microphones_.configure(options_.mic, micError, micWarning)) {
            qelhost::consolePrint("qel: %s; no microphone\n", micError.c_str());
            setup_.events.add("no microphone: " + micError);
        } else if (!micWarning.empty()) {
            qelhost::consolePrint("qel: %s\n", micWarning.c_str());
            setup_.events.add("microphone: " + micWarning);
        }
    }
    coreplayer::setMicrophoneService(&microphoneInstances_);
    microphoneRelease_ = [this] {
        coreplayer::setMicrophoneService(nullptr);
        microphoneInstances_.releaseAll();
        microphones_.stopAll();
    };
    applyNetworkSettings(player, setup_.config, setup_.logs);
    // Trace output, on standard output when it is shown there.
    auto shown = [trace = options_.trace](const std::string& line) {
        if (!trace) return false;
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return true;
    };
    player.setTraceSink([this, shown](const std::string& line) {
        if (options_.endOnTrace && line == *options_.endOnTrace) endTraced_ = true;
        if (!shown(line) && (setup_.config.ErrorReportingEnable || setup_.config.TraceOutputFileEnable))
            qelhost::consolePrint("%s\n", line.c_str());
    });
    // Uncaught errors' reports: beside the trace where it is shown, else on
    // the console (the trace file) when error reporting is on.
    player.setErrorSink([this, shown](const std::string& line) {
        if (!shown(line) && setup_.config.ErrorReportingEnable) qelhost::consolePrint("%s\n", line.c_str());
    });
    player.setWarningSink([this](const std::string& line) {
        if (setup_.config.ErrorReportingEnable) qelhost::consolePrint("%s\n", line.c_str());
    });
    return true;
}

// The interface's orientation, the script world's start, the stage's size,
// renderer and pixels, and the window.
bool HostSession::showStage() {
    CTPlayer& player = this->player();
    qelhost::CTAppDescriptor& descriptor = *setup_.descriptor;
    // The interface's orientation: the launch image follows the device
    // until the stage shows, the standalone controller from then on.
    qelhost::OrientationSettings orientationSettings;
    orientationSettings.hasDefaultOrientation = descriptor.hasDefaultOrientation();
    orientationSettings.wantsLandscape = descriptor.wantsLandscape();
    orientationSettings.wantsPortrait = descriptor.wantsPortrait();
    orientationSettings.autoOrients = descriptor.autoOrients();
    orientationSettings.isPad = descriptor.isPadDevice();
    CTStandaloneViewController& viewController = viewController_.emplace(
        orientationSettings, player, settings_.runLoop, setup_.events, setup_.device->orientation);
    // A descriptor that hides the status bar starts in full screen.
    viewController.setLaunchFullScreen(descriptor.wantsFullScreen());
    loadLaunchImage();
    // The first turn during launch shows the image for the device's new orientation.
    viewController.setLaunchImageTurn([this](int32_t o) {
        loadLaunchImage(o);
        if (!windowed_) return;
        if (launchImage_) {
            presentLaunchImage();
        } else {
            StagePicture none;
            none.fill(viewController_->viewWidth(), viewController_->viewHeight(), 0);
            window_.present(none);
        }
    });
    player.setViewController(&viewController);
    // The cameras turn their frames by the interface's orientation (asked
    // on the main thread only).
    coreplayer::setCameraOrientationSource([&viewController] { return viewController.orientation(); });
    controllerRelease_ = [&player] {
        coreplayer::setCameraOrientationSource(nullptr);
        player.setViewController(nullptr);
    };

    // The script world is entered on the next turn of the run loop.
    bool started = false;
    settings_.runLoop.post([&] { started = app_.enterAVM(error); });
    settings_.runLoop.runTurn();
    if (!started) {
        app_.applicationWillTerminate();
        if (error.empty()) error = "the content could not start";
        return false;
    }

    coreplayer::PlayerMovie* movie = player.rootMovie();
    stageW_ = std::max(1, std::min(movie ? movie->stageWidth() : 0, 8192));
    stageH_ = std::max(1, std::min(movie ? movie->stageHeight() : 0, 8192));
    glContexts_ = player.chooseRenderer(descriptor.renderMode(), stageW_, stageH_) != 1;
    player.setDepthAndStencil(descriptor.depthAndStencil());
    viewController.setViewSize(stageW_, stageH_);
    // The stage's pixels are made only for a run that shows or writes them.
    const std::vector<qelhost::InputEvent>& lines = setup_.input.events;
    needsPixels_ = options_.window || !options_.pngFile.empty() || options_.pngEvery > 0 ||
                   std::any_of(lines.begin(), lines.end(),
                               [](const qelhost::InputEvent& e) { return e.kind == qelhost::InputKind::Picture; });
    // The stage's window: the player's view drives its display context.
    stageView_.emplace(player, setup_.events, stage_);
    viewController.syncViewFullScreen();
    // The stage takes its place in the view whether or not it is drawn:
    // content reads the same matrices and bounds either way.
    if (!needsPixels_)
        player.enter([&] { player.layoutStageView(viewController.viewWidth(), viewController.viewHeight()); });
    paintStage();

    windowed_ = options_.window && !options_.headless;
    if (windowed_) {
        if (!window_.open(descriptor.initialWindowTitle(), stageW_, stageH_, glContexts_, error)) {
            stageView_->release();
            app_.applicationWillTerminate();
            return false;
        }
        setup_.events.add("window " + std::to_string(stageW_) + "x" + std::to_string(stageH_) + " " +
                          window_.driverName());
        presentLaunchImage();
    }
    return true;
}

void HostSession::loadLaunchImage(int32_t turnedTo) {
    const std::string& dir = setup_.bundleDir;
    auto has = [&dir](const std::string& name) {
        if (dir.empty() || name.empty() || name.find("..") != std::string::npos) return false;
        struct stat st;
        return ::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    const int32_t device = qelhost::deviceOrientationFromName(setup_.device->orientation);
    std::optional<qelhost::CTAppDescriptor::LaunchImage> chosen =
        turnedTo ? setup_.descriptor->defaultImageForDeviceOrientation(turnedTo, turnedTo, has)
                 : setup_.descriptor->currentLaunchImage(device, has);
    // A turn to an orientation the bundle has no image for shows none.
    launchImage_.reset();
    if (!chosen) return;
    // The file with two zero bytes after it.
    const std::optional<std::vector<uint8_t>> bytes = qelhost::CTFileManager::readWholeFile(dir + "/" + chosen->file);
    coreplayer::ImagePixels decoded;
    bool readable = false;
    if (bytes && bytes->size() > 2) {
        coreplayer::PNGDecoder png(bytes->data(), bytes->size() - 2);
        readable = png.readHeader() && png.decode(decoded) && decoded.width > 0 && decoded.height > 0;
    }
    if (!readable) {
        setup_.events.add("launch image " + chosen->file + " unreadable");
        return;
    }
    auto image = std::make_shared<qeldevice::OrientedImage>();
    image->width = decoded.width;
    image->height = decoded.height;
    image->pixels = std::move(decoded.argb);
    launchImage_ = qeldevice::imageRotatedToOrientation(image, chosen->rotation);
    if (!launchImage_) return;
    setup_.events.add("launch image " + chosen->file + " " + std::to_string(launchImage_->width) + "x" +
                      std::to_string(launchImage_->height) + " turned " + std::to_string(chosen->rotation));
}

// The image fills the window (stretched to its sides) over black until the
// stage's first frame takes its place.
void HostSession::presentLaunchImage() {
    if (!launchImage_) return;
    const qeldevice::OrientedImage& image = *launchImage_;
    const int32_t w = viewController_->viewWidth(), h = viewController_->viewHeight();
    StagePicture picture;
    picture.fill(w, h, 0);
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(int64_t(y) * image.height / h) * static_cast<size_t>(image.width);
        for (int32_t x = 0; x < w; ++x) {
            // Premultiplied pixels over black: the colour as it is.
            const uint32_t p = image.pixels[row + static_cast<size_t>(int64_t(x) * image.width / w)];
            picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0xFF000000u | (p & 0xFFFFFF);
        }
    }
    window_.present(picture);
}

void HostSession::paintStage() {
    if (!needsPixels_) return;
    // The view's size: the movie's, turned with the interface.
    stageView_->paint(viewController_->viewWidth(), viewController_->viewHeight());
}

void HostSession::writePicture(const std::string& path) {
    paintStage();
    if (!stage_.writePng(path)) {
        qelhost::consolePrint("qel: cannot write %s\n", path.c_str());
        pictureFailed_ = true;
    } else {
        setup_.events.add("picture " + path);
    }
}

// Asked again each time: a legacy movie loaded later gets the pointer too.
coreplayer::TextFieldInput* HostSession::textFields() {
    return stageInput_ ? dynamic_cast<coreplayer::TextFieldInput*>(stageInput_->keyboard().textEditor) : nullptr;
}

void HostSession::makeStageInput() {
    const bool fresh = !stageInput_;
    stageInput_ = player().stageInput();
    if (stageInput_ && fresh) stageInput_->setSoftKeyboardBehavior(setup_.descriptor->softKeyboardBehavior());
    if (coreplayer::TextFieldInput* fields = textFields()) fields->setHost(&setup_.textHost);
}

void HostSession::noteKeyboard() {
    if (!stageInput_) return;
    std::string now = stageInput_->softKeyboardState();
    if (now == keyboardShown_) return;
    keyboardShown_ = now;
    setup_.events.add("soft keyboard " + now);
}

void HostSession::deliverToStage(const qelhost::InputEvent& e) {
    player().enter([&] {
        makeStageInput();
        if (!stageInput_) return;
        const int phase = e.phase == qelhost::InputPhase::Down ? 1
                          : e.phase == qelhost::InputPhase::Move ? 2
                          : e.phase == qelhost::InputPhase::Up   ? 3
                                                                  : 0;
        switch (e.kind) {
        case qelhost::InputKind::Mouse: stageInput_->mouse(phase, e.x, e.y); break;
        case qelhost::InputKind::Key: stageInput_->key(phase, static_cast<uint32_t>(e.id)); break;
        case qelhost::InputKind::Gesture: stageInput_->gesture(e.name, e.x, e.y); break;
        case qelhost::InputKind::Keyboard: stageInput_->softKeyboardClosed(); break;
        case qelhost::InputKind::Compose:
        case qelhost::InputKind::Confirm: {
            // A focused text field takes the composition; any other
            // focused object's script IME client may.
            bool taken = false;
            if (coreplayer::TextFieldInput* fields = textFields()) {
                std::u16string text = coreplayer::decodeText(e.text, 10);
                if (e.kind == qelhost::InputKind::Compose)
                    taken = fields->compose(text, e.id, static_cast<int32_t>(e.x));
                else
                    taken = fields->confirmComposition(text);
            }
            if (!taken) {
                if (e.kind == qelhost::InputKind::Compose)
                    player().imeCompose(e.text, e.id, static_cast<int32_t>(e.x));
                else
                    player().imeConfirm(e.text);
            }
            break;
        }
        default: break;
        }
    });
    noteKeyboard();
}

void HostSession::TouchSink::touchRecord(int phase, int32_t id, double x, double y) {
    if (session.stageInput_) session.stageInput_->touch(phase, id, x, y);
}

void HostSession::TouchSink::gesture(const coreplayer::GestureEventData& g) {
    if (session.stageInput_) session.stageInput_->gestureRecord(g);
}

void HostSession::deliverTouches(const std::vector<qelhost::InputEvent>& batch) {
    if (batch.empty()) return;
    for (const qelhost::InputEvent& e : batch) player().deliverInput(e);
    std::vector<StageTouch> touches;
    for (const qelhost::InputEvent& e : batch) touches.push_back({e.id, e.x, e.y});
    const double at = batch.front().timeMs;
    player().enter([&] {
        makeStageInput();
        // Without the stage's input the touches are dropped, as an event
        // whose entry is refused.
        if (!stageInput_) return;
        switch (batch.front().phase) {
        case qelhost::InputPhase::Down: touches_.began(at, touches); break;
        case qelhost::InputPhase::Move: touches_.moved(at, touches); break;
        case qelhost::InputPhase::Up: touches_.ended(at, touches); break;
        default: break;
        }
    });
    noteKeyboard();
}

void HostSession::handle(const qelhost::InputEvent& e) {
    qelhost::HostEventLog& events = setup_.events;
    switch (e.kind) {
    case qelhost::InputKind::Lifecycle:
        events.add("input " + e.describe());
        if (e.name == "background") app_.applicationDidEnterBackground();
        else if (e.name == "foreground") app_.applicationWillEnterForeground();
        else if (e.name == "deactivate") app_.applicationWillResignActive();
        else if (e.name == "activate") app_.applicationDidBecomeActive();
        else if (e.name == "memoryWarning") app_.applicationDidReceiveMemoryWarning();
        else if (e.name == "audioInterruptionBegin") interruptAudio(true);
        else if (e.name == "audioInterruptionEnd") interruptAudio(false);
        else if (e.name == "terminate") ended_ = true;
        globals_.updateActivityMode();
        break;
    case qelhost::InputKind::Paste:
        qelhost::HostPasteboard::general().setValue("public.utf8-plain-text", e.text);
        events.add("input " + e.describe());
        break;
    case qelhost::InputKind::OpenUrl:
        events.add("input " + e.describe());
        app_.applicationHandleOpenURL(e.text);
        break;
    case qelhost::InputKind::Alert:
        setup_.alerts.queueAnswer(e.id);
        events.add("input " + e.describe());
        break;
    case qelhost::InputKind::Picture:
        events.add("input " + e.describe());
        writePicture(e.text);
        break;
    case qelhost::InputKind::Rotate:
        setup_.device->orientation = e.name;
        events.add("input " + e.describe());
        viewController_->deviceDidRotate(e.name);
        break;
    case qelhost::InputKind::Accelerometer:
        events.add("input " + e.describe());
        qeldevice::SensorSources::instance().feedAcceleration(e.timeMs, e.values[0], e.values[1], e.values[2],
                                                              viewController_->stageOrientation());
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
        player().enter([&] { makeStageInput(); });
        break;
    }
    case qelhost::InputKind::WebView:
        events.add("input " + e.describe());
        coreplayer::queueWebViewFollow(e.id);
        break;
    case qelhost::InputKind::Gpu:
        events.add("input " + e.describe());
        loseStage3DContexts();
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
        viewController_->windowResized(static_cast<int32_t>(e.x), static_cast<int32_t>(e.y));
        break;
    case qelhost::InputKind::Touch: deliverTouches({e}); break;
    default:
        player().deliverInput(e);
        deliverToStage(e);
    }
}

// The window's keyboard types into a StageText while one edits; a press or
// a touch may begin editing one.
void HostSession::windowInput(const qelhost::InputEvent& e) {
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
}

// The frame interval and the run's bounds, the audio device's start, the
// picture folder, and the start tick that sets the player's frame timing.
bool HostSession::startFrames() {
    CTPlayer& player = this->player();
    interval_ = player.frameInterval();
    if (!(interval_ > 0) || !std::isfinite(interval_)) interval_ = 1000.0 / 60;
    frameLimit_ = options_.frames ? *options_.frames : (options_.seconds || windowed_ ? INT64_MAX : 1);
    // The device plays from here, a tick's worth of silence ahead of the mix.
    audio_.start(interval_);
    mixer_.setOutputLatency(audio_.leadFrames());
    startMs_ = settings_.clock.nowMs();
    endMs_ = options_.seconds ? startMs_ + *options_.seconds * 1000 : INFINITY;

    if (options_.pngEvery > 0 && !qelhost::CTFileManager::makeFolders(options_.pngDir)) {
        stageView_->release();
        app_.applicationWillTerminate();
        error = "cannot make the picture folder " + options_.pngDir;
        return false;
    }
    // The start tick sets the player's frame timing; each display tick
    // after it moves the clock to the player's next frame time (on the
    // virtual clock at once, on the real clock by waiting), so every tick
    // of a playing movie plays one frame. Each tick is marked entered
    // (".enter" for a profiler), as the display link's ticks are.
    microphones_.pump(settings_.clock.nowMs());
    player.enter([&] { player.doPlay(1, true); });
    audioUntilMs_ = audioAllowedMs_ = startMs_;
    // The queue's callbacks enter the player as the host does: the stream
    // feed the mix calls may look up a sound's class in the script engine.
    if (audio_.active()) {
        mixer_.attachOutput(&queue_, [this] { return queue_.playedMs(); });
        queue_.setEntry([this](const std::function<void()>& work) { this->player().enter(work); });
        queue_.setRestartNotice([this](bool restarted) { outputRestarted(restarted); });
        if (!queue_.openOutput()) setup_.events.add("no sound: the output queue cannot start");
    }
    return true;
}

double HostSession::nextTickMs() {
    double now = settings_.clock.nowMs();
    double due = std::ceil(player().nextFrameTime());
    double tick = due > now ? due : now + interval_;
    // The slow clock ticks every 250 ms from its start: a frame due between
    // two of its ticks waits for the next.
    if (!app_.slowFrameClock()) {
        slowSinceMs_ = -1;
        return tick;
    }
    if (slowSinceMs_ < 0) slowSinceMs_ = now;
    return slowSinceMs_ + kSlowTickMs * std::ceil((tick - slowSinceMs_) / kSlowTickMs);
}

// Every frame of the mix that the clock has passed goes out, but never past
// the time of the tick still to run: the mix is pulled a buffer at a time,
// so a buffer that a tick's time falls in is mixed before that tick, and a
// sound the tick starts or stops is heard from the next buffer on, no
// earlier than its frame, as a device mixing a buffer when it needs one
// hears it. The limit holds on either clock, so the file and the device
// take the same samples.
void HostSession::pumpAudio(bool withMicrophone) {
    // Only while a stream plays on a queue of its own: the mix takes
    // speech from its jitter buffer a buffer ahead of when it is heard,
    // and the tick's sound arriving at once is what keeps that in time.
    const bool stepped = withMicrophone && queue_.isOpen() && audio_.streamDevices() > 0;
    const int32_t captureWait = settings_.isVirtual ? kIoWaitMs : 0;
    // The tick's sound arrives before the output may play on to the tick;
    // stepped, the output is held where it is until the first step's has.
    if (withMicrophone && !stepped) microphones_.pump(settings_.clock.nowMs(), captureWait);
    if (stepped) audioStepMs_ = queue_.playedMs();
    if (!audio_.realTime()) audioUntilMs_ = std::max(audioUntilMs_.load(), audioAllowedMs_);
    // The queue's device plays on its own thread; the host waits for it
    // to reach the clock, so a run repeats exactly.
    if (queue_.isOpen()) {
        if (stepped) {
            // It plays the stretch in short steps, and the microphone's
            // sound up to each step arrives before the step plays, as a
            // capture thread delivers it while the device plays: a
            // stream's queue that refills inside the stretch finds the
            // packets of its time, not only those of the last tick.
            const double until = std::min(settings_.clock.nowMs(), audioUntilMs_.load());
            for (double at = queue_.playedMs(); at < until;) {
                const double step = std::min(until, at + kStepFrames / 44.1);
                microphones_.pump(step, captureWait);
                audioStepMs_ = step;
                queue_.catchUp();
                const double reached = queue_.playedMs();
                // A halted or closed device moves no further.
                if (!(reached > at)) break;
                at = reached;
            }
            audioStepMs_ = INFINITY;
            microphones_.pump(settings_.clock.nowMs(), captureWait);
        }
        queue_.catchUp();
        return;
    }
    // Without an output the mix goes on with the clock all the same.
    const double until = std::min(settings_.clock.nowMs(), audioUntilMs_.load());
    const int64_t due = std::llround((until - startMs_) * 44.1) - audio_.framesWritten();
    if (due <= 0) return;
    // A halted output takes nothing of the mix: its sounds hold where they are.
    if (audio_.halted()) {
        audio_.skip(int32_t(due));
        return;
    }
    mixed_.resize(size_t(due) * 2);
    player().enter([&] { mixer_.render(mixed_.data(), int32_t(due), until); });
    audio_.write(mixed_.data(), int32_t(due));
}

// A device of its own pace plays through the host's waits; a file takes
// the mix only where the host pumps it, after the tick's microphone sound
// has arrived, so that a run repeats exactly.
void HostSession::allowAudioUntil(double ms) {
    audioAllowedMs_ = ms;
    if (audio_.realTime()) audioUntilMs_ = ms;
}

double HostSession::OutputClock::nowMs() {
    return std::min({session.settings_.clock.nowMs(), session.audioUntilMs_.load(), session.audioStepMs_.load()});
}

void HostSession::OutputClock::waitUntil(double ms) {
    std::unique_lock<std::mutex> g(lock);
    const int64_t from = wakes;
    const double wait = std::clamp(ms - nowMs(), 0.0, 2.0);
    woken.wait_for(g, std::chrono::microseconds(int64_t(wait * 1000) + 100), [&] { return wakes != from; });
}

void HostSession::OutputClock::wake() {
    {
        std::lock_guard<std::mutex> g(lock);
        ++wakes;
    }
    woken.notify_all();
}

void HostSession::interruptAudio(bool begins) {
    if (begins) {
        audio_.halt();
        microphones_.haltInputs();
    }
    qelmedia::AudioSession::shared().interrupt(begins ? 1 : 0);
}

void HostSession::outputRestarted(bool restarted) {
    // The end of an interruption restarted the output queue, or closed it
    // when the device would not start again.
    if (restarted) {
        setup_.events.add("sound output restarted");
        return;
    }
    setup_.events.add("sound output closed");
    mixer_.attachOutput(nullptr, nullptr);
    mixer_.setOutputExists(false);
}

bool HostSession::runEnds() {
    if (endTraced_) {
        setup_.events.add("end line traced");
        return true;
    }
    if (auto code = player().exitRequested()) {
        app_.contentExit(*code);
        return true;
    }
    return false;
}

bool HostSession::waitForTick(double tickAt) {
    if (settings_.isVirtual) {
        // Loads content started come in before virtual time moves on,
        // whatever the network's pace, so a run repeats exactly: the
        // clock waits (in real time, up to kIoWaitMs a frame) while a
        // transfer is still getting its next result.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoWaitMs);
        coreplayer::appFileReleaseWork();
        while ((coreplayer::URLStreamProvider::busyTransfers() > 0 || coreplayer::appFileWorkInFlight() > 0) &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        settings_.virtualClock.setMs(tickAt);
        return true;
    }
    // The host waits for the tick, and for the connections' sockets: news
    // on one lets the connections poll now, between frames, so an answer
    // reaches its handler without waiting for the next frame's timer pass.
    bool polled = false;
    for (double wait = tickAt - settings_.clock.nowMs(); wait > 0; wait = tickAt - settings_.clock.nowMs()) {
        audio_.beginIdle();
        bool woke = settings_.runLoop.waitForWake(wait);
        audio_.endIdle();
        if (!woke) continue;
        player().pollNetConnections();
        polled = true;
        if (endTraced_ || player().exitRequested()) break;
    }
    // What script did between frames may end the run as a frame's script does.
    return !(polled && runEnds());
}

void HostSession::runFrames() {
    CTPlayer& player = this->player();
    coreplayer::PlayerClock& clock = settings_.clock;
    const std::vector<qelhost::InputEvent>& lines = setup_.input.events;
    while (!ended_ && frame_ < frameLimit_) {
        double tickAt = nextTickMs();
        if (tickAt > endMs_) break;
        // A script timer faster than the frame rate is due before the
        // frame: the host wakes for its pass between frames alone (never
        // while a frame is overdue).
        const double timerAt = std::ceil(player.nextTimerWake());
        const bool timersOnly =
            timerAt < tickAt && timerAt < std::ceil(player.nextFrameTime()) && timerAt > clock.nowMs();
        if (timersOnly) tickAt = timerAt;
        allowAudioUntil(tickAt);
        if (!waitForTick(tickAt)) break;
        if (timersOnly) {
            pumpAudio();
            player.runTimersBetweenFrames();
            if (runEnds()) break;
            continue;
        }
        // The microphone's sound up to the tick's time arrives, and on the
        // virtual clock the capture threads take it before the tick runs;
        // the mix up to the tick's time goes out before anything of the
        // tick (input, posted work, the frame) can start a sound. A stream
        // whose messages stopped as it reached its estimate opens its queue
        // first, so that it plays in this stretch.
        qelmedia::SpeakerManager::instance().openLateOutputs(clock.nowMs());
        pumpAudio(true);
        double now = clock.nowMs() - startMs_;
        while (nextInput_ < lines.size() && lines[nextInput_].timeMs <= now && !ended_) {
            const qelhost::InputEvent& e = lines[nextInput_++];
            if (e.kind != qelhost::InputKind::Touch) {
                handle(e);
                continue;
            }
            // Touch lines of one time and phase are fingers that change together.
            std::vector<qelhost::InputEvent> batch{e};
            while (nextInput_ < lines.size() && lines[nextInput_].kind == qelhost::InputKind::Touch &&
                   lines[nextInput_].timeMs == e.timeMs && lines[nextInput_].phase == e.phase)
                batch.push_back(lines[nextInput_++]);
            deliverTouches(batch);
        }
        if (ended_) break;
        if (windowed_ && !window_.pump(now, [this](const qelhost::InputEvent& e) { windowInput(e); })) {
            setup_.events.add("window closed");
            break;
        }
        // Work posted to the main thread runs before the frame, and news
        // of a network change.
        settings_.runLoop.runTurn();
        player.serviceNetworkChange();
        player.enter([&] { player.doPlay(1, true); });
        // Until the next tick the mix may go on to its time at the earliest.
        allowAudioUntil(std::ceil(player.nextFrameTime()));
        noteKeyboard();
        // A field that script moved or resized tells its new bounds.
        if (coreplayer::TextFieldInput* fields = textFields())
            player.enter([&] {
                fields->autoScrollSelection();
                fields->updateGlobalBoundsForInput();
            });
        ++frame_;
        // The first frame built the root content's document: it can hear them now.
        if (frame_ == 1) {
            // The stage shows: the launch image goes.
            launchImage_.reset();
            viewController_->stageShown();
            app_.dispatchStartupEvents();
        }
        if (options_.pngEvery > 0 && frame_ % options_.pngEvery == 0)
            writePicture(framePictureName(options_.pngDir, frame_));
        if (windowed_) {
            // After a turn the window follows the stage view's sides.
            window_.resize(viewController_->viewWidth(), viewController_->viewHeight());
            paintStage();
            audio_.beginIdle();
            window_.present(stage_);
            audio_.endIdle();
        }
        if (runEnds()) break;
    }
}

// The rest of the mix, the pictures asked for at the end, the application's
// end: the run's exit status.
int HostSession::finish() {
    setup_.events.add("frames " + std::to_string(frame_));
    audioUntilMs_ = INFINITY;
    pumpAudio();
    queue_.closeOutput();
    mixer_.attachOutput(nullptr, nullptr);
    audio_.close();
    if (!options_.pngFile.empty()) writePicture(options_.pngFile);
    if (windowed_ && !options_.windowPngFile.empty()) {
        StagePicture shown;
        if (!window_.readBack(shown) || !shown.writePng(options_.windowPngFile)) {
            qelhost::consolePrint("qel: cannot write %s\n", options_.windowPngFile.c_str());
            pictureFailed_ = true;
        } else {
            setup_.events.add("window picture " + options_.windowPngFile);
        }
    }
    stageView_->release();
    int status = app_.applicationWillTerminate();
    if (pictureFailed_ && status == 0) status = 1;
    player().releaseDisplayContext();
    qelhost::writeLeakReport(*setup_.files, setup_.config.EnableLeakFile, -1);
    return status;
}

} // namespace qelapp
