// The per-core half of the display binding: which nodes have script
// objects, the nodes the timeline placed that wait for theirs, the node the
// next constructed object binds to, and the collector root of the stage's
// tree. Private to the display glue; others use DisplayObjects.h.
#pragma once

#include "api/display/DisplayObjects.h"
#include "player/PlayerAvmCore.h"

#include "gc/GCRoot.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace coreplayer {

class DisplayList;
class ScriptThread;

class DisplayBinding : public DisplayScriptSide {
public:
    // stageRoot: the root of the stage's display list now (null when none).
    DisplayBinding(PlayerAvmCore& core, std::function<SObject*()> stageRoot);
    ~DisplayBinding() override;
    DisplayBinding(const DisplayBinding&) = delete;
    DisplayBinding& operator=(const DisplayBinding&) = delete;

    // The core's binding; one without a stage is made when it has none.
    static DisplayBinding& of(PlayerAvmCore& core);
    static DisplayBinding* existing(PlayerAvmCore& core);

    PlayerAvmCore& core() { return core_; }
    // The root of the stage's display list, the Stage object's node: its
    // children are the root movie's timeline root (the document object's
    // node, at depth 0) and what script adds to the stage.
    SObject* stageRoot() const { return stageRoot_ ? stageRoot_() : nullptr; }

    void bind(SObject* node, DisplayObjectObject* object);
    // The node bound to a script object of this binding, else null.
    SObject* nodeFor(const skarvel::ScriptObject* object) const;
    // The node bound to a script object of any live binding (and that
    // binding, when owner is given).
    static SObject* lookup(const skarvel::ScriptObject* object, DisplayBinding** owner);
    // The script object of a node, made when it has none.
    skarvel::ScriptObject* scriptObjectFor(SObject* node);
    // A node whose class cannot show it keeps no script object: it is
    // reported once, and forgotten when it goes.
    void refuse(SObject* node);
    // The node the constructor now running binds to, taken once.
    // The pending node, for an object whose instance traits are these.
    SObject* takePending(skarvel::Traits* traits);
    // The script class a node of no symbol class gets.
    skarvel::ClassClosure* classForNode(SObject* node);
    skarvel::ClassClosure* findClass(const char* qualifiedName);
    bool isDisplayObject(skarvel::ScriptObject* object);
    // Whether instances of the class are display objects.
    bool isDisplayClass(skarvel::ClassClosure* cls);
    // Re-queues both objects with the collector's marker after their tree
    // link changed (the incremental marker traces links through nodes).
    void linkChanged(skarvel::ScriptObject* a, skarvel::ScriptObject* b);
    // A node that waits in the construction queue no longer does.
    void forgetQueued(SObject* node);
    // Deletes the nodes whose owning script objects went.
    void flushDoomed();
    // The list whose broadcast lists the core's frame events use: the
    // stage's, else (a core without a stage) one of the binding's own.
    DisplayList& eventList();

    // DisplayScriptSide.
    void timelineObjectPlaced(SObject* node) override;
    void constructPlaced() override;
    void removing(SObject* node) override;
    void leaving(const std::vector<SObject*>& nodes, const std::function<void(SObject*)>& unlink) override;
    void prepareBinding(SObject* node, skarvel::Traits* traits) override {
        pending_ = node;
        pendingTraits_ = traits;
    }
    void timelineFrame(ScriptThread* timeline, int frame) override;
    void documentFrame(skarvel::ScriptObject* document, int frame) override { dueDocuments_.push_back({document, frame}); }
    void scriptClipFrame(skarvel::ScriptObject* clip) override { dueScriptClips_.push_back(clip); }
    void runTimelineFrameScripts() override;
    void movieGone(const ScriptPlayer* movie) override;
    void putPlacedInTreeOrder();
    void displayListGone(DisplayList* list) override;

    // From the destructor of a node (the hook) and the finalizer of a script object.
    static void nodeDestroyed(SObject* node);
    void objectFinalized(DisplayObjectObject* object);

    // A node that script may delete while it runs (a constructor or a
    // handler removing it from its timeline): node() reads null once it went.
    class NodeWatch {
    public:
        NodeWatch(DisplayBinding& binding, SObject* node);
        ~NodeWatch();
        NodeWatch(const NodeWatch&) = delete;
        NodeWatch& operator=(const NodeWatch&) = delete;
        SObject* node() const { return node_; }

    private:
        friend class DisplayBinding;
        DisplayBinding& binding_;
        SObject* node_;
        NodeWatch* outer_;
        bool marked_; // this watch set the node's kScriptWatched
    };

private:
    bool ownsNode(const SObject* node) const;
    // Takes a node out of the construction queue (its slot goes null, so a
    // pass walking the queue keeps its place) and clears its pending flag.
    void dequeue(SObject* node);
    // Builds the script object of one queued node and tells it it was added.
    void constructQueued(SObject* node, const SObject* timelineParent);
    // The bound clips whose frame scripts became due, taken from the lists.
    std::vector<SObject*> takeDueClips();

    PlayerAvmCore& core_;
    std::function<SObject*()> stageRoot_;
    SObject* pending_ = nullptr;
    skarvel::Traits* pendingTraits_ = nullptr;
    // DisplayObject's instance traits (kept alive by the player's block).
    skarvel::Traits* displayTraits_ = nullptr;
    std::unordered_map<const skarvel::ScriptObject*, SObject*> nodes_;
    // The construction queue. A node is in it exactly while its
    // kConstructionPending flag is set; queuedAt_ finds its slot. Taken and
    // dropped slots hold null until the pass that walks the queue ends.
    std::vector<SObject*> placed_;
    // Beside placed_: the parent each node had when its timeline placed it.
    // The node's name is that parent's property; a node script has since
    // moved elsewhere names nothing on its new parent. Only compared.
    std::vector<const SObject*> placedParents_;
    std::unordered_map<const SObject*, size_t> queuedAt_;
    NodeWatch* watches_ = nullptr;
    // Nodes whose class turned out not to be a display object.
    std::unordered_set<const SObject*> refused_;
    std::vector<SObject*> doomed_;
    struct DueScript {
        ScriptThread* timeline;
        int frame;
    };
    std::vector<DueScript> dueScripts_;
    // Taken by the next pass of frame scripts, before any script runs.
    std::vector<std::pair<skarvel::ScriptObject*, int>> dueDocuments_;
    // Not held: one collected meanwhile is no longer bound and is skipped.
    std::vector<skarvel::ScriptObject*> dueScriptClips_;
    // The nodes a frame-script pass has yet to reach, innermost pass first:
    // a node that goes leaves them.
    struct LiveSet {
        std::unordered_set<const SObject*> nodes;
        LiveSet* outer;
    };
    LiveSet* liveSets_ = nullptr;
    // Nodes a pass may delete as it goes: a node leaves its set only when
    // it is destroyed (its script object going does not count).
    struct WatchSet {
        std::unordered_set<const SObject*> nodes;
        WatchSet* outer;
    };
    WatchSet* watchSets_ = nullptr;
    TracedRoot root_;
    std::unique_ptr<DisplayList> ownEventList_;
};

// Marks the nearest script objects below a node (children with one, and
// the descendants of those without).
void markScriptObjectsBelow(QzGC::GC* gc, const SObject* node);

} // namespace coreplayer
