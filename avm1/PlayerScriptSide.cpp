/*
 * Joins a script runtime to a player: it fills the runtime with native classes, gives display
 * nodes their script objects, runs the script work of a frame in a fixed order and decides which
 * movies may script each other. A side made with a player enters a process-wide list and sets one
 * static hook on SObject, through which a node that goes reaches nodeGone and is cut from its
 * object. The link runs both ways, from bound_ to the object and from the object's
 * DisplayObjectData to the node, so both ends have to be cut together. Grants are stored under
 * text keys by allowDomainsAs and gathered again by securityOf, which mayScriptMovie asks for both
 * caller and target.
 */
#include "avm1/PlayerScriptSide.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "avm1/BitmapDataNatives.h"
#include "avm1/CameraNatives.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/ClipNatives.h"
#include "avm1/DisplayProperties.h"
#include "avm1/DrawingNatives.h"
#include "avm1/FilterNatives.h"
#include "avm1/MovieClipNatives.h"
#include "avm1/SelectionNatives.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/SoundNatives.h"
#include "avm1/StageNatives.h"
#include "avm1/StyleSheetNatives.h"
#include "avm1/SystemNatives.h"
#include "avm1/TextFieldNatives.h"
#include "avm1/TextFormatNatives.h"
#include "avm1/TextRendererNatives.h"
#include "avm1/VideoNatives.h"
#include "avm1/TextSnapshotNatives.h"
#include "avm1/TransformNatives.h"
#include "avm1/TimerManager.h"
#include "avm1/XMLNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

// A side with a runtime of its own: the runtime is made before the side
// and goes after it.
struct OwnedRuntime {
    std::unique_ptr<ScriptRuntime> ownedRuntime;
    explicit OwnedRuntime(int version) : ownedRuntime(std::make_unique<ScriptRuntime>(version, version)) {
        installAllNatives(*ownedRuntime);
    }
};

// The order of the bases matters: C++ builds them left to right and destroys them in reverse. With
// PlayerScriptSide first, its constructor would bind rt_ to a runtime not yet made, and its
// destructor would use one already gone.
class OwningScriptSide final : private OwnedRuntime, public PlayerScriptSide {
public:
    OwningScriptSide(coreplayer::CorePlayer& player, int version)
        : OwnedRuntime(version), PlayerScriptSide(*ownedRuntime, player) {}
};

// The sides alive in the process: a node that goes is looked up in each
// one's table (there is one per player, and few players).
std::mutex& sidesLock() {
    static std::mutex m;
    return m;
}
// Raw pointers, not owned: the constructor that takes a player adds its side and the destructor
// removes it. Hold sidesLock for every use; a side made without a player is never listed.
std::vector<PlayerScriptSide*>& liveSides() {
    static std::vector<PlayerScriptSide*> sides;
    return sides;
}

// Writes kind only when it answers true, so callers may pass an uninitialised variable but must
// test the result before reading it.
bool hasObjectKind(const SObject* node, uint8_t& kind) {
    switch (node->characterKind) {
    case SObject::kSprite:
    case SObject::kLoadedMovie:
    case SObject::kTimelineRoot: kind = ObjectKind::Clip; return true;
    case SObject::kEditText: kind = ObjectKind::TextField; return true;
    case SObject::kButton: kind = ObjectKind::Button; return true;
    case SObject::kVideo: kind = ObjectKindVideo::Video; return true;
    default: return false;
    }
}

} // namespace

void installAllNatives(ScriptRuntime& rt) {
    installObjectNatives(rt);
    installWrapperNatives(rt);
    installMathNatives(rt);
    installArrayNatives(rt);
    installStringNatives(rt);
    installGlobalNatives(rt);
    installTimerNatives(rt);
    installDateNatives(rt);
    installClipNatives(rt);
    installSelectionNatives(rt);
    installStageNatives(rt);
    installSystemNatives(rt);
    installHostResolutionNatives(rt);
    installExternalInterfaceNatives(rt);
    installXMLNatives(rt);
    installLoadVarsNatives(rt);
    installStyleSheetNatives(rt);
    installMovieClipNatives(rt);
    installMovieClipLoaderNatives(rt);
    installDrawingNatives(rt);
    installTextFormatNatives(rt);
    installTextFieldNatives(rt);
    installTransformNatives(rt);
    installTextRendererNatives(rt);
    installBitmapDataNatives(rt);
    installFilterNatives(rt);
    installTextSnapshotNatives(rt);
    installVideoNatives(rt);
    installSoundNatives(rt);
    installMicrophoneNatives(rt);
    installCameraNatives(rt);
    installLegacyExtensions(rt);
    // Every class number of the player's table makes function objects;
    // those whose dispatcher is not built here (privileged content's
    // queries, classes of services this device lacks) do nothing, as class
    // 2107 does.
    static const int kTableClasses[] = {101,  105,  667,  104,  113,  110,  106,  107,  250,  251,  252,  253,
                                        1999, 2100, 2101, 2108, 2102, 2104, 2106, 2107, 2150, 2151, 2200, 2204,
                                        2205, 13,   12,   666,  901,  1100, 1101, 1102, 1103, 1105, 1106, 1107,
                                        1108, 1109, 1110, 1111, 1112, 2401, 2198, 100,  1021, 1066, 1067, 103,
                                        200,  102,  2,    3,    1,    4,    9,    700,  800,  900,  5,    11,
                                        500,  300,  301,  400,  600,  112,  14,   15};
    // Has to stay after the installs above, because hasNativeClass tells it which numbers they
    // already took; only the numbers still free get the empty function.
    for (int cls : kTableClasses)
        if (!rt.hasNativeClass(cls)) rt.registerNativeClass(cls, [](NativeCall&) {});
}

SObject* displayObjectNode(const ScriptObject* o) {
    if (!o || !ObjectKind::standsForDisplayObject(o->kind())) return nullptr;
    // An object of a display kind may still lack this data; the cast then gives null, and the
    // answer is the same as for a node that went.
    auto* d = dynamic_cast<DisplayObjectData*>(o->nativeData.get());
    return d ? d->node : nullptr;
}

SObject* displayObjectNode(ScriptAtom v) { return displayObjectNode(v.object()); }

// Leaves player_ and loads_ null and the side unlisted. objectFor then answers null for every
// node, and the load and grant calls fall back to false, null or zero.
PlayerScriptSide::PlayerScriptSide(ScriptRuntime& rt) : rt_(rt) { rt_.player = this; }

PlayerScriptSide::PlayerScriptSide(ScriptRuntime& rt, coreplayer::CorePlayer& player) : rt_(rt), player_(&player) {
    rt_.player = this;
    // Held until the constructor returns. The mutex is not recursive, so nothing built below may
    // lead to nodeGone, which takes the same lock.
    std::lock_guard<std::mutex> lock(sidesLock());
    liveSides().push_back(this);
    SObject::legacyUnbindHook = &PlayerScriptSide::nodeGone;
    loads_ = std::make_unique<ClipLoads>(*this);
    if (coreplayer::PlayerMovie* root = player.rootMovie())
        if (!root->isAs3()) rt_.setVersions(root->swfVersion(), root->swfVersion());
}

PlayerScriptSide::~PlayerScriptSide() {
    // The classes of the libraries above finish their work (shared objects
    // are flushed) while everything still stands.
    shutdownLegacyExtensions(rt_);
    releaseCameras(rt_);
    // The loaded movies go while the side can still find their nodes.
    loads_.reset();
    // The nodes that outlive the side forget their objects; the objects
    // forget their nodes.
    if (player_) {
        // Taken only after loads_ is reset, since nodes that go with the loaded movies come
        // through nodeGone and lock it themselves.
        std::lock_guard<std::mutex> lock(sidesLock());
        auto& sides = liveSides();
        sides.erase(std::remove(sides.begin(), sides.end(), this), sides.end());
        // With no side left, node destructors skip the lock and the search.
        if (sides.empty()) SObject::legacyUnbindHook = nullptr;
    }
    // With the side off the list nodeGone can no longer erase from bound_, so this loop walks it
    // undisturbed. An object that script still holds afterwards answers null from
    // displayObjectNode instead of pointing at a node the side no longer follows.
    for (auto& [node, root] : bound_) {
        if (auto* d = dynamic_cast<DisplayObjectData*>(root->get().object()->nativeData.get())) d->node = nullptr;
    }
    bound_.clear();
    // Another side may have been put on the same runtime since; its pointer must stay.
    if (rt_.player == this) rt_.player = nullptr;
}

std::unique_ptr<coreplayer::LegacyScriptSide> PlayerScriptSide::create(coreplayer::CorePlayer& player) {
    // The version used until a root movie is known; movieArrived replaces it when one starts.
    int version = 8;
    if (coreplayer::PlayerMovie* root = player.rootMovie()) version = root->swfVersion();
    return std::make_unique<OwningScriptSide>(player, version);
}

void PlayerScriptSide::movieArrived(coreplayer::ScriptPlayer* movie) {
    // The root movie's version rules the conversions and the case of names.
    // (The root movie starts before the player holds it.)
    if (!player_) return;
    coreplayer::PlayerMovie* root = player_->rootMovie();
    // Only the root sets the versions. If a version 8 root loads a version 6 movie,
    // root->scriptPlayer() is not that movie and the runtime stays at 8.
    if (!root || root->scriptPlayer() == movie) rt_.setVersions(movie->getSWFVersion(), movie->getSWFVersion());
}

bool PlayerScriptSide::loadIntoTarget(const coreplayer::URLRequest& request) {
    return loads_ && loads_->route(request);
}

coreplayer::ScriptPlayer* PlayerScriptSide::loadedLevel(int level) const {
    return loads_ ? loads_->level(level) : nullptr;
}

void PlayerScriptSide::stageResized() {
    // Looked up by name at each resize, so the message goes to whatever object content has under
    // Stage now, and to nothing when there is no object there.
    ScriptObject* stage = rt_.getMember(rt_.global, "Stage").object();
    if (stage) broadcastMessage(rt_, stage, rt_.intern("onResize"), {});
}

// The clock and frame times are set first because the timers run on them. The sync steps follow
// the timers so that what a callback changed in a variable or field shows in this same frame.
// Collection comes last, when no step above still holds a value.
void PlayerScriptSide::actionPhase(double nowMs, double frameIntervalMs, double nextFrameMs) {
    rt_.currentTimeMs = nowMs;
    TimerManager& timers = rt_.timers();
    timers.frameIntervalMs = frameIntervalMs;
    timers.nextFrameTimeMs = nextFrameMs;
    frameLegacyExtensions(rt_);
    tickCameras(rt_);
    timers.runTimers();
    syncBoundFields();
    syncTextImages();
    syncTextFieldEvents();
    if (loads_) loads_->afterActions();
    snapAttachedBitmaps();
    upkeep();
}

void PlayerScriptSide::betweenFrames(double nowMs) {
    tickCameras(rt_);
    TimerManager& timers = rt_.timers();
    // With no fast timer the pass ends here, after the cameras: the runtime's clock keeps its last
    // value and nothing is reaped.
    if (timers.fastCount() == 0) return;
    rt_.currentTimeMs = nowMs;
    timers.runFastTimers();
    upkeep();
}

double PlayerScriptSide::nextFastTimerWake(double nowMs) const {
    // Infinity means no wake-up is needed; otherwise the answer is the next timer tick after
    // nowMs.
    return rt_.timers().fastCount() == 0 ? std::numeric_limits<double>::infinity()
                                         : coreplayer::nextTimerTickAfter(nowMs);
}

void PlayerScriptSide::pollNetwork(double nowMs) {
    rt_.currentTimeMs = nowMs;
    pollLegacyExtensions(rt_);
    // Answers taken above can run script that sets variables, so bound fields are brought in step
    // now rather than at the next action phase. Timers are not run here.
    syncBoundFields();
    upkeep();
}

void PlayerScriptSide::upkeep() {
    // No native call is running here, so no uncounted value is held.
    rt_.reap();
    // The reap runs on each call, the full collection only past the threshold: after 19999
    // allocations nothing more happens, at 20000 it collects.
    if (rt_.allocatedSinceCollect() >= kCollectAfter) rt_.collect();
}

void PlayerScriptSide::restyleTextFieldsUsing(ScriptObject* styleSheet) {
    if (!styleSheet) return;
    std::shared_ptr<coreplayer::TextStyleSheet> sheet;
    for (auto& [node, root] : bound_) {
        ScriptObject* o = root->get().object();
        auto* d = o && o->kind() == ObjectKind::TextField ? dynamic_cast<DisplayObjectData*>(o->nativeData.get()) : nullptr;
        coreplayer::EditTextField* field = d && d->node ? coreplayer::editTextField(*d->node) : nullptr;
        // A non-null field implies a non-null d, which is why d can be read in the second test.
        // Sheets are matched by object identity, not by content.
        if (!field || d->styleSheet.object() != styleSheet) continue;
        // Built at the first field that uses the sheet and then shared by the rest; a style sheet
        // no field uses costs no conversion.
        if (!sheet) sheet = textStyleSheetOf(rt_, styleSheet);
        field->edit.setStyleSheet(sheet);
        d->node->markChanged(coreplayer::SObject::kChangeGeneral);
    }
}

bool PlayerScriptSide::registerClass(const std::u16string& name, ScriptObject* cls) {
    // The name replaces its entry, found without case where the content
    // compares names so.
    const bool exact = rt_.caseSensitive();
    // Walks the whole table because several keys can match when case is ignored: registering
    // "ball" then removes both "Ball" and "BALL". Taking the iterator erase returns keeps the loop
    // valid.
    for (auto it = classes_.begin(); it != classes_.end();)
        it = it->first == name || (!exact && equalsNoCase(it->first, name)) ? classes_.erase(it) : std::next(it);
    // A null class stops after the removal, which is how a name is unregistered. The ScriptRoot
    // keeps the class alive while it is in the table.
    if (cls) classes_.emplace(name, std::make_unique<ScriptRoot>(rt_, rt_.objectValue(cls)));
    return true;
}

ScriptObject* PlayerScriptSide::registeredClass(const std::u16string& name, bool caseSensitive) const {
    // The exact name wins even when case is ignored; only if it is missing does the scan take the
    // first key, in map order, that matches without case.
    auto it = classes_.find(name);
    if (it == classes_.end() && !caseSensitive)
        it = std::find_if(classes_.begin(), classes_.end(), [&](const auto& e) { return equalsNoCase(e.first, name); });
    return it == classes_.end() ? nullptr : it->second->get().object();
}

void PlayerScriptSide::attachClipClass(SObject* clip) {
    const coreplayer::CharacterDef* def = clip ? clip->character : nullptr;
    coreplayer::ScriptThread* t = clip ? clip->thread : nullptr;
    // The thread must have this very clip as its root object. A missing export name or an empty
    // table ends the work before any object is made.
    if (!def || !def->exportName || !t || t->rootObject() != clip || classes_.empty()) return;
    // The clip's own movie decides whether its symbol's name is compared
    // with case.
    const int version = t->movie() ? t->movie()->getSWFVersion() : 17;
    ScriptObject* cls =
        registeredClass(rt_.toString16(rt_.string(std::string_view(def->exportName))), version >= 7);
    ScriptObject* o = cls ? objectFor(clip) : nullptr;
    if (!o) return;
    // The construct event can remove the clip, and nodeGone then drops the root in bound_; this
    // second root keeps the object valid for the check after the event.
    ScriptRoot keep(rt_, rt_.objectValue(o));
    // The object becomes one the class constructs ("constructor" only where
    // names are compared without case); then the clip hears its construct
    // event, and unless that took it away the constructor runs on it.
    rt_.prepareConstruction(o, rt_.objectValue(cls), version < 7);
    t->runConstructEvent();
    // The order of the tests matters: if the clip went, its object no longer names it, and t, the
    // clip's thread, is not read.
    if (displayObjectNode(o) != clip || t->unloaded()) return;
    rt_.call(rt_.objectValue(cls), rt_.objectValue(o), {}, true);
}

ScriptObject* PlayerScriptSide::objectFor(SObject* node) {
    if (!node || !player_) return nullptr;
    // One object per node, so script that reaches the same clip by two paths gets the same object.
    if (auto it = bound_.find(node); it != bound_.end()) return it->second->get().object();
    uint8_t kind;
    if (!hasObjectKind(node, kind)) return nullptr;
    ScriptObject* o = rt_.newObject(kind);
    const char* className = kind == ObjectKind::Clip        ? "MovieClip"
                            : kind == ObjectKind::TextField ? "TextField"
                            : kind == ObjectKind::Button    ? "Button"
                                                            : "Video";
    // Read from the globals when the object is made, so a class content put under that name
    // counts. If the class or its prototype is no object, the new object keeps the prototype it
    // was made with.
    if (ScriptObject* cls = rt_.getMember(rt_.global, className).object()) {
        ScriptAtom proto = rt_.getMember(cls, rt_.nPrototype);
        if (proto.isObject()) o->setPrototype(proto);
    }
    if (kind == ObjectKind::TextField) installTextFieldProperties(rt_, o);
    auto data = std::make_unique<DisplayObjectData>();
    data->node = node;
    data->side = this;
    o->nativeData = std::move(data);
    // This root holds the object even when script has no reference to it, until nodeGone or the
    // destructor removes the entry.
    bound_.emplace(node, std::make_unique<ScriptRoot>(rt_, rt_.objectValue(o)));
    return o;
}

// Runs under the non-recursive lock, so nothing called from here may destroy another node. The
// loads and callbacks are told before the search of bound_, because a node can matter to them
// without having a script object.
void PlayerScriptSide::nodeGone(SObject* node) {
    std::lock_guard<std::mutex> lock(sidesLock());
    for (PlayerScriptSide* side : liveSides()) {
        // A loaded movie's root may also have its object: both hear it.
        if (side->loads_) side->loads_->nodeGone(node);
        // A movie's root going takes the movie's external callbacks along.
        if (side->externalCallbacks_) side->externalCallbacks_->movieGone(node);
        if (side->bound_.empty()) continue;
        auto it = side->bound_.find(node);
        if (it == side->bound_.end()) continue;
        // Cut before the erase below, which destroys the root that leads to the object.
        if (auto* d = dynamic_cast<DisplayObjectData*>(it->second->get().object()->nativeData.get())) d->node = nullptr;
        // The object stays while script holds it; the release waits for
        // the next reap, at a safe point.
        side->bound_.erase(it);
        return;
    }
}

} // namespace avm1

namespace avm1 {

// Returns a reference for changing in place; that of a timeline must not be kept longer than the
// timeline.
SoundMixState& PlayerScriptSide::soundState(coreplayer::ScriptThread* timeline) {
    if (!timeline) return globalSound_;
    return timeline->soundState()->mix;
}

std::string PlayerScriptSide::grantKey(const coreplayer::ContentSecurity& who) const {
    // The prefixes keep the kinds of key apart in one map. Two version 7 movies of one domain
    // share a list, while at version 8 each URL has its own. securityOf spells the same keys, so
    // change both together.
    return who.swfVersion >= 8 ? "movie " + who.url : "domain " + coreplayer::securityDomainOf(who);
}

coreplayer::ContentSecurity PlayerScriptSide::actingIdentity() const { return identityOf(callingClip()); }

coreplayer::ContentSecurity actingIdentityOf(const ScriptRuntime& rt) {
    // A host of another type, such as a test fake, is asked only for its player and so acts as the
    // root content, or as an empty identity when it has none.
    if (auto* side = dynamic_cast<const PlayerScriptSide*>(rt.player)) return side->actingIdentity();
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    return player ? coreplayer::rootContentSecurity(*player) : coreplayer::ContentSecurity();
}

coreplayer::ContentSecurity PlayerScriptSide::identityOf(coreplayer::SObject* node) const {
    if (!player_) return {};
    coreplayer::ScriptThread* timeline = nullptr;
    // Climbs from the node until a timeline is found. A node under no timeline, or a timeline with
    // no movie, falls back to the root content's identity.
    for (; node && !timeline; node = node->parent) timeline = timelineOf(node);
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    return movie ? securityOf(*movie).identity : coreplayer::rootContentSecurity(*player_);
}

int PlayerScriptSide::allowDomains(const std::vector<std::string>& domains, bool insecure) {
    if (!player_) return 0;
    return allowDomainsAs(actingIdentity(), domains, insecure);
}

int PlayerScriptSide::allowDomainsAs(const coreplayer::ContentSecurity& who, const std::vector<std::string>& domains,
                                     bool insecure) {
    // For version 6 or less outside the application sandbox a plain call counts as the insecure
    // one; from version 7 the caller's flag stands.
    if (!insecure && who.swfVersion <= 6 && who.sandbox != coreplayer::kSandboxApplication) insecure = true;
    // A scratch context: the names are parsed into its list once, then appended to each stored
    // list that applies. Entries already stored are kept, duplicates included.
    coreplayer::SecurityContext grantor;
    const int taken = coreplayer::allowDomains(grantor, domains, insecure);
    std::vector<coreplayer::AllowedDomain>& list = grants_[grantKey(who)];
    list.insert(list.end(), grantor.allowed.begin(), grantor.allowed.end());
    // Older content's grants also go to its wider domain, so that the movies
    // of neighbouring hosts, which share it, are allowed alike.
    const std::string wider = coreplayer::legacyDomainOf(who);
    if (!wider.empty()) {
        std::vector<coreplayer::AllowedDomain>& shared = grants_["superdomain " + wider];
        shared.insert(shared.end(), grantor.allowed.begin(), grantor.allowed.end());
    }
    return taken;
}

coreplayer::SecurityContext PlayerScriptSide::securityOf(const coreplayer::ScriptPlayer& movie) const {
    // Level 0 is recognised by address and takes the root identity the player holds; other movies
    // have theirs worked out from URL, version and attributes.
    return securityOf(player_ && &movie == player_->findLevel(0)
                          ? coreplayer::rootContentSecurity(*player_)
                          : coreplayer::contentSecurityFor(movie.url(), movie.version(), (movie.attributes() & 0x01) != 0));
}

coreplayer::SecurityContext PlayerScriptSide::securityOf(const coreplayer::ContentSecurity& identity) const {
    coreplayer::SecurityContext s;
    s.identity = identity;
    s.identity.player = player_;
    auto add = [&](const std::string& key) {
        // Uses find rather than the index operator, which would add an empty list for each unknown
        // key and is not allowed in a const method.
        auto it = grants_.find(key);
        if (it != grants_.end()) s.allowed.insert(s.allowed.end(), it->second.begin(), it->second.end());
    };
    add("movie " + s.identity.url);
    // The limit mirrors grantKey: version 7 gathers the movie and domain lists, version 8 skips
    // the domain one. The superdomain list is added for either when the identity has such a
    // domain.
    if (s.identity.swfVersion <= 7) add("domain " + coreplayer::securityDomainOf(s.identity));
    const std::string wider = coreplayer::legacyDomainOf(s.identity);
    if (!wider.empty()) add("superdomain " + wider);
    return s;
}

ExternalCallbacks& PlayerScriptSide::externalCallbacks() {
    // Made on first use; nodeGone tests the pointer, so content that registers no callback never
    // creates it.
    if (!externalCallbacks_) externalCallbacks_ = std::make_unique<ExternalCallbacks>(rt_);
    return *externalCallbacks_;
}

bool PlayerScriptSide::mayScriptMovie(const coreplayer::ScriptPlayer& movie) const {
    // With no player, no level 0 or no URL on the target there is nothing to compare, and access
    // is granted.
    if (!player_ || !player_->findLevel(0) || movie.url().empty()) return true;
    const coreplayer::SecurityContext caller = securityOf(actingIdentity());
    const coreplayer::SecurityContext target = securityOf(movie);
    if (target.identity.url == caller.identity.url) return true;
    // Both sides must be at 8 or less. A version 8 caller and a version 9 target go on to
    // canAccess, which gets the target with the grants stored for it.
    if (!movie.isAS3() && movie.version() <= 8 && caller.identity.swfVersion <= 8) return true;
    return coreplayer::canAccess(caller, target);
}

coreplayer::MovieSoundMixer* PlayerScriptSide::soundMixer() const {
    if (mixerOverride_) return mixerOverride_;
    return player_ ? player_->soundMixer() : nullptr;
}

} // namespace avm1
