// The first steps of a run of qel, before any player exists: the options
// become the device, the input script, the bundle (a bare movie packed on
// the fly), its descriptor, the process's settings and logs (HostSetup);
// then the clocks and the settings the player is made with (RunSettings).
// HostSession (HostSession.h) takes the run on from there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/media/TextInput.h"
#include "diagnostics/telemetry/PlayerTelemetrySetup.h"
#include "platform/host/AppDescriptor.h"
#include "platform/host/ConfigFile.h"
#include "platform/host/DeviceProfile.h"
#include "gc/GCPolicyManager.h"
#include "platform/host/HostFiles.h"
#include "platform/host/HostOptions.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "platform/host/InputScript.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"

namespace qelapp {

// Prints "qel: <message>" on standard error; the run's status 1.
int fail(const std::string& message);

// Runs its work when it goes: what a step of the run gave the process's
// services is taken back as the run's objects go, in the reverse order.
class Undo {
public:
    Undo() = default;
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    Undo& operator=(std::function<void()> work) {
        work_ = std::move(work);
        return *this;
    }
    ~Undo() {
        if (work_) work_();
    }

private:
    std::function<void()> work_;
};

// The bare movie's bundle, packed for this run: removed at the end, and
// also when the run ends in the heap's out-of-memory exit, which skips
// every destructor.
struct TempBundle {
    std::string dir;
    TempBundle() { current() = this; }
    ~TempBundle();
    TempBundle(const TempBundle&) = delete;
    TempBundle& operator=(const TempBundle&) = delete;
    static TempBundle*& current() {
        static TempBundle* bundle = nullptr;
        return bundle;
    }
    static void removeAtExit();
};

// What the host window hears of the focused text field for its native text
// input: this host has no native editor, so each message is logged.
class LoggedTextInputHost : public coreplayer::TextInputHost {
public:
    explicit LoggedTextInputHost(qelhost::HostEventLog& events) : events_(events) {}
    void onFocusEditText(bool focused) override;
    void onEditTextSelectionChanged(bool flag) override;
    // The field edited is the focused one, whose bounds the editor follows.
    bool editTextNeedsNewGlobalBounds(const coreplayer::SObject&) override { return true; }
    void onEditTextGlobalBoundsChanged(const coreplayer::SObject&, const coreplayer::SRECT& b) override;

private:
    qelhost::HostEventLog& events_;
};

// The options made into what the run needs before the heap starts.
struct HostSetup {
    explicit HostSetup(const qelhost::HostOptions& runOptions) : options(runOptions) {}
    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    // The steps in order; false (with `error`) stops the run before content starts.
    bool loadDeviceAndInput(); // a bad profile or script never starts content
    bool openBundle();         // the bundle folder, or a bare movie packed into a temporary one
    bool readDescriptor();     // Info.plist: the application's name, background modes, descriptor
    bool openLogs();           // storage folders, configuration files, logs, the event log and alerts

    const qelhost::HostOptions& options;
    std::string error;
    std::optional<qelhost::DeviceProfile> device;
    qelhost::InputScript input;
    std::filesystem::path target;
    TempBundle temp;
    std::string bundleDir;
    // The name alerts give the application.
    std::string applicationName;
    std::vector<std::string> backgroundModes;
    std::optional<qelhost::CTAppDescriptor> descriptor;
    std::string documents;
    std::optional<qelhost::CTFileManager> files;
    qelhost::ConfigSettings config;
    qelhost::HostEventLog events;
    // Made before the player, whose stage input keeps a pointer to it.
    LoggedTextInputHost textHost{events};
    // The logs folder ("" without one).
    std::string logs;
    qelhost::HostAlerts alerts;
};

// Starts the script heap from the configuration's settings; false when its
// first reservation cannot be made.
bool startHeap(const qelhost::ConfigSettings& config);
// The players' collector settings from the configuration's
// "DisableIncrementalGC", "DisableDRC" and "EnableIncrementalValidation".
QzGC::GCConfig collectorConfig(const qelhost::GCInitialSettings& gc);

// The display clock and what the player is made with: its settings, the
// telemetry and debugger connections, the run loop.
struct RunSettings {
    explicit RunSettings(HostSetup& setup);
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;

    // Virtual time moves one frame interval per tick; the real clock follows the wall clock.
    coreplayer::VirtualClock virtualClock;
    coreplayer::MonotonicClock realClock;
    const bool isVirtual;
    coreplayer::PlayerClock& clock;
    coreplayer::PlayerSettings playerSettings;
    qeldiag::PlayerTelemetrySetup telemetry;
    double globalsStartMillis = 0;
    coreplayer::DebuggerAgentRef debuggerAgent;
    qelhost::HostRunLoop runLoop;
    Undo netWake;
};

} // namespace qelapp
