#include "api/media/NetNatives.h"

#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "api/display/NetService.h"
#include "api/display/ScriptText.h"
#include "api/media/AppPlatformFile.h"
#include "api/media/SecureSocketGlue.h"
#include "api/media/StageWebViewNatives.h"

#include "player/CorePlayer.h"
#include "player/InputKeyboard.h"
#include "player/PlayerAvmCore.h"
#include "player/SettingsManager.h"
#include "player/UrlResolution.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/MethodFrame.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ByteArrayObject.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

using namespace skarvel;

namespace coreplayer {

static NetService* gService = nullptr;

void installNetService(NetService* service) { gService = service; }
NetService* netService() { return gService; }

} // namespace coreplayer

namespace {

std::string text(String* s) { return coreplayer::scriptText(s); }

Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }

coreplayer::PlayerAvmCore* playerCore(MethodEnv* env) { return static_cast<coreplayer::PlayerAvmCore*>(env->core()); }

// The rights the running script acts under: those of its own movie.
coreplayer::ContentSecurity requester(MethodEnv* env) {
    return playerCore(env)->runningSecurity().identity;
}

// Loads that were asked for while no service was installed fail with the
// stream error when polled.
int32_t gNextOrphan = -1;

// Each core's loads that have not ended or been closed: nothing polls them
// once their core goes, so they are closed then.
std::map<const AvmCore*, std::set<int32_t>>& openLoads() {
    static std::map<const AvmCore*, std::set<int32_t>> loads;
    return loads;
}

void forgetLoad(const AvmCore* core, int32_t id) {
    auto it = openLoads().find(core);
    if (it == openLoads().end())
        return;
    it->second.erase(id);
    if (it->second.empty())
        openLoads().erase(it);
}

// Whether the script frame `depth` calls above the running native (0: its
// caller) runs the player's own code. Content may name the player's
// package-internal natives, so what decides a check is asked of the frames.
bool playerCodeAt(MethodEnv* env, int depth) {
    MethodFrame* f = env->core()->currentMethodFrame;
    if (f && f->env() == env)
        f = f->next;
    for (; f; f = f->next) {
        if (f->isEmpty() || f->cc() || !f->env())
            continue;
        if (depth-- > 0)
            continue;
        MethodInfo* m = f->env()->method();
        return m && (m->isBuiltin() || (m->pool() && m->pool()->isBuiltin));
    }
    return false;
}

} // namespace

bool net_streamFromPlayer(MethodEnv* env) { return playerCodeAt(env, 0) && playerCodeAt(env, 1); }

void closeScriptLoadsOf(const AvmCore* core) {
    auto it = openLoads().find(core);
    if (it == openLoads().end())
        return;
    std::set<int32_t> ids = std::move(it->second);
    openLoads().erase(it);
    if (coreplayer::NetService* service = coreplayer::netService())
        for (int32_t id : ids)
            service->close(id);
}

bool net_cachedComponent(MethodEnv* env, String* digest, String* url, ScriptObject* into) {
    // The player's own URLStream asks, for a request that names a digest:
    // the cached library's bytes when the cache holds that digest and the
    // file still has it (a file changed on disk is not served).
    if (!playerCodeAt(env, 0) || !digest || !into)
        return false;
    auto& core = *static_cast<coreplayer::PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core.settings().host);
    coreplayer::AssetCache* cache = player ? player->assetCache() : nullptr;
    const std::string hex = text(digest);
    if (!cache || hex.size() != 64)
        return false;
    uint8_t want[32];
    for (size_t i = 0; i < 32; ++i) {
        auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        want[i] = uint8_t(hi << 4 | lo);
    }
    const std::string path = cache->lookup(want, url ? text(url).c_str() : nullptr);
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
    if (!in.eof() && in.fail())
        return false;
    uint8_t got[32];
    coreplayer::AssetCache::sha256(reinterpret_cast<const uint8_t*>(data.data()), data.size(), got);
    if (std::memcmp(got, want, sizeof got) != 0)
        return false;
    ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
    const uint32_t position = bytes.getPosition();
    bytes.setPosition(bytes.getLength());
    if (!data.empty())
        bytes.write(data.data(), uint32_t(data.size()));
    bytes.setPosition(position);
    return true;
}

int32_t net_streamLoad(MethodEnv* env, String* url, String* method, String* headerText, ScriptObject* body,
                       String* bodyText, bool explicitContentType, bool deliverErrorBody, bool followRedirects,
                       bool manageCookies, bool useCache, bool authenticate, double idleTimeout, String* userAgent,
                       bool media, String* userName, String* password, String* certificateTicket) {
    // Only URLStream.load starts a load; its media mark and accepted
    // certificate count when the player's own code asked for them. Content
    // calling this native itself gets the refused load's stream error.
    if (!playerCodeAt(env, 0))
        return gNextOrphan--;
    if (!playerCodeAt(env, 1)) {
        media = false;
        certificateTicket = nullptr;
    }
    coreplayer::NetLoadRequest r;
    r.url = text(url);
    r.method = text(method);
    r.headerText = text(headerText);
    if (body) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(body)->getByteArray();
        r.body.assign(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
        r.bodyGiven = true;
    } else if (bodyText) {
        r.body = text(bodyText);
        r.bodyGiven = !r.body.empty();
    }
    r.explicitContentType = explicitContentType;
    r.deliverErrorBody = deliverErrorBody;
    r.followRedirects = followRedirects;
    r.manageCookies = manageCookies;
    r.useCache = useCache;
    r.authenticate = authenticate;
    r.idleTimeoutMs = idleTimeout > 0 ? idleTimeout : 0;
    r.userAgent = text(userAgent);
    r.media = media;
    r.userName = text(userName);
    r.password = text(password);
    // Only a ticket of the web view's certificate alert names a certificate
    // to accept; any other text gives the plain verification.
    if (certificateTicket)
        r.acceptedCertificate = coreplayer::webViewAcceptedCertificate(text(certificateTicket));
    r.requester = requester(env);
    // The server may send an error's body to content of newer versions.
    r.requesterVersion = r.requester.swfVersion;
    coreplayer::NetService* service = coreplayer::netService();
    if (!service)
        return gNextOrphan--;
    int32_t id = service->load(r);
    if (id > 0)
        openLoads()[env->core()].insert(id);
    return id;
}

ScriptObject* net_streamPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    std::string data;
    std::vector<coreplayer::NetEvent> events;
    // A load's bytes and events are its stream's: content naming this
    // native cannot take those of a load it may not read (a Loader's media).
    if (!playerCodeAt(env, 0)) {
    } else if (id < 0) {
        events.push_back({coreplayer::NetEvent::kHttpStatus, 0, 0, ""});
        events.push_back({coreplayer::NetEvent::kIOError, 0, 0, ""});
    } else if (coreplayer::NetService* service = coreplayer::netService()) {
        service->poll(id, data, events);
    }
    // A load whose end was handed over is gone from the service.
    for (const coreplayer::NetEvent& e : events)
        if (e.kind == coreplayer::NetEvent::kComplete || e.kind == coreplayer::NetEvent::kIOError ||
            e.kind == coreplayer::NetEvent::kSecurityError)
            forgetLoad(env->core(), id);
    if (into && !data.empty()) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
        uint32_t position = bytes.getPosition();
        bytes.setPosition(bytes.getLength());
        bytes.write(data.data(), uint32_t(data.size()));
        bytes.setPosition(position);
    }
    Toplevel* toplevel = env->toplevel();
    ScriptObject* list = toplevel->newArray();
    static const char* const kNames[] = {"open", "progress", "httpStatus", "complete", "ioError", "securityError",
                                         "httpResponseStatus"};
    uint32_t i = 0;
    for (const coreplayer::NetEvent& e : events) {
        Atom parts[4] = {str(env, kNames[e.kind]), env->core()->doubleToAtom(e.loaded),
                         env->core()->doubleToAtom(e.total), str(env, e.text)};
        list->setUintProperty(i++, toplevel->newArray(4, parts)->toAtom());
    }
    return list;
}

void net_streamClose(MethodEnv* env, int32_t id) {
    if (!playerCodeAt(env, 0))
        return;
    forgetLoad(env->core(), id);
    if (coreplayer::NetService* service = coreplayer::netService())
        service->close(id);
}

ScriptObject* net_headerText(MethodEnv* env, ScriptObject* names, ScriptObject* values, String* contentType,
                             bool extended) {
    std::vector<std::pair<std::string, std::string>> headers;
    uint32_t n = names ? names->getLengthProperty() : 0;
    for (uint32_t i = 0; i < n; i++)
        headers.push_back({text(env->core()->string(names->getUintProperty(i))),
                           text(env->core()->string(values->getUintProperty(i)))});
    std::string type = text(contentType);
    coreplayer::NetHeaderText result;
    if (coreplayer::NetService* service = coreplayer::netService())
        result = service->headerText(headers, contentType ? &type : nullptr, extended);
    else
        result.text = contentType ? type : "application/x-www-form-urlencoded";
    Atom parts[3] = {str(env, result.text), result.refused ? str(env, result.refusedText) : nullObjectAtom,
                     result.explicitContentType ? trueAtom : falseAtom};
    return env->toplevel()->newArray(3, parts);
}

int32_t net_socketConnect(MethodEnv* env, String* host, int32_t port) {
    coreplayer::NetService* service = coreplayer::netService();
    return service && host ? service->socketConnect(text(host), port, requester(env)) : 0;
}

void net_loadPolicyFile(MethodEnv* env, String* url) {
    if (coreplayer::NetService* service = coreplayer::netService(); service && url)
        service->loadPolicyFile(text(url), requester(env));
}

String* net_sandboxType(MethodEnv* env) {
    // Read in place: the identity's copy would copy its URL.
    const char* name = coreplayer::sandboxTypeName(playerCore(env)->runningSecurity().identity.sandbox);
    return name ? env->core()->internStringUTF8(name) : nullptr;
}

int32_t player_runningContext(MethodEnv* env) { return playerCore(env)->runningContext(); }

int32_t player_contextOfObject(MethodEnv* env, ScriptObject* object) {
    return playerCore(env)->contextOfNode(coreplayer::nodeOf(object));
}

bool player_canAccess(MethodEnv* env, int32_t accessor, int32_t target) {
    return playerCore(env)->canAccessContexts(accessor, target);
}

bool player_shareEvents(MethodEnv* env, int32_t one, int32_t other) {
    // Asked while an event path is built: a refusal here is no violation.
    coreplayer::PlayerAvmCore* core = playerCore(env);
    coreplayer::PlayerAvmCore::ViolationReportsOff quiet(*core);
    return core->canAccessContexts(one, other) && core->canAccessContexts(other, one);
}

void net_allowDomain(MethodEnv* env, ScriptObject* domains, bool insecure) {
    std::vector<std::string> list;
    uint32_t n = domains ? domains->getLengthProperty() : 0;
    for (uint32_t i = 0; i < n; i++) {
        Atom a = domains->getUintProperty(i);
        if (!isNullOrUndefined(a))
            list.push_back(text(env->core()->string(a)));
    }
    coreplayer::PlayerAvmCore* core = playerCore(env);
    coreplayer::allowDomains(core->runningSecurity(), list, insecure);
}

String* net_securityDomain(MethodEnv* env) {
    std::string key = coreplayer::securityDomainOf(requester(env));
    return env->core()->internStringUTF8(key.c_str());
}

int32_t net_securityRelation(MethodEnv* env, int32_t loader, int32_t content, String* url) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    const coreplayer::SecurityContext& l = core->securityAt(loader);
    coreplayer::SecurityContext media;
    if (content < 0) {
        // An image: an identity of its URL, of media rather than code.
        coreplayer::UrlResolution base, own;
        bool hasBase = base.resolve(l.identity.url);
        std::string where = text(url);
        media.identity = coreplayer::contentSecurityFor(own.resolve(where, hasBase ? &base : nullptr) ? own.url() : where,
                                                       l.identity.swfVersion, false);
        media.media = true;
    } else if (loader == content) {
        return 7;
    }
    const coreplayer::SecurityContext& c = content < 0 ? media : core->securityAt(content);
    std::string a = coreplayer::securityDomainOf(l.identity), b = coreplayer::securityDomainOf(c.identity);
    int32_t bits = !a.empty() && a == b ? 1 : 0;
    if (coreplayer::canAccess(c, l))
        bits |= 2;
    if (coreplayer::canAccess(l, c))
        bits |= 4;
    return bits;
}

void player_reportUncaughtIn(MethodEnv* env, Atom error, int32_t context) {
    playerCore(env)->reportUncaughtError(error, context);
}

String* net_contextUrl(MethodEnv* env, int32_t context) {
    const std::string& url = playerCore(env)->securityAt(context).identity.url;
    return url.empty() ? nullptr : env->core()->internStringUTF8(url.c_str());
}

ScriptObject* net_socketPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    std::string data;
    std::vector<std::string> events;
    if (coreplayer::NetService* service = coreplayer::netService())
        service->socketPoll(id, data, events);
    if (into && !data.empty()) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
        uint32_t position = bytes.getPosition();
        bytes.setPosition(bytes.getLength());
        bytes.write(data.data(), uint32_t(data.size()));
        bytes.setPosition(position);
    }
    ScriptObject* list = env->toplevel()->newArray();
    uint32_t i = 0;
    for (const std::string& e : events)
        list->setUintProperty(i++, str(env, e));
    return list;
}

uint32_t net_socketSend(MethodEnv*, int32_t id, ScriptObject* bytes) {
    std::string out;
    if (bytes) {
        ByteArray& b = static_cast<ByteArrayObject*>(bytes)->getByteArray();
        out.assign(reinterpret_cast<const char*>(b.getArray()), b.getLength());
        b.setLength(0);
        b.setPosition(0);
    }
    coreplayer::NetService* service = coreplayer::netService();
    return service ? service->socketSend(id, out) : 0;
}

ScriptObject* net_socketCaller(MethodEnv* env) {
    coreplayer::ContentSecurity caller = requester(env);
    const char* sandbox = coreplayer::sandboxTypeName(caller.sandbox);
    Atom parts[3] = {str(env, caller.url), env->core()->intToAtom(caller.swfVersion),
                     sandbox ? str(env, sandbox) : nullObjectAtom};
    return env->toplevel()->newArray(3, parts);
}

bool net_socketConnecting(MethodEnv*, int32_t id) {
    coreplayer::NetService* service = coreplayer::netService();
    return service && service->socketConnecting(id);
}

void net_socketClose(MethodEnv*, int32_t id) {
    if (coreplayer::NetService* service = coreplayer::netService())
        service->socketClose(id);
}

namespace {

void fillBytes(ScriptObject* object, const std::string& data) {
    if (!object)
        return;
    ByteArray& b = static_cast<ByteArrayObject*>(object)->getByteArray();
    b.setLength(0);
    b.setPosition(0);
    if (!data.empty())
        b.write(data.data(), uint32_t(data.size()));
    b.setPosition(0);
}

Atom textOrNull(MethodEnv* env, const std::string& s) { return s.empty() ? nullObjectAtom : str(env, s); }

Atom nameArray(MethodEnv* env, const coreplayer::NetDistinguishedName& n) {
    Atom parts[7] = {textOrNull(env, n.commonName),   textOrNull(env, n.organizationName),
                     textOrNull(env, n.organizationalUnitName), textOrNull(env, n.localityName),
                     textOrNull(env, n.stateOrProvinceName),    textOrNull(env, n.countryName),
                     textOrNull(env, n.text)};
    return env->toplevel()->newArray(7, parts)->toAtom();
}

} // namespace

namespace {

// Set by net_secureSocketAllowOne, taken by the next creation.
thread_local bool tSecureSocketAllowed = false;

ScriptObject* createSecureSocket(ClassClosure* cls) {
    const bool allowed = tSecureSocketAllowed;
    tSecureSocketAllowed = false;
    if (!allowed || !dynamic_cast<coreplayer::SecureSocketClass*>(cls)) {
        auto& core = *static_cast<coreplayer::PlayerAvmCore*>(cls->core());
        ClassClosure* error = coreplayer::DisplayBinding::of(core).findClass("tevix.errors.IllegalOperationError");
        if (!error)
            cls->toplevel()->throwTypeError(1034);
        Atom argv[3] = {error->toAtom(), core.formatErrorMessageV(2014)->toAtom(), core.intToAtom(2014)};
        core.throwAtom(error->construct(2, argv));
    }
    return ClassClosure::createInstanceOf<coreplayer::EventDispatcherObject>(cls);
}

} // namespace

coreplayer::SecureSocketClass::SecureSocketClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createSecureSocket;
    createDefaultPrototype();
}

void net_secureSocketAllowOne(MethodEnv*) { tSecureSocketAllowed = true; }

int32_t net_secureSocketConnect(MethodEnv* env, String* host, int32_t port) {
    coreplayer::NetService* service = coreplayer::netService();
    if (!service || !host)
        return 0;
    return service->secureSocketConnect(text(host), port, requester(env));
}

ScriptObject* net_secureSocketCertificate(MethodEnv* env, int32_t id, ScriptObject* encoded, ScriptObject* params) {
    coreplayer::NetService* service = coreplayer::netService();
    coreplayer::NetCertificate c;
    if (!service || !service->secureSocketCertificate(id, c))
        return nullptr;
    fillBytes(encoded, c.encoded);
    fillBytes(params, c.signatureAlgorithmParams);
    AvmCore* core = env->core();
    Atom parts[11] = {core->intToAtom(c.version),
                      textOrNull(env, c.serialNumber),
                      textOrNull(env, c.signatureAlgorithmOID),
                      nameArray(env, c.issuer),
                      core->doubleToAtom(c.validNotBefore),
                      core->doubleToAtom(c.validNotAfter),
                      nameArray(env, c.subject),
                      textOrNull(env, c.subjectPublicKeyAlgorithmOID),
                      textOrNull(env, c.subjectPublicKey),
                      textOrNull(env, c.issuerUniqueID),
                      textOrNull(env, c.subjectUniqueID)};
    return env->toplevel()->newArray(11, parts);
}

namespace coreplayer {

namespace {

FileDialogHost gDefaultDialogs;
FileDialogHost* gDialogs = &gDefaultDialogs;

} // namespace

bool FileDialogHost::openFiles(bool multiple, std::vector<std::string>& paths) {
    const char* setting = std::getenv("QEL_FILE_DIALOG");
    if (!setting || !*setting)
        return false;
    std::string list = setting;
    size_t from = 0;
    while (from <= list.size()) {
        size_t end = list.find(':', from);
        if (end == std::string::npos)
            end = list.size();
        if (end > from)
            paths.push_back(list.substr(from, end - from));
        from = end + 1;
    }
    if (!multiple && paths.size() > 1)
        paths.resize(1);
    return !paths.empty();
}

bool FileDialogHost::saveTarget(const std::string& name, std::string& path) {
    const char* setting = std::getenv("QEL_SAVE_TARGET");
    if (!setting || !*setting)
        return false;
    struct stat st;
    if (stat(setting, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder takes the suggested name, which never leaves it.
        if (!isValidFileName(name))
            return false;
        std::string folder = setting;
        path = folder + (folder.back() == '/' ? "" : "/") + name;
        return true;
    }
    path = setting;
    return true;
}

void installFileDialogHost(FileDialogHost* host) { gDialogs = host ? host : &gDefaultDialogs; }
FileDialogHost& fileDialogHost() { return *gDialogs; }

bool isValidFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || std::string_view("/\\:*?\"<>|%").find(char(c)) != std::string_view::npos)
            return false;
    return true;
}

std::string fileNameFromUrl(const std::string& url) {
    size_t end = url.find_first_of("?#");
    std::string path = url.substr(0, end);
    size_t slash = path.find_last_of("/:");
    // Empty when the URL names no file; the caller checks the name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace coreplayer

ScriptObject* file_browse(MethodEnv* env, bool multiple) {
    std::vector<std::string> paths;
    if (!coreplayer::gDialogs->openFiles(multiple, paths))
        return nullptr;
    ScriptObject* list = env->toplevel()->newArray();
    uint32_t i = 0;
    for (const std::string& p : paths)
        list->setUintProperty(i++, str(env, p));
    return list;
}

String* file_saveTarget(MethodEnv* env, String* name) {
    std::string path;
    if (!coreplayer::gDialogs->saveTarget(text(name), path))
        return nullptr;
    return env->core()->newStringUTF8(path.c_str(), int32_t(path.size()));
}

bool file_validName(MethodEnv*, String* name) { return name && coreplayer::isValidFileName(text(name)); }

String* file_nameFromUrl(MethodEnv* env, String* url) {
    std::string name = coreplayer::fileNameFromUrl(text(url));
    return env->core()->newStringUTF8(name.c_str(), int32_t(name.size()));
}

ScriptObject* file_info(MethodEnv* env, String* path) {
    struct stat st;
    if (!path || stat(text(path).c_str(), &st) != 0)
        return nullptr;
    double size = S_ISDIR(st.st_mode) ? 0 : double(st.st_size);
    double modified = double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000);
    // The file system keeps no creation time: the modification time stands for it.
    AvmCore* core = env->core();
    Atom parts[3] = {core->doubleToAtom(size), core->doubleToAtom(modified), core->doubleToAtom(modified)};
    return env->toplevel()->newArray(3, parts);
}

bool file_read(MethodEnv*, String* path, ScriptObject* into) {
    if (!path || !into)
        return false;
    std::FILE* f = std::fopen(text(path).c_str(), "rb");
    if (!f)
        return false;
    ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
    uint32_t position = bytes.getPosition();
    bytes.setPosition(bytes.getLength());
    char block[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, f);
        if (n > 0) {
            if (uint64_t(bytes.getLength()) + n > 0xFFFFFFFFull) {
                ok = false; // larger than a byte array holds
                break;
            }
            bytes.write(block, uint32_t(n));
        }
        if (n < sizeof block) {
            ok = ok && !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    bytes.setPosition(position);
    return ok;
}

namespace {

// A load or save of a file on a thread of its own. Counted as background
// file work (which the virtual clock waits for) while the thread has a
// buffer to make or write, not while its buffer waits for the main thread.
struct FileTransfer {
    virtual ~FileTransfer() = default;
    std::mutex lock;
    std::atomic<bool> stop{false};
    bool counted = false;
    std::thread thread;

    void count(bool on) {
        if (on == counted)
            return;
        counted = on;
        if (on)
            coreplayer::appFileWorkBegins();
        else
            coreplayer::appFileWorkEnds();
    }
};

// The transfers by id. Those still running when the process ends (a movie
// that stopped in mid-save) are stopped and joined first.
struct FileTransfers : std::map<int32_t, std::unique_ptr<FileTransfer>> {
    ~FileTransfers() {
        for (auto& [id, t] : *this) {
            t->stop = true;
            if (t->thread.joinable())
                t->thread.join();
        }
    }
};

FileTransfers& fileTransfers() {
    static FileTransfers transfers;
    return transfers;
}

// Starts the transfer's thread with `body` and keeps the transfer under a
// new id (0: the thread could not start).
int32_t startTransfer(std::unique_ptr<FileTransfer> transfer, const std::function<void(FileTransfer*)>& body) {
    static int32_t nextId = 1;
    FileTransfer* raw = transfer.get();
    raw->count(true);
    try {
        raw->thread = std::thread([raw, body] { body(raw); });
    } catch (...) {
        raw->count(false);
        return 0;
    }
    int32_t id = nextId++;
    fileTransfers()[id] = std::move(transfer);
    return id;
}

template <class T> T* findTransfer(int32_t id) {
    auto it = fileTransfers().find(id);
    return it == fileTransfers().end() ? nullptr : dynamic_cast<T*>(it->second.get());
}

// Stops the thread (if it still runs) and forgets the transfer.
void closeTransfer(int32_t id) {
    auto it = fileTransfers().find(id);
    if (it == fileTransfers().end())
        return;
    it->second->stop = true;
    if (it->second->thread.joinable())
        it->second->thread.join();
    fileTransfers().erase(it);
}

// One load: the reader thread fills one buffer while the main thread takes
// the other; only the hand-over slot is shared, under the lock.
struct FileLoad : FileTransfer {
    static constexpr size_t kBuffer = 524288;
    bool handed = false;      // `buffer` waits for the main thread
    bool failed = false;      // the file could not be read
    std::vector<uint8_t> buffer;
    uint64_t fileSize = 0;    // set before the thread starts
    bool done = false; // the thread reads no more

    void run(std::FILE* file) {
        std::vector<uint8_t> a, b; // a: to hand over next (empty at first), b: to fill
        uint64_t total = 0, read = 0;
        bool allHanded = false;
        while (!stop) {
            {
                std::unique_lock<std::mutex> g(lock);
                if (handed) {
                    count(false); // until the main thread takes the buffer
                    g.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                if (allHanded || !file)
                    break;
                total += a.size();
                buffer = std::move(a);
                a.clear();
                handed = true;
                if (total == fileSize) {
                    done = true; // nothing more to read
                    count(false);
                }
            }
            if (total == fileSize) {
                std::fclose(file);
                file = nullptr;
                allHanded = true;
                continue;
            }
            size_t n = size_t(std::min<uint64_t>(fileSize - read, kBuffer));
            b.resize(n);
            if (std::fread(b.data(), 1, n, file) != n) {
                std::lock_guard<std::mutex> g(lock);
                failed = true;
                break;
            }
            read += n;
            std::swap(a, b);
        }
        if (file)
            std::fclose(file);
        std::lock_guard<std::mutex> g(lock);
        done = true;
        count(false);
    }
};

} // namespace

int32_t file_loadStart(MethodEnv*, String* path) {
    auto load = std::make_unique<FileLoad>();
    // The size decides the buffers; a file that cannot be opened or sized
    // (or is larger than a byte array holds) fails at the first poll.
    std::FILE* file = nullptr;
    struct stat st{};
    if (path && stat(text(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= 0xFFFFFFFFull)
        file = std::fopen(text(path).c_str(), "rb");
    if (file)
        load->fileSize = uint64_t(st.st_size);
    else
        load->failed = true;
    int32_t id = startTransfer(std::move(load), [file](FileTransfer* t) { static_cast<FileLoad*>(t)->run(file); });
    if (id == 0 && file)
        std::fclose(file);
    return id;
}

ScriptObject* file_loadPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    AvmCore* core = env->core();
    int state = 0;
    double size = 0, appended = 0;
    FileLoad* load = findTransfer<FileLoad>(id);
    if (!load) {
        state = 3;
    } else {
        FileLoad& l = *load;
        std::lock_guard<std::mutex> g(l.lock);
        size = double(l.fileSize);
        if (l.failed) {
            state = 3;
        } else if (l.handed) {
            if (into && !l.buffer.empty()) {
                ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
                uint32_t position = bytes.getPosition();
                bytes.setPosition(bytes.getLength());
                bytes.write(l.buffer.data(), uint32_t(l.buffer.size()));
                bytes.setPosition(position);
            }
            appended = double(l.buffer.size());
            l.buffer.clear();
            l.handed = false;
            if (!l.done)
                l.count(true); // the thread hands over its next buffer
            state = 1;
        }
    }
    Atom parts[3] = {core->intToAtom(state), core->doubleToAtom(size), core->doubleToAtom(appended)};
    return env->toplevel()->newArray(3, parts);
}

void file_loadClose(MethodEnv*, int32_t id) { closeTransfer(id); }

namespace {

// One save: the writer thread writes one buffer while the main thread fills
// the other from the ByteArray; only the hand-over slot is shared, under
// the lock. The data goes to "<path>.part", which replaces the file only
// once the whole is written.
struct FileSave : FileTransfer {
    static constexpr size_t kBuffer = 524288;
    bool requested = false; // `slot` waits for the main thread to fill it
    std::vector<uint8_t> slot;
    uint64_t total = 0;     // set before the thread starts
    uint64_t delivered = 0; // bytes the main thread handed over
    int state = 1;          // 1 running, 2 written, 3 failed
    std::string target;

    void run() {
        std::string part = target + ".part";
        std::FILE* file = std::fopen(part.c_str(), "wb");
        bool ok = file != nullptr, last = false, stopped = false;
        std::vector<uint8_t> filled;
        filled.reserve(kBuffer);
        while (ok && !last) {
            if (stop) {
                stopped = true;
                break;
            }
            {
                std::unique_lock<std::mutex> g(lock);
                if (requested) {
                    count(false); // until the main thread fills the slot
                    g.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                std::swap(filled, slot);
                slot.clear();
                if (delivered == total)
                    last = true;
                else
                    requested = true; // the next buffer, filled while this one is written
            }
            if (!filled.empty() && std::fwrite(filled.data(), 1, filled.size(), file) != filled.size())
                ok = false;
        }
        if (file)
            ok = std::fclose(file) == 0 && ok;
        if (ok && !stopped)
            ok = std::rename(part.c_str(), target.c_str()) == 0;
        if (!ok || stopped)
            std::remove(part.c_str());
        std::lock_guard<std::mutex> g(lock);
        if (!stopped)
            state = ok ? 2 : 3;
        requested = false;
        count(false);
    }
};

} // namespace

int32_t file_saveStart(MethodEnv*, String* path, ScriptObject* data) {
    if (!path || !data)
        return 0;
    ByteArray& bytes = static_cast<ByteArrayObject*>(data)->getByteArray();
    auto save = std::make_unique<FileSave>();
    save->target = text(path);
    save->total = bytes.getLength() - std::min(bytes.getPosition(), bytes.getLength());
    return startTransfer(std::move(save), [](FileTransfer* t) { static_cast<FileSave*>(t)->run(); });
}

ScriptObject* file_savePoll(MethodEnv* env, int32_t id, ScriptObject* data) {
    AvmCore* core = env->core();
    int state = 3;
    double delivered = 0, filled = 0;
    FileSave* save = findTransfer<FileSave>(id);
    if (save && data) {
        FileSave& s = *save;
        std::lock_guard<std::mutex> g(s.lock);
        state = s.state;
        if (state == 1 && s.requested) {
            // At most one buffer per pass, taken from the data's position on.
            ByteArray& bytes = static_cast<ByteArrayObject*>(data)->getByteArray();
            uint32_t position = bytes.getPosition();
            uint32_t left = bytes.getLength() > position ? bytes.getLength() - position : 0;
            uint32_t n = uint32_t(std::min<uint64_t>({uint64_t(left), uint64_t(FileSave::kBuffer), s.total - s.delivered}));
            s.slot.resize(n);
            if (n > 0) {
                std::memcpy(s.slot.data(), bytes.getArray() + position, n);
                bytes.setPosition(position + n);
            }
            s.delivered += n;
            if (n == 0)
                s.delivered = s.total; // the data shrank under the save: end with what was written
            s.requested = false;
            s.count(true);
            filled = n;
        }
        delivered = double(s.delivered);
    }
    Atom parts[3] = {core->intToAtom(state), core->doubleToAtom(delivered), core->doubleToAtom(filled)};
    return env->toplevel()->newArray(3, parts);
}

void file_saveClose(MethodEnv*, int32_t id) { closeTransfer(id); }

int32_t file_download(MethodEnv* env, String* url, String* method, String* headerText, String* bodyText,
                      String* path) {
    coreplayer::NetService* service = coreplayer::netService();
    if (!service || !path)
        return 0;
    coreplayer::NetLoadRequest r;
    r.url = text(url);
    r.method = text(method);
    r.headerText = text(headerText);
    r.body = text(bodyText);
    r.bodyGiven = !r.body.empty();
    r.requester = requester(env);
    return service->download(r, text(path));
}

namespace {

// A host named in a setting's list of domains (separated by spaces, commas
// or semicolons), letter case ignored.
bool hostListed(const std::string& list, const std::string& host) {
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find_first_of(" ,;", at);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(at, end - at);
        if (!item.empty() && !host.empty() && strcasecmp(item.c_str(), host.c_str()) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

ScriptObject* file_refusal(MethodEnv* env, int32_t operation) {
    using namespace coreplayer;
    auto& core = *static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    if (!player)
        return nullptr;
    // The rules ask about the content that calls: a movie loaded from the
    // network into an application is refused what the application is not.
    ContentSecurity who = requester(env);
    enum { kBrowse = 1, kUpload, kDownload, kLoad, kSave };
    int error = 0;
    // Application and runtime content answer to none of these rules.
    bool application = who.sandbox == kSandboxApplication || who.sandbox == kSandboxRuntime;
    if (operation == kBrowse && player->allowNetworking() == 2) {
        error = 2146;
    } else if (!application) {
        SettingsManager* settings = player->settings();
        auto on = [&](const char* key) { return settings && settings->getBool(key); };
        auto listed = [&](const char* key) {
            UrlResolution u;
            return settings && u.resolve(who.url) && hostListed(settings->getString(key), u.host());
        };
        bool uploadRefused = on("FileUploadDisable") && !listed("FileUploadEnabledDomain");
        bool downloadRefused = on("FileDownloadDisable") && !listed("FileDownloadEnabledDomain");
        bool readOff = on("LocalFileReadDisable");
        if (readOff || (operation == kLoad && on("FileUploadDisable")) ||
            (operation == kSave && on("FileDownloadDisable")) ||
            ((operation == kBrowse || operation == kUpload) && uploadRefused) ||
            (operation == kDownload && downloadRefused)) {
            error = 2086;
        } else if (operation == kBrowse || operation == kDownload || operation == kSave) {
            // A dialog opens only while the user acts.
            InputController* input = inputControllerOf(core);
            if (!player->isTrustedContext(nullptr) && !(input && input->keyboard().inUserGesture()))
                error = 2176;
        }
    }
    if (error == 0)
        return nullptr;
    Atom parts[2] = {env->core()->intToAtom(error), str(env, who.url)};
    return env->toplevel()->newArray(2, parts);
}
