#pragma once
// The frame cycle's calls into the legacy script model, which sits above
// the player: its action phase (timers on the player's clock, then the
// model's memory upkeep at a point where no native code holds its values)
// and the pass between frames for timers faster than the frame rate.

#include <limits>
#include <memory>

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;
class SObject;
struct TevixKey;
struct URLRequest;

class LegacyScriptSide {
public:
    virtual ~LegacyScriptSide() = default;
    // nowMs: the player's clock; nextFrameMs: when the next frame is due.
    virtual void actionPhase(double nowMs, double frameIntervalMs, double nextFrameMs) = 0;
    virtual void betweenFrames(double nowMs) = 0;
    // When a timer faster than the frame rate wants betweenFrames (player
    // ms, after nowMs); +inf when none does.
    virtual double nextFastTimerWake(double /*nowMs*/) const { return std::numeric_limits<double>::infinity(); }
    // A movie goes: its interval timers are removed.
    virtual void forgetMovie(const ScriptPlayer* /*movie*/) {}
    // A legacy movie became the root or was loaded (it has started).
    virtual void movieArrived(ScriptPlayer* /*movie*/) {}
    // A load (or, with an empty URL, an unload) into a level or a clip that
    // the request queue routed; false when the side does not take it.
    virtual bool loadIntoTarget(const URLRequest& /*request*/) { return false; }
    // A movie the side loaded into level n (n above 0), or null.
    virtual ScriptPlayer* loadedLevel(int /*level*/) const { return nullptr; }
    // The stage size script sees changed (the script world hears "resize").
    virtual void stageResized() {}
    // Whether the side makes the display objects of legacy text fields'
    // images (else their "img" tags stay placeholders).
    virtual bool makesTextImages() const { return false; }
    // A key of the host went down on the stage, before the display list
    // hears of it: the side keeps it as the last key its content can ask for.
    virtual void keyDown(const TevixKey& /*key*/) {}
    // A placed clip's symbol may be registered to a class: the clip hears
    // its construct event, then the class is built on the clip's object.
    virtual void attachClipClass(SObject* /*clip*/) {}
};

// Makes the script side a player owns once its first legacy movie starts;
// the layer above the player installs it.
using LegacyScriptFactory = std::unique_ptr<LegacyScriptSide> (*)(CorePlayer& player);

} // namespace coreplayer
