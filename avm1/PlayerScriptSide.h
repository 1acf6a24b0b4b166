#pragma once
// The player's legacy script side: drives a runtime's clock and timers from
// the frame cycle and keeps its memory at the frame's safe points (a reap
// after every action phase and between-frames pass, a full collection once
// enough was allocated), and holds the class registry registerClass fills.

#include <map>
#include <memory>
#include <string>

#include "avm1/PlayerHost.h"
#include "avm1/ScriptRuntime.h"
#include "player/LegacyScriptSide.h"

namespace avm1 {

class PlayerScriptSide : public coreplayer::LegacyScriptSide, public PlayerHost {
public:
    // Objects, numbers and strings made since the last full collection that
    // start the next one.
    static constexpr size_t kCollectAfter = 20000;

    explicit PlayerScriptSide(ScriptRuntime& rt);
    ~PlayerScriptSide() override;

    void actionPhase(double nowMs, double frameIntervalMs, double nextFrameMs) override;
    void betweenFrames(double nowMs) override;

    bool registerClass(const std::u16string& name, ScriptObject* cls) override;
    ScriptObject* registeredClass(const std::u16string& name) const;

private:
    void upkeep();
    ScriptRuntime& rt_;
    std::map<std::u16string, std::unique_ptr<ScriptRoot>> classes_;
};

} // namespace avm1
