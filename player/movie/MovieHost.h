#pragma once
// What the movie library needs of the player above it. The player implements
// these; the movie library never includes the player. Every method has a
// harmless default so that a host may implement only what it uses (tests
// drive timelines with a bare host).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/movie/MovieSoundMixer.h"

namespace coreplayer {

struct CharacterDef;
class DisplayList;
struct PlayerActionLists;
struct PlaceRecord;
class SObject;
class BitmapCache;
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
    // The timeline is about to remove an object that has a script side: it
    // hears "removed" (and "removedFromStage") while it still hangs there.
    virtual void timelineObjectRemoving(SObject* /*object*/) {}
    // A backward seek found these objects with script sides gone. Each
    // hears "removed" (and "removedFromStage") while it still hangs in its
    // parent; then `unlink` takes it out. One that script moved, or that
    // went, in the meantime is left alone.
    virtual void timelineObjectsLeaving(const std::vector<SObject*>& objects,
                                        const std::function<void(SObject*)>& unlink) {
        for (SObject* o : objects)
            unlink(o);
    }
    // A sprite timeline (not a movie's own) reached the end of a frame.
    virtual void timelineFrameReady(ScriptThread* /*timeline*/, int /*frame*/) {}
    // The display character of a class named by PlaceObject3 or StartSound2;
    // null when the class is unknown or has none.
    virtual CharacterDef* characterForClass(ScriptPlayer* /*movie*/, const char* /*className*/) { return nullptr; }
    // A script-VM movie and a legacy one cannot share assets: the importer's
    // loader information hears a security error naming both movies. False
    // when there is none to tell yet (the importer's root has no script
    // object).
    virtual bool importAcrossScriptWorlds(ScriptPlayer* /*importer*/, ScriptPlayer* /*exporter*/) { return false; }
    // A movie is about to be deleted: drop what is kept for it.
    virtual void movieGone(const ScriptPlayer* /*movie*/) {}
    // A display list is about to be deleted: nodes script keeps off it
    // must no longer name it.
    virtual void displayListGone(DisplayList* /*list*/) {}
    // Whether a listener (a script object of a frame-event list) is of the
    // movie's code; without a script side none is.
    virtual bool objectOfMovie(const void* /*object*/, const ScriptPlayer* /*movie*/) { return false; }
    // The player forgets a movie: the script side drops its listeners,
    // timers and connection references of the movie.
    virtual void forgetMovie(const ScriptPlayer* /*movie*/) {}
    // Whether img tags in the HTML text of the movie's fields are images:
    // content of the application and runtime sandboxes drops them.
    virtual bool textImagesAllowed(const ScriptPlayer* /*movie*/) { return true; }
    // Whether the movie's text fields record their images for the script
    // side to make the image objects of.
    virtual bool textImageObjects(const ScriptPlayer* /*movie*/) { return false; }
    // Whether the running code has its switch on that makes a surface's
    // depth and stencil follow the application descriptor.
    virtual bool runningCodeChecksDepthAndStencil() { return false; }
    // The player renders its display lists next: what script asked to hear
    // before a render ("render" after Stage.invalidate) runs now.
    virtual void renderDue() {}
    // The stage size script sees has changed: the stage hears "resize".
    virtual void stageResized() {}
    // The frame clock was paused, resumed or throttled: "throttle" with the
    // state ("pause", "resume", "throttle") and the target frame rate.
    virtual void broadcastThrottle(const char* /*state*/, double /*targetFrameRate*/) {}
    // The host moved the root timeline outside a frame pass: the frame's
    // constructions and scripts run now.
    virtual void runQueuedActionsNow() {}
};

class MovieHost {
public:
    virtual ~MovieHost() = default;
    // The player's own bitmap cache (null: the items belong to no player).
    virtual BitmapCache* bitmapCache() { return nullptr; }
    // A numbered player warning with its two texts: sent to a connected
    // debugger as its console message; nothing otherwise.
    virtual void warning(int /*number*/, const std::string& /*first*/, const std::string& /*second*/) {}
    // Content failed: the player quits once and unloads its root at the next check.
    virtual void setContentInvalid() {}
    // The movie's telemetry tag: its 32-byte password digest, or null.
    virtual void enableTelemetry(const uint8_t* /*digest*/) {}
    // The movie's debug-enabling tag with its password text.
    virtual void enableDebugger(ScriptPlayer* /*movie*/, const std::string& /*password*/) {}
    virtual SObject* placeObject(SObject* /*parent*/, const PlaceRecord& /*record*/) { return nullptr; }
    virtual SObject* modifyObject(SObject* /*parent*/, const PlaceRecord& /*record*/) { return nullptr; }
    virtual void removeObject(SObject* /*parent*/, int32_t /*depth*/) {}
    virtual MovieScriptHost* scriptHost() { return nullptr; }
    // Whether something makes the display objects of legacy text fields'
    // images (else their "img" tags stay placeholders).
    virtual bool makesLegacyTextImages() const { return false; }
    // Player time in milliseconds (the player's clock, virtual or real).
    virtual double currentTimeMs() const { return 0; }
    // The API version that selects the rules of old content (24: the newest).
    virtual int32_t apiVersion() const { return 24; }
    // Whether new matrices hold float coefficients rather than 16.16 fixed
    // point (content of SWF 8 and later).
    virtual bool useFloatMatrices() const { return false; }
    // The stage's size in pixels as script sees it (the root movie's frame
    // until the stage is laid out); false when there is none to tell.
    virtual bool stagePixelSize(double& /*width*/, double& /*height*/) const { return false; }
    // Script changed the audio playback mode (0 media, 1 voice, 2 ambient).
    virtual void audioPlaybackModeChanged(int32_t /*mode*/) {}

    // Timelines register at construction and leave at destruction, so that the
    // player can drop their queued actions and sound.
    virtual void registerTimeline(ScriptThread* /*timeline*/) {}
    virtual void unregisterTimeline(ScriptThread* /*timeline*/) {}
    // A movie is going: no timeline of its sprites may run any more, even one
    // whose node outlives it for a while.
    virtual void forgetTimelinesOf(ScriptPlayer* /*movie*/) {}
    // Action blocks of a timeline: list 0 init actions (DoInitAction), 2 DoAction.
    virtual void queueActions(int /*list*/, ScriptThread* /*target*/, const uint8_t* /*data*/, int32_t /*length*/,
                              int32_t /*filePosition*/) {}
    // Moves every queued action of the timeline into its held lists (an import
    // is pending) and back again once the import is resolved.
    virtual void holdActions(ScriptThread* /*timeline*/) {}
    virtual void releaseHeldActions(ScriptThread* /*timeline*/) {}
    // The clip actions of a timeline's object for one clip event bit.
    virtual void runClipActions(ScriptThread* /*timeline*/, uint32_t /*eventBit*/) {}
    // A legacy clip (SWF 6 and later) ran its first frame: the class
    // registered for its symbol, when there is one, is built on it.
    virtual void attachLegacyClass(SObject* /*clip*/) {}
    // The player's four action lists, where clip events queue their action
    // blocks; null: the host keeps none.
    virtual PlayerActionLists* actionLists() { return nullptr; }
    // SetBackgroundColor: opaque ARGB, taken when priority >= the current one.
    virtual void setBackgroundColor(uint32_t /*argb*/, int /*priority*/) {}
    // A backward seek replays a timeline: objects the replay does not place
    // again are removed at its end.
    virtual void beginRewind(SObject* /*root*/) {}
    virtual void endRewind(SObject* /*root*/) {}
    // SetTabIndex: the parent's child at the depth gets the tab index.
    virtual void setTabIndex(SObject* /*parent*/, int32_t /*depth*/, int32_t /*index*/) {}
    // ScriptLimits.
    virtual void setScriptLimits(int /*maxRecursion*/, int /*timeoutMs*/) {}
    // The script time-out a movie's ScriptLimits set, in milliseconds; 0
    // when none did or the configuration sets its own.
    virtual int movieScriptTimeoutMs() const { return 0; }
    // The player's abort flag: every tag then stops the timeline.
    virtual bool isAborting() const { return false; }
    // Number of the next generated root name ("root1", "root2", ...).
    virtual int nextRootNumber() { return ++rootNumber_; }
    // Import sources: the level of a loaded movie with that URL, else (with
    // mayLoad) a new internal level loading it; -1 when there is none.
    virtual int importLevel(ScriptPlayer* /*importer*/, const char* /*url*/, bool /*mayLoad*/) { return -1; }
    virtual ScriptPlayer* findLevel(int /*level*/) { return nullptr; }
    // The movie of an import level importLevel answered (a host whose
    // import levels are levels of its own answers findLevel).
    virtual ScriptPlayer* importSource(int level) { return findLevel(level); }
    // The owner movie goes while the user still shows characters it imported
    // from it: the host deletes those objects (ScriptPlayer::removeObjectsOf
    // does it for a tree of real objects).
    virtual void movieCharactersGone(ScriptPlayer* /*user*/, ScriptPlayer* /*owner*/) {}
    // Loading events of a movie: progress counts the bytes delivered.
    virtual void loadProgress(ScriptPlayer* /*movie*/, int64_t /*loaded*/, int64_t /*total*/) {}
    virtual void loadCompleted(ScriptPlayer* /*movie*/, bool /*ok*/) {}
    // The movie object is being destroyed.
    virtual void movieDestroyed(ScriptPlayer* /*movie*/) {}
    // A data load (LoadVars, XML) ended: its text, or none when it failed or
    // brought nothing.
    virtual void dataLoaded(ScriptPlayer* /*load*/, const std::optional<std::string>& /*text*/) {}
    // Variables arrived for a clip or a level: the target path as given
    // (ScriptPlayer::levelOfTarget tells a level) and their encoded text.
    virtual void variablesLoaded(ScriptPlayer* /*load*/, const std::string& /*target*/, const std::string& /*text*/) {}
    // May the importer take the exporter's assets? 1 yes, 0 no, -1 asked: the
    // answer comes later through ScriptPlayer::importPermission.
    virtual int authorizeImport(ScriptPlayer* /*importer*/, ScriptPlayer* /*exporter*/) { return 1; }
    // The movie's first frame ran (its timeline started).
    virtual void movieStarted(ScriptPlayer* /*movie*/) {}
    // The timeline sound mixer (event and stream sounds); null: no sound.
    virtual MovieSoundMixer* soundMixer() { return nullptr; }
    // Seconds of stream sound a timeline buffers after running short of
    // data (SoundMixer.bufferTime), and its setter; -1: no player says.
    virtual int32_t soundBufferTime() const { return -1; }
    virtual void setSoundBufferTime(int32_t /*seconds*/) {}

protected:
    int rootNumber_ = 0;
};

} // namespace coreplayer
