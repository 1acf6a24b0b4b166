#pragma once
// What the movie library needs of the player above it. The player implements
// these; the movie library never includes the player. Every method has a
// harmless default so that a host may implement only what it uses (tests
// drive timelines with a bare host).
#include <cstddef>
#include <cstdint>

namespace coreplayer {

struct PlaceRecord;
class SObject;
class ScriptPlayer;
class ScriptThread;

// The script side of movies: ABC blocks, symbol classes, frame scripts and
// the construction of timeline objects.
class MovieScriptHost {
public:
    virtual ~MovieScriptHost() = default;
    // A DoABC/DoABC2 block of a movie (flags: bit 0 lazy initialisation).
    virtual void loadAbcBlock(ScriptPlayer* /*movie*/, const uint8_t* /*data*/, size_t /*length*/,
                              uint32_t /*flags*/, const char* /*name*/) {}
    // A SymbolClass entry: character id (0 the document class) bound to a class name.
    virtual void bindSymbolClass(ScriptPlayer* /*movie*/, uint16_t /*id*/, const char* /*className*/) {}
    // Frame end reached after the movie's queued blocks and symbols were handed over.
    virtual void movieFrameReady(ScriptPlayer* /*movie*/, int /*frame*/) {}
    // The script side of a timeline-placed object (AS3 content).
    virtual void constructTimelineObject(SObject* /*object*/) {}
};

class MovieHost {
public:
    virtual ~MovieHost() = default;
    // Content failed: the player quits once and unloads its root at the next check.
    virtual void setContentInvalid() {}
    virtual SObject* placeObject(SObject* /*parent*/, const PlaceRecord& /*record*/) { return nullptr; }
    virtual SObject* modifyObject(SObject* /*parent*/, const PlaceRecord& /*record*/) { return nullptr; }
    virtual void removeObject(SObject* /*parent*/, int32_t /*depth*/) {}
    virtual MovieScriptHost* scriptHost() { return nullptr; }
    // Player time in milliseconds (the player's clock, virtual or real).
    virtual double currentTimeMs() const { return 0; }
};

} // namespace coreplayer
