#include "net/LegacyFileReference.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "api/media/NetNatives.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "net/LegacyObjectList.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {

namespace {

using namespace avm1;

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
    std::string path, name, postData;
    bool hasPostData = false;
    bool dialogPending = false;
    bool cancelled = false;
    ~FileData() override;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

LegacyObjectList<FileData>& liveFiles() {
    static LegacyObjectList<FileData> all;
    return all;
}
FileData::~FileData() { liveFiles().forget(this); }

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
        if (i == 0) macTypes = hasMac;
        if (hasMac != macTypes || (hasMac && mac.empty())) return false;
    }
    return true;
}

// Whether the running content may open a file dialog now.
bool mayBrowse(NativeCall& c) {
    CorePlayer* player = c.rt.player ? c.rt.player->corePlayer() : nullptr;
    if (!player || player->allowNetworking() == kAllowNetworkingNone) return false;
    const UrlRequester requester = urlRequesterFor(rootContentSecurity(*player));
    if (!player->isTrustedContext(&requester)) return false;
    return c.argc() == 0 || c.arg(0).isUndefined() || filtersValid(c.rt, c.arg(0));
}

bool startBrowse(NativeCall& c, FileData& d) {
    if (!mayBrowse(c) || d.dialogPending) return false;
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

void dispatchFileReference(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        FileData* d = liveFiles().bind(c, kFileReferenceKind);
        if (!d) return;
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
        rt.setMember(self, "_listeners", rt.objectValue(rt.newArray()), VarFlags::DontEnum);
        return;
    }
    FileData* d = dataOf(c.thisValue, kFileReferenceKind);
    if (!d) return;
    struct stat st;
    const bool hasPath = !d->path.empty();
    const bool known = hasPath && stat(d->path.c_str(), &st) == 0;
    const double modified = known ? double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000) : 0;
    switch (c.selector) {
    case Browse: c.result = ScriptAtom::boolean(startBrowse(c, *d)); break;
    case Upload:
    case Download: c.result = ScriptAtom::boolean(false); break;
    case Cancel:
        d->cancelled = true;
        d->dialogPending = false;
        break;
    case GetName:
        if (!d->name.empty()) c.result = rt.string(std::string_view(d->name));
        break;
    case GetType:
        if (hasPath) {
            const size_t dot = d->name.find_last_of('.');
            if (dot != std::string::npos) c.result = rt.string(std::string_view(d->name.substr(dot)));
        }
        break;
    case GetSize:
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
    if (started) rt.setMember(d->owner, "fileList", rt.objectValue(rt.newArray()));
    c.result = ScriptAtom::boolean(started);
}

// The dialogs content opened since the last frame answer: the chosen file
// (or files, for a list) reach the object, and its listeners hear
// onSelect; without a choice, onCancel.
void frameDialogs(ScriptRuntime& rt) {
    for (FileData* d : liveFiles().of(rt)) {
        if (!liveFiles().contains(rt, d) || !d->dialogPending) continue;
        d->dialogPending = false;
        ScriptObject* self = d->owner;
        const ScriptAtom selfValue = rt.objectValue(self);
        ScriptRoot keep(rt, selfValue);
        const bool list = self->kind() == kFileReferenceListKind;
        std::vector<std::string> paths;
        const bool chosen = fileDialogHost().openFiles(list, paths) && !paths.empty();
        const ScriptAtom args[1] = {selfValue};
        if (!chosen) {
            broadcastMessage(rt, self, rt.intern(std::string_view("onCancel")), args);
            continue;
        }
        if (list) {
            ScriptObject* files = rt.getMember(self, "fileList").object();
            for (const std::string& p : paths) {
                if (!files) break;
                ScriptAtom file = rt.construct(rt.getMember(rt.global, "FileReference"), {});
                if (FileData* f = dataOf(file, kFileReferenceKind)) {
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
    installNativeClass(rt, kLegacyFileReferenceNatives, dispatchFileReference, Construct, "FileReference", fileMethods);
    const NativeMethod listMethods[] = {{"browse", Browse}};
    installNativeClass(rt, kLegacyFileReferenceListNatives, dispatchFileReferenceList, Construct, "FileReferenceList",
                       listMethods);
}

} // namespace

void installLegacyFileReferences() {
    addLegacyExtension({&installLegacyFileReferenceNatives, &shutdownDialogs, &frameDialogs, nullptr});
}

} // namespace coreplayer
