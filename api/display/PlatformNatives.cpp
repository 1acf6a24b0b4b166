/*
 * Installs the class of a legacy movie that script cannot construct, queues host commands, and
 * makes digest and random hex texts. A host command first passes an access check and then leaves
 * as a queued URL request, so the command itself is not carried out here. A refusal comes back as
 * an array of error details instead of being thrown. Digest and random bytes go through one hex
 * encoder and return as script strings.
 */
#include "api/display/PlatformNatives.h"
#include "api/display/ScriptText.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"
#include "player/UrlDomains.h"
#include "player/movie/AssetCache.h"

#include "platform/base/Entropy.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cstring>
#include <memory>
#include <string>

using namespace skarvel;

namespace coreplayer {

namespace {

// The return type only fits the maker's signature; the throw leaves before a node exists.
SObject* refuseScriptMovie(PlayerAvmCore&, DisplayObjectObject* object) {
    object->toplevel()->throwArgumentError(2012, "AVM1Movie");
}

} // namespace

AVM1MovieClass::AVM1MovieClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<AVM1MovieObject>;
    createDefaultPrototype();
    registerScriptNodeMaker("tevix.display.AVM1Movie", refuseScriptMovie);
}

AVM1MovieObject::AVM1MovieObject(VTable* ivtable, ScriptObject* delegate) : DisplayObjectObject(ivtable, delegate) {}

} // namespace coreplayer

namespace {

// The dynamic cast gives null when the host is no CorePlayer, so callers must test the result.
coreplayer::CorePlayer* playerOf(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    return dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
}

Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }

// Each byte gives two digits, high half first: 0xA7 becomes "a7". Zero bytes give an empty string.
std::string hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

// The commands every content may send, whatever its script access.
bool alwaysAllowed(const std::string& command) {
    // The comparison is exact and case-sensitive, so "Quit" is not in the list and still needs
    // script access.
    for (const char* c : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"})
        if (command == c)
            return true;
    return false;
}

} // namespace

ScriptObject* player_svcommand(MethodEnv* env, String* command, String* args) {
    coreplayer::CorePlayer* player = playerOf(env);
    if (!player)
        return nullptr;
    const coreplayer::ContentSecurity from =
        static_cast<coreplayer::PlayerAvmCore*>(env->core())->runningSecurity().identity;
    const coreplayer::UrlRequester req = coreplayer::urlRequesterFor(from);
    const std::string name = coreplayer::scriptText(command);
    if (!alwaysAllowed(name) && !player->canScriptContainer(&req)) {
        std::string page = coreplayer::rootContentSecurity(*player).url;
        if (page.empty())
            page = "<unknown>";
        Atom parts[] = {env->core()->intToAtom(2149), str(env, from.url), str(env, page),
                        str(env, player->allowScriptAccessName())};
        return env->toplevel()->newArray(4, parts);
    }
    auto r = std::make_unique<coreplayer::URLRequest>();
    // The command travels in the URL and its arguments in the target: "quit" becomes
    // "SVCommand:quit". Null args still count as a target, an empty one.
    r->url = "SVCommand:" + name;
    r->target = args ? coreplayer::scriptText(args) : std::string();
    r->hasTarget = true;
    r->requester = req;
    r->trusted = player->isTrustedContext(&req);
    player->queueUrlRequest(std::move(r));
    return nullptr;
}

String* player_sha256Hex(MethodEnv* env, ScriptObject* bytes) {
    uint8_t digest[32];
    // Null is hashed as zero bytes, so it still yields a full 64-digit text.
    if (!bytes) {
        coreplayer::AssetCache::sha256(nullptr, 0, digest);
    } else {
        ByteArray& data = static_cast<ByteArrayObject*>(bytes)->getByteArray();
        coreplayer::AssetCache::sha256(data.getArray(), data.getLength(), digest);
    }
    return env->core()->atomToString(str(env, hex(digest, sizeof digest)));
}

String* player_randomHex(MethodEnv* env, uint32_t length) {
    // The limit is the size of the buffer below; a larger length would write past it.
    if (length > 32)
        return nullptr;
    uint8_t bytes[32] = {};
    // Length 0 skips the entropy source and yields an empty string. Any result but 1 raises error
    // 3699, so the zero-filled buffer is not passed off as random.
    if (length > 0 && collectEntropyBytes(bytes, length) != 1)
        env->toplevel()->throwError(3699);
    return env->core()->atomToString(str(env, hex(bytes, length)));
}
