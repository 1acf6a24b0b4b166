#pragma once
// The telemetry objects of one player, made in the order the player needs
// them: the transport and the started session before the player (which
// gets the session as its connection), the player's reporter once the
// player exists. Destroyed in the reverse order, after the player.
#include "diagnostics/telemetry/PlayerTelemetry.h"
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetrySettings.h"

#include <memory>
#include <string>

namespace qeldiag {

class PlayerTelemetrySetup {
public:
    // Reads the telemetry configuration of the application folder; with an
    // address, connects a session and returns it (null: no telemetry).
    coreplayer::TelemetryConnection* prepare(const std::string& folder, TelemetryFileReader readFile);
    void attach(coreplayer::CorePlayer* player, bool debuggerMode, double globalsStartMillis);
    // While the player and its script core still exist.
    void detach() {
        if (player_) player_->detachScript();
    }
    ~PlayerTelemetrySetup();

    Telemetry* session() const { return session_.get(); }
    PlayerTelemetry* playerTelemetry() const { return player_.get(); }

private:
    TelemetrySettings settings_;
    std::unique_ptr<SocketTransport> transport_;
    std::unique_ptr<Telemetry> session_;
    std::unique_ptr<PlayerTelemetry> player_;
};

} // namespace qeldiag
