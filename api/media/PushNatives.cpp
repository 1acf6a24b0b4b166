/*
 * Turns push records into flat script arrays, reading them through one service pointer that both
 * natives check for null.
 */
#include "api/media/PushNatives.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

using namespace skarvel;

namespace coreplayer {
namespace {
PushService* gPush = nullptr;
}
// Only the pointer is kept, so the service must outlive its use here; null uninstalls it.
void installPushService(PushService* service) { gPush = service; }
} // namespace coreplayer

int32_t push_count(MethodEnv*) { return coreplayer::gPush ? coreplayer::gPush->count() : 0; }

ScriptObject* push_event(MethodEnv* env, int32_t index) {
    coreplayer::PushRecord r;
    ScriptObject* out = env->toplevel()->newArray(0);
    // Without a service, or when it refuses the index, script gets the two elements 2 and ""
    // instead of null.
    if (!coreplayer::gPush || !coreplayer::gPush->record(index, r)) {
        out->setUintProperty(0, env->core()->intToAtom(coreplayer::PushRecord::kFailure));
        out->setUintProperty(1, env->core()->kEmptyString->toAtom());
        return out;
    }
    AvmCore* core = env->core();
    auto text = [&](const std::string& s) { return core->newStringUTF8(s.data(), int32_t(s.size()))->toAtom(); };
    uint32_t i = 0;
    out->setUintProperty(i++, core->intToAtom(r.kind));
    out->setUintProperty(i++, text(r.text));
    // Keys and values alternate from index 2, so two fields make six elements.
    for (const auto& [k, v] : r.fields) {
        out->setUintProperty(i++, core->internStringUTF8(k.data(), int32_t(k.size()))->toAtom());
        out->setUintProperty(i++, text(v));
    }
    return out;
}
