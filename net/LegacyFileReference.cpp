/*
 * Gives AVM1 content the FileReference and FileReferenceList classes: choosing files, uploading
 * one as a multipart form, and reading its name, size and dates. Script calls arrive in two
 * dispatch functions that pick the work by selector and find the object's FileData by its kind.
 * Browse and upload only start something; frameDialogs, registered as the frame hook, later polls
 * the uploads and opens the dialogs, then tells the listeners. Listeners are script and may
 * cancel, start again or drop objects, so the registry behind liveFiles is asked whether an object
 * still exists before its state is used again in the frame loop.
 */
#include "net/LegacyFileReference.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/display/NetService.h"
#include "api/media/NetNatives.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/QueryVariables.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "net/LegacyObjectList.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

namespace coreplayer {

namespace {

using namespace avm1;

// Selectors under which the natives are registered. A read-only property gets NoSetter, which
// lands in the default case, so an assignment to it does nothing.
enum FileMethod : int {
    Browse = 0, Upload = 1, Download = 2, Cancel = 3, Construct = 200,
    GetName = 300, GetType = 301, GetSize = 303, GetModificationDate = 304, GetCreationDate = 305,
    GetCreator = 307, GetPostData = 309, SetPostData = 310, NoSetter = 1000,
};
constexpr uint8_t kFileReferenceKind = 45, kFileReferenceListKind = 47;
constexpr int kAllowNetworkingNone = 2;
constexpr int32_t kMaxFilters = 1023;

// A FileReference's file, or a list's browse: the path chosen, and the
// dialog that is to answer at the next frame.
struct FileData final : NativeData {
    ScriptRuntime* rt = nullptr;
    ScriptObject* owner = nullptr;
    ContentSecurity who; // the code's that made the object
    std::string path, name, postData;
    bool hasPostData = false;
    bool dialogPending = false;
    bool cancelled = false;
    // An upload under way: the load, the file's size, the status and the
    // answer so far.
    int32_t uploadId = 0;
    double uploadSize = 0;
    // 0 until an HTTP status arrives. A failed upload with 0 here is reported as onIOError, one
    // with a status as onHTTPError.
    int32_t status = 0;
    std::string answer;
    ~FileData() override;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

LegacyObjectList<FileData>& liveFiles() {
    static LegacyObjectList<FileData> all;
    return all;
}
// Closes an upload still under way, so that no load is left without its object, and leaves the
// registry that frameDialogs and serviceUpload consult.
FileData::~FileData() {
    if (uploadId != 0)
        if (NetService* service = netService()) service->close(uploadId);
    liveFiles().forget(this);
}

// Null for an object of another kind or without FileData, so a method called on a foreign this
// does nothing.
FileData* dataOf(ScriptAtom v, uint8_t kind) {
    ScriptObject* o = v.object();
    return o && o->kind() == kind ? dynamic_cast<FileData*>(o->nativeData.get()) : nullptr;
}

std::string textMember(ScriptRuntime& rt, ScriptObject* o, const char* name, bool& present) {
    const ScriptAtom v = rt.getMember(o, name);
    present = !v.isUndefined();
    return present ? rt.toUtf8(v) : std::string();
}

// A filter list: 1 to 1023 objects, each with a description and an
// extension; the first decides whether every one has a mac type (none
// empty) or none has.
bool filtersValid(ScriptRuntime& rt, ScriptAtom v) {
    ScriptObject* list = v.object();
    if (!list) return false;
    const int32_t n = list->arrayLength();
    if (n < 1 || n > kMaxFilters) return false;
    bool macTypes = false;
    for (int32_t i = 0; i < n; ++i) {
        ScriptAtom e;
        if (!list->getElement(i, e) || !e.object()) return false;
        bool has = false, hasMac = false;
        if (textMember(rt, e.object(), "description", has).empty() || !has) return false;
        if (textMember(rt, e.object(), "extension", has).empty() || !has) return false;
        const std::string mac = textMember(rt, e.object(), "macType", hasMac);
        // The first filter sets the rule: if only the second of two has a macType, hasMac true
        // meets macTypes false at i = 1 and the list is refused.
        if (i == 0) macTypes = hasMac;
        if (hasMac != macTypes || (hasMac && mac.empty())) return false;
    }
    return true;
}

// Whether the object's movie may open a file dialog now.
bool mayBrowse(NativeCall& c, const FileData& d) {
    CorePlayer* player = c.rt.player ? c.rt.player->corePlayer() : nullptr;
    if (!player || player->allowNetworking() == kAllowNetworkingNone) return false;
    const UrlRequester requester = urlRequesterFor(d.who);
    if (!player->isTrustedContext(&requester)) return false;
    // No argument and undefined both mean no filters. A list given here decides whether browse may
    // start and is not stored.
    return c.argc() == 0 || c.arg(0).isUndefined() || filtersValid(c.rt, c.arg(0));
}

bool startBrowse(NativeCall& c, FileData& d) {
    if (!mayBrowse(c, d)) return false;
    // One dialog at a time in the player, whichever object opened it.
    for (FileData* other : liveFiles().of(c.rt))
        if (other->dialogPending) return false;
    // Only marks the request; frameDialogs opens the dialog. Every refusal returns before this
    // point and leaves the object's earlier state as it was.
    d.dialogPending = true;
    d.cancelled = false;
    return true;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ScriptAtom dateOf(ScriptRuntime& rt, double ms) {
    const ScriptAtom args[1] = {rt.number(ms)};
    return rt.construct(rt.getMember(rt.global, "Date"), args);
}

void tell(ScriptRuntime& rt, ScriptObject* self, const char* name, std::vector<ScriptAtom> more = {}) {
    const ScriptAtom selfValue = rt.objectValue(self);
    // Keeps the object from being collected while its listeners run. It is also the first argument
    // they get, with the values in more behind it.
    ScriptRoot keep(rt, selfValue);
    std::vector<ScriptAtom> args{selfValue};
    args.insert(args.end(), more.begin(), more.end());
    broadcastMessage(rt, self, rt.intern(std::string_view(name)), args);
}

// The boundary: ten '-' and thirty characters from a hash of the clock.
std::string makeBoundary(double nowMs) {
    uint32_t h = uint32_t(int64_t(nowMs)) * 2654435761u;
    h ^= h >> 15;
    std::string b(10, '-');
    for (int i = 0; i < 10; ++i) {
        // Each round turns three bits into three characters: a = 5 is odd with bit 1 clear, so 'D'
        // + 5, 'e' + 5 and '0' + 5 give "Ij5".
        const int a = int(h & 7);
        b.push_back(char(((h & 1) ? 'D' : 'a') + a));
        b.push_back(char(((h & 2) ? 'F' : 'e') + a));
        b.push_back(char('0' + a));
        // Ten rounds read bits 0 to 29, so the sign copies this shift brings in at the top are not
        // used.
        h = uint32_t(int32_t(h) >> 3);
    }
    return b;
}

// One part of postData decoded ('+' a space, %XX a byte), as text of the
// running content.
std::string formText(ScriptRuntime& rt, const std::string& part) {
    std::string bytes;
    for (size_t i = 0; i < part.size(); ++i) {
        const char ch = part[i];
        auto hex = [](char x) { return x >= '0' && x <= '9' ? x - '0' : x >= 'a' && x <= 'f' ? x - 'a' + 10 : x >= 'A' && x <= 'F' ? x - 'A' + 10 : -1; };
        if (ch == '+') {
            bytes.push_back(' ');
        } else if (ch == '%' && i + 2 < part.size() && hex(part[i + 1]) >= 0 && hex(part[i + 2]) >= 0) {
            // "a+b%41" gives "a bA". A '%' without two hex digits after it is kept as text, so
            // "100%" stays "100%".
            bytes.push_back(char(hex(part[i + 1]) * 16 + hex(part[i + 2])));
            i += 2;
        } else {
            bytes.push_back(ch);
        }
    }
    const std::u16string t = normaliseVariableText(bytes, rt.contentVersion(), rt.useCodepage);
    return rt.toUtf8(rt.string(std::u16string_view(t)));
}

// The multipart body: the file's name, the pairs of postData, the file
// under the field name, the closing "Upload" part.
std::string multipartBody(ScriptRuntime& rt, const FileData& d, const std::string& field, const std::string& boundary,
                          const std::string& file) {
    // The pieces before the file end in "\r\n--" and the piece after each begins with the
    // boundary, so they only form valid separators when joined in this order.
    std::string b = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Filename\"\r\n\r\n" + d.name + "\r\n--";
    const std::string& v = d.postData;
    for (size_t at = 0; d.hasPostData && at < v.size();) {
        // With "a=1&b&c=" only a is sent: b ends at '&' and has no value, and the value of c is
        // empty. Each round moves at past a separator or to the end, so the loop finishes.
        const size_t nameEnd = v.find_first_of("=&", at);
        const std::string name = v.substr(at, nameEnd == std::string::npos ? std::string::npos : nameEnd - at);
        std::string value;
        size_t next = nameEnd == std::string::npos ? v.size() : nameEnd + 1;
        if (nameEnd != std::string::npos && v[nameEnd] == '=') {
            const size_t valueEnd = v.find('&', next);
            value = v.substr(next, valueEnd == std::string::npos ? std::string::npos : valueEnd - next);
            next = valueEnd == std::string::npos ? v.size() : valueEnd + 1;
        }
        at = next;
        const std::string n = formText(rt, name), x = formText(rt, value);
        if (n.empty() || x.empty()) continue;
        b += boundary + "\r\nContent-Disposition: form-data; name=\"" + n + "\"\r\n\r\n" + x + "\r\n--";
    }
    b += boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + d.name +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    b += file;
    b += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + boundary + "--";
    return b;
}

LegacyErrorAlert& errorAlert() {
    static LegacyErrorAlert alert;
    return alert;
}

// download (url, file name): false in every case, as the device has no
// downloads. Trusted content (a user's action) with a URL the player
// takes sees the device's alert say so; a URL of a scheme the player
// refuses is a security error instead.
bool startDownload(NativeCall& c, FileData& d) {
    ScriptRuntime& rt = c.rt;
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    if (!player || !c.argc() || c.arg(0).isUndefinedOrNull()) return false;
    const UrlRequester requester = urlRequesterFor(d.who);
    if (!player->isTrustedContext(&requester)) return false;
    const std::string url = rt.toUtf8(c.arg(0));
    if (url.empty()) return false;
    if (c.argc() >= 2 && !c.arg(1).isUndefinedOrNull() && !isValidFileName(rt.toUtf8(c.arg(1)))) return false;
    const int access = checkUrlAccess(url, &requester, *player, 2, false);
    // These two results are told to the listeners; any other goes on to the alert.
    if (access == kAccessBadScheme || access == kAccessScriptUrl) {
        tell(rt, d.owner, "onSecurityError", {rt.string(std::string_view("securitySandboxError"))});
        return false;
    }
    if (errorAlert()) errorAlert()("Download Error", "File downloads not supported.");
    return false;
}

bool startUpload(NativeCall& c, FileData& d) {
    ScriptRuntime& rt = c.rt;
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    NetService* service = netService();
    // Needs a chosen file and no upload of this object still running, which a non-zero uploadId
    // marks.
    if (!player || !service || d.path.empty() || !c.argc() || d.uploadId != 0) return false;
    const std::string field = c.argc() < 2 ? std::string("Filedata") : rt.toUtf8(c.arg(1));
    // A null passed as the field name arrives as the text "null", so that is refused too.
    if (field.empty() || field == "null") return false;
    const ContentSecurity& who = d.who;
    UrlResolution base, target;
    const bool hasBase = base.resolve(who.url);
    // A relative URL is resolved against the URL of the identity stored in the object. A target
    // that does not resolve or is not HTTP gives onIOError and false.
    if (!target.resolve(rt.toUtf8(c.arg(0)), hasBase ? &base : nullptr) ||
        target.kind() != UrlResolution::kHttp) {
        tell(rt, d.owner, "onIOError");
        return false;
    }
    std::ifstream in(d.path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NetLoadRequest r;
    r.url = target.url();
    r.requester = who;
    r.requesterVersion = who.swfVersion;
    r.method = "POST";
    const std::string boundary = makeBoundary(rt.currentTimeMs);
    r.headerText = "multipart/form-data; boundary=" + boundary;
    r.explicitContentType = true;
    r.deliverErrorBody = true;
    r.body = multipartBody(rt, d, field, boundary, file);
    r.bodyGiven = true;
    d.uploadSize = double(file.size());
    d.status = 0;
    d.answer.clear();
    d.cancelled = false;
    // A file that could not be opened leaves the stream failed, so nothing is sent. The listeners
    // then hear onIOError before upload returns, and the result is true, as for an error that
    // comes later.
    d.uploadId = in ? service->load(r) : 0;
    if (d.uploadId == 0) tell(rt, d.owner, "onIOError");
    return true;
}

// An upload's news: onOpen, then at its end onProgress and onComplete (and
// the answer) for a status of 200 to 299, else onHTTPError with the status
// or onIOError; a refusal by the sandbox is onSecurityError.
void serviceUpload(ScriptRuntime& rt, FileData& d) {
    NetService* service = netService();
    if (!service || d.uploadId == 0) return;
    std::vector<NetEvent> events;
    service->poll(d.uploadId, d.answer, events);
    for (const NetEvent& e : events) {
        // tell runs script, which may cancel the upload or destroy d. contains is asked first,
        // since d.uploadId can be read only while d exists.
        if (!liveFiles().contains(rt, &d) || d.uploadId == 0) return;
        if (e.kind == NetEvent::kOpen) {
            tell(rt, d.owner, "onOpen");
        } else if (e.kind == NetEvent::kHttpStatus) {
            d.status = int32_t(e.loaded);
        } else if (e.kind == NetEvent::kComplete || e.kind == NetEvent::kIOError || e.kind == NetEvent::kSecurityError) {
            service->close(d.uploadId);
            // Cleared before the listeners run, so that one of them can start a new upload on the
            // same object. The answer is moved to a local for the same reason: startUpload empties
            // d.answer.
            d.uploadId = 0;
            const std::string answer = std::move(d.answer);
            d.answer.clear();
            if (e.kind == NetEvent::kSecurityError) {
                tell(rt, d.owner, "onSecurityError", {rt.string(std::string_view("securitySandboxError"))});
            } else if (e.kind == NetEvent::kComplete && d.status >= 200 && d.status <= 299) {
                // The one progress report comes at the end, with the file's size as both loaded
                // and total.
                tell(rt, d.owner, "onProgress", {rt.number(d.uploadSize), rt.number(d.uploadSize)});
                tell(rt, d.owner, "onComplete");
                if (!answer.empty()) tell(rt, d.owner, "onUploadCompleteData", {rt.string(std::string_view(answer))});
            } else if (!d.cancelled) {
                // A load that completed with status 404 arrives here as well and gives onHTTPError
                // with 404.
                if (d.status != 0)
                    tell(rt, d.owner, "onHTTPError", {rt.number(d.status)});
                else
                    tell(rt, d.owner, "onIOError");
            }
            return;
        }
    }
}

void dispatchFileReference(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        FileData* d = liveFiles().bind(c, kFileReferenceKind);
        if (!d) return;
        // Fixed at construction: browse, upload and download on this object are judged by this
        // identity, whichever code calls them.
        d->who = actingIdentityOf(rt);
        ScriptObject* self = d->owner;
        const struct {
            const char* name;
            int getter, setter;
        } props[] = {{"name", GetName, NoSetter},
                     {"type", GetType, NoSetter},
                     {"size", GetSize, NoSetter},
                     {"modificationDate", GetModificationDate, NoSetter},
                     {"creationDate", GetCreationDate, NoSetter},
                     {"creator", GetCreator, NoSetter},
                     {"postData", GetPostData, SetPostData}};
        for (const auto& p : props)
            self->addProperty(rt.intern(std::string_view(p.name)),
                              rt.objectValue(rt.newNativeFunction(kLegacyFileReferenceNatives, p.getter)),
                              rt.objectValue(rt.newNativeFunction(kLegacyFileReferenceNatives, p.setter)),
                              VarFlags::DontEnum);
        // Each object gets an array of its own; one on the prototype would be shared by all of
        // them.
        rt.setMember(self, "_listeners", rt.objectValue(rt.newArray()), VarFlags::DontEnum);
        return;
    }
    FileData* d = dataOf(c.thisValue, kFileReferenceKind);
    if (!d) return;
    struct stat st;
    const bool hasPath = !d->path.empty();
    // Asked afresh on each call, so size and dates follow the file as it is now. st is filled only
    // when known is true, and the uses below test that first.
    const bool known = hasPath && stat(d->path.c_str(), &st) == 0;
    // 5 s and 250000000 ns give 5 * 1000 + 250 = 5250 ms.
    const double modified = known ? double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000) : 0;
    switch (c.selector) {
    case Browse: c.result = ScriptAtom::boolean(startBrowse(c, *d)); break;
    case Upload: c.result = ScriptAtom::boolean(startUpload(c, *d)); break;
    case Download: c.result = ScriptAtom::boolean(startDownload(c, *d)); break;
    case Cancel:
        // Cancel sends no event itself. With uploadId at 0 and no dialog pending, frameDialogs
        // passes the object by.
        d->cancelled = true;
        d->dialogPending = false;
        if (d->uploadId != 0)
            if (NetService* service = netService()) service->close(d->uploadId);
        d->uploadId = 0;
        break;
    case GetName:
        if (!d->name.empty()) c.result = rt.string(std::string_view(d->name));
        break;
    case GetType:
        if (hasPath) {
            const size_t dot = d->name.find_last_of('.');
            // The type keeps its dot and starts at the last one: "a.tar.gz" gives ".gz". A name
            // without a dot leaves the result unset.
            if (dot != std::string::npos) c.result = rt.string(std::string_view(d->name.substr(dot)));
        }
        break;
    case GetSize:
        // A chosen file that has gone, or a directory, has size 0; before a choice the result is
        // left unset.
        if (hasPath) c.result = rt.number(known && !S_ISDIR(st.st_mode) ? double(st.st_size) : 0);
        break;
    // The file system keeps no creation time: the modification time stands for it.
    case GetModificationDate:
    case GetCreationDate:
        if (known) c.result = dateOf(rt, modified);
        break;
    case GetCreator: break; // no creator codes here
    case GetPostData:
        if (d->hasPostData) c.result = rt.string(std::string_view(d->postData));
        break;
    case SetPostData: {
        if (!c.argc()) break;
        const std::string v = rt.toUtf8(c.arg(0));
        // Empty text and null change nothing, so data set once can be replaced but not removed.
        if (v.empty() || v == "null") break;
        d->postData = v;
        d->hasPostData = true;
        break;
    }
    default: break;
    }
}

void dispatchFileReferenceList(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        if (FileData* d = liveFiles().bind(c, kFileReferenceListKind))
            rt.setMember(d->owner, "_listeners", rt.objectValue(rt.newArray()), VarFlags::DontEnum);
        return;
    }
    FileData* d = dataOf(c.thisValue, kFileReferenceListKind);
    if (!d || c.selector != Browse) return;
    const bool started = startBrowse(c, *d);
    // A new array for each accepted browse keeps an earlier choice out of the list; a refused
    // browse leaves the old list in place.
    if (started) rt.setMember(d->owner, "fileList", rt.objectValue(rt.newArray()));
    c.result = ScriptAtom::boolean(started);
}

// The dialogs content opened since the last frame answer: the chosen file
// (or files, for a list) reach the object, and its listeners hear
// onSelect; without a choice, onCancel.
void frameDialogs(ScriptRuntime& rt) {
    for (FileData* d : liveFiles().of(rt)) {
        // Upload events run script, so the next line asks the registry again before it touches d.
        if (liveFiles().contains(rt, d) && d->uploadId != 0) serviceUpload(rt, *d);
        if (!liveFiles().contains(rt, d) || !d->dialogPending) continue;
        // Cleared before the events are sent, so that a listener may call browse again at once;
        // startBrowse refuses while a dialog is pending.
        d->dialogPending = false;
        ScriptObject* self = d->owner;
        const ScriptAtom selfValue = rt.objectValue(self);
        ScriptRoot keep(rt, selfValue);
        const bool list = self->kind() == kFileReferenceListKind;
        std::vector<std::string> paths;
        // A false return and an empty selection both count as cancelled. A FileReference then
        // keeps its earlier path and name.
        const bool chosen = fileDialogHost().openFiles(list, paths) && !paths.empty();
        const ScriptAtom args[1] = {selfValue};
        if (!chosen) {
            broadcastMessage(rt, self, rt.intern(std::string_view("onCancel")), args);
            continue;
        }
        if (list) {
            // Content can reach fileList and may have replaced it. Without an object there no
            // files are added, but onSelect is still sent.
            ScriptObject* files = rt.getMember(self, "fileList").object();
            for (const std::string& p : paths) {
                if (!files) break;
                ScriptAtom file = rt.construct(rt.getMember(rt.global, "FileReference"), {});
                // FileReference is looked up by name in the global object, which content can
                // change, so only an object that really has FileData of that kind gets a path.
                if (FileData* f = dataOf(file, kFileReferenceKind)) {
                    f->who = d->who;
                    f->path = p;
                    f->name = baseName(p);
                }
                files->pushElement(file);
            }
        } else {
            d->path = paths.front();
            d->name = baseName(d->path);
        }
        broadcastMessage(rt, self, rt.intern(std::string_view("onSelect")), args);
    }
}

void shutdownDialogs(ScriptRuntime& rt) { liveFiles().release(rt); }

void installLegacyFileReferenceNatives(ScriptRuntime& rt) {
    const NativeMethod fileMethods[] = {{"browse", Browse}, {"upload", Upload}, {"download", Download}, {"cancel", Cancel}};
    // Both classes share the selector numbers but have separate dispatchers; the one for lists
    // answers just Construct and Browse.
    installNativeClass(rt, kLegacyFileReferenceNatives, dispatchFileReference, Construct, "FileReference", fileMethods);
    const NativeMethod listMethods[] = {{"browse", Browse}};
    installNativeClass(rt, kLegacyFileReferenceListNatives, dispatchFileReferenceList, Construct, "FileReferenceList",
                       listMethods);
}

} // namespace

// Registers the install, shutdown and frame hooks; this call itself creates no classes.
void installLegacyFileReferences() {
    addLegacyExtension({&installLegacyFileReferenceNatives, &shutdownDialogs, &frameDialogs, nullptr});
}

// Replaces the alert that startDownload shows; with an empty one it shows nothing.
void setLegacyErrorAlert(LegacyErrorAlert alert) { errorAlert() = std::move(alert); }

} // namespace coreplayer
