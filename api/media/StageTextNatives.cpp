#include "api/media/StageTextNatives.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <deque>

using namespace skarvel;

namespace coreplayer {
namespace {
std::deque<StageTextTyping> gTyping;
}
void queueStageTextTyping(const StageTextTyping& typing) { gTyping.push_back(typing); }
} // namespace coreplayer

ScriptObject* stagetext_takeInput(MethodEnv* env) {
    if (coreplayer::gTyping.empty()) return nullptr;
    const coreplayer::StageTextTyping t = coreplayer::gTyping.front();
    coreplayer::gTyping.pop_front();
    AvmCore* core = env->core();
    Atom values[5] = {core->newStringUTF8(t.kind.data(), int32_t(t.kind.size()))->toAtom(),
                      core->newStringUTF8(t.text.data(), int32_t(t.text.size()))->toAtom(), core->doubleToAtom(t.x),
                      core->doubleToAtom(t.y), core->intToAtom(t.count)};
    return env->toplevel()->newArray(5, values);
}
