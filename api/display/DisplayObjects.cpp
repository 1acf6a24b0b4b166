#include "api/display/DisplayObjects.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayBinding.h"
#include "api/display/LoaderNatives.h"
#include "avm1/AVM1Bridge.h"
#include "avm1/CameraService.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/Exception.h"
#include "vm/Multiname.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <algorithm>
#include <unordered_set>
#include <map>
#include <string>

using namespace skarvel;

namespace coreplayer {

namespace {

struct MakerEntry {
    std::string name;
    ScriptNodeMaker maker;
};

std::vector<MakerEntry>& makers() {
    static std::vector<MakerEntry> list;
    return list;
}

std::map<int32_t, std::string>& kindClasses() {
    static std::map<int32_t, std::string> table = {
        {SObject::kSprite, "tevix.display.MovieClip"},     {SObject::kTimelineRoot, "tevix.display.MovieClip"},
        {SObject::kLoadedMovie, "tevix.display.MovieClip"}, {SObject::kShape, "tevix.display.Shape"},
        {SObject::kMorphShape, "tevix.display.MorphShape"},      {SObject::kButton, "tevix.display.SimpleButton"},
        {SObject::kEditText, "tevix.text.TextField"},       {SObject::kStaticText, "tevix.text.StaticText"},
        {SObject::kBitmap, "tevix.display.Bitmap"},         {SObject::kBitmapImage, "tevix.display.Bitmap"},
        {SObject::kVideo, "tevix.media.Video"},
    };
    return table;
}

// The bindings alive now, so that a node waiting for construction is
// forgotten by its binding when it goes.
std::vector<DisplayBinding*>& liveBindings() {
    static std::vector<DisplayBinding*> list;
    return list;
}

bool isListRoot(const SObject* node) { return node->displayList && node->displayList->getRoot() == node; }

} // namespace

void registerScriptNodeMaker(const char* qualifiedName, ScriptNodeMaker maker) {
    for (MakerEntry& e : makers()) {
        if (e.name == qualifiedName) {
            e.maker = maker;
            return;
        }
    }
    makers().push_back({qualifiedName, maker});
}

void registerKindClass(int32_t kind, const char* qualifiedName) { kindClasses()[kind] = qualifiedName; }

DisplayHitTests& displayHitTests() {
    static DisplayHitTests tests;
    return tests;
}

// ---- Script objects ------------------------------------------------------------------------

EventDispatcherClass::EventDispatcherClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<EventDispatcherObject>;
}

DisplayObjectClass::DisplayObjectClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<DisplayObjectObject>;
}

DisplayObjectObject::DisplayObjectObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate) {}

DisplayObjectObject::~DisplayObjectObject() {
    releaseBlendShader(this);
    DisplayBinding* owner = nullptr;
    if (DisplayBinding::lookup(this, &owner))
        owner->objectFinalized(this);
}

SObject* DisplayObjectObject::node() { return DisplayBinding::lookup(this, nullptr); }

bool DisplayObjectObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    if (SObject* n = DisplayBinding::lookup(this, nullptr)) {
        // The nearest ancestor with a script object (it marks its own).
        for (SObject* p = n->parent; p; p = p->parent) {
            if (p->scriptObject) {
                gc->markExact(p->scriptObject);
                break;
            }
        }
        markScriptObjectsBelow(gc, n);
    }
    return false;
}

void markScriptObjectsBelow(QzGC::GC* gc, const SObject* node) {
    walkSubtree(node, [&](const SObject* c) {
        if (c == node || !c->scriptObject)
            return true;
        gc->markExact(c->scriptObject);
        return false;
    });
}

namespace {

// The class a display character's instances must derive from to show it.
const char* baseClassOfCharacter(int32_t kind) {
    switch (kind) {
    case kCharShape: return "tevix.display.Shape";
    case kCharSprite: return "tevix.display.Sprite";
    case kCharButton: return "tevix.display.SimpleButton";
    case kCharText: return "tevix.text.StaticText";
    case kCharEditText: return "tevix.text.TextField";
    case kCharMorphShape: return "tevix.display.MorphShape";
    case kCharVideo: return "tevix.media.Video";
    default: return nullptr;
    }
}

// A sprite's timeline plays only under a MovieClip: an instance of a Sprite
// subclass stays on its first frame. A legacy movie's root (an AVM1Movie)
// plays its own timeline.
void stopUnlessClip(DisplayBinding& binding, SObject* node, Traits* own) {
    if (!node->thread || node->thread->rootObject() != node ||
        (node->characterKind != SObject::kSprite && node->characterKind != SObject::kLoadedMovie))
        return;
    if (node->characterKind == SObject::kLoadedMovie && node->thread->isMovieTimeline() && node->thread->movie() &&
        !node->thread->movie()->isAS3())
        return;
    ClassClosure* clip = binding.findClass("tevix.display.MovieClip");
    if (clip && !own->subtypeof(clip->ivtable()->traits()))
        node->thread->stop();
}

bool isInstanceOf(DisplayBinding& binding, Traits* own, const char* qualifiedName) {
    ClassClosure* cls = binding.findClass(qualifiedName);
    return cls && own->subtypeof(cls->ivtable()->traits());
}

// An instance of a class that SymbolClass binds to a display character shows
// that character: its node is placed, off the display list, from the
// character, and a sprite's first frame places its children. A Sprite
// bound to a character that is no sprite is refused (2136).
SObject* libraryNodeFor(PlayerAvmCore& core, DisplayBinding& binding, DisplayObjectObject* object) {
    Traits* own = object->traits();
    CharacterDef* def = core.characterOfClass(own);
    def = def ? def->resolved() : nullptr;
    if (def && def->kind != kCharSprite && def->kind != kCharInstance && isInstanceOf(binding, own, "tevix.display.Sprite"))
        throwInvalidSwf(core, object, def->player ? def->player->url() : std::string());
    const char* base = def ? baseClassOfCharacter(def->kind) : nullptr;
    ClassClosure* baseClass = base ? binding.findClass(base) : nullptr;
    if (!baseClass || !own->subtypeof(baseClass->ivtable()->traits()))
        return nullptr;
    SObject* root = binding.stageRoot();
    DisplayList* list = root ? root->displayList : nullptr;
    if (!list)
        return nullptr;
    PlaceRecord r;
    r.flags = PlaceRecord::kHasCharacter | PlaceRecord::kCreatedByScript;
    r.character = def;
    MATRIX::setIdentity(r.matrix, root->useFloatMatrices());
    ColorTransform::setIdentity(r.colorTransform);
    SObject* node = Placement::placeObject(*list, nullptr, r);
    if (!node)
        return nullptr;
    stopUnlessClip(binding, node, own);
    // Its first frame is shown now: the next advance shows it once more
    // (from SWF 10 on the timelines below it wait too).
    if (node->thread && node->thread->rootObject() == node) {
        ScriptPlayer* movie = node->thread->movie();
        ScriptThread::markSkipNextAdvance(node, movie && movie->getSWFVersion() >= 10);
    }
    // Being built now: it waits for no construction pass. Off the list
    // like every object script makes (it may outlive the list).
    binding.forgetQueued(node);
    std::vector<SObject*> walk{node};
    while (!walk.empty()) {
        SObject* n = walk.back();
        walk.pop_back();
        n->displayList = nullptr;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            walk.push_back(c);
    }
    return node;
}

// Content of SWF 8 and later keeps a matrix's coefficients as floats, not
// 16.16: what script sets reads back as it was given.
void keepFloatCoefficients(PlayerAvmCore& core, SObject* node) {
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    if (player && player->useFloatMatrices())
        MATRIX::toFloat(node->matrix);
}

// The SWF version of the movie whose code runs: a node script makes follows
// that movie's rules.
int creatorSwfVersion(PlayerAvmCore& core) {
    const int32_t running = core.runningContext();
    if (running >= 0 && running != core.movieContextIndex())
        if (ScriptPlayer* movie = movieOfContext(core, running))
            return movie->getSWFVersion();
    return runningSwfVersion(&core);
}

SObject* makeNodeFor(PlayerAvmCore& core, DisplayBinding& binding, DisplayObjectObject* object) {
    if (SObject* node = libraryNodeFor(core, binding, object)) {
        node->flags |= SObject::kCreatedByScript;
        keepFloatCoefficients(core, node);
        return node;
    }
    // The most derived registered class the object is an instance of.
    Traits* own = object->traits();
    ScriptNodeMaker best = nullptr;
    Traits* bestTraits = nullptr;
    for (const MakerEntry& e : makers()) {
        ClassClosure* cls = binding.findClass(e.name.c_str());
        if (!cls)
            continue;
        Traits* t = cls->ivtable()->traits();
        if (!own->subtypeof(t))
            continue;
        if (!bestTraits || t->subtypeof(bestTraits)) {
            best = e.maker;
            bestTraits = t;
        }
    }
    SObject* node = best ? best(core, object) : nullptr;
    if (!node) {
        node = new SObject();
        node->flags |= SObject::kVisible;
        ClassClosure* shape = binding.findClass("tevix.display.Shape");
        ClassClosure* sprite = binding.findClass("tevix.display.Sprite");
        if (shape && own->subtypeof(shape->ivtable()->traits()))
            node->characterKind = SObject::kShape;
        else if (sprite && own->subtypeof(sprite->ivtable()->traits()))
            node->characterKind = SObject::kSprite;
    }
    node->flags |= SObject::kCreatedByScript;
    node->swfVersion = creatorSwfVersion(core);
    keepFloatCoefficients(core, node);
    return node;
}

// A timeline's node shows what its script object's class can: a Shape shows
// a shape; a Sprite a sprite, or (before SWF 12 content) a shape.
void checkTimelineKind(PlayerAvmCore& core, DisplayBinding& binding, DisplayObjectObject* object, SObject* node) {
    Traits* own = object->traits();
    const int32_t kind = node->characterKind;
    bool refused = false;
    if (kind == SObject::kShape) {
        constexpr uint32_t kShapeAsSpriteRefused = 0x40;
        auto* flags = static_cast<const PlayerCompatibilityFlags*>(core.currentCompatibilityFlags());
        refused = flags && (flags->playerWord & kShapeAsSpriteRefused) && isInstanceOf(binding, own, "tevix.display.Sprite");
    } else if (kind == SObject::kSprite || kind == SObject::kLoadedMovie || kind == SObject::kTimelineRoot) {
        refused = isInstanceOf(binding, own, "tevix.display.Shape");
    }
    if (refused) {
        binding.refuse(node);
        CharacterDef* def = node->character;
        throwInvalidSwf(core, object, def && def->player ? def->player->url() : std::string());
    }
}

} // namespace

void throwInvalidSwf(PlayerAvmCore& core, ScriptObject* object, const std::string& url) {
    ClassClosure* cls = DisplayBinding::of(core).findClass("tevix.errors.InvalidSWFError");
    if (!cls)
        object->toplevel()->throwTypeError(1034);
    String* text[1] = {core.internStringUTF8(url.c_str())};
    Atom argv[3] = {cls->toAtom(), core.formatErrorMessageArgs(2136, text, 1)->toAtom(), core.intToAtom(2136)};
    core.throwAtom(cls->construct(2, argv));
}

void DisplayObjectObject::ctor() {
    auto& core = *static_cast<PlayerAvmCore*>(this->core());
    DisplayBinding& b = DisplayBinding::of(core);
    b.flushDoomed();
    if (node())
        return;
    SObject* node = b.takePending(traits());
    if (!node) {
        // The stage's object binds to the stage's node.
        ClassClosure* stage = b.findClass("tevix.display.Stage");
        SObject* stageNode = stage ? b.stageRoot() : nullptr;
        if (stageNode && !stageNode->scriptObject && traits()->subtypeof(stage->ivtable()->traits()))
            node = stageNode;
    }
    if (node && node->scriptObject)
        node = nullptr;
    bool timelineNode = node != nullptr;
    if (!node && !Placement::scriptMayMakeObject())
        toplevel()->throwError(1000);
    if (timelineNode && node != b.stageRoot())
        checkTimelineKind(core, b, this, node);
    if (!node)
        node = makeNodeFor(core, b, this);
    b.bind(node, this);
    // Placed from a character (by the timeline or from the library): its
    // named children are there already.
    if (!timelineNode && !node->character)
        return;
    // The timeline's named children are the object's properties before its
    // own constructor runs.
    Toplevel* toplevel = this->toplevel();
    for (SObject* c = node->firstChild; c; c = c->nextSibling) {
        if (!c->hasName || c->has(SObject::kAutoNamed) || c->name.empty())
            continue;
        ScriptObject* child = b.scriptObjectFor(c);
        if (!child)
            continue;
        String* name = core.internStringUTF8(c->name.c_str());
        runDroppingScriptErrors(&core, [&] { toplevel->setPublicProperty(toAtom(), name, child->toAtom()); });
    }
}

// ---- The binding ------------------------------------------------------------------------------

namespace {

// After the collector's out-of-memory abort its objects are gone: the
// teardown lets go of them without touching them.
bool collectorAborted() {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    return heap && heap->getStatus() == QzGC::kMemAbort;
}

} // namespace

namespace {

// The node behind a Sprite (movie clips included), for the legacy bridge.
SObject* spriteNodeOf(ScriptObject* object) {
    SObject* node = nodeOf(object);
    if (!node)
        return nullptr;
    DisplayBinding* b = DisplayBinding::existing(*static_cast<PlayerAvmCore*>(object->core()));
    ClassClosure* sprite = b ? b->findClass("tevix.display.Sprite") : nullptr;
    return sprite && object->traits()->subtypeof(sprite->ivtable()->traits()) ? node : nullptr;
}

} // namespace

DisplayBinding::DisplayBinding(PlayerAvmCore& core, std::function<SObject*()> stageRoot)
    : core_(core), stageRoot_(std::move(stageRoot)), root_(core.gc, this, [this](QzGC::GC* gc) {
          // The script objects of the stage's tree.
          if (SObject* root = this->stageRoot()) {
              if (root->scriptObject)
                  gc->markExact(root->scriptObject);
              markScriptObjectsBelow(gc, root);
          }
      }) {
    SObject::scriptUnbindHook = &DisplayBinding::nodeDestroyed;
    avm1::AVM1Bridge::spriteNode = &spriteNodeOf;
    liveBindings().push_back(this);
}

DisplayBinding::~DisplayBinding() {
    // The script core's cameras go with it (those of its player: the legacy
    // side's go too).
    if (CameraService* cameras = cameraService())
        cameras->releasePlayer(cameraKeyOf(dynamic_cast<CorePlayer*>(core_.settings().host),
                                           static_cast<const void*>(static_cast<skarvel::AvmCore*>(&core_))));
    auto& live = liveBindings();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Both sides let go; the nodes only script held go now, and so do those
    // the timeline took away while they waited for their turn.
    std::vector<SObject*> owned;
    for (SObject* n : placed_) {
        if (!n)
            continue;
        n->flags &= ~SObject::kConstructionPending;
        if (!n->scriptObject && ownsNode(n))
            owned.push_back(n);
    }
    placed_.clear();
    placedParents_.clear();
    queuedAt_.clear();
    const bool aborted = collectorAborted();
    for (auto& [object, n] : nodes_) {
        n->scriptObject = nullptr;
        if (!aborted)
            const_cast<ScriptObject*>(object)->decrementRef();
        if (ownsNode(n))
            owned.push_back(n);
    }
    nodes_.clear();
    for (SObject* n : owned)
        delete n;
    for (SObject* n : doomed_)
        delete n;
    doomed_.clear();
}

DisplayBinding* DisplayBinding::existing(PlayerAvmCore& core) {
    return dynamic_cast<DisplayBinding*>(core.displaySide());
}

DisplayBinding& DisplayBinding::of(PlayerAvmCore& core) {
    if (DisplayBinding* b = existing(core))
        return *b;
    auto made = std::make_unique<DisplayBinding>(core, nullptr);
    DisplayBinding* raw = made.get();
    core.setDisplaySide(std::move(made));
    return *raw;
}

SObject* DisplayBinding::lookup(const ScriptObject* object, DisplayBinding** owner) {
    for (DisplayBinding* b : liveBindings()) {
        auto it = b->nodes_.find(object);
        if (it != b->nodes_.end()) {
            if (owner)
                *owner = b;
            return it->second;
        }
    }
    return nullptr;
}

SObject* DisplayBinding::nodeFor(const ScriptObject* object) const {
    auto it = nodes_.find(object);
    return it == nodes_.end() ? nullptr : it->second;
}

bool DisplayBinding::isDisplayObject(ScriptObject* object) {
    if (!displayTraits_) {
        ClassClosure* cls = findClass("tevix.display.DisplayObject");
        if (!cls)
            return false;
        displayTraits_ = cls->ivtable()->traits();
    }
    return object->traits()->subtypeof(displayTraits_);
}

bool DisplayBinding::isDisplayClass(ClassClosure* cls) {
    ClassClosure* base = findClass("tevix.display.DisplayObject");
    return base && cls->ivtable()->traits()->subtypeof(base->ivtable()->traits());
}

bool DisplayBinding::ownsNode(const SObject* node) const {
    return !node->parent && !isListRoot(node);
}

ClassClosure* DisplayBinding::findClass(const char* qualifiedName) {
    Atom v = core_.lookupDefinition(core_.internStringUTF8(qualifiedName), false);
    ScriptObject* obj = AvmCore::atomToScriptObject(v);
    if (!obj || !obj->traits() || !obj->traits()->getItraits())
        return nullptr;
    return static_cast<ClassClosure*>(obj);
}

void DisplayBinding::bind(SObject* node, DisplayObjectObject* object) {
    // A node built before its turn (on demand) keeps its queue entry: the
    // construction pass still tells it it was added.
    node->scriptObject = object;
    object->incrementRef();
    nodes_[object] = node;
    ScriptObject* near = nullptr;
    for (SObject* p = node->parent; p && !near; p = p->parent)
        near = static_cast<ScriptObject*>(p->scriptObject);
    linkChanged(object, near);
}

void DisplayBinding::linkChanged(ScriptObject* a, ScriptObject* b) {
    QzGC::GC* gc = core_.gc;
    void* scratch = nullptr;
    if (a)
        gc->writeBarrier(a, &scratch, b ? b : a);
    if (b)
        gc->writeBarrier(b, &scratch, a ? a : b);
}

void DisplayBinding::refuse(SObject* node) {
    refused_.insert(node);
    node->flags |= SObject::kScriptWatched;
}

SObject* DisplayBinding::takePending(Traits* traits) {
    if (pendingTraits_ && traits != pendingTraits_)
        return nullptr;
    SObject* n = pending_;
    pending_ = nullptr;
    pendingTraits_ = nullptr;
    return n;
}

ClassClosure* DisplayBinding::classForNode(SObject* node) {
    if (node == stageRoot())
        return findClass("tevix.display.Stage");
    if (CharacterDef* def = node->character) {
        if (def->player) {
            if (const char* name = core_.symbolClassName(def->player, def->id)) {
                // Defined in the domain of the character's movie. A bitmap
                // bound to a class that is no display object (a BitmapData
                // class) is shown by a Bitmap, whose data that class makes.
                if (ClassClosure* cls = core_.findClassOf(def->player, name))
                    if ((node->characterKind != SObject::kBitmapImage && node->characterKind != SObject::kBitmap) ||
                        isDisplayClass(cls))
                        return cls;
            }
        }
    }
    // The root of a loaded legacy movie stands for the movie as a whole.
    if (node->characterKind == SObject::kLoadedMovie && node->thread && !(node->flags & SObject::kScriptTimeline))
        if (ClassClosure* cls = findClass("tevix.display.AVM1Movie"))
            return cls;
    auto it = kindClasses().find(node->characterKind);
    if (it != kindClasses().end()) {
        if (ClassClosure* cls = findClass(it->second.c_str()))
            return cls;
    }
    bool interactive = node->characterKind == SObject::kButton || node->characterKind == SObject::kEditText;
    return findClass(interactive ? "tevix.display.InteractiveObject" : "tevix.display.DisplayObject");
}

ScriptObject* DisplayBinding::scriptObjectFor(SObject* node) {
    if (!node)
        return nullptr;
    if (node->scriptObject)
        return static_cast<ScriptObject*>(node->scriptObject);
    // Its class made something that is no display object: reported once.
    if (refused_.count(node))
        return nullptr;
    // The document binds to the root node in its own time.
    if (core_.awaitsDocument(node))
        return nullptr;
    ClassClosure* cls = classForNode(node);
    if (!cls)
        return nullptr;
    struct Restore {
        SObject*& slot;
        SObject* saved;
        Traits*& traitsSlot;
        Traits* savedTraits;
        ~Restore() {
            slot = saved;
            traitsSlot = savedTraits;
        }
    } restore{pending_, pending_, pendingTraits_, pendingTraits_};
    pending_ = node;
    pendingTraits_ = cls->ivtable()->traits();
    NodeWatch watch(*this, node);
    Atom argv[1] = {cls->toAtom()};
    ScriptObject* made = AvmCore::atomToScriptObject(cls->construct(0, argv));
    // The constructor may have removed the node from its timeline.
    if (!watch.node())
        return nullptr;
    if (made && !isDisplayObject(made)) {
        // The node keeps no script object; its end is heard to forget it.
        refuse(node);
        String* name = cls->ivtable()->traits()->name();
        core_.guardedIn(core_.contextOfNode(node), [&] { made->toplevel()->throwTypeError(2022, name); });
        return nullptr;
    }
    if (made && node->scriptObject == made)
        stopUnlessClip(*this, node, made->traits());
    // A constructor that did not reach DisplayObject's leaves the node unbound.
    return node->scriptObject == made ? made : static_cast<ScriptObject*>(node->scriptObject);
}

DisplayBinding::NodeWatch::NodeWatch(DisplayBinding& binding, SObject* node)
    : binding_(binding), node_(node), outer_(binding.watches_), marked_(node && !node->has(SObject::kScriptWatched)) {
    if (marked_)
        node->flags |= SObject::kScriptWatched;
    binding.watches_ = this;
}

DisplayBinding::NodeWatch::~NodeWatch() {
    // Watches end in the reverse order of their start (they live on the stack).
    binding_.watches_ = outer_;
    // A refused node stays watched: the binding forgets it when it goes.
    if (marked_ && node_ && !binding_.refused_.count(node_))
        node_->flags &= ~SObject::kScriptWatched;
}

void DisplayBinding::flushDoomed() {
    while (!doomed_.empty()) {
        std::vector<SObject*> now;
        now.swap(doomed_);
        for (SObject* n : now)
            delete n;
    }
}

void DisplayBinding::timelineObjectPlaced(SObject* node) {
    if (node->scriptObject || node->has(SObject::kConstructionPending))
        return;
    node->flags |= SObject::kConstructionPending;
    queuedAt_[node] = placed_.size();
    placed_.push_back(node);
    placedParents_.push_back(node->parent);
}

void DisplayBinding::dequeue(SObject* node) {
    auto it = queuedAt_.find(node);
    if (it == queuedAt_.end())
        return;
    placed_[it->second] = nullptr;
    queuedAt_.erase(it);
    node->flags &= ~SObject::kConstructionPending;
}

void DisplayBinding::forgetQueued(SObject* node) {
    if (node->has(SObject::kConstructionPending))
        dequeue(node);
}

void DisplayBinding::putPlacedInTreeOrder() {
    // The nodes waiting now are built parents before children and, among
    // siblings, from the lowest depth up, whatever order their timelines
    // placed them in. Each is found from the top of its tree: the list's
    // root, or the top of a subtree taken away (or never placed).
    std::unordered_map<const SObject*, const SObject*> waiting;
    std::vector<SObject*> tops;
    std::unordered_set<const SObject*> topSeen;
    for (size_t i = 0; i < placed_.size(); i++) {
        SObject* n = placed_[i];
        if (!n || !waiting.emplace(n, placedParents_[i]).second)
            continue;
        SObject* top = n;
        while (top->parent && !top->has(SObject::kRemoved))
            top = top->parent;
        if (topSeen.insert(top).second)
            tops.push_back(top);
    }
    if (waiting.size() < 2)
        return;
    std::vector<SObject*> ordered;
    std::vector<const SObject*> parents;
    ordered.reserve(waiting.size());
    parents.reserve(waiting.size());
    auto take = [&](SObject* n) {
        auto it = waiting.find(n);
        if (it == waiting.end())
            return;
        ordered.push_back(n);
        parents.push_back(it->second);
        waiting.erase(it);
    };
    // Pre-order with a stack of its own (a tree of any depth), stopping
    // once every waiting node is found.
    std::vector<SObject*> todo;
    for (SObject* top : tops) {
        todo.assign(1, top);
        while (!todo.empty() && !waiting.empty()) {
            SObject* n = todo.back();
            todo.pop_back();
            take(n);
            const size_t first = todo.size();
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                todo.push_back(c);
            std::reverse(todo.begin() + std::ptrdiff_t(first), todo.end());
        }
    }
    // A node no walk reached keeps its place after the others.
    for (SObject* n : placed_)
        if (n)
            take(n);
    placed_ = std::move(ordered);
    placedParents_ = std::move(parents);
    queuedAt_.clear();
    for (size_t i = 0; i < placed_.size(); i++)
        queuedAt_[placed_[i]] = i;
}

void DisplayBinding::constructPlaced() {
    flushDoomed();
    putPlacedInTreeOrder();
    // Walked by index against the current length: nodes queued by the
    // constructors run in this pass, and a nested pass (a goto in a
    // constructor) takes what it finds; a node that goes meanwhile leaves
    // a null slot behind. Another round picks up what a nested pass queued
    // behind this one's position.
    for (bool took = true; took;) {
        took = false;
        for (size_t i = 0; i < placed_.size(); i++) {
            SObject* n = placed_[i];
            if (!n)
                continue;
            took = true;
            const SObject* parent = placedParents_[i];
            dequeue(n);
            constructQueued(n, parent);
        }
    }
    placed_.clear();
    placedParents_.clear();
}

void DisplayBinding::constructQueued(SObject* node, const SObject* timelineParent) {
    NodeWatch watch(*this, node);
    const bool builtBefore = node->scriptObject != nullptr;
    // An error of one constructor is its movie's and leaves the rest to be built.
    core_.guardedIn(core_.contextOfNode(node), [&] {
        ScriptObject* o = scriptObjectFor(node); // made now, or before on demand
        if (!o || !watch.node())
            return;
        if (!node->parent) {
            // The timeline took it away before its turn: it is built all
            // the same, off the list, and told it was added.
            if (!builtBefore)
                dispatchDisplayEvent(core_, node, "added", true);
            return;
        }
        dispatchDisplayEvent(core_, node, "added", true);
        // A handler may have taken it off the stage, or deleted it.
        SObject* root = stageRoot();
        if (watch.node() && root && root->contains(node))
            dispatchDisplayEvent(core_, node, "addedToStage", false);
        // Named by its timeline: the parent's property of that name (while
        // that parent still holds it).
        if (!watch.node() || !node->parent || node->parent != timelineParent || !node->hasName ||
            node->has(SObject::kAutoNamed) || node->name.empty())
            return;
        auto* parent = static_cast<ScriptObject*>(node->parent->scriptObject);
        auto* child = static_cast<ScriptObject*>(node->scriptObject);
        if (!parent || !child)
            return;
        String* name = core_.internStringUTF8(node->name.c_str());
        parent->toplevel()->setPublicProperty(parent->toAtom(), name, child->toAtom());
    });
    // Off the list with no script object to own it (its class made none):
    // nothing holds it any more.
    SObject* n = watch.node();
    if (n && !n->scriptObject && ownsNode(n) && !n->has(SObject::kConstructionPending))
        doomed_.push_back(n);
}

void DisplayBinding::leaving(const std::vector<SObject*>& nodes, const std::function<void(SObject*)>& unlink) {
    // Every handler may delete nodes further down the list: those are
    // watched until they are reached.
    WatchSet watch{{}, watchSets_};
    std::vector<SObject*> marked;
    for (SObject* n : nodes) {
        if (!watch.nodes.insert(n).second || n->has(SObject::kScriptWatched))
            continue;
        n->flags |= SObject::kScriptWatched;
        marked.push_back(n);
    }
    watchSets_ = &watch;
    struct Pop {
        WatchSet*& head;
        WatchSet* outer;
        ~Pop() { head = outer; }
    } pop{watchSets_, watch.outer};
    for (SObject* n : nodes) {
        SObject* parent = watch.nodes.count(n) ? n->parent : nullptr;
        if (!parent)
            continue;
        core_.guarded([&] { removing(n); });
        // Script may have taken it elsewhere meanwhile (it heard its own
        // events then), or deleted it with its parent.
        if (watch.nodes.count(n) && n->parent == parent)
            unlink(n);
    }
    for (SObject* n : marked)
        if (watch.nodes.count(n) && !refused_.count(n))
            n->flags &= ~SObject::kScriptWatched;
}

void DisplayBinding::removing(SObject* node) {
    if (!node->scriptObject)
        return;
    // Built before its turn, it waits for the construction pass to tell it
    // it was added; taken away now, it hears nothing more from the pass.
    forgetQueued(node);
    dispatchDisplayEvent(core_, node, "removed", true);
    SObject* root = stageRoot();
    if (node->scriptObject && root && root->contains(node))
    {
        Atom argv[2] = {static_cast<ScriptObject*>(node->scriptObject)->toAtom(),
                        core_.internStringUTF8("removedFromStage")->toAtom()};
        core_.callGlueMethod("stageSubtree", 2, argv);
    }
}

void DisplayBinding::displayListGone(DisplayList* list) {
    // The trees script holds off the list may still name it (a loaded
    // movie's root belongs to the list before it is first placed): they
    // are on no list from now on. The list's own tree goes with it.
    // Each climb stops at a node an earlier one passed, so a deep tree whose
    // nodes script holds is climbed once, not once per node.
    std::unordered_set<SObject*> climbed;
    auto release = [list, &climbed](SObject* n) {
        SObject* top = n;
        while (top && climbed.insert(top).second) {
            if (!top->parent) {
                if (top->displayList == list && top != list->getRoot())
                    top->attachTreeTo(nullptr);
                break;
            }
            top = top->parent;
        }
    };
    for (auto& [object, n] : nodes_)
        release(n);
    for (SObject* n : placed_)
        release(n);
    for (SObject* n : doomed_)
        release(n);
}

void DisplayBinding::movieGone(const ScriptPlayer* movie) {
    // The movie's nodes on the list went with it; those still queued are
    // off the list. They are not built (their characters go), and those no
    // parent holds go now.
    std::vector<SObject*> doomed;
    for (SObject* n : placed_) {
        if (!n || !n->character || n->character->player != movie)
            continue;
        dequeue(n);
        if (!n->scriptObject && ownsNode(n))
            doomed.push_back(n);
    }
    for (SObject* n : doomed)
        delete n;
}

void DisplayBinding::timelineFrame(ScriptThread* timeline, int frame) { dueScripts_.push_back({timeline, frame}); }

std::vector<SObject*> DisplayBinding::takeDueClips() {
    std::vector<DueScript> due;
    due.swap(dueScripts_);
    std::vector<std::pair<ScriptObject*, int>> documents;
    documents.swap(dueDocuments_);
    std::vector<ScriptObject*> scriptClips;
    scriptClips.swap(dueScriptClips_);
    std::vector<SObject*> out;
    if (due.empty() && documents.empty() && scriptClips.empty())
        return out;
    // Timelines may have gone meanwhile: only those still rooted in a bound
    // node are reached (a timeline is never touched before a live node
    // shows it is there).
    std::unordered_set<const ScriptThread*> timelines;
    for (const DueScript& d : due)
        timelines.insert(d.timeline);
    for (auto& [object, n] : nodes_)
        if (n->thread && n->thread->rootObject() == n && timelines.count(n->thread))
            out.push_back(n);
    for (auto& [document, frame] : documents) {
        SObject* n = nodeFor(document);
        if (!n || n->scriptObject != document || !n->thread) {
            // A document without a node of this binding runs at once.
            Atom clip = document->toAtom();
            int at = frame + 1;
            core_.guardedIn(-1, [&] { core_.runFrameScriptOf(clip, at); });
            core_.guardedIn(-1, [&] { core_.callGlueMethod("flushPendingGoto", 1, &clip); });
            continue;
        }
        out.push_back(n);
    }
    for (ScriptObject* clip : scriptClips) {
        SObject* n = nodeFor(clip);
        if (n && n->scriptObject == clip && !n->thread)
            out.push_back(n);
    }
    return out;
}

void DisplayBinding::runTimelineFrameScripts() {
    std::vector<SObject*> due = takeDueClips();
    // A pass started by a goto inside another takes over the clips the
    // outer passes have yet to reach: they run here, in this pass's order,
    // and the outer passes find nothing left.
    for (LiveSet* l = liveSets_; l; l = l->outer) {
        for (const SObject* n : l->nodes)
            due.push_back(const_cast<SObject*>(n));
        l->nodes.clear();
    }
    if (due.empty())
        return;
    // Tree order, parents before children and children by depth, whatever
    // order the timelines reached their frames in; a clip due twice runs once.
    std::unordered_set<SObject*> marked(due.begin(), due.end());
    std::vector<SObject*> tops;
    for (SObject* n : marked) {
        tops.push_back(n->treeTop());
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    std::vector<SObject*> order;
    if (marked.size() == 1) {
        order.push_back(*marked.begin());
    } else {
        std::vector<SObject*> walk;
        for (SObject* top : tops) {
            walk.push_back(top);
            while (!walk.empty() && order.size() < marked.size()) {
                SObject* n = walk.back();
                walk.pop_back();
                if (marked.count(n))
                    order.push_back(n);
                // Pushed last to first so that the first child comes out first.
                size_t at = walk.size();
                for (SObject* c = n->firstChild; c; c = c->nextSibling)
                    walk.push_back(c);
                std::reverse(walk.begin() + std::ptrdiff_t(at), walk.end());
            }
            walk.clear();
        }
    }
    // An earlier clip's script may delete a later one: the live set hears it.
    LiveSet live{{order.begin(), order.end()}, liveSets_};
    liveSets_ = &live;
    struct Pop {
        LiveSet*& head;
        LiveSet* outer;
        ~Pop() { head = outer; }
    } pop{liveSets_, live.outer};
    // Scripts whose gotos lead from one to the other would keep one pass
    // going for ever: past this many clips that became due during it, the
    // rest wait for the next frame's pass.
    static constexpr size_t kMaxJoining = 4096;
    const size_t limit = order.size() + kMaxJoining;
    for (size_t i = 0; i < order.size(); i++) {
        SObject* n = order[i];
        if (!live.nodes.erase(n))
            continue;
        if (auto* object = static_cast<ScriptObject*>(n->scriptObject)) {
            Atom clip = object->toAtom();
            // The scripts of the frame the clip is on when its turn comes
            // (the timeline counts from zero, the glue from one), then the
            // goto one of them held back, also when it threw. An error is
            // its movie's and leaves the others to run.
            // A clip made by script has one frame and no timeline.
            int frame = n->thread ? n->thread->currentFrame() : 0;
            int32_t context = core_.contextOfNode(n);
            NodeWatch watch(*this, n);
            if (frame >= 0)
                core_.guardedIn(context, [&] { core_.runFrameScriptOf(clip, frame + 1); });
            if (watch.node() && watch.node()->scriptObject == object)
                core_.guardedIn(context, [&] { core_.callGlueMethod("flushPendingGoto", 1, &clip); });
        }
        // What the script placed is built before the next clip's scripts run.
        constructPlaced();
        // Clips that became due meanwhile (a goto held back, a script added
        // for the current frame) run in this pass, after those already in it.
        if (order.size() < limit)
            for (SObject* d : takeDueClips())
                if (live.nodes.insert(d).second)
                    order.push_back(d);
    }
}

void DisplayBinding::nodeDestroyed(SObject* node) {
    for (DisplayBinding* b : liveBindings()) {
        for (LiveSet* l = b->liveSets_; l; l = l->outer)
            l->nodes.erase(node);
        for (WatchSet* w = b->watchSets_; w; w = w->outer)
            w->nodes.erase(node);
        if (node->has(SObject::kConstructionPending))
            b->dequeue(node);
        for (NodeWatch* w = b->watches_; w; w = w->outer_)
            if (w->node_ == node)
                w->node_ = nullptr;
        if (b->pending_ == node) {
            b->pending_ = nullptr;
            b->pendingTraits_ = nullptr;
        }
        b->refused_.erase(node);
    }
    if (auto* o = static_cast<ScriptObject*>(node->scriptObject)) {
        node->scriptObject = nullptr;
        DisplayBinding* owner = nullptr;
        if (lookup(o, &owner))
            owner->nodes_.erase(o);
        if (!collectorAborted())
            o->decrementRef();
    }
}

void DisplayBinding::objectFinalized(DisplayObjectObject* object) {
    // Runs inside the collector's sweep: no script object is touched, and
    // the node is deleted later, outside it.
    auto it = nodes_.find(object);
    SObject* n = it->second;
    nodes_.erase(it);
    n->scriptObject = nullptr;
    // A frame-script pass no longer reaches it (it may be deleted before
    // the pass gets to it).
    for (LiveSet* l = liveSets_; l; l = l->outer)
        l->nodes.erase(n);
    if (ownsNode(n))
        doomed_.push_back(n);
}

// ---- Lookups --------------------------------------------------------------------------------------

ScriptObject* scriptObjectOf(PlayerAvmCore& core, SObject* node) {
    return DisplayBinding::of(core).scriptObjectFor(node);
}

ScriptObject* boundScriptObject(const SObject* node) {
    return node ? static_cast<ScriptObject*>(node->scriptObject) : nullptr;
}

SObject* nodeOf(ScriptObject* object) {
    if (!object)
        return nullptr;
    auto* core = static_cast<PlayerAvmCore*>(object->core());
    DisplayBinding* b = DisplayBinding::existing(*core);
    if (!b || !b->isDisplayObject(object))
        return nullptr;
    SObject* n = b->nodeFor(object);
    return n && n->scriptObject == object ? n : nullptr;
}

SObject* nodeOf(Atom value) { return nodeOf(isObject(value) ? AvmCore::atomToScriptObject(value) : nullptr); }

bool dispatchDisplayEvent(PlayerAvmCore& core, SObject* node, const char* type, bool bubbles, bool cancelable) {
    DisplayBinding& b = DisplayBinding::of(core);
    ScriptObject* target = b.scriptObjectFor(node);
    ClassClosure* eventClass = b.findClass("tevix.events.Event");
    if (!target || !eventClass)
        return true;
    Atom argv[4] = {eventClass->toAtom(), core.internStringUTF8(type)->toAtom(), bubbles ? trueAtom : falseAtom,
                    cancelable ? trueAtom : falseAtom};
    Atom event = eventClass->construct(3, argv);
    Atom args[1] = {event};
    return core.callPublicMethod(target, "dispatchEvent", 1, args) != falseAtom;
}

} // namespace coreplayer
