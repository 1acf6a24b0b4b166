#include "avm1/PlayerScriptSide.h"

#include "avm1/TimerManager.h"

namespace avm1 {

PlayerScriptSide::PlayerScriptSide(ScriptRuntime& rt) : rt_(rt) { rt_.player = this; }

PlayerScriptSide::~PlayerScriptSide() {
    if (rt_.player == this) rt_.player = nullptr;
}

void PlayerScriptSide::actionPhase(double nowMs, double frameIntervalMs, double nextFrameMs) {
    rt_.currentTimeMs = nowMs;
    TimerManager& timers = rt_.timers();
    timers.frameIntervalMs = frameIntervalMs;
    timers.nextFrameTimeMs = nextFrameMs;
    timers.runTimers();
    upkeep();
}

void PlayerScriptSide::betweenFrames(double nowMs) {
    TimerManager& timers = rt_.timers();
    if (timers.fastCount() == 0) return;
    rt_.currentTimeMs = nowMs;
    timers.runFastTimers();
    upkeep();
}

void PlayerScriptSide::upkeep() {
    // No native call is running here, so no uncounted value is held.
    rt_.reap();
    if (rt_.allocatedSinceCollect() >= kCollectAfter) rt_.collect();
}

bool PlayerScriptSide::registerClass(const std::u16string& name, ScriptObject* cls) {
    classes_.erase(name);
    if (cls) classes_.emplace(name, std::make_unique<ScriptRoot>(rt_, rt_.objectValue(cls)));
    return true;
}

ScriptObject* PlayerScriptSide::registeredClass(const std::u16string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second->get().object();
}

} // namespace avm1
