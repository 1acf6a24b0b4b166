#pragma once
// The player's own reporter on its telemetry session: who the player is
// when the session starts, which measurement categories exist, its memory
// and CPU load every tick (written only when a value changed), and the
// start of detailed metrics when content's telemetry tag asks for it.
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetrySampler.h"
#include "diagnostics/telemetry/TelemetrySettings.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace coreplayer {
class BitmapCache;
class CorePlayer;
class PlayerAvmCore;
class TracedRoot;
} // namespace coreplayer

namespace qeldiag {

// The byte counters the memory metrics read: the bitmap cache's, by the kind
// each cached item reports (kind 0: the sum of all kinds).
class BitmapMemoryCounters {
public:
    static constexpr int kKinds = 19;
    virtual ~BitmapMemoryCounters() = default;
    virtual uint64_t bytes(int kind) const = 0;
    // The cache of no player (images and surfaces made outside any player).
    static const BitmapMemoryCounters& cache();
};

// One bitmap cache's counters, with the pictures of cached and filtered
// display objects (kept by their surfaces, counted apart from the cache).
class CacheMemoryCounters final : public BitmapMemoryCounters {
public:
    explicit CacheMemoryCounters(const coreplayer::BitmapCache& cache) : cache_(cache) {}
    uint64_t bytes(int kind) const override;

private:
    const coreplayer::BitmapCache& cache_;
};

// The memory metrics of the bitmap counters, in kilobytes.
struct BitmapMemoryFigures {
    uint64_t script = 0, bitmap = 0, source = 0, cache = 0, filter = 0, image = 0, data = 0, display = 0;
};
BitmapMemoryFigures bitmapMemoryFigures(const BitmapMemoryCounters& counters);

class PlayerTelemetry final : public TelemetryFrameReporter,
                              public coreplayer::TelemetryScriptCommands,
                              private TelemetryCommandHandler {
public:
    // `globalsStartMillis`: the wall clock when the process's globals were set up.
    PlayerTelemetry(coreplayer::CorePlayer* player, Telemetry* session, const TelemetrySettings& settings,
                    bool debuggerMode, double globalsStartMillis);
    ~PlayerTelemetry() override;
    PlayerTelemetry(const PlayerTelemetry&) = delete;
    PlayerTelemetry& operator=(const PlayerTelemetry&) = delete;

    void sendFrameMetrics() override;
    // `digest`: the tag's 32 bytes, or null for a tag without one.
    void startDetailedMetrics(const uint8_t* digest) override;
    // Writes the metric when its 64-bit value differs from the slot's last one.
    void sendChangedMetric(int slot, const char* name, uint64_t value) override;

    Telemetry* session() const { return session_; }
    bool detailedMetrics() const override { return detailedMetrics_; }
    bool samplerAllowed() const { return settings_.samplerAllowed; }
    bool stage3DStarted() const override { return stage3DStarted_; }
    bool displayObjectsStarted() const { return displayObjectsStarted_; }
    uint32_t instance() const { return instance_; }
    const uint8_t* passwordDigest() const { return passwordDigest_.data(); }
    // The counters the memory metrics read (the bitmap cache's unless set).
    void setBitmapCounters(const BitmapMemoryCounters* counters) { bitmapCounters_ = counters; }
    // Before the player's script core goes: the sampler lets go of it, and
    // content's command handlers are dropped.
    void detachScript();

    // Display-object regions (only while "displayobjects" runs).
    bool regionsStarted() const override { return displayObjectsStarted_; }
    void writeRegion(const char* name, int64_t startMicros, const coreplayer::SObject* object, const coreplayer::SRECT& rect,
                     int32_t unitsPerPixel, bool reportedBefore) override;
    uint32_t nextBitmapDataId() override { return ++lastBitmapDataId_; }
    void writeBitmapDataRegion(const char* name, int64_t startMicros, const coreplayer::SRECT& pixels, uint32_t id) override;

    // Content's command handlers (the session routes its registry here).
    coreplayer::TelemetryScriptCommands* scriptCommands() override { return this; }
    bool hasScriptCommand(const std::string& name) const override;
    void registerScriptCommand(const std::string& name, skarvel::ScriptObject* handler, int32_t context) override;
    int32_t scriptCommandContext(const std::string& name) const override;
    void unregisterScriptCommand(const std::string& name) override;

private:
    bool handleCommand(TelemetryCommand& command) override;
    // A command of a name without a leading full stop: true when answered.
    bool dispatchScriptCommand(TelemetryCommand& command);
    void dropScriptCommands();
    void sendMemoryMetrics();
    void sendRootMovieFacts();
    bool isRootBeforeItsClass(const coreplayer::SObject& object) const;
    std::string rootClassName() const;
    void serviceSampler();

    coreplayer::CorePlayer* player_;
    Telemetry* session_;
    TelemetrySettings settings_;
    bool stage3DStarted_ = false, displayObjectsStarted_ = false, samplerStarted_ = false;
    bool allocTracesStarted_ = false, allGCAllocTracesStarted_ = false;
    bool detailedMetrics_ = false;
    std::array<uint8_t, 32> passwordDigest_{};
    std::array<uint64_t, 35> lastSent_{};
    uint64_t lastCpuSampleTime_ = 0;
    uint64_t lastGcSampleTime_ = 0;
    bool gcSampled_ = false;
    double lastCpuTime_ = 0;
    double lastCpuLoad_ = 0;
    uint32_t instance_;
    uint32_t lastBitmapDataId_ = 0;
    const BitmapMemoryCounters* bitmapCounters_ = nullptr;
    bool rootMovieSent_ = false;
    std::unique_ptr<TelemetrySampler> sampler_;
    skarvel::AvmCore* samplerCore_ = nullptr;
    struct ScriptCommand {
        skarvel::ScriptObject* handler;
        int32_t context;
    };
    std::map<std::string, ScriptCommand> scriptHandlers_;
    coreplayer::PlayerAvmCore* handlersCore_ = nullptr;
    std::unique_ptr<coreplayer::TracedRoot> handlersRoot_;
};

} // namespace qeldiag
