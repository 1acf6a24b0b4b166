#include "platform/qel/app/CTPlayer.h"

#include "api/display/ScriptBridge.h"
#include "avm1/PlayerScriptSide.h"
#include "net/ScriptNetService.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/host/LogOutput.h"
#include "player/MessageQueue.h"
#include "player/PlayerMovie.h"

namespace qelapp {

namespace {
// Time the main thread gives queued messages per wake-up.
constexpr double kMessageBudgetMs = 50;
} // namespace

CTPlayer::CTPlayer(const coreplayer::PlayerSettings& settings, qelhost::HostRunLoop& runLoop, qelhost::HostEventLog& events)
    : CorePlayer(settings), runLoop_(runLoop), events_(events) {
    // Legacy movies get their script side (clip objects, timers) when they start.
    setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
}

CTPlayer::~CTPlayer() {
    // The script side goes first, inside the player's gate (it lives on the
    // player's collector).
    if (bridge_) {
        if (!enter([this] { bridge_.reset(); })) bridge_.release(); // the heap is gone: nothing left to free it into
    }
}

bool CTPlayer::attachScript(bool debugger, const qelhost::DeviceProfile& device) {
    bool ok = false;
    coreplayer::installScriptNetService();
    enter([&] {
        coreplayer::PlayerAvmSettings settings;
        settings.consoleLine = [this](const std::string& line) { traceLine(line); };
        settings.debugger = debugger;
        settings.device.screenWidth = device.screenWidthPixels();
        settings.device.screenHeight = device.screenHeightPixels();
        settings.device.screenDPI = device.dpi;
        settings.device.languages.clear();
        for (const std::string& language : device.languages)
            settings.device.languages += (settings.device.languages.empty() ? "" : ";") + language;
        settings.device.systemName = device.systemName;
        settings.device.systemVersion = device.systemVersion;
        settings.device.model = device.model;
        bridge_ = std::make_unique<coreplayer::ScriptBridge>(*this, settings);
        ok = bridge_->started();
        if (!ok) bridge_.reset();
    });
    return ok;
}

void CTPlayer::frameHook() {
    if (!bridge_ || !rootMovie()) return;
    bridge_->frame(rootMovie()->currentFrame() + 1);
    bridge_->runTimers();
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

void CTPlayer::navigateToUrl(const std::string& url, const std::string& window) {
    // Opening URLs is recorded, never done: a headless host has no browser.
    CorePlayer::navigateToUrl(url, window);
    events_.add("open url " + url + (window.empty() ? "" : " in " + window));
    qelhost::consolePrint("qel: content asked to open %s\n", url.c_str());
}

void CTPlayer::wakeMainThread(bool frameTimerRunning) {
    CorePlayer::wakeMainThread(frameTimerRunning);
    // Queued messages are delivered on the next turn of the main run loop.
    runLoop_.post([this] { enter([this] { messages().deliverIfIdle(kMessageBudgetMs); }); });
}

void CTPlayer::logLine(const std::string& line) {
    CorePlayer::logLine(line);
    qelhost::traceLogLine(0, line.c_str());
}

void CTPlayer::deliverInput(const qelhost::InputEvent& event) {
    events_.add("input " + event.describe());
}

void CTPlayer::setPlayerActive(bool active, bool notify) {
    if (playerActive_ == active) return;
    playerActive_ = active;
    if (notify) events_.add(active ? "player active" : "player inactive");
}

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
    if (traceSink_) traceSink_(text);
}

} // namespace qelapp
