#include "diagnostics/telemetry/PlayerTelemetry.h"

#include "api/display/DisplayBinding.h"
#include "api/display/PackageNatives.h"
#include "api/display/PlayerNatives.h"
#include "api/media/NetStreamService.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "net/NetAddress.h"
#include "platform/base/PlatformProcess.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerMovie.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapCache.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Exception.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace qeldiag {

namespace {
std::atomic<uint32_t> gNextInstance{0};

std::string utf8Of(skarvel::String* s) {
    if (!s)
        return std::string();
    skarvel::Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

// Private resident memory of the process in kilobytes.
uint64_t processPrivateKilobytes() {
    std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v;
        if (std::sscanf(line, "Private_Clean: %llu kB", &v) == 1 || std::sscanf(line, "Private_Dirty: %llu kB", &v) == 1)
            kb += v;
    }
    std::fclose(f);
    return kb;
}

enum Slot { kMemTotal, kMemUsed, kMemManaged, kMemManagedUsed, kMemByteArray, kMemBitmap, kMemNetwork, kMemScript,
            kMemBitmapCache, kMemBitmapFilter, kMemBitmapImage, kMemBitmapData, kMemBitmapSource, kMemBitmapDisplay,
            kMemProcess };
} // namespace

PlayerTelemetry::PlayerTelemetry(coreplayer::CorePlayer* player, Telemetry* session, const TelemetrySettings& settings,
                                 bool debuggerMode, double globalsStartMillis)
    : player_(player), session_(session), settings_(settings), instance_(gNextInstance.fetch_add(1)) {
    lastCpuSampleTime_ = session_->elapsedMicroseconds();
    lastCpuTime_ = getAverageProcessCpuSeconds();
    if (session_->active()) {
        session_->writeString(".player.version", "11,4,402,265");
        session_->writeString(".player.type", "Qel");
        session_->writeBool(".player.debugger", debuggerMode);
        session_->writeDouble(".player.global.date", globalsStartMillis);
        session_->writeUint(".player.instance", instance_);
        sendRootMovieFacts();
        session_->writeUint(".platform.cpucount", uint32_t(getProcessorCount()));
    }
    sendFrameMetrics();
    uint8_t digest[32];
    coreplayer::computeSha256(reinterpret_cast<const uint8_t*>(settings_.password.data()), settings_.password.size(), digest);
    std::memcpy(passwordDigest_.data(), digest, 32);
    if (session_->active()) {
        if (settings_.cpuCapture) session_->writeString(".tlm.category.start", "cpu");
        const struct { const char* name; bool allowed; } categories[] = {
            {"3D", settings_.stage3DAllowed},
            {"sampler", settings_.samplerAllowed},
            {"displayobjects", settings_.displayObjectCapture},
            {"alloctraces", settings_.allocTracesAllowed},
            {"allalloctraces", settings_.allGCAllocTraces},
        };
        for (const auto& c : categories)
            session_->writeString(c.allowed ? ".tlm.category.enable" : ".tlm.category.disable", c.name);
    }
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"})
        session_->registerCommandHandler(name, this);
    session_->setFrameReporter(this);
}

PlayerTelemetry::~PlayerTelemetry() {
    // The script core has gone before this (or detachScript ran): the sampler
    // only joins its thread.
    if (sampler_) sampler_->stop(false);
    for (const auto& entry : scriptHandlers_)
        session_->unregisterCommandHandler(entry.first);
    session_->setFrameReporter(nullptr);
    for (const char* name : {".snapshot.get", ".displayList.get", ".player.gc"})
        session_->unregisterCommandHandler(name);
}

void PlayerTelemetry::sendChangedMetric(int slot, const char* name, uint64_t value) {
    if (slot < 0 || slot >= int(lastSent_.size()) || lastSent_[size_t(slot)] == value)
        return;
    session_->writeUint64(name, value);
    lastSent_[size_t(slot)] = value;
}

uint64_t CacheMemoryCounters::bytes(int kind) const {
    // The surfaces' bytes are one count for the process.
    const uint64_t surfaces = kind == 0 || kind == 12 ? coreplayer::cacheSurfaceBytes() : 0;
    return cache_.totalBytes(kind) + surfaces;
}

const BitmapMemoryCounters& BitmapMemoryCounters::cache() {
    static const CacheMemoryCounters counters(coreplayer::BitmapCache::shared());
    return counters;
}

// Below a kilobyte in all, every figure is 0.
BitmapMemoryFigures bitmapMemoryFigures(const BitmapMemoryCounters& counters) {
    BitmapMemoryFigures f;
    const uint64_t all = counters.bytes(0);
    if (all < 1024) return f;
    auto c = [&](int kind) { return counters.bytes(kind); };
    f.script = c(15) >> 10;
    f.bitmap = (all >> 10) - std::min(all >> 10, f.script);
    f.source = c(17) >> 10;
    f.cache = c(12) >> 10;
    f.filter = (c(5) + c(6) + c(10)) >> 10;
    f.image = (c(1) + c(2) + c(4)) >> 10;
    f.data = c(3) >> 10;
    f.display = c(11) >> 10;
    return f;
}

void PlayerTelemetry::sendMemoryMetrics() {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    QzGC::GC* gc = player_ ? player_->gc() : nullptr;
    // The figures of this player's own cache: another player's images and
    // surfaces are not this one's memory.
    coreplayer::BitmapCache* own = player_ ? player_->bitmapCache() : nullptr;
    const CacheMemoryCounters ownCounters(own ? *own : coreplayer::BitmapCache::shared());
    const BitmapMemoryFigures bitmaps = bitmapMemoryFigures(bitmapCounters_ ? *bitmapCounters_ : ownCounters);
    coreplayer::NetStreamService* streams = coreplayer::netStreamService();
    const uint64_t network = streams ? streams->networkMemoryBytes() >> 10 : 0;
    const uint64_t byteArray = gc ? uint64_t(gc->externalBytes(0)) >> 10 : 0;
    const uint64_t base = byteArray + bitmaps.script + bitmaps.bitmap + network;
    if (heap) {
        const uint64_t total = heap->getTotalHeapSize(); // blocks + large allocations - decommitted
        sendChangedMetric(kMemTotal, ".mem.total", base + total * 4);
        sendChangedMetric(kMemUsed, ".mem.used", base + uint64_t(heap->heapBlocksInUse()) * 4);
    }
    // The collector's figures walk all its allocators (microseconds, many
    // times an empty frame): read at most every 100 ms of the session clock.
    const uint64_t now = session_->elapsedMicroseconds();
    if (gc && (!gcSampled_ || now - lastGcSampleTime_ >= 100000)) {
        gcSampled_ = true;
        lastGcSampleTime_ = now;
        sendChangedMetric(kMemManaged, ".mem.managed", uint64_t(gc->statsPagesOwned()) * 4);
        sendChangedMetric(kMemManagedUsed, ".mem.managed.used", uint64_t(gc->getBytesInUse()) >> 10);
    }
    sendChangedMetric(kMemByteArray, ".mem.bytearray", byteArray);
    sendChangedMetric(kMemBitmap, ".mem.bitmap", bitmaps.bitmap);
    sendChangedMetric(kMemBitmapSource, ".mem.bitmap.source", bitmaps.source);
    sendChangedMetric(kMemBitmapCache, ".mem.bitmap.cache", bitmaps.cache);
    sendChangedMetric(kMemBitmapFilter, ".mem.bitmap.filter", bitmaps.filter);
    sendChangedMetric(kMemBitmapImage, ".mem.bitmap.image", bitmaps.image);
    sendChangedMetric(kMemBitmapData, ".mem.bitmap.data", bitmaps.data);
    sendChangedMetric(kMemBitmapDisplay, ".mem.bitmap.display", bitmaps.display);
    sendChangedMetric(kMemScript, ".mem.script", bitmaps.script);
    sendChangedMetric(kMemNetwork, ".mem.network", network);
}

void PlayerTelemetry::serviceSampler() {
    // The player's script core is its script host while it lives.
    skarvel::AvmCore* core = player_ ? dynamic_cast<coreplayer::PlayerAvmCore*>(player_->scriptHost()) : nullptr;
    if (sampler_ && core != samplerCore_) {
        sampler_->stop(false); // that core is gone
        sampler_.reset();
        samplerCore_ = nullptr;
    }
    const bool traces = allocTracesStarted_ || allGCAllocTracesStarted_;
    if (!sampler_ && (samplerStarted_ || traces) && core) {
        // The sampler with allocation traces whenever they are allowed; it
        // samples only when the sampler category started too.
        AllocationTraceSampler* tracer = nullptr;
        if (settings_.allocTracesAllowed || settings_.allGCAllocTraces) {
            auto made = std::make_unique<AllocationTraceSampler>(core, session_);
            tracer = made.get();
            sampler_ = std::move(made);
        } else {
            sampler_ = std::make_unique<TelemetrySampler>(core, session_);
        }
        samplerCore_ = core;
        if (samplerStarted_) sampler_->start();
        if (tracer && allocTracesStarted_) tracer->startAllocationTraces(settings_.allocTracesAll);
        if (tracer && allGCAllocTracesStarted_)
            tracer->startAllGCAllocationTraces(uint32_t(std::max(0, settings_.gcAllocTracesThreshold)));
    }
    if (sampler_) sampler_->flush();
}

void PlayerTelemetry::detachScript() {
    dropScriptCommands();
    if (!sampler_) return;
    sampler_->stop(true);
    sampler_.reset();
    samplerCore_ = nullptr;
}

// The root movie's version and the platform's part of the capabilities
// server string its content sees, once: at the start when the movie is
// there, else with the first frame after it came.
void PlayerTelemetry::sendRootMovieFacts() {
    if (rootMovieSent_ || !player_ || !player_->rootMovie())
        return;
    auto* core = dynamic_cast<coreplayer::PlayerAvmCore*>(player_->scriptHost());
    if (!core)
        return;
    rootMovieSent_ = true;
    session_->writeInt(".player.scriptplayerversion", player_->rootMovie()->swfVersion());
    session_->writeString(".platform.capabilities", coreplayer::devicePlatformServerString(core->settings()).c_str());
}

void PlayerTelemetry::sendFrameMetrics() {
    if (!session_->active())
        return;
    sendRootMovieFacts();
    serviceSampler();
    sendMemoryMetrics();
    if (!settings_.cpuCapture)
        return;
    const uint64_t now = session_->elapsedMicroseconds();
    if (now - lastCpuSampleTime_ < 100001)
        return;
    const double cpu = getAverageProcessCpuSeconds();
    const double load = (cpu - lastCpuTime_) / double(now - lastCpuSampleTime_) * 1000000.0 * getProcessorCount();
    if (load != lastCpuLoad_) {
        session_->writeDouble(".player.cpu", load);
        lastCpuLoad_ = load;
    }
    lastCpuTime_ = cpu;
    lastCpuSampleTime_ = now;
    sendChangedMetric(kMemProcess, ".mem.process", processPrivateKilobytes());
}

void PlayerTelemetry::startDetailedMetrics(const uint8_t* digest) {
    if (digest && std::memcmp(digest, passwordDigest_.data(), 32) != 0) {
        if (session_->active()) session_->writeString(".tlm.detailedMetrics.error", "Wrong password");
        return;
    }
    detailedMetrics_ = true;
    session_->writeString(".tlm.category.start", "customMetrics");
    const struct { const char* name; bool allowed; bool* started; } categories[] = {
        {"sampler", settings_.samplerAllowed, &samplerStarted_},
        {"3D", settings_.stage3DAllowed, &stage3DStarted_},
        {"displayobjects", settings_.displayObjectCapture, &displayObjectsStarted_},
        {"alloctraces", settings_.allocTracesAllowed, &allocTracesStarted_},
        {"allalloctraces", settings_.allGCAllocTraces, &allGCAllocTracesStarted_},
    };
    for (const auto& c : categories) {
        if (!c.allowed) continue;
        *c.started = true;
        session_->writeString(".tlm.category.start", c.name);
    }
    session_->writeBool(".tlm.detailedMetrics.start", true);
}

bool PlayerTelemetry::handleCommand(TelemetryCommand& command) {
    const std::string& m = command.request.method;
    if (m.empty() || m[0] != '.')
        return dispatchScriptCommand(command);
    if (m == ".player.gc") {
        if (player_ && player_->gc()) player_->gc()->requestCollection();
        return true;
    }
    return false;
}

// ---- Display-object regions ------------------------------------------------------------------

// The root movie's own object on the stage, drawn before its document
// class made the script object (it is an instance of that class all the
// same): the stage's only child without one.
bool PlayerTelemetry::isRootBeforeItsClass(const coreplayer::SObject& object) const {
    return !object.scriptObject && object.parent && !object.parent->parent && player_ && player_->rootMovie();
}

// The document class's own name, without its package.
std::string PlayerTelemetry::rootClassName() const {
    auto* core = player_ ? dynamic_cast<coreplayer::PlayerAvmCore*>(player_->scriptHost()) : nullptr;
    std::string name = core ? core->documentClassName() : std::string();
    size_t cut = name.find_last_of(".:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void PlayerTelemetry::writeRegion(const char* name, int64_t startMicros, const coreplayer::SObject* object,
                                  const coreplayer::SRECT& rect, int32_t unitsPerPixel, bool reportedBefore) {
    if (!session_->active() || !displayObjectsStarted_)
        return;
    const int32_t f = std::max(1, unitsPerPixel);
    // An empty rectangle is (0, 0, 0, 0), with its names all the same.
    TelemetryRegion region(0, 0, 0, 0, nullptr, nullptr, reportedBefore);
    if (!coreplayer::SRECT::isEmpty(rect)) {
        region.xmin = rect.xmin / f;
        region.xmax = rect.xmax / f;
        region.ymin = rect.ymin / f;
        region.ymax = rect.ymax / f;
    }
    std::string instanceName, className;
    if (object) {
        if (object->hasName) {
            instanceName = object->name;
            region.name = instanceName.c_str();
        }
        if (auto* script = static_cast<const skarvel::ScriptObject*>(object->scriptObject)) {
            className = utf8Of(script->traits()->name());
            region.symbolname = className.c_str();
        } else if (isRootBeforeItsClass(*object)) {
            className = rootClassName();
            if (!className.empty()) region.symbolname = className.c_str();
        }
    }
    if (startMicros != 0)
        session_->writeSpanObject(name, uint64_t(startMicros), &region, false, false);
    else
        session_->writeMetric(name, &region, false);
}

void PlayerTelemetry::writeBitmapDataRegion(const char* name, int64_t startMicros, const coreplayer::SRECT& pixels, uint32_t id) {
    if (!session_->active() || !displayObjectsStarted_)
        return;
    TelemetryBitmapDataRegion region(pixels.xmin, pixels.xmax, pixels.ymin, pixels.ymax, id);
    if (startMicros != 0)
        session_->writeSpanObject(name, uint64_t(startMicros), &region, false, false);
    else
        session_->writeMetric(name, &region, false);
}

// ---- Content's command handlers ---------------------------------------------------------------

bool PlayerTelemetry::hasScriptCommand(const std::string& name) const { return scriptHandlers_.count(name) != 0; }

int32_t PlayerTelemetry::scriptCommandContext(const std::string& name) const {
    auto it = scriptHandlers_.find(name);
    return it == scriptHandlers_.end() ? -1 : it->second.context;
}

void PlayerTelemetry::registerScriptCommand(const std::string& name, skarvel::ScriptObject* handler, int32_t context) {
    auto* core = player_ ? dynamic_cast<coreplayer::PlayerAvmCore*>(player_->scriptHost()) : nullptr;
    if (!core || !handler)
        return;
    if (core != handlersCore_) {
        // A core that went without detachScript took its collector along:
        // its handlers are forgotten, and their root is not handed back to
        // a collector that no longer exists.
        for (const auto& entry : scriptHandlers_)
            session_->unregisterCommandHandler(entry.first);
        scriptHandlers_.clear();
        (void)handlersRoot_.release();
        handlersCore_ = core;
        // The handlers live as long as their registration.
        handlersRoot_ = std::make_unique<coreplayer::TracedRoot>(core->gc, this, [this](QzGC::GC* gc) {
            for (const auto& entry : scriptHandlers_)
                gc->markExact(entry.second.handler);
        });
    }
    // Counted as well as marked: a function no script holds any more is
    // not reaped from the zero-count table while it is registered.
    unregisterScriptCommand(name);
    handler->incrementRef();
    scriptHandlers_[name] = ScriptCommand{handler, context};
    session_->registerCommandHandler(name, this);
}

void PlayerTelemetry::unregisterScriptCommand(const std::string& name) {
    auto it = scriptHandlers_.find(name);
    if (it == scriptHandlers_.end())
        return;
    it->second.handler->decrementRef();
    scriptHandlers_.erase(it);
    session_->unregisterCommandHandler(name);
}

void PlayerTelemetry::dropScriptCommands() {
    // While the core lives (the destructor's core has gone: nothing to release).
    for (const auto& entry : scriptHandlers_) {
        entry.second.handler->decrementRef();
        session_->unregisterCommandHandler(entry.first);
    }
    scriptHandlers_.clear();
    handlersRoot_.reset();
    handlersCore_ = nullptr;
}

namespace {

using skarvel::Atom;

// The profiler's parameters as script values, each complex kind as its
// script class: arrays (dense elements, then the named ones), objects (of
// the class registered for their class name, else Object), dates, XML, byte
// arrays, vectors and dictionaries. A value met twice (or a cycle) is the
// same script object both times. What cannot be made (a class that refuses
// its construction, an assignment that throws) is left out.
struct ScriptValueMaker {
    skarvel::AvmCore* core;
    skarvel::Toplevel* toplevel;
    std::map<const AmfComplex*, Atom> made;

    skarvel::String* intern(const std::string& s) { return core->internStringUTF8(s.data(), int32_t(s.size())); }

    // A construction or assignment that may throw: dropped when it does.
    template <typename F>
    bool guarded(F&& f) {
        bool ok = false;
        skarvel::runDroppingScriptErrors(core, [&] { f(); ok = true; });
        return ok;
    }

    skarvel::ScriptObject* construct(skarvel::ClassClosure* cls, Atom arg, bool withArg = true) {
        if (!cls) return nullptr;
        Atom argv[2] = {cls->toAtom(), arg};
        Atom result = skarvel::nullObjectAtom;
        if (!guarded([&] { result = cls->construct(withArg ? 1 : 0, argv); }))
            return nullptr;
        return skarvel::AvmCore::atomToScriptObject(result);
    }

    skarvel::ClassClosure* classForAlias(const std::string& alias) {
        skarvel::ClassClosure* cls = nullptr;
        if (!alias.empty())
            guarded([&] { cls = toplevel->getClassForAlias(intern(alias)); });
        return cls ? cls : static_cast<skarvel::ClassClosure*>(toplevel->objectClass);
    }

    void set(Atom target, const std::string& name, Atom value) {
        guarded([&] { toplevel->setPublicProperty(target, intern(name), value); });
    }

    skarvel::ScriptObject* make(const AmfComplex& c) {
        using namespace skarvel;
        switch (c.kind) {
        case kAmfArray: return toplevel->newArray();
        case kAmfObject: {
            ClassClosure* cls = classForAlias(c.className);
            ScriptObject* o = construct(cls, undefinedAtom, false);
            return o ? o : toplevel->objectClass->newObject();
        }
        case kAmfXml: return construct(toplevel->getBuiltinClass(kXMLClassId), intern(c.bytes)->toAtom());
        case kAmfXmlDocument: {
            auto* player = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
            ClassClosure* cls = player ? coreplayer::DisplayBinding::of(*player).findClass("tevix.xml.XMLDocument") : nullptr;
            return construct(cls, intern(c.bytes)->toAtom());
        }
        case kAmfDate: return construct(toplevel->getBuiltinClass(kDateClassId), core->doubleToAtom(c.time));
        case kAmfByteArray: return construct(toplevel->getBuiltinClass(kByteArrayClassId), undefinedAtom, false);
        case kAmfVectorInt:
            return construct(toplevel->getBuiltinClass(kIntVectorClassId), core->uintToAtom(uint32_t(c.words.size())));
        case kAmfVectorUint:
            return construct(toplevel->getBuiltinClass(kUIntVectorClassId), core->uintToAtom(uint32_t(c.words.size())));
        case kAmfVectorDouble:
            return construct(toplevel->getBuiltinClass(kDoubleVectorClassId), core->uintToAtom(uint32_t(c.doubles.size())));
        case kAmfVectorObject: {
            ClassClosure* cls = nullptr;
            if (c.className == "*") {
                cls = toplevel->getBuiltinClass(kObjectVectorClassId);
            } else {
                ClassClosure* generic = toplevel->getBuiltinClass(kVectorClassId);
                ClassClosure* element = classForAlias(c.className);
                guarded([&] {
                    Atom typeArgs[1] = {element->toAtom()};
                    cls = AvmCore::atomToScriptObject(generic->applyTypeArgs(1, typeArgs))->asClassClosure();
                });
            }
            return construct(cls, core->uintToAtom(uint32_t(c.dense.size())));
        }
        case kAmfDictionary: return construct(toplevel->getBuiltinClass(kDictionaryClassId), falseAtom);
        default: return nullptr;
        }
    }

    void fill(skarvel::ScriptObject* o, const AmfComplex& c) {
        using namespace skarvel;
        const Atom atom = o->toAtom();
        switch (c.kind) {
        case kAmfArray:
            for (size_t i = 0; i < c.dense.size(); i++) {
                Atom a = valueOf(c.dense[i]);
                guarded([&] { o->setUintProperty(uint32_t(i), a); });
            }
            for (const auto& m : c.members) set(atom, m.first, valueOf(m.second));
            return;
        case kAmfObject:
            for (size_t i = 0; i < c.dense.size() && i < c.memberNames.size(); i++)
                set(atom, c.memberNames[i], valueOf(c.dense[i]));
            for (const auto& m : c.members) set(atom, m.first, valueOf(m.second));
            return;
        case kAmfByteArray:
            if (!c.bytes.empty()) {
                ByteArray& bytes = static_cast<ByteArrayObject*>(o)->getByteArray();
                guarded([&] {
                    bytes.setLength(uint32_t(c.bytes.size()));
                    std::memcpy(bytes.getWritableBuffer(0), c.bytes.data(), c.bytes.size());
                });
            }
            return;
        case kAmfVectorInt:
        case kAmfVectorUint:
        case kAmfVectorDouble:
        case kAmfVectorObject: {
            const size_t n = c.kind == kAmfVectorDouble ? c.doubles.size()
                             : c.kind == kAmfVectorObject ? c.dense.size() : c.words.size();
            for (size_t i = 0; i < n; i++) {
                Atom a = c.kind == kAmfVectorInt    ? core->intToAtom(int32_t(c.words[i]))
                         : c.kind == kAmfVectorUint ? core->uintToAtom(c.words[i])
                         : c.kind == kAmfVectorDouble ? core->doubleToAtom(c.doubles[i])
                                                      : valueOf(c.dense[i]);
                guarded([&] { o->setUintProperty(uint32_t(i), a); });
            }
            set(atom, "fixed", c.fixed ? trueAtom : falseAtom);
            return;
        }
        case kAmfDictionary:
            for (const auto& e : c.entries) {
                Atom key = valueOf(e.first);
                if (isString(key))
                    key = core->internString(core->string(key))->toAtom();
                else if (!AvmCore::atomToScriptObject(key))
                    continue; // only names and objects are keys
                Atom value = valueOf(e.second);
                guarded([&] { o->setAtomProperty(key, value); });
            }
            return;
        default:
            return;
        }
    }

    Atom valueOf(const AmfValue& v) {
        switch (v.type) {
        case kAmfUndefined:
        case kAmfEmpty: return skarvel::undefinedAtom;
        case kAmfFalse:
        case kAmfTrue: return v.boolean || v.type == kAmfTrue ? skarvel::trueAtom : skarvel::falseAtom;
        case kAmfInteger: return core->intToAtom(v.integer);
        case kAmfDouble: return core->doubleToAtom(v.number);
        case kAmfString: return intern(v.text)->toAtom();
        default: break;
        }
        const AmfComplex* c = v.complex;
        if (!c)
            return skarvel::nullObjectAtom;
        if (auto it = made.find(c); it != made.end())
            return it->second;
        skarvel::ScriptObject* o = make(*c);
        const Atom atom = o ? o->toAtom() : skarvel::nullObjectAtom;
        made[c] = atom; // before the members, which may refer back to it
        if (o)
            fill(o, *c);
        return atom;
    }
};

} // namespace

bool PlayerTelemetry::dispatchScriptCommand(TelemetryCommand& command) {
    const TelemetryRequest& r = command.request;
    auto answerError = [&](int32_t code, const char* message) {
        if (!r.hasId)
            return;
        TelemetryError error(code, message, nullptr);
        TelemetryResponse response(r.id);
        response.result = TelemetryResponse::Result::Text;
        response.error = &error;
        command.responder.sendResponse(response);
    };
    auto it = scriptHandlers_.find(r.method);
    if (!detailedMetrics_) {
        // Content's handlers answer only once its telemetry tag let them.
        answerError(-2, "Invalid method");
        return true;
    }
    if (it == scriptHandlers_.end() || !handlersCore_)
        return false;
    coreplayer::PlayerAvmCore* core = handlersCore_;
    skarvel::ScriptObject* handler = it->second.handler;
    skarvel::Toplevel* toplevel = handler->toplevel();
    bool threw = false, isError = false;
    int32_t code = -1;
    std::string message;
    coreplayer::TelemetryScriptValue result;
    // The handler runs as content's script does, under the time-out; what
    // it throws becomes the answer's error.
    core->guarded([&] {
        ScriptValueMaker maker{core, toplevel, {}};
        Atom params = maker.valueOf(r.params);
        skarvel::ClassClosure* arrayClass = toplevel->getBuiltinClass(skarvel::kArrayClassId);
        if (!arrayClass || !core->isType(params, arrayClass->ivtable()->traits()))
            params = skarvel::nullObjectAtom;
        skarvel::ExceptionFrame ef;
        ef.beginTry(core);
        ef.catchAction = skarvel::ExceptionFrame::kCatchActionIgnore;
        Atom value = skarvel::undefinedAtom;
        try {
            Atom argv[2] = {skarvel::undefinedAtom, params};
            value = handler->call(1, argv);
            ef.endTry();
        } catch (const skarvel::ScriptUnwind&) {
            ef.beginCatch();
            threw = true;
            skarvel::Exception* e = core->exceptionAddr();
            Atom thrown = e ? e->atom : skarvel::undefinedAtom;
            skarvel::ClassClosure* errorClass = toplevel->getBuiltinClass(skarvel::kErrorClassId);
            isError = errorClass && core->isType(thrown, errorClass->ivtable()->traits());
            if (isError) {
                skarvel::runDroppingScriptErrors(core, [&] {
                    Atom id = toplevel->getPublicProperty(thrown, core->internStringUTF8("errorID"));
                    code = skarvel::isInteger(id) ? int32_t(skarvel::atomInt(id)) : int32_t(core->number(id));
                    message = utf8Of(core->string(toplevel->getPublicProperty(thrown, core->internStringUTF8("message"))));
                });
            }
        }
        if (!threw)
            coreplayer::toTelemetryValue(core, value, result);
    });
    if (!r.hasId)
        return true;
    if (threw) {
        if (isError)
            answerError(code, message.c_str());
        else
            answerError(-1, "Unknown error");
        return true;
    }
    AmfArena arena;
    const AmfValue value = telemetryValueOf(result, arena);
    TelemetryResponse response(r.id);
    response.result = TelemetryResponse::Result::Any;
    response.anyResult = &value;
    command.responder.sendResponse(response);
    return true;
}

} // namespace qeldiag
