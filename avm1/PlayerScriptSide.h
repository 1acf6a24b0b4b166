#pragma once
// The player's legacy script side: drives a runtime's clock and timers from
// the frame cycle and keeps its memory at the frame's safe points (a reap
// after every action phase and between-frames pass, a full collection once
// enough was allocated), and holds the class registry registerClass fills.
//
// Attached to a player it is also the player the natives work on: the
// objects that stand for display objects (made on first use, one per node,
// kept while the node lives and cut from it when it goes), their display
// properties, target paths over the player's display list, the colour of
// clips, the last key and the cursor.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/ClipLoads.h"
#include "avm1/DisplayProperties.h"
#include "avm1/ExternalInterfaceNatives.h"
#include "avm1/PlayerHost.h"
#include "avm1/ScriptRuntime.h"
#include "avm1/SoundNatives.h"
#include "player/LegacyScriptSide.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {
class BitmapDataImpl;
struct ImageTag;
class CorePlayer;
class DisplayList;
class MovieSoundMixer;
class PointerInput;
class SObject;
class ScriptPlayer;
class ScriptThread;
} // namespace coreplayer

namespace avm1 {

// The native state of an object that stands for a display object: the node
// (null once it went) and the side that made it.
struct DisplayObjectData final : NativeData {
    coreplayer::SObject* node = nullptr;
    class PlayerScriptSide* side = nullptr;
    // A text field's style-sheet object (counted; undefined for none).
    ScriptAtom styleSheet;
    // A video's record: bit 0 smoothing, bits 1-3 deblocking; a clear asked.
    uint8_t videoSettings = 0;
    bool videoClearPending = false;
    // An attachBitmap child's picture (counted) and how it snaps to device
    // pixels (0 never, 1 always, 2 auto; -1 for no such child), with the
    // placement of the picture last drawn.
    coreplayer::BitmapDataImpl* bitmap = nullptr;
    int8_t pixelSnapping = -1;
    bool bitmapSmoothing = false;
    int32_t snapX = 0, snapY = 0;
    double snapScaleX = 1, snapScaleY = 1;
    ~DisplayObjectData() override;
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override { f(styleSheet); }
};

// The node an object stands for; null for other values and for objects
// whose node went.
coreplayer::SObject* displayObjectNode(ScriptAtom v);
coreplayer::SObject* displayObjectNode(const ScriptObject* o);

// Every native class of the model on a fresh runtime.
void installAllNatives(ScriptRuntime& rt);

class PlayerScriptSide : public coreplayer::LegacyScriptSide, public PlayerHost {
public:
    // Objects, numbers and strings made since the last full collection that
    // start the next one.
    static constexpr size_t kCollectAfter = 20000;

    explicit PlayerScriptSide(ScriptRuntime& rt);
    // Working on a player's display list and input.
    PlayerScriptSide(ScriptRuntime& rt, coreplayer::CorePlayer& player);
    ~PlayerScriptSide() override;

    // The factory a player installs (CorePlayer::setLegacyScriptFactory): a
    // side that owns its runtime with every native class.
    static std::unique_ptr<coreplayer::LegacyScriptSide> create(coreplayer::CorePlayer& player);

    ScriptRuntime& runtime() { return rt_; }

    void actionPhase(double nowMs, double frameIntervalMs, double nextFrameMs) override;
    void betweenFrames(double nowMs) override;
    double nextFastTimerWake(double nowMs) const override;
    // Between frames on the real clock, when the host heard that a
    // connection's socket has news: the connections take their answers now
    // rather than at the next frame (the host calls it outside script and
    // rendering).
    void pollNetwork(double nowMs);
    void movieArrived(coreplayer::ScriptPlayer* movie) override;
    bool loadIntoTarget(const coreplayer::URLRequest& request) override;
    coreplayer::ScriptPlayer* loadedLevel(int level) const override;
    // "onResize" to the listeners of Stage.
    void stageResized() override;
    void keyDown(const coreplayer::TevixKey& key) override;
    // The loads into levels and clips (null without a player).
    ClipLoads* clipLoads() const { return loads_.get(); }

    bool registerClass(const std::u16string& name, ScriptObject* cls) override;
    void restyleTextFieldsUsing(ScriptObject* styleSheet) override;
    ScriptObject* registeredClass(const std::u16string& name, bool caseSensitive = true) const;
    // The class registered for the clip's exported symbol: the clip hears
    // its construct event, its object takes the class's prototype, and the
    // class's constructor runs on it.
    void attachClipClass(coreplayer::SObject* clip) override;

    // ---- display objects ------------------------------------------------
    // The object standing for a node, made on first use; null for nodes
    // that have none (shapes, static text) or without a player.
    ScriptObject* objectFor(coreplayer::SObject* node);
    // Node bound to an object, as the clip table knows it.
    size_t boundObjectCount() const { return bound_.size(); }
    // The root object of level n (0: the root movie's), or null.
    coreplayer::SObject* levelRoot(int32_t level) const;
    // The timeline whose root object the node is (a movie's for its root),
    // else the one the node belongs to.
    coreplayer::ScriptThread* timelineOf(coreplayer::SObject* node) const;
    // The clip a script call runs for: the calling timeline's root object,
    // else level 0's.
    coreplayer::SObject* callingClip() const;
    // Target paths of a node ('/' or '.'), as the _target property and the
    // text of a clip give them.
    std::u16string targetPath(const coreplayer::SObject* node, char16_t separator) const;
    // The node a target path names from start (null: the calling clip).
    coreplayer::SObject* resolveTarget(coreplayer::SObject* start, std::u16string_view path) const;
    // Display properties by index over a node (false for an index of 22 or
    // more, or a node of no movie).
    bool getProperty(coreplayer::SObject* node, int index, ScriptAtom& out);
    void setProperty(coreplayer::SObject* node, int index, ScriptAtom value);
    double getPropertyNumber(coreplayer::SObject* node, int index) const;
    void setPropertyNumber(coreplayer::SObject* node, int index, double x);

    // The pointer that startDrag and stopDrag work on (not owned; the host
    // sets it with its input and clears it before the input goes). Without
    // one they do nothing.
    void setPointerInput(coreplayer::PointerInput* pointer) { pointer_ = pointer; }
    coreplayer::PointerInput* pointerInput() const { return pointer_; }

    // The mixer Sound objects start and stop sounds on: the one set here
    // (tests), else the player's; null without either.
    void setSoundMixer(coreplayer::MovieSoundMixer* mixer) { mixerOverride_ = mixer; }
    coreplayer::MovieSoundMixer* soundMixer() const;
    // The volume and mixing of a timeline's sounds (null: the global sound).
    SoundMixState& soundState(coreplayer::ScriptThread* timeline);

    // Set once content made, copied or loaded a BitmapData.
    bool bitmapEffects = false;

    // ---- Script access between movies ----------------------------------
    // System.security.allowDomain (insecure: allowInsecureDomain) of the
    // acting movie (the calling timeline's, else the root's): from version 8
    // the movie's own grants, before that its domain's, which every movie
    // of that domain shares (version 6 or less: also every movie of its
    // host's superdomain). A plain allowDomain of version 6 or less also
    // lets http content reach https content. The count of domains taken.
    int allowDomains(const std::vector<std::string>& domains, bool insecure);
    // The same for content of that identity.
    int allowDomainsAs(const coreplayer::ContentSecurity& who, const std::vector<std::string>& domains, bool insecure);
    // The identity the running code acts under: that of the calling
    // timeline's movie, else the root content's.
    coreplayer::ContentSecurity actingIdentity() const;
    // The identity of the movie whose content the node is (the nearest
    // timeline above it), else the root content's.
    coreplayer::ContentSecurity identityOf(coreplayer::SObject* node) const;
    // The rights of a movie's code: its identity and the domains it (and,
    // up to version 7, its domain) allowed to script it.
    coreplayer::SecurityContext securityOf(const coreplayer::ScriptPlayer& movie) const;
    // The rights of content with that identity, with the grants made so far.
    coreplayer::SecurityContext securityOf(const coreplayer::ContentSecurity& identity) const;
    // Whether the running code (the acting movie's) may script the movie:
    // movies of version 8 or less may always script each other; otherwise
    // the movie's domain or grants decide.
    bool mayScriptMovie(const coreplayer::ScriptPlayer& movie) const;
    // The callbacks content registered for the player's container.
    ExternalCallbacks& externalCallbacks();

    // ---- PlayerHost -----------------------------------------------------
    bool displayObjectMember(ScriptObject* object, ScriptString* name, ScriptAtom& out) override;
    bool setDisplayObjectMember(ScriptObject* object, ScriptString* name, ScriptAtom value) override;
    bool displayObjectText(ScriptObject* object, std::u16string& out) override;
    coreplayer::CorePlayer* corePlayer() override { return player_; }
    bool readClipColor(const std::u16string& target, ColorTransformRecord& out) override;
    void writeClipColor(const std::u16string& target, const ColorTransformRecord& ct) override;
    bool setCursorVisible(bool visible) override;
    bool lastKeyVisible() override;
    int lastKeyStored(bool& isIdentifier) override;
    int lastKeyCode() override;
    bool focusedSelection(int32_t& anchor, int32_t& caret) override;
    void setFocusedSelection(int32_t begin, int32_t end) override;
    bool focusTargetPath(std::u16string& out) override;
    bool focusTarget(const std::u16string& path) override;
    void clearFocus() override;
    bool hasCallingDisplayList() override;
    StageState* stage() override;
    void stageLayoutChanged() override;
    void hostCommand(const std::string& command, const std::string& argument) override;
    bool isFullScreen() override;
    bool fullScreenAllowed() override;
    void setFullScreen(bool on) override;
    GeometryRect fullScreenSourceRect() override;
    void setFullScreenSourceRect(const GeometryRect& r) override;
    void stageViewPixelSize(int& w, int& h) override;

    // Text fields bound to variables, brought in step once per action phase:
    // a field whose text changed since the last pass (typing, or script on
    // the field) writes its text to the variable; otherwise a variable that
    // holds other text gives the field its value; a variable that does not
    // exist yet takes the field's text.
    void syncBoundFields();
    // The same step for one field, when the field's natives are called:
    // before, a variable's change reaches it; after its text was set, the
    // variable takes the text.
    void syncBoundField(coreplayer::SObject* field);
    // The display objects of text fields' images, brought in step once per
    // action phase (made, placed, masked, sized when a file arrived,
    // removed with their image).
    void syncTextImages();
    // What legacy text fields (SWF 6 and later) tell their listeners once
    // per action phase: "onChanged" for each change the user made to the
    // text, then one "onScroller" when scroll, maxscroll, hscroll or
    // maxhscroll moved since the last time it was told.
    void syncTextFieldEvents();
    // attachBitmap children that snap move their pictures to whole device
    // pixels for the frame about to be drawn.
    void snapAttachedBitmaps();
    bool makesTextImages() const override { return player_ != nullptr; }

    // The text fields of every level, parents before their children, in a
    // walk of bounded length (work on them last to first: what a field does
    // to its own subtree then never reaches a field still to come).
    std::vector<coreplayer::SObject*> textFields() const;
    // The clip a variable path names from base and its last name part;
    // null when the path names no clip.
    coreplayer::SObject* variableHolder(coreplayer::SObject* base, std::u16string_view name, std::u16string_view& variable) const;

private:
    coreplayer::DisplayList* callingDisplayList() const;
    coreplayer::SObject* focusedTextField() const;
    // The SWF version of the movie a node belongs to (the running code's
    // for a node of no timeline).
    int nodeVersion(const coreplayer::SObject* node) const;
    // A clip in button mode or with a button handler.
    bool actsAsButton(coreplayer::SObject* clip);
    // The first text field whose variable is this one of holder.
    coreplayer::SObject* boundTextField(coreplayer::SObject* holder, std::u16string_view variable);
    // Script moves the keyboard focus; the fields it leaves and reaches hear it.
    void moveFocus(coreplayer::DisplayList& list, coreplayer::SObject* node);
    // An image's object and mask, by the image's serial, per field.
    struct TextImageState {
        bool made = false, waiting = false;
        int32_t depth = 0;
        coreplayer::SObject* object = nullptr;
        coreplayer::SObject* mask = nullptr;
    };
    void maskTextImage(coreplayer::SObject* field, TextImageState& st);
    void loadTextImage(coreplayer::SObject* holder, const coreplayer::ImageTag& image);
    std::unordered_map<coreplayer::SObject*, std::map<uint32_t, TextImageState>> textImages_;
    struct BoundFieldState {
        const void* field = nullptr;
        uint32_t editCount = 0;
        bool variableHeld = false; // the holder had the variable as its own member
        std::string variable;      // the name it was bound by
    };
    // One bound field brought in step; nothing for a field bound to nothing.
    std::optional<BoundFieldState> stepBoundField(coreplayer::SObject* field);
    void upkeep();
    static void nodeGone(coreplayer::SObject* node);
    ScriptRuntime& rt_;
    coreplayer::CorePlayer* player_ = nullptr;
    coreplayer::PointerInput* pointer_ = nullptr;
    coreplayer::MovieSoundMixer* mixerOverride_ = nullptr;
    SoundMixState globalSound_;
    std::map<std::u16string, std::unique_ptr<ScriptRoot>> classes_;
    // allowDomain grants by movie URL ("movie ..."), domain ("domain ...") and,
    // for older remote content, its host's superdomain ("superdomain ...").
    std::map<std::string, std::vector<coreplayer::AllowedDomain>> grants_;
    std::string grantKey(const coreplayer::ContentSecurity& who) const;
    // Keeps each bound object alive while its node lives.
    std::unordered_map<coreplayer::SObject*, std::unique_ptr<ScriptRoot>> bound_;
    std::unordered_map<coreplayer::SObject*, BoundFieldState> boundFields_;
    // The rendering quality is the player's stage quality; this copy
    // stands in only for a side made without a player.
    QualityState quality_;
    QualityState quality() const;
    void setQuality(const QualityState& state);
    // The sound buffer time script sets (the player keeps none of its own).
    int32_t soundBufferTime_ = 5;
    StageState stage_;
    // The last key down: its code (a character, or the player's identifier
    // of a key without one) and its script key code.
    int32_t lastKeyCode_ = 0, lastKeyScriptCode_ = 0;
    bool lastKeySpecial_ = false;
    // The identity of the content the key went to (the root's when it went
    // down); code that may not access it, with its grants as they are
    // when asked, does not see the key.
    std::optional<coreplayer::ContentSecurity> lastKeyReceiver_;
    // Declared last: it goes first, while the tables above still stand.
    std::unique_ptr<ClipLoads> loads_;
    std::unique_ptr<ExternalCallbacks> externalCallbacks_;
};

// The identity the runtime's running code acts under: the calling movie's
// in a player, else the root content's; empty without a player.
coreplayer::ContentSecurity actingIdentityOf(const ScriptRuntime& rt);

} // namespace avm1
