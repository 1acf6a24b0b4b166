#pragma once
// What the display list asks of the player and the movie side: facts about a
// character, the content-invalid flag, the script side of new and removed
// objects. Every method has a default that is a defined state (no character
// facts, no script side), so the list works under a bare host in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class GradRampHashTable;
struct CharacterDef;
struct PlaceRecord;
class SObject;
class ScriptThread;

struct CharacterFacts {
    int32_t kind = -1;
    bool ownedByObject = false; // bit 0 of the tag-flag byte
    int32_t swfVersion = 17;    // of the character's movie
    bool scriptMovie = false;   // the movie's code is AS3
    uint8_t strokeFlags = 0;    // DefineShape4: bit 0 scaling strokes, bit 1 non-scaling strokes
    SRECT shapeBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SRECT edgeBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SRECT scalingGrid{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
};

// One character record of a button, with the facts of its character.
struct ButtonPart {
    CharacterDef* character = nullptr;
    CharacterFacts facts;
    uint8_t states = 0; // 1 up, 2 over, 4 down, 8 hit test
    int32_t depth = 0;
    MATRIX matrix{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0};
};

class DisplayHost {
public:
    virtual ~DisplayHost() = default;
    // False when the character is unknown (placement then refuses it).
    virtual bool describeCharacter(const CharacterDef* /*def*/, CharacterFacts& /*out*/) { return false; }
    virtual void setContentInvalid() { contentInvalid = true; }
    virtual bool useFloatMatrices() const { return false; }
    // The timeline of a new sprite, button, text, video or movie (none until
    // the movie side provides one).
    virtual ScriptThread* createTimeline(SObject* /*object*/, const PlaceRecord& /*record*/) { return nullptr; }
    // First-frame initialisation of a placed object (script construction).
    virtual void runClipInit(SObject* /*object*/) {}
    // AVM1 unload handling of a removed clip: true when unload work was
    // queued, so the clip waits at its unload depth.
    virtual bool queueUnload(SObject* /*object*/) { return false; }
    // The clip's unload work was queued already (it waits at its unload
    // depth): removing it again does nothing.
    virtual bool unloading(const SObject* /*object*/) const { return false; }
    // The node is about to be deleted: drop every reference held to it.
    virtual void objectDestroyed(SObject* /*object*/) {}
    // A retired timeline this host keeps is named by no node any more.
    virtual void timelineUnused(ScriptThread* /*timeline*/) {}
    // The records of a button character whose characters exist; false when
    // def is no button (or its records cannot be read at all).
    virtual bool buttonParts(const CharacterDef* /*def*/, int32_t /*swfVersion*/, std::vector<ButtonPart>& /*out*/)
    {
        return false;
    }

    // A numbered player warning with its two texts (for a connected
    // debugger); nothing under a bare host.
    virtual void playerWarning(int /*number*/, const std::string& /*first*/, const std::string& /*second*/) {}
    // The stage's size in pixels as script sees it (the root movie's frame
    // until the stage is laid out); false when there is none to tell.
    virtual bool stagePixelSize(double& /*width*/, double& /*height*/) const { return false; }

    // The player's gradient-ramp cache that the paints of its lists share;
    // null: every gradient colour builds its own ramp.
    GradRampHashTable* rampCache = nullptr;
    bool contentInvalid = false;
    bool suppressUnload = false;
    bool unloadPending = false;
    int32_t instanceCounter = 0; // "instance" names, one counter per player
};

} // namespace coreplayer
