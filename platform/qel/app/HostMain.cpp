#include "platform/qel/app/HostMain.h"

#include <cstdio>

#include "platform/host/LogOutput.h"
#include "platform/base/PlatformTrace.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/HostSession.h"
#include "platform/qel/app/HostSetup.h"

namespace qelapp {

// The steps of a run, in order. Each object lives until the run ends and
// is taken down in the reverse order: the session (player, sound, stage,
// window) first, the heap's users before the settings, the logs and the
// bundle last.
int runHost(const qelhost::HostOptions& options) {
    // The options to services: device and input first (a bad profile or
    // script never starts content), then the bundle, its descriptor, the
    // configuration files and the logs.
    HostSetup setup(options);
    if (!setup.loadDeviceAndInput() || !setup.openBundle() || !setup.readDescriptor() || !setup.openLogs())
        return fail(setup.error);
    if (!startHeap(setup.config)) return fail("out of memory: cannot reserve the heap");
    // What the players share; they join it as they are made.
    CTGlobals globals;
    // The display clock and the player's settings.
    RunSettings settings(setup);
    int status = 0;
    {
        // The player's start, the stage, the frame loop, the end.
        HostSession session(setup, settings, globals);
        if (!session.launch() || !session.showStage() || !session.startFrames()) return fail(session.error);
        session.runFrames();
        status = session.finish();
    }
    setPlatformTraceSink(nullptr);
    qelhost::setLogFileManager(nullptr);
    std::fflush(stdout);
    return status;
}

} // namespace qelapp
