#include "net/rtmp/LegacySharedObject.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/media/SharedObjectNatives.h"
#include "api/media/SharedObjectSection.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/AmfByteStream.h"
#include "net/rtmp/LegacyText.h"
#include "net/rtmp/LegacyRemoteSharedObject.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {

using avm1::NativeCall;
using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRuntime;

namespace {

enum { Connect = 0, Send = 1, Flush = 2, Close = 3, GetSize = 4, SetFps = 5, Clear = 6, Construct = 100 };

constexpr uint32_t kObjectMagic = 0x5443534F; // "TCSO"

// An open local object: its store file and the image last written (or
// read), which a flush compares with the object's image now.
struct OpenObject : LegacyStoredFile {
    std::string key; // the file in lower case: names differing in case meet
    std::u16string name;
    std::unique_ptr<avm1::ScriptRoot> object;
};

struct SharedObjectData final : avm1::NativeData {
    OpenObject* open = nullptr;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// The objects each runtime opened. They stay until the player's legacy side
// goes, so that data set and not flushed is still written then.
std::mutex& openLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const ScriptRuntime*, std::vector<std::unique_ptr<OpenObject>>>& openObjects() {
    static std::unordered_map<const ScriptRuntime*, std::vector<std::unique_ptr<OpenObject>>> map;
    return map;
}



OpenObject* openOf(ScriptAtom self) {
    ScriptObject* o = self.object();
    if (!o || o->kind() != ObjectKindSharedObject::SharedObject) return nullptr;
    auto* d = dynamic_cast<SharedObjectData*>(o->nativeData.get());
    return d ? d->open : nullptr;
}

ScriptObject* dataOf(ScriptRuntime& rt, const OpenObject& open) {
    return rt.getMember(open.object->get().object(), "data").object();
}

std::string buildImage(ScriptRuntime& rt, const OpenObject& open, bool& any) {
    // A local object's properties, each in state 0: the enumerable ones,
    // and hidden ones whose value is undefined (the mark of a removal).
    return buildLegacySharedObjectImage(
        rt, open.name, dataOf(rt, open), 0, 0, open.longPath,
        [](avm1::ScriptVariable& v) {
            return (v.flags & avm1::VarFlags::DontEnum) && !v.value.isUndefined() ? -1 : 0;
        },
        any);
}

// The properties of a data section into `data` (with their state bytes
// into `states`); false (and `data` as it was) when the section is damaged
// for that layout.
bool readSection(ScriptRuntime& rt, AmfByteStream& s, bool oneTable, ScriptObject* data,
                 std::vector<std::pair<std::u16string, int>>& states) {
    Amf0Serializer amf(rt, s);
    if (oneTable) amf.enterRead(rt.objectValue(data));
    std::vector<std::pair<std::u16string, ScriptAtom>> read;
    // The values are held only here until they go into data.
    std::vector<std::unique_ptr<avm1::ScriptRoot>> held;
    while (s.position() < s.size() && !s.error()) {
        std::u16string key = amf.readName();
        if (s.error() || (s.position() < s.size() && s.buffer()[s.position()] == 9)) break;
        if (!oneTable) amf.clearReferences();
        const ScriptAtom value = amf.readValue();
        const int state = s.readU8();
        if (s.error()) return false;
        held.push_back(std::make_unique<avm1::ScriptRoot>(rt, value));
        read.emplace_back(key, value);
        states.emplace_back(std::move(key), state);
    }
    if (s.error()) return false;
    for (auto& [key, value] : read) data->setMember(rt.intern(std::u16string_view(key)), value);
    return true;
}

} // namespace

std::string buildLegacySharedObjectImage(ScriptRuntime& rt, const std::u16string& name, ScriptObject* data,
                                         uint32_t version, uint32_t extra, const std::string& longPath,
                                         const std::function<int(avm1::ScriptVariable&)>& stateOf, bool& any) {
    AmfByteStream s;
    Amf0Serializer amf(rt, s);
    any = false;
    s.beginChunk(2, true);
    s.writeU32(kObjectMagic);
    s.writeU16(4);
    s.writeU32(extra);
    amf.writeName(name);
    s.writeU32(version);
    if (data) {
        // One reference table covers the whole section, and the data object
        // itself is its entry 0, so that a value referring back to it is
        // written as reference 0.
        amf.enterWritten(data);
        data->forEachMember([&](avm1::ScriptVariable& v) {
            if (v.value.isObject() && v.value.object()->hasNativeFunction()) return;
            const int state = stateOf(v);
            if (state < 0 || !amf.writeName(v.name->text)) return;
            amf.writeValue(v.value);
            s.writeU8(uint8_t(state));
            any = true;
        });
    }
    s.endChunk();
    if (!longPath.empty()) {
        s.beginChunk(3, true);
        s.writeString(longPath, 2);
        s.endChunk();
    }
    if (s.error()) {
        any = false;
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.position()));
}

bool readLegacySharedObjectImage(ScriptRuntime& rt, const std::string& bytes, const std::u16string& name,
                                 ScriptObject* data, uint32_t& version, uint32_t& extra,
                                 std::vector<std::pair<std::u16string, int>>& states, bool remote) {
    if (bytes.size() < 10 || bytes.size() > size_t(INT32_MAX)) return false;
    AmfByteStream s(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    Amf0Serializer amf(rt, s);
    int32_t length = 0;
    if (s.readChunkHeader(length) != 2 || length < 0 || int64_t(s.position()) + length > s.size()) return false;
    const int32_t end = s.position() + length;
    if (s.readU32() != kObjectMagic) return false;
    const uint32_t format = s.readU16();
    if (format < 2 || format > 4) return false;
    const uint32_t flagWord = format >= 4 ? s.readU32() : 0;
    if (lowerAscii(amf.readName()) != lowerAscii(name) || s.error()) return false;
    const uint32_t word = s.readU32();
    // A local object's word is 0: above 2 it is the script-VM class's
    // encoding 3, of AMF3 values, which a legacy object does not read. A
    // remote object's is the server's version, whatever its value (its
    // values are AMF0 all the same).
    if (s.error() || (!remote && word > 2)) return false;
    // One table for the section with the data object as entry 0, or, in
    // files of earlier versions, a table per property: the walk of the
    // bytes tells which; the other is tried when that one cannot be read.
    const int32_t section = s.position();
    const bool oneTable = sharedObjectSectionLayout(s.buffer() + section, size_t(end - section), false, 1) ==
                          SectionLayout::kOneCoder;
    for (bool one : {oneTable, !oneTable}) {
        AmfByteStream in(s.buffer(), end);
        in.setPosition(section);
        states.clear();
        if (readSection(rt, in, one, data, states)) {
            version = word;
            extra = flagWord;
            return true;
        }
    }
    return false;
}

namespace {

// The stored data of the object's file into `data`; a short, damaged or
// foreign file (or one of AMF3 values) leaves it empty. Without a file of
// its own the object is read from the file an earlier version kept it in,
// and is then changed: its next flush writes its own file.
void readFile(ScriptRuntime& rt, OpenObject& open, ScriptObject* data) {
    std::string bytes;
    if (!loadLegacySharedObjectFile(open, bytes)) return;
    uint32_t version = 0, extra = 0;
    std::vector<std::pair<std::u16string, int>> states;
    readLegacySharedObjectImage(rt, bytes, open.name, data, version, extra, states);
}

bool flush(ScriptRuntime& rt, OpenObject& open) {
    bool any = false;
    const std::string image = buildImage(rt, open, any);
    return !image.empty() && storeLegacySharedObjectFile(open, image, any);
}

} // namespace

bool loadLegacySharedObjectFile(LegacyStoredFile& stored, std::string& bytes) {
    removeStaleSharedObjectTemporaries(stored.file);
    if (readSharedObjectFile(stored.file, bytes)) return true;
    if (stored.earlier.empty() || !readSharedObjectFile(stored.earlier, bytes)) return false;
    stored.changed = true;
    return true;
}

bool storeLegacySharedObjectFile(LegacyStoredFile& stored, const std::string& image, bool any) {
    if (!stored.changed && image == stored.lastImage) return true;
    // While a file of the earlier layout is there, an object without
    // properties keeps its own file, empty, rather than none: the earlier
    // file is not touched (it may be another object's file now, or data the
    // application's other SWFs have yet to carry over), and with a file of
    // its own the object never reads the cleared data back from it.
    const bool keep = any || !stored.earlier.empty();
    if (!writeSharedObjectFile(stored.file, keep ? reinterpret_cast<const uint8_t*>(image.data()) : nullptr,
                               keep ? image.size() : 0))
        return false;
    stored.lastImage = image;
    stored.changed = false;
    return true;
}

void reportLegacySharedObjectFailure(ScriptRuntime& rt) {
    if (!rt.global) return;
    ScriptObject* info = rt.newObject();
    const ScriptAtom infoValue = rt.objectValue(info);
    avm1::ScriptRoot keep(rt, infoValue);
    rt.setMember(info, "code", rt.string(std::string_view("SharedObject.Failed")));
    rt.setMember(info, "level", rt.string(std::string_view("error")));
    rt.setMember(info, "description", rt.string(std::string_view("Could not create shared object.")));
    ScriptAtom system = rt.getMember(rt.global, "System");
    if (!system.isObject()) system = rt.objectValue(rt.global);
    const ScriptAtom args[1] = {infoValue};
    rt.callMethod(system, rt.intern("onStatus"), args);
}

namespace {

void reportFailure(ScriptRuntime& rt) { reportLegacySharedObjectFailure(rt); }

ScriptAtom getLocal(ScriptRuntime& rt, ScriptAtom, std::span<const ScriptAtom> args) {
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    if (args.empty()) return ScriptAtom::null();
    if (!player || player->allowNetworking() == 2) {
        reportFailure(rt);
        return ScriptAtom::null();
    }
    // Filed under the domain and path of the movie whose code asks.
    const ContentSecurity who = avm1::actingIdentityOf(rt);
    std::u16string name = rt.toString16(args[0]);
    const std::string localPath = args.size() > 1 && args[1].isText() ? rt.toUtf8(args[1]) : std::string();
    const bool secure = args.size() > 2 && args[2].isBoolean() && args[2].boolValue();
    // Content of SWF 8 and later files its objects under its exact host.
    std::string longPath, earlier;
    const std::string file = sharedObjectStoreFile(*player, who, avm1::utf8(name), localPath, secure,
                                                   who.swfVersion > 7, nullptr, &longPath, &earlier);
    if (file.empty()) {
        reportFailure(rt);
        return ScriptAtom::null();
    }
    const std::string key = lowerAscii(file);
    {
        std::lock_guard<std::mutex> g(openLock());
        for (const auto& o : openObjects()[&rt])
            if (o->key == key) return o->object->get();
    }

    auto entry = std::make_unique<OpenObject>();
    entry->file = file;
    entry->longPath = longPath;
    entry->earlier = earlier;
    entry->key = key;
    if (!name.empty() && name[0] == u'/') name.erase(0, 1);
    entry->name = name;
    ScriptObject* so = rt.newObject(ObjectKindSharedObject::SharedObject);
    entry->object = std::make_unique<avm1::ScriptRoot>(rt, rt.objectValue(so));
    ScriptAtom ctor = rt.getMember(rt.global, "SharedObject");
    if (ctor.isObject()) so->setPrototype(rt.getMember(ctor.object(), rt.nPrototype));
    auto data = std::make_unique<SharedObjectData>();
    data->open = entry.get();
    so->nativeData = std::move(data);
    ScriptObject* values = rt.newObject(ObjectKindSharedObject::Data);
    rt.setMember(so, "data", rt.objectValue(values), avm1::VarFlags::DontEnum);
    readFile(rt, *entry, values);
    bool any = false;
    // Nothing is written until the data changes.
    entry->lastImage = buildImage(rt, *entry, any);
    const ScriptAtom result = entry->object->get();
    std::lock_guard<std::mutex> g(openLock());
    openObjects()[&rt].push_back(std::move(entry));
    return result;
}

void dispatchSharedObject(NativeCall& c) {
    if (c.selector == Construct) return;
    if (RemoteSharedObject* remote = remoteSharedObjectOf(c.thisValue)) {
        callRemoteSharedObject(c.rt, *remote, c.selector, c.thisValue, c.args, c.result);
        return;
    }
    OpenObject* open = openOf(c.thisValue);
    if (!open) return;
    ScriptRuntime& rt = c.rt;
    switch (c.selector) {
    case Connect:
        c.result = ScriptAtom::boolean(false); // a local object connects to nothing
        break;
    case Flush:
        c.result = ScriptAtom::boolean(flush(rt, *open));
        break;
    case Close:
        flush(rt, *open);
        break;
    case GetSize: {
        bool any = false;
        const std::string image = buildImage(rt, *open, any);
        c.result = rt.number(any ? double(image.size()) : 0);
        break;
    }
    case Clear:
        rt.setMember(open->object->get().object(), "data",
                     rt.objectValue(rt.newObject(ObjectKindSharedObject::Data)), avm1::VarFlags::DontEnum);
        open->changed = true;
        flush(rt, *open); // no property: the file goes
        break;
    default:
        break;
    }
}

void shutdownSharedObjects(ScriptRuntime& rt) {
    shutdownRemoteSharedObjects(rt);
    std::vector<std::unique_ptr<OpenObject>> open;
    {
        std::lock_guard<std::mutex> g(openLock());
        auto it = openObjects().find(&rt);
        if (it == openObjects().end()) return;
        open = std::move(it->second);
        openObjects().erase(it);
    }
    for (auto& o : open) {
        flush(rt, *o);
        if (auto* d = dynamic_cast<SharedObjectData*>(o->object->get().object()->nativeData.get())) d->open = nullptr;
    }
}

} // namespace

void installLegacySharedObjectNatives(ScriptRuntime& rt) {
    static const avm1::NativeMethod methods[] = {{"connect", Connect}, {"send", Send},       {"flush", Flush},
                                                 {"close", Close},     {"getSize", GetSize}, {"setFps", SetFps},
                                                 {"clear", Clear}};
    ScriptObject* ctor = nullptr;
    avm1::installNativeClass(rt, kLegacySharedObjectNatives, dispatchSharedObject, Construct, "SharedObject", methods,
                             &ctor);
    rt.setMember(ctor, "getLocal", rt.objectValue(rt.newHostFunction(getLocal)), avm1::VarFlags::DontEnum);
    rt.setMember(ctor, "getRemote",
                 rt.objectValue(rt.newHostFunction([](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                     return getRemoteSharedObject(r, a);
                 })),
                 avm1::VarFlags::DontEnum);
}

void installLegacySharedObjects() {
    avm1::addLegacyExtension({&installLegacySharedObjectNatives, &shutdownSharedObjects, &serviceRemoteSharedObjects});
}

} // namespace coreplayer
