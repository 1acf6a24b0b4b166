/*
 * Backs the script-side natives for URL requests, percent escapes, random bytes, domain memory and
 * telemetry. The request natives don't throw their refusals: they return null or an array
 * describing the error, built by one helper, and judge each URL under the identity of the running
 * movie. Navigation is the one that also queues its request; the others only check. The telemetry
 * half turns a script value into a tree through two functions that call each other and share one
 * conversion state, which bounds the work and recognises repeated objects. Natives that need the
 * player fall back to a neutral answer when there is none.
 */
#include "api/display/PackageNatives.h"
#include "api/display/ScriptText.h"
#include "api/display/DisplayBinding.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/TelemetryCustomMetrics.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"
#include "player/URLRequestQueue.h"
#include "player/UrlDomains.h"
#include "player/kit/TevixString.h"

#include "platform/base/CodePages.h"
#include "platform/base/Entropy.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Debugger.h"
#include "vm/Domain.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/builtins/Amf3Traits.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DynamicPropertyOutput.h"
#include "vm/builtins/ObjectEncodingClass.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace skarvel;

namespace {

std::string text(String* s) { return coreplayer::scriptText(s); }

Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }

coreplayer::CorePlayer* playerOf(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // Gives null when the core's host is not a CorePlayer; each caller needs its own answer for
    // that case.
    return dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
}

// The rights the running script acts under: those of its own movie.
coreplayer::ContentSecurity runningSecurity(MethodEnv* env) {
    // Returned by value, so a caller keeps its own copy of the identity for the whole check and
    // can pass it on.
    return static_cast<coreplayer::PlayerAvmCore*>(env->core())->runningSecurity().identity;
}

// [kind, id, details...] for the script side to throw.
ScriptObject* failure(MethodEnv* env, int32_t kind, int32_t id, const std::vector<std::string>& details) {
    // The texts go into the collected array as they are made.
    ScriptObject* out = env->toplevel()->newArray();
    // For example, failure(env, 1, 2147, {url}) makes [1, 2147, url]. Below, kind 1 carries
    // refused access, 2 a request that could not be queued, 3 a missing permission for sound
    // loading, and 0 with id 0 a refusal that raises nothing.
    out->setUintProperty(0, env->core()->intToAtom(kind));
    out->setUintProperty(1, env->core()->intToAtom(id));
    uint32_t n = 2;
    // Details land from slot 2 on in the order given, so each call's list order is part of what
    // the script side receives.
    for (const std::string& d : details)
        out->setUintProperty(n++, str(env, d));
    return out;
}

// The security violation of a URL check's answer, or null for the answers
// that refuse without an error (or allow).
ScriptObject* violation(MethodEnv* env, coreplayer::CorePlayer& player, int verdict, const char* api,
                        const std::string& caller, const std::string& url) {
    auto scheme = [&]() -> std::string {
        for (const char* s : {"https:", "http:", "ftp:"})
            if (coreplayer::startsWithNoCase(url, s))
                return std::string(s, std::strlen(s) - 1);
        return "<unknown>";
    };
    // The order of the details differs between ids: some start with the API name, others with the
    // caller's URL. Keep each list as its id expects it when adding a case.
    switch (verdict) {
    case 2: return failure(env, 1, 2193, {api, caller, url});
    case 3: return failure(env, 1, 2122, {api, caller, url});
    case 4: return failure(env, 1, 2123, {api, caller, url});
    case 5: return failure(env, 1, 2148, {caller, url});
    case 6: return failure(env, 1, 2028, {caller, url});
    case 7: return failure(env, 1, 2147, {url});
    case 8: return failure(env, 1, 2146, {caller, api, player.allowNetworkingName()});
    case 9: {
        coreplayer::UrlResolution r;
        r.resolve(url);
        // A URL that does not resolve reports port 0.
        return failure(env, 1, 2156, {std::to_string(r.valid() ? r.port() : 0), scheme(), caller});
    }
    case 10: return failure(env, 1, 2169, {api, url, caller});
    case 11: return failure(env, 1, 2176, {});
    case 12: return failure(env, 1, 3345, {});
    default: return nullptr;
    }
}

// A byte array takes precedence over the text. Its length is passed explicitly, so zero bytes
// inside a binary body survive.
std::string bodyOf(String* bodyText, ScriptObject* body) {
    if (body) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(body)->getByteArray();
        return std::string(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
    }
    return text(bodyText);
}

// A POST whose body is a well-formed multipart body of its content type.
bool isMultipart(bool post, const std::string& contentType, const std::string& body) {
    // Without a POST the body is not examined at all and the answer is false.
    return post && coreplayer::checkMultipartBody(contentType, body.data(), body.size()) != 0;
}

// The checks that refuse before anything is sent, shared by navigation and
// sending: the URL check of the kind, and multipart bodies only within user
// interaction.
int urlVerdict(coreplayer::CorePlayer& player, const coreplayer::UrlRequester& from, const std::string& url,
               int kind, bool multipart) {
    // The multipart rule only replaces an allowed verdict, so a URL refused for another reason
    // keeps that reason. Navigation asks with kind 5, sending and streaming with kind 1.
    int verdict = coreplayer::checkUrlAccess(url, &from, player, kind, false);
    if (verdict == coreplayer::kAccessAllowed && multipart && !player.isTrustedContext(&from))
        verdict = coreplayer::kAccessNotTrusted;
    return verdict;
}

} // namespace

ScriptObject* net_networkingRefusal(MethodEnv* env, String* api) {
    coreplayer::CorePlayer* player = playerOf(env);
    // Setting 0 refuses nothing here; any other value gives error 2146 with the setting's name.
    if (!player || player->allowNetworking() == 0)
        return nullptr;
    return failure(env, 1, 2146, {runningSecurity(env).url, text(api), player->allowNetworkingName()});
}

// The gates run in order and the first refusal wins: URL check, scheme, "asfunction:", then access
// to the host page. A null answer does not prove that the navigation happened: it also covers a
// missing player, a refusal without an error, and a request handed over for authorization.
ScriptObject* net_navigate(MethodEnv* env, String* urlText, String* window, bool post, String* bodyText,
                           ScriptObject* body, String* headerText, String* contentType, bool customHeaders) {
    coreplayer::CorePlayer* player = playerOf(env);
    if (!player)
        return nullptr;
    const coreplayer::ContentSecurity from = runningSecurity(env);
    const coreplayer::UrlRequester req = coreplayer::urlRequesterFor(from);
    const std::string url = text(urlText), caller = from.url;
    // Without a POST a supplied body is ignored, which also makes `multipart` false below.
    const std::string data = post ? bodyOf(bodyText, body) : std::string();
    const bool multipart = isMultipart(post, text(contentType), data);
    const int verdict = urlVerdict(*player, req, url, 5, multipart);
    if (verdict != coreplayer::kAccessAllowed)
        return violation(env, *player, verdict, "navigateToURL", caller, url);
    // Read once, so that the scheme check and the queued request carry the same answer.
    const bool userEvent = player->inUserEvent();
    if (!player->isNavigationSchemeAllowed(url, &req, userEvent))
        return failure(env, 1, 2193, {"navigateToURL", caller, url});
    // A null window and an empty one differ: null becomes "_blank", while "" stays empty and is
    // treated below like the page's own window.
    const std::string target = window ? text(window) : std::string("_blank");
    std::string page = coreplayer::rootContentSecurity(*player).url;
    // The page's URL is used only in the error details from here on, so the placeholder does not
    // influence a decision.
    if (page.empty())
        page = "<unknown>";
    if (coreplayer::startsWithNoCase(url, "asfunction:"))
        return failure(env, 1, 2157, {url});
    // A script URL takes this branch whatever its target, so "javascript:" aimed at "_self" gets
    // the script check and error 2051, not the window check below.
    if (coreplayer::isScriptUrl(url)) {
        if (!player->canScriptHostPage(&req, false))
            return failure(env, 1, 2051, {caller, page, player->allowScriptAccessName(), url});
    } else if (coreplayer::isSelfWindowName(target.c_str()) || target.empty()) {
        // Replacing the window the content sits in counts as acting on the host page, and passes
        // true where the script URL case passes false.
        if (!player->canScriptHostPage(&req, true))
            return failure(env, 1, 2137, {caller, target, page, player->allowScriptAccessName(), url});
    }
    // The request is filled in completely before the routes divide, because either one takes
    // ownership by move and leaves `r` empty.
    auto r = std::make_unique<coreplayer::URLRequest>();
    r->url = url;
    r->target = target;
    r->hasTarget = true;
    r->postData = data;
    r->headers = text(headerText);
    r->flags = post ? coreplayer::URLRequest::kSendPost : coreplayer::URLRequest::kSendGet;
    r->userEvent = userEvent;
    r->requester = req;
    // Custom headers and a multipart body go once the target's policy files
    // grant them; a refusal drops the navigation without an error. A user
    // event lets remote content navigate at all, not send headers to another
    // domain: only the sandbox decides what goes without a policy answer.
    const bool privileged = req.sandbox == coreplayer::kSandboxApplication || req.runtimeTrusted;
    // Plain requests skip this step, and so do privileged ones; both go straight to the queue.
    if ((customHeaders || multipart) && !privileged) {
        player->authorizeNavigation(std::move(r), from, multipart);
        return nullptr;
    }
    // Only a queue that does not accept the request reports kind 2; the refusals above are of kind
    // 1.
    if (!player->queueUrlRequest(std::move(r)))
        return failure(env, 2, 2026, {url});
    return nullptr;
}

namespace {

// What a URL check of the running code starts from.
struct UrlCheck {
    // May be null; users of the struct test it before anything else and then let the request pass.
    coreplayer::CorePlayer* player;
    coreplayer::ContentSecurity from;
    coreplayer::UrlRequester req;
    std::string url;
    bool multipart;
};

UrlCheck urlCheckOf(MethodEnv* env, String* urlText, bool post, String* bodyText, ScriptObject* body,
                    String* contentType) {
    // `req` starts empty and is filled on the next line from the struct's own copy of the
    // identity, so `from` has to be set first.
    UrlCheck c{playerOf(env), runningSecurity(env), {}, text(urlText), false};
    c.req = coreplayer::urlRequesterFor(c.from);
    // The body is only fetched for a POST; otherwise an empty string stands in and the result is
    // false.
    c.multipart = isMultipart(post, text(contentType), post ? bodyOf(bodyText, body) : std::string());
    return c;
}

// The application's own content and the runtime's answer through their
// sandbox's settings, which let every URL through once its scheme and the
// networking setting pass: an application reads and plays its local files.
struct SandboxSettings {
    // The requester may be left pointing at one of these members, so the object must live as long
    // as the requester is used. That is why the callers hold it in a local variable across the
    // whole check.
    coreplayer::ApplicationSettingsDomain application;
    coreplayer::RuntimeSettingsDomain runtime;
    SandboxSettings(coreplayer::CorePlayer* player, coreplayer::UrlRequester& req) : application(player) {
        // Settings that the requester already has are kept; only an empty pointer is filled, and
        // only for these two sandboxes.
        if (!req.settings && req.sandbox == coreplayer::kSandboxApplication)
            req.settings = &application;
        else if (!req.settings && req.sandbox == coreplayer::kSandboxRuntime)
            req.settings = &runtime;
    }
};

} // namespace

namespace {

// The URL check of a request the running code sends: null when it may go,
// else the violation named after `api`, or [0, 0] for a silent refusal.
ScriptObject* requestCheck(MethodEnv* env, const char* api, String* urlText, bool post, String* bodyText,
                           ScriptObject* body, String* contentType) {
    // With no player there is nothing to judge by and the answer is null, which the script side
    // takes as permission.
    UrlCheck c = urlCheckOf(env, urlText, post, bodyText, body, contentType);
    if (!c.player)
        return nullptr;
    SandboxSettings settings(c.player, c.req);
    const int verdict = urlVerdict(*c.player, c.req, c.url, 1, c.multipart);
    if (verdict == coreplayer::kAccessAllowed)
        return nullptr;
    if (ScriptObject* v = violation(env, *c.player, verdict, api, c.from.url, c.url))
        return v;
    // The verdict was a refusal, but one with no error of its own. Returning null here would read
    // as allowed, hence the [0, 0] marker.
    return failure(env, 0, 0, {});
}

} // namespace

ScriptObject* net_sendCheck(MethodEnv* env, String* urlText, bool post, String* bodyText, ScriptObject* body,
                            String* contentType) {
    // Refused without an error: nothing is sent.
    return requestCheck(env, "sendToURL", urlText, post, bodyText, body, contentType);
}

ScriptObject* net_streamCheck(MethodEnv* env, String* urlText, bool post, String* bodyText, ScriptObject* body,
                              String* contentType) {
    // Same rules as for sendToURL; only the API name in the error details changes.
    return requestCheck(env, "URLStream.load", urlText, post, bodyText, body, contentType);
}

ScriptObject* net_playCheck(MethodEnv* env, String* name) {
    // A stream name has no body or content type, so the multipart rule cannot apply and the URL
    // check is called directly, with kind 3.
    UrlCheck c = urlCheckOf(env, name, false, nullptr, nullptr, nullptr);
    if (!c.player)
        return nullptr;
    SandboxSettings settings(c.player, c.req);
    const int verdict = coreplayer::checkUrlAccess(c.url, &c.req, *c.player, 3, false);
    if (verdict == coreplayer::kAccessAllowed)
        return nullptr;
    if (ScriptObject* v = violation(env, *c.player, verdict, "NetStream.play", c.from.url, c.url))
        return v;
    return failure(env, 0, 0, {});
}

ScriptObject* net_soundLoadCheck(MethodEnv* env, String* urlText, bool post, String* bodyText, ScriptObject* body,
                                 String* contentType, bool customHeaders) {
    // Here multipart does not feed into the URL check as it does in requestCheck; it is looked at
    // separately further down, with an error of its own.
    const UrlCheck c = urlCheckOf(env, urlText, post, bodyText, body, contentType);
    if (!c.player)
        return nullptr;
    const int verdict = coreplayer::checkUrlAccess(c.url, &c.req, *c.player, 3, false);
    if (verdict != coreplayer::kAccessAllowed) {
        if (ScriptObject* v = violation(env, *c.player, verdict, "Sound.load", c.from.url, c.url))
            return v;
        // Unlike the other checks, a refusal without a matching violation is reported as error
        // 2048, not as a silent [0, 0].
        return failure(env, 1, 2048, {c.from.url, c.url});
    }
    // The permissions this host has no prompt for: content that is not
    // trusted is refused them.
    if (c.player->isTrustedContext(&c.req))
        return nullptr;
    // Tested before the headers, so a request with both a multipart body and custom headers
    // reports 2049.
    if (c.multipart)
        return failure(env, 3, 2049, {c.from.url, c.url});
    if (customHeaders)
        return failure(env, 3, 2170, {c.from.url, c.url});
    return nullptr;
}

String* player_escapeMultiByte(MethodEnv* env, String* s, bool useCodePage) {
    // A null argument is escaped as the four letters "null", as script's own string conversion
    // would give.
    const std::string bytes = s ? text(s) : std::string("null");
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // Text the system code page cannot hold is escaped as its UTF-8 bytes.
    coreplayer::TevixString out;
    out.appendEscaped(bytes.c_str(), core->settings().swfVersion, 0, useCodePage ? 1 : 0);
    // A buffer that was never filled is null, so an empty literal takes its place.
    return env->core()->newStringUTF8(out.isNull() ? "" : out.c_str(), out.length());
}

// Copies plain characters and decodes each run of %XX escapes into bytes, then reads those bytes
// as UTF-8 or, on request, as system code page text. Malformed escapes are dropped instead of
// being copied through.
String* player_unescapeMultiByte(MethodEnv* env, String* s, bool useCodePage) {
    const std::string in = s ? text(s) : std::string("null");
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    const int version = core->settings().swfVersion;
    // Gives 0 to 15 for a hex digit of either case and -1 for anything else.
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    auto fromPage = [](const std::string& bytes) {
        std::string utf8;
        // The converted text is a heap buffer that this side must free. A null result leaves the
        // string empty.
        if (char* t = fromSystemCodePage(bytes.c_str(), kTextTypeSystem, false)) {
            utf8 = t;
            std::free(t);
        }
        return utf8;
    };
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '%') {
            out += in[i++];
            continue;
        }
        // Adjacent escapes are gathered before converting, since one character can span several of
        // them: "%C3%A9" becomes the two bytes C3 A9, which form a single character in UTF-8.
        std::string run;
        while (i < in.size() && in[i] == '%') {
            // An escape cut off by the end of the text ends the decoding: "ab%4" gives "ab".
            if (i + 1 >= in.size()) {
                i = in.size();
                break;
            }
            int hi = hex(in[i + 1]);
            if (hi < 0) {
                // A bad first digit is swallowed together with its percent sign: "%zq" gives "q".
                i += 2;
                break;
            }
            if (i + 2 >= in.size()) {
                i = in.size();
                break;
            }
            int lo = hex(in[i + 2]);
            if (lo < 0) {
                // A bad second digit costs all three characters, so "%4zq" also gives "q". Bytes
                // decoded earlier in the run are kept.
                i += 3;
                break;
            }
            run += char(hi * 16 + lo);
            i += 3;
        }
        // Before version 10 each run is converted on its own and the plain text around it is left
        // alone.
        out += useCodePage && version < 10 ? fromPage(run) : run;
    }
    // From version 10 on the conversion covers the joined result, plain characters included, so it
    // must wait until the loop has finished.
    if (useCodePage && version >= 10)
        out = fromPage(out);
    return env->core()->newStringUTF8(out.c_str(), int32_t(out.size()));
}

String* player_getAliasName(MethodEnv* env, Atom value) {
    if (isNullOrUndefined(value))
        return nullptr;
    Traits* t = env->toplevel()->toTraits(value);
    Toplevel* toplevel = env->toplevel();
    // Looks at the value's own class and its direct base, no further: if C extends B and B extends
    // A, an alias held by A alone is not found for a C.
    for (int depth = 0; t && depth < 2; depth++, t = t->getBase()) {
        if (String* alias = toplevel->getAliasFromTraits(t))
            return alias;
    }
    return nullptr;
}

ScriptObject* player_generateRandomBytes(MethodEnv* env, uint32_t n) {
    // Zero bytes means null, not an empty array; 1024 is the largest count accepted.
    if (n == 0)
        return nullptr;
    Toplevel* toplevel = env->toplevel();
    if (n > 1024)
        toplevel->throwError(2004);
    ClassClosure* cls = toplevel->getBuiltinClass(kByteArrayClassId);
    // Slot 0 is the receiver, so a construct call with zero arguments still needs this one entry.
    Atom argv[1] = {cls->toAtom()};
    auto* array = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(cls->construct(0, argv)));
    ByteArray& bytes = array->getByteArray();
    // The length is set first so that the array has `n` bytes of storage for the collector to
    // write into.
    bytes.setLength(n);
    // Any result but 1 raises 3699, so script does not receive an array that was only partly
    // filled.
    if (collectEntropyBytes(bytes.getArray(), n) != 1)
        toplevel->throwError(3699);
    return array;
}

void player_enterDebugger(MethodEnv* env) {
    // Without a debugger attached the call does nothing.
    if (Debugger* d = env->core()->debugger)
        d->enterDebugger();
}

void player_showRedrawRegions(MethodEnv* env, bool on, uint32_t color) {
    coreplayer::CorePlayer* player = playerOf(env);
    if (!player)
        return;
    // The top byte is forced to full, whatever script passed: 0x00FF00 becomes 0xFF00FF00. The
    // colour is set before the switch, so regions are not turned on with the old one.
    player->setRedrawRegionColor(color | 0xFF000000u);
    player->setShowRedrawRegions(on);
}

bool player_watson(MethodEnv* env, double n) {
    if (n != 3109405)
        return false;
    // The cast gives null when the current flags are of another type, and the answer is then
    // false.
    auto* flags = dynamic_cast<const coreplayer::PlayerCompatibilityFlags*>(env->core()->currentCompatibilityFlags());
    // The switch is bit 1 of the player word's top byte.
    return flags && (flags->playerWord & 0x02000000u) != 0;
}

// Reads the memory object of a domain and, with `set`, replaces it first; the result is what the
// domain holds afterwards. An unknown domain gives null and changes nothing.
ScriptObject* player_domainMemory(MethodEnv* env, int32_t domain, ScriptObject* value, bool set) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    DomainEnv* where = core->contextDomainEnv(domain);
    if (!where)
        return nullptr;
    if (set) {
        auto* bytes = static_cast<ByteArrayObject*>(value);
        // A null value skips the length test and is passed on as it is. Too short an array raises
        // 1504 before the domain is touched.
        if (bytes && bytes->getByteArray().getLength() < ByteArray::kMinDomainMemory)
            env->toplevel()->throwError(1504);
        where->setDomainMemory(bytes);
    }
    GlobalMemoryProvider* p = where->globalMemoryProvider();
    return p ? p->globalMemoryObject() : nullptr;
}

// Answers false whatever the environment, and external_container answers null to every question,
// so the two agree.
bool external_available(MethodEnv*) { return false; }

String* external_container(MethodEnv*, int32_t, String*) { return nullptr; }

namespace {
coreplayer::TelemetryConnection* telemetryOf(MethodEnv* env) {
    coreplayer::CorePlayer* player = playerOf(env);
    // Null for a missing player as well as for a player without telemetry, so callers need just
    // one test.
    return player ? player->telemetry() : nullptr;
}

// A metric or command name: not null and not one of the player's own (a
// leading full stop); ArgumentError 2004 otherwise.
std::string checkedTelemetryName(MethodEnv* env, String* name) {
    // An empty name passes: only null and a leading full stop raise the error, so "a.b" is
    // accepted and ".a" is not.
    std::string n = name ? text(name) : std::string();
    if (!name || (!n.empty() && n[0] == '.'))
        env->toplevel()->throwArgumentError(2004);
    return n;
}

// One conversion of a script value: the complex values already made, by
// script object, and what stops a huge or very deep structure.
struct TelemetryConversion {
    // One instance is passed by reference through the entire recursion, so nested values draw on
    // the same budget and share the same numbering of objects.
    AvmCore* core;
    Toplevel* toplevel;
    bool dictionaries;  // content of SWF 10 or later: a Dictionary goes as one
    ClassClosure* movieClipClass;
    ClassClosure* xmlDocumentClass;
    // The number is the object's position in order of first visit, starting at 0.
    std::unordered_map<ScriptObject*, uint32_t> made;
    // Each value visited costs one, nulls included. Once it is used up, loops over children stop
    // and any further value becomes Null.
    int budget = 100000;
};

bool instanceOf(ScriptObject* o, ClassClosure* cls) {
    // A null class matches nothing, so an unresolved movie clip or XML document class just
    // switches its case off. The object itself must not be null.
    return cls && cls->ivtable() && o->traits()->subtypeof(cls->ivtable()->traits());
}

// Declared ahead because this function and toTelemetryObject call each other.
void toTelemetryValue(TelemetryConversion& cv, Atom a, coreplayer::TelemetryScriptValue& out, int depth);

// The vector kind of an object (Null: no vector).
coreplayer::TelemetryScriptValue::Kind vectorKind(AvmCore* core, ScriptObject* o) {
    using Kind = coreplayer::TelemetryScriptValue::Kind;
    Traits* t = o->traits();
    BuiltinTraits* bt = core->traits;
    // Settles the plain vector classes by their exact type; the subtype tests below catch classes
    // derived from them.
    switch (t->getBuiltinType()) {
    case BUILTIN_vectorint: return Kind::VectorInt;
    case BUILTIN_vectoruint: return Kind::VectorUint;
    case BUILTIN_vectordouble: return Kind::VectorDouble;
    case BUILTIN_vectorobj: return Kind::VectorObject;
    default: break;
    }
    if (bt->vectorint_itraits && t->subtypeof(bt->vectorint_itraits)) return Kind::VectorInt;
    if (bt->vectoruint_itraits && t->subtypeof(bt->vectoruint_itraits)) return Kind::VectorUint;
    if (bt->vectordouble_itraits && t->subtypeof(bt->vectordouble_itraits)) return Kind::VectorDouble;
    if (bt->vectorobj_itraits && t->subtypeof(bt->vectorobj_itraits)) return Kind::VectorObject;
    return Kind::Null;
}

// The members the registered dynamic-property writer gives an object, on a
// new plain object; null when no writer is registered.
ScriptObject* dynamicMembersWritten(Toplevel* tl, ScriptObject* object) {
    AvmCore* core = tl->core();
    auto* encoding = static_cast<ObjectEncodingClass*>(tl->getBuiltinClass(kObjectEncodingClassId));
    ScriptObject* custom = encoding ? encoding->dynamicPropertyWriter() : nullptr;
    if (!custom)
        return nullptr;
    // This plain object receives whatever the writer emits. The link ties it to the output object
    // handed to script and lasts until the function returns.
    ScriptObject* collector = tl->objectClass->newObject();
    DynamicPropertyOutputObject* output = newDynamicPropertyOutput(tl);
    Amf3Link<ScriptObject>::Scope link(output->collector(), collector);
    runDroppingScriptErrors(core, [&] {
        String* method = core->internConstantStringLatin1("writeDynamicProperties");
        ScriptObject* f = AvmCore::atomToScriptObject(tl->getPublicProperty(custom->toAtom(), method));
        // A writer without the method raises its TypeError inside the block that drops errors, so
        // the caller gets an empty collector, not a failure.
        if (!f)
            tl->throwTypeError(1006, method);
        // Slot 0 is the receiver; the count of 2 covers the object and the output.
        Atom argv[3] = {custom->toAtom(), object->toAtom(), output->toAtom()};
        f->call(2, argv);
    });
    return collector;
}

void toTelemetryObject(TelemetryConversion& cv, ScriptObject* o, coreplayer::TelemetryScriptValue& out, int depth) {
    using Kind = coreplayer::TelemetryScriptValue::Kind;
    AvmCore* core = cv.core;
    Toplevel* tl = cv.toplevel;
    Traits* t = o->traits();
    const Atom atom = o->toAtom();
    // Functions and movie clips leave before they are recorded, so they take no number and are
    // Null each time they appear.
    if (core->isFunction(atom) || instanceOf(o, cv.movieClipClass)) {
        out.kind = Kind::Null;
        return;
    }
    ClassClosure* byteArrayClass = tl->getBuiltinClass(kByteArrayClassId);
    Kind kind = Kind::Object;
    // The first match wins, so the order of this chain decides for objects that fit several tests.
    // A Dictionary in content older than SWF 10 fails its test and, fitting nothing else, goes as
    // a plain object.
    if (instanceOf(o, cv.xmlDocumentClass)) kind = Kind::XmlDocument;
    else if (t->getBuiltinType() == BUILTIN_xml) kind = Kind::Xml;
    else if (t->getBuiltinType() == BUILTIN_date) kind = Kind::Date;
    else if (o->asArray() || (core->traits->array_itraits && t->subtypeof(core->traits->array_itraits))) kind = Kind::Array;
    else if (instanceOf(o, byteArrayClass)) kind = Kind::ByteArray;
    else if (cv.dictionaries && core->isDictionary(atom)) kind = Kind::Dictionary;
    else if (Kind v = vectorKind(core, o); v != Kind::Null) kind = v;

    // The same object again (or a cycle): a reference to what was made for it.
    if (auto it = cv.made.find(o); it != cv.made.end()) {
        out.kind = Kind::Reference;
        out.id = it->second;
        return;
    }
    out.kind = kind;
    out.id = uint32_t(cv.made.size());
    // Recorded before its members are converted, which is what ends cycles: if the first object
    // `a` has a.self = a, it gets number 0 and the member becomes a reference to 0.
    cv.made.emplace(o, out.id);

    // `into` is the last entry of one of this value's lists. Nested calls only grow the lists of
    // that entry, so the reference stays valid until the call returns.
    auto convert = [&](Atom v, coreplayer::TelemetryScriptValue& into) { toTelemetryValue(cv, v, into, depth + 1); };
    switch (kind) {
    case Kind::XmlDocument:
        out.text = text(core->string(atom));
        return;
    case Kind::Xml: {
        String* s = core->e4x ? core->e4x->toXMLString(o) : nullptr;
        out.text = text(s ? s : core->string(atom));
        return;
    }
    case Kind::Date:
        // The time is read as a public property, then turned into a number.
        out.number = core->number(tl->getPublicProperty(atom, core->internConstantStringLatin1("time")));
        return;
    case Kind::ByteArray: {
        ByteArray& bytes = static_cast<ByteArrayObject*>(o)->getByteArray();
        out.text.assign(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
        return;
    }
    case Kind::Array: {
        // The dense part: the leading indices the array holds; the rest
        // (indices after a hole, named members) goes by name.
        const uint32_t n = o->getLengthProperty();
        // For [a, b, (hole), d] the length is 4 and `dense` stops at 2; d is then sent as a member
        // named "3".
        uint32_t dense = 0;
        while (dense < n && o->hasUintProperty(dense)) dense++;
        for (int32_t i = o->nextNameIndex(0); i > 0 && cv.budget > 0; i = o->nextNameIndex(i)) {
            Atom name = o->nextName(i);
            // Dense indices are skipped here because the second loop sends them as elements.
            if (isInteger(name) && atomInt(name) >= 0 && uint32_t(atomInt(name)) < dense)
                continue;
            std::string key = text(core->string(name));
            Atom v = o->nextValue(i);
            if (key.empty() || core->isFunction(v))
                continue;
            out.members.emplace_back(std::move(key), coreplayer::TelemetryScriptValue());
            convert(v, out.members.back().second);
        }
        // A function in the dense part is not skipped but becomes a Null element, so the later
        // elements keep their positions.
        for (uint32_t i = 0; i < dense && cv.budget > 0; ++i) {
            out.elements.emplace_back();
            convert(o->getUintProperty(i), out.elements.back());
        }
        return;
    }
    case Kind::Dictionary:
        for (int32_t i = o->nextNameIndex(0); i > 0 && cv.budget > 0; i = o->nextNameIndex(i)) {
            Atom key = o->nextName(i);
            // Integer keys go as text, so 7 is sent as "7"; keys of other types, objects included,
            // are converted like any value.
            if (isInteger(key))
                key = core->intToString(int32_t(atomInt(key)))->toAtom();
            out.entries.emplace_back();
            convert(key, out.entries.back().first);
            convert(o->nextValue(i), out.entries.back().second);
        }
        return;
    case Kind::VectorInt:
    case Kind::VectorUint:
    case Kind::VectorDouble:
    case Kind::VectorObject: {
        const uint32_t n = o->getLengthProperty();
        out.fixed = AvmCore::atomToBoolean(tl->getPublicProperty(atom, core->internConstantStringLatin1("fixed")));
        if (kind == Kind::VectorDouble) {
            out.doubles.reserve(n);
            // Numeric elements are stored directly without a conversion per element, so they cost
            // no budget and are never cut short.
            for (uint32_t i = 0; i < n; ++i) out.doubles.push_back(core->number(o->getUintProperty(i)));
        } else if (kind != Kind::VectorObject) {
            out.words.reserve(n);
            // Signed and unsigned vectors share one list by bit pattern: -1 is stored as
            // 0xFFFFFFFF, and the kind tells how to read it.
            for (uint32_t i = 0; i < n; ++i) out.words.push_back(uint32_t(core->atomToInt32(o->getUintProperty(i))));
        } else {
            // The element type's alias; an untyped vector or a class
            // without one sends the empty name, an alias of "*" none.
            Traits* element = t->getParamTraits();
            String* alias = element ? tl->getAliasFromTraits(element) : nullptr;
            const std::string name = alias ? text(alias) : std::string();
            out.typeNameSet = name != "*";
            if (out.typeNameSet) out.typeName = name;
            for (uint32_t i = 0; i < n && cv.budget > 0; ++i) {
                out.elements.emplace_back();
                convert(o->getUintProperty(i), out.elements.back());
            }
        }
        return;
    }
    default: {
        // An object of a class registered under an alias goes as that
        // class, with the values of its public sealed members; any other
        // as an anonymous dynamic object. Then the enumerable members;
        // functions and empty names are left out.
        String* alias = tl->getAliasFromTraits(t);
        // An alias of length zero counts as none, and the object then goes without a type name.
        if (alias && alias->length() > 0) {
            out.typeName = text(alias);
            auto* traits = new (core->gc) Amf3Traits(tl, t);
            out.dynamic = traits->dynamic;
            for (uint32_t i = 0; i < traits->sealedCount(); ++i)
                out.sealedNames.push_back(text(traits->sealedName(i)));
            // Values follow in the order of the names, so elements[i] belongs to sealedNames[i].
            // If the budget runs out there are fewer elements than names.
            for (const std::string& name : out.sealedNames) {
                if (cv.budget <= 0) break;
                out.elements.emplace_back();
                convert(tl->getPublicProperty(atom, core->internStringUTF8(name.data(), int32_t(name.size()))),
                        out.elements.back());
            }
        }
        // A registered ObjectEncoding.dynamicPropertyWriter chooses the
        // dynamic members: what it writes lands on a plain collector, which
        // is enumerated in place of the object. What it throws is dropped;
        // the members written until then are kept.
        ScriptObject* names = o;
        // The writer is asked only for dynamic objects. For the others, and when no writer is
        // registered, the object itself is enumerated.
        if (out.dynamic) {
            if (ScriptObject* collector = dynamicMembersWritten(tl, o))
                names = collector;
        }
        for (int32_t i = names->nextNameIndex(0); i > 0 && cv.budget > 0; i = names->nextNameIndex(i)) {
            std::string key = text(core->string(names->nextName(i)));
            Atom v = names->nextValue(i);
            // Skipped members add no entry, unlike functions in an array's dense part.
            if (key.empty() || core->isFunction(v))
                continue;
            out.members.emplace_back(std::move(key), coreplayer::TelemetryScriptValue());
            convert(v, out.members.back().second);
        }
        return;
    }
    }
}

void toTelemetryValue(TelemetryConversion& cv, Atom a, coreplayer::TelemetryScriptValue& out, int depth) {
    using Kind = coreplayer::TelemetryScriptValue::Kind;
    AvmCore* core = cv.core;
    // The budget is charged before the type is looked at, so nulls count too.
    if (--cv.budget < 0 || isNullOrUndefined(a)) {
        out.kind = Kind::Null;
    } else if (isBoolean(a)) {
        out.kind = Kind::Bool;
        out.boolean = atomBoolean(a);
    } else if (isInteger(a) && atomInt(a) >= -0x10000000 && atomInt(a) <= 0x0FFFFFFF) {
        // Whole numbers are kept as Int within 29 signed bits, -268435456 to 268435455. One such
        // as 300000000 fails the range test and goes out as a Double through the next branch.
        out.kind = Kind::Int;
        out.integer = int32_t(atomInt(a));
    } else if (isNumber(a)) {
        out.kind = Kind::Double;
        out.number = core->number(a);
    } else if (isString(a)) {
        out.kind = Kind::String;
        out.text = text(core->string(a));
    } else if (ScriptObject* o = AvmCore::atomToScriptObject(a); o && depth < 64) {
        // The outermost value has depth 0 and objects are followed up to depth 63; one nested
        // deeper becomes Null, which limits the recursion on the native stack.
        toTelemetryObject(cv, o, out, depth);
    } else {
        out.kind = Kind::Null;
    }
}
} // namespace

void coreplayer::toTelemetryValue(AvmCore* core, Atom value, TelemetryScriptValue& out) {
    auto* player = dynamic_cast<PlayerAvmCore*>(core);
    ScriptObject* object = AvmCore::atomToScriptObject(value);
    // A primitive value has no toplevel of its own, so the current one is used.
    Toplevel* tl = object ? object->toplevel() : AvmCore::currentToplevel();
    // Each call starts with a full budget and an empty table, so object numbers have meaning only
    // inside one converted value. Dictionaries stay enabled unless a player is found and reports
    // older content.
    TelemetryConversion cv{core, tl, true, nullptr, nullptr, {}};
    if (player) {
        DisplayBinding& binding = DisplayBinding::of(*player);
        cv.movieClipClass = binding.findClass("tevix.display.MovieClip");
        cv.xmlDocumentClass = binding.findClass("tevix.xml.XMLDocument");
        if (auto* p = dynamic_cast<CorePlayer*>(player->settings().host))
            cv.dictionaries = p->contentSwfVersion() >= 10;
    }
    ::toTelemetryValue(cv, value, out, 0);
}

double player_telemetrySpanMarker(MethodEnv* env) {
    coreplayer::TelemetryConnection* t = telemetryOf(env);
    // Zero means not connected. player_telemetrySend likewise turns a start of 0 or less into 0.
    return t && t->isConnected() ? double(t->nowMicros()) : 0;
}

bool player_telemetryConnected(MethodEnv* env) {
    coreplayer::TelemetryConnection* t = telemetryOf(env);
    return t && t->profilerConnected();
}

void player_telemetrySend(MethodEnv* env, String* metric, Atom value, double start, bool span) {
    coreplayer::TelemetryConnection* c = telemetryOf(env);
    auto* t = dynamic_cast<coreplayer::TelemetryCustomMetrics*>(c);
    // A null connection also makes `t` null, so the first test guards the call through `c` in the
    // second.
    if (!t || !c->isConnected() || !t->customMetricsEnabled())
        return;
    // Checked after the connection, so a bad name raises its error only while custom metrics are
    // being taken.
    const std::string name = checkedTelemetryName(env, metric);
    if (span) {
        // The bounds keep the conversion to a 64-bit integer defined, as its largest value is
        // about 9.22e18. NaN fails both comparisons and gives 0.
        const int64_t from = start > 0 && start < 9.2e18 ? int64_t(start) : 0;
        if (isNullOrUndefined(value)) {
            // A span without a value passes a null pointer, whereas a plain metric with a null
            // value below is written with a value of kind Null.
            t->writeCustomSpan(name.c_str(), from, nullptr);
            return;
        }
        coreplayer::TelemetryScriptValue v;
        coreplayer::toTelemetryValue(env->core(), value, v);
        t->writeCustomSpan(name.c_str(), from, &v);
        return;
    }
    coreplayer::TelemetryScriptValue v;
    coreplayer::toTelemetryValue(env->core(), value, v);
    t->writeCustomMetric(name.c_str(), v);
}

namespace {
coreplayer::TelemetryScriptCommands* scriptCommandsOf(MethodEnv* env) {
    auto* t = dynamic_cast<coreplayer::TelemetryCustomMetrics*>(telemetryOf(env));
    // Null at any stage, be it no player, no telemetry or a connection without custom metrics,
    // ends up as null here.
    return t ? t->scriptCommands() : nullptr;
}
} // namespace

bool player_telemetryRegister(MethodEnv* env, String* name, Atom handler) {
    coreplayer::TelemetryScriptCommands* commands = scriptCommandsOf(env);
    ScriptObject* fn = AvmCore::atomToScriptObject(handler);
    ClassClosure* functionClass = env->toplevel()->getBuiltinClass(kFunctionClassId);
    // The handler has to be a Function. A wrong handler or missing telemetry answers false before
    // the name is looked at, so the name error cannot arise then.
    if (!commands || !fn || !functionClass || !env->core()->isType(handler, functionClass->ivtable()->traits()))
        return false;
    const std::string n = checkedTelemetryName(env, name);
    // A name already taken is refused and the first handler stays in place.
    if (commands->hasScriptCommand(n))
        return false;
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core());
    // The running context is stored with the handler, so that player_telemetryUnregister can later
    // compare security domains; -1 is used when the core is not the player's.
    commands->registerScriptCommand(n, fn, core ? core->runningContext() : -1);
    return true;
}

bool player_telemetryUnregister(MethodEnv* env, String* name) {
    coreplayer::TelemetryScriptCommands* commands = scriptCommandsOf(env);
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(env->core());
    // With nothing to remove the answer is true, and the same holds for an unknown name below.
    // False is kept for a command that belongs to another security domain.
    if (!commands || !name || !core)
        return true;
    const std::string n = text(name);
    if (!commands->hasScriptCommand(n))
        return true;
    // Asked only after the name is known to be registered, since the comparison below needs the
    // context of an existing command.
    const int32_t registered = commands->scriptCommandContext(n);
    // Only code of the registering code's security domain takes it away.
    if (coreplayer::securityDomainOf(core->securityAt(registered).identity) !=
        coreplayer::securityDomainOf(core->runningSecurity().identity))
        return false;
    commands->unregisterScriptCommand(n);
    return true;
}
