// Remoting over HTTP for the legacy NetConnection: a connection to an
// "http:" or "https:" gateway queues the calls of a frame and posts them in
// one AMF0 packet ("application/x-amf") through the player's URL streams,
// after the policy check of the content's sandbox. Answer bodies go to the
// responder their target names ("/<id>/onResult", "/<id>/onStatus"), or to
// the connection's method of that name; headers call the connection's
// methods. Failures are statuses: "NetConnection.Call.Failed" ("HTTP:
// Status N", "HTTP: Failed"), "NetConnection.Call.Prohibited",
// "NetConnection.Call.BadVersion", "Client.Header.MustUnderstand" and
// "Client.Data.UnderFlow".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avm1/ScriptAtom.h"
#include "player/SecuritySandbox.h"

namespace avm1 {
class ScriptRoot;
class ScriptRuntime;
} // namespace avm1

namespace coreplayer {

class LegacyRemoting {
public:
    // A packet holds at most this many bodies (its count is 16 bits).
    static constexpr size_t kMaxBodies = 65535;

    LegacyRemoting(avm1::ScriptRuntime& rt, std::string gateway, avm1::ScriptAtom connection,
                   coreplayer::ContentSecurity owner);
    ~LegacyRemoting();
    LegacyRemoting(const LegacyRemoting&) = delete;
    LegacyRemoting& operator=(const LegacyRemoting&) = delete;

    // Queues a call for this frame's packet; the responder (an object, or
    // not) is kept until its answer came.
    void queueCall(const std::u16string& command, avm1::ScriptAtom responder, std::span<const avm1::ScriptAtom> args);
    // Sets the header of that name (ASCII case ignored); no value removes it.
    void setHeader(const std::u16string& name, bool mustUnderstand, const avm1::ScriptAtom* value);
    // Posts what is queued (the frame's flush, a reconnect, a full packet).
    void flush();
    bool hasPending() const { return !bodies_.empty(); }
    const std::string& gateway() const { return gateway_; }

    // Once a frame: posts waiting for their policy answer, answers that came
    // and failures reach the content; a frame's queued calls are posted.
    static void frame(avm1::ScriptRuntime& rt);
    // The runtime goes: nothing more is posted or delivered.
    static void shutdown(avm1::ScriptRuntime& rt);
    // The status the connection hears when it connects again.
    static void reconnected(avm1::ScriptRuntime& rt, avm1::ScriptAtom connection);

private:
    struct Header {
        std::u16string name;
        bool mustUnderstand = false;
        std::string value; // AMF0
    };
    avm1::ScriptRuntime& rt_;
    std::string gateway_;
    // The movie the calls are requested as.
    coreplayer::ContentSecurity owner_;
    std::unique_ptr<avm1::ScriptRoot> connection_;
    std::vector<Header> headers_;
    std::vector<std::string> bodies_; // encoded body records
    std::map<uint32_t, std::unique_ptr<avm1::ScriptRoot>> responders_;
    uint32_t nextResponder_ = 1;
};

} // namespace coreplayer
