/*
 * Connects a session only when the folder's settings give an address; without one prepare()
 * returns null and attach() does nothing. A second attach() keeps the first reporter.
 */
#include "diagnostics/telemetry/PlayerTelemetrySetup.h"

namespace qeldiag {

coreplayer::TelemetryConnection* PlayerTelemetrySetup::prepare(const std::string& folder, TelemetryFileReader readFile) {
    readTelemetrySettings(settings_, folder, readFile);
    if (!settings_.hasAddress())
        return nullptr;
    transport_ = std::make_unique<SocketTransport>(settings_.host, settings_.port);
    session_ = std::make_unique<Telemetry>(transport_.get());
    session_->start();
    return session_.get();
}

void PlayerTelemetrySetup::attach(coreplayer::CorePlayer* player, bool debuggerMode, double globalsStartMillis) {
    if (session_ && !player_)
        player_ = std::make_unique<PlayerTelemetry>(player, session_.get(), settings_, debuggerMode, globalsStartMillis);
}

PlayerTelemetrySetup::~PlayerTelemetrySetup() {
    // The reporter points to the session and the session to the transport, so each user goes
    // before what it uses.
    player_.reset();
    session_.reset(); // stops: the last bytes are offered to the transport
    transport_.reset();
}

} // namespace qeldiag
