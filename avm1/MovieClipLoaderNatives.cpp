// Native class 112: MovieClipLoader's constructor, load progress, and the
// load and unload requests it queues on the player for a clip or a level.
// The player routes them to the side's loads (ClipLoads), which send the
// loader its listener events; a loader whose "checkPolicyFile" is true has
// its load wait for the policy-file check.

#include <memory>
#include <string>

#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"

namespace avm1 {

namespace {

constexpr int kMovieClipLoaderNatives = 112;
constexpr uint8_t kLoaderKind = 22;

enum { Ctor = 0, LoadClip = 100, GetProgress = 101, UnloadClip = 102 };

bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + 32) : s[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

// "_level" (or "_tevix") and decimal digits only: a level that need not
// exist yet.
bool isLevelName(const std::string& t) {
    if ((!startsWithNoCase(t, "_level") && !startsWithNoCase(t, "_tevix")) || t.size() == 6 || t.size() > 16)
        return false;
    for (size_t i = 6; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// The absolute target of a load: a clip's slash path, a level name, or the
// clip a target text names from the calling clip; empty when none.
std::string loadTarget(ScriptRuntime& rt, PlayerScriptSide& side, ScriptAtom target) {
    if (target.isObject()) {
        coreplayer::SObject* node = displayObjectNode(target);
        return node ? utf8(side.targetPath(node, u'/')) : std::string();
    }
    if (target.isNumber()) return "_level" + std::to_string(rt.toInt32(target));
    if (!target.isText()) return {};
    const std::string text = rt.toUtf8(target);
    if (isLevelName(text)) return "_level" + std::to_string(std::stoll(text.substr(6)) & 0x7FFFFFFF);
    coreplayer::SObject* node = side.resolveTarget(nullptr, rt.toString16(target));
    return node ? utf8(side.targetPath(node, u'/')) : std::string();
}

// Queues a load (or, with an empty URL, an unload) of the target; false
// when refused.
bool queueClipLoad(NativeCall& c, const std::string& url, ScriptAtom target) {
    auto* side = dynamic_cast<PlayerScriptSide*>(c.rt.player);
    coreplayer::CorePlayer* player = side ? side->corePlayer() : nullptr;
    if (!player) return false;
    const std::string where = loadTarget(c.rt, *side, target);
    if (where.empty()) return false;
    auto request = std::make_unique<coreplayer::URLRequest>();
    request->url = url;
    request->target = where;
    request->hasTarget = true;
    request->flags = coreplayer::URLRequest::kLoadTarget;
    request->loader = c.thisValue.object();
    // The movie whose code asks loads as itself (its policy check too).
    const coreplayer::ContentSecurity who = side->actingIdentity();
    request->requester = coreplayer::urlRequesterFor(who);
    auto hold = std::make_shared<ScriptRoot>(c.rt, c.thisValue);
    request->loaderHold = hold;
    if (!url.empty()) {
        ScriptRuntime* rt = &c.rt;
        request->onRefused = [rt, hold](const coreplayer::URLRequest&) {
            ClipLoads::refused(*rt, hold->get().object(), ScriptAtom::undefined());
        };
        // With checkPolicyFile the request waits for the policy-file check;
        // its verdict concerns later reads of the data, not the load.
        if (side->clipLoads() && rt->toBoolean(rt->getMember(c.thisValue.object(), "checkPolicyFile"))) {
            std::shared_ptr<coreplayer::URLRequest> waiting(std::move(request));
            side->clipLoads()->afterPolicyCheck(url, who, [player, waiting](int32_t verdict) {
                auto queued = std::make_unique<coreplayer::URLRequest>(std::move(*waiting));
                queued->permission = verdict;
                player->queueUrlRequest(std::move(queued));
            });
            return true;
        }
    }
    return player->queueUrlRequest(std::move(request));
}

void dispatchLoader(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (!self) return;
    if (c.selector == Ctor) {
        if (!c.constructing) return;
        self->setKind(kLoaderKind);
        ScriptObject* listeners = rt.newArray();
        listeners->pushElement(c.thisValue);
        const uint16_t flags = VarFlags::DontEnum | VarFlags::DontDelete;
        rt.setMember(self, "_listeners", rt.objectValue(listeners), flags);
        if (rt.contentVersion() >= 9) rt.setMember(self, "checkPolicyFile", ScriptAtom::boolean(false), flags);
        return;
    }
    if (self->kind() != kLoaderKind || !c.argc()) return;
    if (c.selector == LoadClip) {
        c.result = ScriptAtom::boolean(false);
        if (c.argc() < 2 || !c.arg(0).isText()) return;
        const std::string url = rt.toUtf8(c.arg(0));
        // Script URLs never load into a clip.
        if (startsWithNoCase(url, "asfunction:")) return;
        c.result = ScriptAtom::boolean(queueClipLoad(c, url, c.arg(1)));
        return;
    }
    if (c.selector == UnloadClip) {
        c.result = ScriptAtom::boolean(queueClipLoad(c, std::string(), c.arg(0)));
        return;
    }
    if (c.selector != GetProgress) return;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    const ScriptAtom target = c.arg(0);
    // A clip, a target path or a level number.
    coreplayer::SObject* node = displayObjectNode(target);
    if (target.isObject() && !node && !ObjectKind::standsForDisplayObject(target.object()->kind())) return;
    if (!node && side && !target.isObject()) {
        if (target.isNumber())
            node = side->levelRoot(rt.toInt32(target));
        else if (target.isText())
            node = side->resolveTarget(nullptr, rt.toString16(target));
        else
            return;
    }
    ScriptObject* out = rt.newObject();
    c.result = rt.objectValue(out);
    double loaded, total;
    // A load under way into the target counts what it received so far.
    const std::string key = side && side->clipLoads() ? loadTarget(rt, *side, target) : std::string();
    if (!key.empty() && side->clipLoads()->progressOf(key, loaded, total)) {
        rt.setMember(out, "bytesLoaded", rt.number(loaded));
        rt.setMember(out, "bytesTotal", rt.number(total));
    } else if (node && side && loadProgress(side->timelineOf(node), loaded, total)) {
        rt.setMember(out, "bytesLoaded", rt.number(loaded));
        rt.setMember(out, "bytesTotal", rt.number(total));
    }
}

} // namespace

void installMovieClipLoaderNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"getProgress", GetProgress}, {"loadClip", LoadClip}, {"unloadClip", UnloadClip}};
    installNativeClass(rt, kMovieClipLoaderNatives, dispatchLoader, Ctor, "MovieClipLoader", methods);
}

} // namespace avm1
