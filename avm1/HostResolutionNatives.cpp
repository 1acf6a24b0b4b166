// Native class 15: a host name handed to the player's permission check on
// behalf of the running content; the object hears "onResolveSuccess" or
// "onResolveFailure" with the host once the answer came, unless it was
// collected in the meantime.

#include <memory>
#include <string>

#include "avm1/ClipLoads.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/SystemNatives.h"

namespace avm1 {

namespace {

// Marks an object that waits for an answer: its going clears the flag the
// answer looks at (the answer holds no count of the object).
struct ResolveWatch final : NativeData {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~ResolveWatch() override { *alive = false; }
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

void dispatchHostResolution(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    ScriptObject* self = c.thisValue.object();
    if (c.selector != 0 || !c.argc() || !c.arg(0).isText() || !self || !side || !side->clipLoads()) return;
    std::shared_ptr<bool> alive;
    if (!self->nativeData) {
        auto watch = std::make_unique<ResolveWatch>();
        alive = watch->alive;
        self->nativeData = std::move(watch);
    } else if (auto* watch = dynamic_cast<ResolveWatch*>(self->nativeData.get())) {
        alive = watch->alive;
    } else {
        return; // an object of a native class keeps its own data
    }
    const std::string host = rt.toUtf8(c.arg(0));
    // A bare host name is a web address of that host.
    const std::string url = host.find("://") == std::string::npos ? "http://" + host + "/" : host;
    ScriptRuntime* runtime = &rt;
    side->clipLoads()->afterPolicyCheck(url, [runtime, self, alive, host](int32_t verdict) {
        if (!*alive) return;
        ScriptRoot hold(*runtime, runtime->objectValue(self));
        const ScriptAtom arg = runtime->string(std::string_view(host));
        runtime->callMethod(hold.get(), runtime->intern(verdict == 1 ? "onResolveSuccess" : "onResolveFailure"),
                            std::span(&arg, 1));
    });
}

} // namespace

void installHostResolutionNatives(ScriptRuntime& rt) { rt.registerNativeClass(kHostResolutionNatives, dispatchHostResolution); }

} // namespace avm1
