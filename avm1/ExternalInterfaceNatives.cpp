// Native class 14: the external interface of old content.

#include "avm1/ExternalInterfaceNatives.h"

#include <algorithm>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

// Keeps the named callbacks that movies register and answers the selector calls of native class
// 14. A script call reaches dispatchExternalInterface, which finds the player side of the runtime
// and, for registration, first checks the calling movie's rights and then hands the name and
// function to add. Active and retired records both hold the function through a ScriptRoot and
// carry the registering movie's root object, by which movieGone later finds them. invoke goes the
// other way: it looks a name up among the active records only and turns the function's return
// value into text.
bool ExternalCallbacks::add(const std::string& name, ScriptAtom function, const coreplayer::SObject* root,
                            const std::function<bool(const coreplayer::SObject* owner)>& mayReplace) {
    Record r{name, root, std::make_shared<ScriptRoot>(rt_, function)};
    auto same = std::find_if(active_.begin(), active_.end(), [&](const Record& a) { return a.name == name; });
    if (same == active_.end()) {
        active_.insert(active_.begin(), std::move(r));
        return true;
    }
    if (!mayReplace(same->root)) return false;
    retired_.push_back(std::move(*same));
    *same = std::move(r);
    return true;
}

// Only active records are searched, so a function that was replaced can no longer be reached by
// its name. When no record matches, answer keeps whatever the caller had in it.
bool ExternalCallbacks::invoke(const std::string& name, const std::u16string& request, std::u16string& answer) {
    auto it = std::find_if(active_.begin(), active_.end(), [&](const Record& a) { return a.name == name; });
    if (it == active_.end()) return false;
    // Held over the call: the callback may register another in its place.
    std::shared_ptr<ScriptRoot> fn = it->function;
    const ScriptAtom args[1] = {rt_.string(std::u16string_view(request))};
    // The returned value is rooted before toString16 reads it, because turning an object into text
    // may run script and allocate.
    ScriptRoot result(rt_, rt_.call(fn->get(), ScriptAtom::null(), args));
    answer = rt_.toString16(result.get());
    return true;
}

// Both lists are swept, since a movie may own active names as well as functions another movie
// replaced. A retired function is not put back: if movie B took the name "f" from movie A and B
// goes, "f" has no callback even while A stays.
void ExternalCallbacks::movieGone(const coreplayer::SObject* root) {
    auto of = [root](const Record& r) { return r.root == root; };
    active_.erase(std::remove_if(active_.begin(), active_.end(), of), active_.end());
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(), of), retired_.end());
}

namespace {

enum Method : int {
    Initialise = 0, ObjectId = 1, AddCallback = 2, Evaluate = 3, CallOut = 4, EscapeXml = 5, UnescapeXml = 6,
    QuoteForScript = 7, Available = 100
};

// Whether the calling movie may reach the player's container (by the
// player's script-access mode, the movie's sandbox and origin); `caller`
// receives the movie's rights.
bool callerMayScriptContainer(PlayerScriptSide& side, coreplayer::SecurityContext& caller) {
    coreplayer::CorePlayer* player = side.corePlayer();
    coreplayer::ScriptPlayer* root = player ? player->findLevel(0) : nullptr;
    coreplayer::ScriptThread* timeline = side.timelineOf(side.callingClip());
    // A call without a timeline of its own counts as coming from the movie at level 0. With
    // neither there is nobody whose rights could be checked, so the answer is no and caller stays
    // as it was passed in.
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    if (!movie) movie = root;
    if (!movie) return false;
    // The rights are stored before the container check, so caller is filled even when the answer
    // is false. AddCallback uses them again to judge a replacement.
    caller = side.securityOf(*movie);
    const coreplayer::UrlRequester requester = coreplayer::urlRequesterFor(caller.identity);
    return player->canScriptContainer(&requester);
}

// Each character is looked at once and the output is not scanned again, so the ampersand of an
// entity just written is not escaped a second time: a<b becomes a&lt;b.
std::u16string escapeXml(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t ch : s) {
        switch (ch) {
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::u16string unescapeXml(const std::u16string& s) {
    static const struct {
        std::u16string_view entity;
        char16_t ch;
    } kEntities[] = {{u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&lt;", u'<'}, {u"&gt;", u'>'}};
    std::u16string out;
    out.reserve(s.size());
    // One pass from left to right: after a match the index jumps over the whole entity, and the
    // character produced is not examined again. So &amp;lt; gives &lt; and not <. An ampersand
    // that starts none of the five entities is copied as it stands.
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == u'&')
            for (const auto& e : kEntities)
                if (std::u16string_view(s).substr(i, e.entity.size()) == e.entity) {
                    out += e.ch;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += s[i++];
    }
    return out;
}

std::u16string quoteForScript(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t ch : s) {
        if (ch == u'\n') out += u"\\n";
        else if (ch == u'\r') out += u"\\r";
        else if (ch == u'"') out += u"\\\"";
        else out += ch;
    }
    return out;
}

void dispatchExternalInterface(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    auto text = [&](size_t i) { return rt.toString16(c.arg(i)); };
    switch (c.selector) {
    case Initialise: {
        // There is no container to give the support script to.
        coreplayer::SecurityContext caller;
        if (side && callerMayScriptContainer(*side, caller)) side->externalCallbacks().supportInstalled = true;
        break;
    }
    case ObjectId:
    case Evaluate:
    case CallOut:
        c.result = ScriptAtom::null();
        break;
    case AddCallback: {
        // The answer is set to false first, so that each early break below reports a refused
        // registration.
        c.result = ScriptAtom::boolean(false);
        coreplayer::SecurityContext caller;
        if (!side || c.argc() != 2 || !c.arg(1).isObject() || !callerMayScriptContainer(*side, caller)) break;
        const std::string name = rt.toUtf8(c.arg(0));
        if (name.empty()) break;
        // The owner's rights as they stand now (its grants may have grown).
        auto mayReplace = [&](const coreplayer::SObject* owner) {
            coreplayer::ScriptThread* t = side->timelineOf(const_cast<coreplayer::SObject*>(owner));
            coreplayer::ScriptPlayer* movie = t ? t->movie() : nullptr;
            // An owner whose movie can't be found doesn't block the name; otherwise the caller
            // must have access to the owner's movie.
            return !movie || coreplayer::canAccess(caller, side->securityOf(*movie));
        };
        c.result = ScriptAtom::boolean(side->externalCallbacks().add(name, c.arg(1), side->callingClip(), mayReplace));
        break;
    }
    case EscapeXml: c.result = rt.string(std::u16string_view(escapeXml(text(0)))); break;
    case UnescapeXml: c.result = rt.string(std::u16string_view(unescapeXml(text(0)))); break;
    case QuoteForScript: c.result = rt.string(std::u16string_view(quoteForScript(text(0)))); break;
    case Available: c.result = ScriptAtom::boolean(false); break;
    default: break;
    }
}

} // namespace

void installExternalInterfaceNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kExternalInterfaceNatives, dispatchExternalInterface);
}

} // namespace avm1
