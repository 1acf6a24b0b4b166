#pragma once
// One timeline: a movie's main timeline (the base of ScriptPlayer) or the
// timeline of a placed sprite. It owns a reader in the tag stream, the current
// frame and the play state; ScriptThread::doTag runs its tags one at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/SWFStream.h"
#include "player/movie/TimelineSoundMix.h"

namespace coreplayer {

class ActionList;
struct CharacterDef;
class ClipActions;
class DisplayHost;
class MovieHost;
class ScriptPlayer;
class SObject;

// Scenes and frame labels of DefineSceneAndFrameLabelData.
struct SceneData {
    struct Scene {
        int32_t frameCount;
        int32_t firstFrame;
        std::string name;
    };
    struct Label {
        int32_t frame;
        std::string name;
    };
    std::vector<Scene> scenes;
    std::vector<Label> labels;
};

// Stream sound state of a timeline, made on first use.
struct TimelineSoundState {
    TimelineSoundMix mix;
    bool buffering = false;
    bool finished = false;
    int32_t playbackFormat = 11;
    uint8_t streamFormat = 0;
    int32_t samplesPerBlock = 0;
    int32_t latencySeek = 0;
    bool channelOpen = false;
    int32_t framesFed = 0;
    int32_t feedPosition = 0;
    double lastUnderrunMs = -1;
    // The passes of a looping timeline its feed and the timeline itself
    // have begun (the feed wraps at the end of the tags, before or after
    // the timeline loops), and the event sounds the feed met in a pass the
    // timeline has not begun: each starts when the timeline begins it.
    struct HeldSound {
        int32_t pass;
        int code;
        int32_t position;
    };
    int32_t feedPass = 0;
    int32_t timelinePass = 0;
    std::vector<HeldSound> heldSounds;
};

class ScriptThread {
public:
    // Play flags.
    enum Flags : uint16_t {
        kLoop = 0x0001,
        kPlaying = 0x0002,
        kPlayingAlso = 0x0004,
        kLoadEventDone = 0x0008,
        kEndReached = 0x0010,
        kSkipAdvance = 0x0020,
        kSeeking = 0x0040,
        kStreamRestart = 0x0080,
        kStreamResync = 0x0100,
        kFrozen = 0x0200,
        // Its clip was removed: it plays and hears no more while the clip
        // waits at its unload depth for its unload handlers.
        kUnloaded = 0x0400,
        kOwnsRoot = 0x0800,
        kDataMissing = 0x2000,
    };
    // doTag results.
    static constexpr int kTagDone = 0;
    static constexpr int kTagWait = 1;
    static constexpr int kTagEnd = 2;
    static constexpr int kTagInvalid = -1;
    static constexpr int kTagAbort = -5;
    // Clip event bits.
    static constexpr uint32_t kEventLoad = 0x1;
    static constexpr uint32_t kEventEnterFrame = 0x2;
    static constexpr uint32_t kEventData = 0x100;
    static constexpr uint32_t kOncePerFrameEvents = 0x40307;
    static constexpr uint32_t kRepeatableEvents = 0x3BFCF8;

    ScriptThread(MovieHost* host, ScriptPlayer* movie);
    virtual ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // A sprite instance's timeline over the sprite's tags (its character's
    // data); the root object is the placed sprite.
    void bindSprite(CharacterDef* sprite, SObject* root);

    void reset();
    // Its node went: it stops for good (frozen, silent, off the player's
    // list, with no root), though it still exists for what names it.
    void retire();
    void setRootObject(SObject* object);
    SObject* rootObject() const { return rootObject_; }
    // The nodes that name a sprite timeline (the one it roots and those it
    // placed, wherever script took them) count it, so that a retired one
    // goes once the last of them no longer names it: its keeper frees it
    // then, or, when no keeper is left, it frees itself. Movies' own
    // timelines are not counted.
    void countNodes() { countsNodes_ = true; }
    bool countsNodes() const { return countsNodes_; }
    void nodeNamesIt() { nodeUsers_++; }
    void nodeForgetsIt();
    int32_t nodeUsers() const { return nodeUsers_; }
    void setKeeper(DisplayHost* keeper) { keeper_ = keeper; }
    // Retired, and its keeper is going: it is left to the nodes that name it
    // (and reaches its host no more).
    void orphan() {
        keeper_ = nullptr;
        orphaned_ = true;
        host_ = nullptr;
    }
    // Parent of the movie root placed by the first seek (null: the host's
    // display list root).
    void setParentObject(SObject* parent) { parentObject_ = parent; }
    void setDepth(int32_t depth) { depth_ = depth; }
    int32_t depth() const { return depth_; }

    // Playing.
    void play(bool rewindAtEnd = false);
    void stop();
    void gotoFrame(int32_t frame);
    // The next frame advance of the object's own timeline (and, with
    // descendants, of every timeline below it) only clears the mark.
    static void markSkipNextAdvance(SObject* object, bool descendants);
    int seekFrame(int32_t frame, bool jump);
    void advanceFrame(int32_t count = 1, int mode = 0);
    int runTagsToFrame(int32_t frame);
    int doTag();

    // Labels and scenes.
    int32_t findLabeledFrame(const char* name, int32_t fromFrame, bool caseSensitive);
    const char* getFrameLabel(int32_t frame);
    const SceneData* sceneData() const { return sceneData_.get(); }
    // Absolute frame of a frame within a named scene; -1 when unknown.
    int32_t frameOfScene(const char* scene, int32_t frameInScene) const;

    // Clip events (AVM1): 1 when the event went on. The clip's event
    // actions matching it (a key press's only for its key code) are queued
    // on list, or with none on the host's action lists; queued receives
    // whether any were. An unloaded timeline hears nothing.
    int dispatchClipEvent(uint32_t eventBit, bool useOverLabel = false, int keyCode = 0, bool* queued = nullptr,
                          ActionList* list = nullptr);
    bool unloaded() const { return (flags_ & kUnloaded) != 0; }
    // The construct event of a clip whose class is being built: its blocks
    // go on list, or on a list of their own that runs at once (and, with no
    // legacy bytecode to run, is dropped). Whether any was queued.
    bool runConstructEvent(ActionList* list = nullptr);
    // The clip-action records of the placed clip this timeline roots
    // (null: it has none). Made on first use.
    ClipActions* clipActions() const { return clipActions_.get(); }
    ClipActions& makeClipActions();

    // Stream sound: the mixer's data callback (1: a frame was fed or the stream ended).
    int feedStreamSound();
    void stopStreamSound();
    // The timeline loops with its stream playing: true when the stream goes
    // on into the next pass, false when it was stopped.
    bool loopStreamSound(int32_t passFrames);
    TimelineSoundState* soundState();
    // The state when one was made (a timeline without one has the neutral mix).
    const TimelineSoundState* soundStateIfAny() const { return soundState_.get(); }

    // State.
    MovieHost* host() const { return host_; }
    ScriptPlayer* movie() const { return movie_; }
    bool isMovieTimeline() const;
    uint16_t flags() const { return flags_; }
    void setFlags(uint16_t f) { flags_ |= f; }
    void clearFlags(uint16_t f) { flags_ &= static_cast<uint16_t>(~f); }
    int16_t status() const { return status_; }
    int32_t currentFrame() const { return currentFrame_; }
    int32_t frameCount() const { return frameCount_; }
    void setFrameCount(int32_t n) { frameCount_ = n; }
    int32_t pendingFrame() const { return pendingFrame_; }
    const char* currentLabel() const { return currentLabel_; }
    int32_t position() const { return reader_.position(); }
    SWFStream& reader() { return reader_; }
    int32_t firstTag() const { return firstTag_; }
    int32_t dataEnd() const;
    int32_t threadIndex() const { return threadIndex_; }
    void setThreadIndex(int32_t i) { threadIndex_ = i; }

protected:
    friend class ScriptPlayer;

    // Tag handlers.
    void showFrame();
    void decodeAbc();
    void defineShape(int code);
    void defineMorphShape(int code);
    void defineButton(int code);
    void defineButtonExtra(int code);
    void defineSprite();
    void defineBits(int code);
    void defineJPEGTables();
    void defineText(int code);
    void defineEditText();
    void defineVideoStream();
    void defineVideoFrame();
    void defineBinaryData();
    void defineScalingGrid();
    void defineFont();
    void defineFont2(int code);
    void defineFont4();
    void defineFontInfo(int code);
    void defineFontAlignZones();
    void setTextRenderSettings();
    void readFontName(CharacterDef* font, int code);
    void defineSound(int code);
    void defineSoundFrom(SWFStream& reader, int code);
    void startSound(int code);
    // The StartSound or StartSound2 whose body r is at.
    void startSoundFrom(SWFStream& r, int code);
    // The event sounds its feed held for the pass the timeline now begins.
    void startHeldSounds();
    void readSoundStreamHead();
    void startStreamSound();
    void placeObject1();
    void placeObject2(bool byteFlags);
    void placeBitmapCharacter();
    void removeObject(int code);
    void doAction();
    void doInitAction();
    void setTabIndex();
    void setScriptLimits();
    void readDebugID();
    void enableTelemetry();
    void enableDebugger();
    void defineSceneAndFrameLabels();
    void exportAssets();
    void importAssets(int code);
    bool checkImportsReady();
    // Data pointer and length of a definition from the reader's position.
    void setCharacterData(CharacterDef* c);
    void markContentInvalid(const char* why);
    bool ensureRoot();

    SWFStream reader_;
    std::unique_ptr<SceneData> sceneData_;
    uint16_t flags_ = 0;
    SObject* rootObject_ = nullptr;
    SObject* parentObject_ = nullptr;
    MovieHost* host_ = nullptr;
    int16_t status_ = 0;
    ScriptPlayer* movie_ = nullptr;
    ScriptPlayer* parentMovie_ = nullptr;
    int32_t currentFrame_ = -1;
    int32_t pendingFrame_ = 0;
    int32_t firstTag_ = 0;
    int32_t spriteEnd_ = -1; // sprite timelines: end of the sprite's tags
    int32_t positionBase_ = 0;
    int32_t frameCount_ = 0;
    int32_t depth_ = 0;
    int32_t threadIndex_ = 0;
    int32_t firstAbcTag_ = -1;
    uint32_t doneEvents_ = 0;
    const char* currentLabel_ = nullptr;
    std::vector<int32_t> processedAbcTags_; // sorted
    std::unique_ptr<TimelineSoundState> soundState_;
    std::unique_ptr<ClipActions> clipActions_;
    CharacterDef* spriteCharacter_ = nullptr;
    DisplayHost* keeper_ = nullptr;
    int32_t nodeUsers_ = 0;
    bool countsNodes_ = false;
    bool orphaned_ = false;

private:
    bool abcTagProcessed(int32_t position);
};

} // namespace coreplayer
