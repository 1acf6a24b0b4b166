#pragma once
// One placed display object: a node of a display list's tree. Rare state sits
// in SObjectAuxiliaryData, shared with a process-wide default record until the
// first write, so that the common node stays small.
//
// Ownership: a parent owns its children (destroyChildren deletes them); the
// display list owns its root. Nodes are used on the player thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/movie/ChildOrder.h"
#include "player/movie/TimelineSoundMix.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"
#include "render/raster/Matrix4x4.h"

namespace coreplayer {

struct CharacterDef;
class DisplayHost;
class DisplayList;
class RasterTarget;
class RBlendShader;
class SObject;
class ScriptThread;
struct REdge;
struct RColor;
class GraphicsCommands;
struct Scale9Mapping;
struct DrawTransformState;

// The float matrix and flag word of a cacheAsBitmapMatrix.
struct CacheAsBitmapMatrix {
    MATRIX matrix;
    uint32_t flags;
    // Not registered with the display list (its cached bitmap is then
    // refreshed only when the draw finds it stale).
    static constexpr uint32_t kNoRegister = 1u;
    // The cached bitmap must be rendered again before it is drawn.
    static constexpr uint32_t kDue = 2u;
};

// Held by objects that later subsystems hang on a node (text engine, bitmaps,
// video, projections); declared here so that the record keeps its shape.
struct SObjectOpaque;

// A pixel source shown through an object (a camera, a video decoder's
// output); told when an object takes it and when it lets it go.
struct SObjectPixelSource {
    virtual ~SObjectPixelSource() = default;
    virtual void attachedTo(SObject* object) = 0;
    virtual void detachedFrom(SObject* object) = 0;
};

// Names of blend modes 1 to 15; null for any other number.
const char* blendModeName(int mode);
// A blend-mode name or a number in its text form; -1 when it is neither.
int parseBlendMode(std::string_view text);

// Rectangle helpers of the display code. Both leave an empty rectangle alone
// and make one that inverts empty.
void rectInset(SRECT& r, int32_t n);
void rectOutset(SRECT& r, int32_t n);
// A float rectangle whose coordinates are all kFloatRectEmpty takes the first
// point as its whole extent.
constexpr float kFloatRectEmpty = 134217728.0f;
void floatRectAddPoint(FloatRect& r, float x, float y);
// Each coordinate rounded to the nearest integer, halves to even.
SRECT rectFromFloatRect(const FloatRect& r);
// Degrees in 16.16 of the angle of (x, y); 0 for the origin.
int32_t fixedAtan2Degrees(double y, double x);

// Flags word and all eight values.
inline bool sameColorTransform(const ColorTransform& x, const ColorTransform& y)
{
    return x.flags == y.flags && x.aMul == y.aMul && x.aAdd == y.aAdd && x.rMul == y.rMul && x.rAdd == y.rAdd &&
           x.gMul == y.gMul && x.gAdd == y.gAdd && x.bMul == y.bMul && x.bAdd == y.bAdd;
}

// State a node of a text kind owns (the text field model and its
// drawing); released with the node.
struct SObjectTextState {
    virtual ~SObjectTextState() = default;
};

// What a Bitmap display object shows (the pixels and how they are drawn);
// the bitmap glue owns the type, released with the node.
struct SObjectBitmapState {
    virtual ~SObjectBitmapState() = default;
};

// What a video object shows (its decoder or picture source); the video
// display owns the type, released with the node.
struct SObjectVideoState {
    virtual ~SObjectVideoState() = default;
};

// The 3D transform of a display object: a 4x4 matrix for row vectors whose
// translation is in twips, and the rotations (degrees) and scales the 3D
// properties read, cached from a decomposition while cacheValid is set.
struct SObjectTransform3D {
    Matrix4x4 matrix{};
    double rotation[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    bool cacheValid = false;
};

// A display object's own perspective projection: field of view (radians)
// and projection centre in stage pixels.
struct SObjectProjection {
    double fieldOfView = 0.9599310885968813; // 55 degrees
    double centreX = 250;
    double centreY = 250;
    // The stage size (pixels) the focal length is measured over; 0: the
    // stage's visible size.
    double viewWidth = 0;
    double viewHeight = 0;
};

struct SObjectAuxiliaryData {
    SObject* childMarker = nullptr;
    SObject* maskPartner = nullptr;
    SObjectOpaque* videoBitmap = nullptr;
    SObjectOpaque* textRenderSettings = nullptr;
    char* dropTargetPath = nullptr; // owned by the caller of setDropTargetPath
    void* dropTarget = nullptr;
    SObjectOpaque* textEditor = nullptr;
    SObjectOpaque* textSelection = nullptr;
    RasterTarget* cacheSurface = nullptr; // counted
    CacheAsBitmapMatrix* cacheAsBitmapMatrix = nullptr; // owned
    SObjectOpaque* perspectiveProjection = nullptr;
    void* matrix3DObject = nullptr;
    std::unique_ptr<SObjectTransform3D> transform3D; // set: the object is 3D
    std::unique_ptr<SObjectProjection> projection;
    int32_t tabIndex = -1;
    GraphicsCommands* graphics = nullptr; // owned
    ColorTransform colorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    SRECT scale9Grid{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    void* videoStream = nullptr;
    SObjectPixelSource* pixelSource = nullptr; // attached, not owned
    uint16_t lastVideoFrame = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = 1;
    uint16_t ratio = 0;
    int32_t focusFlags = 2; // bits 0-1 focus rectangle (2: the stage's), bit 3 a script flag
    RBlendShader* blendShader = nullptr; // blend mode 15's; held by its setter, not owned
    // The sound mix of a sprite made by script (a timeline keeps its own);
    // the mixer reads it on its walk up from a sounding timeline.
    TimelineSoundMix soundMix;

    virtual ~SObjectAuxiliaryData();

    // The shared record every node starts with; never written.
    static const SObjectAuxiliaryData& sharedDefault();
};

class SObject {
public:
    enum Flag : uint32_t {
        kChanged = 1u << 0,
        kChildChanged = 1u << 1,
        kScriptTransformed = 1u << 2,
        kDrawn = 1u << 3,
        kVisible = 1u << 4,
        kInitialised = 1u << 5,
        kInitRunning = 1u << 6,
        kLockRoot = 1u << 7,
        kDragLockCenter = 1u << 8,
        kIsMask = 1u << 9,
        kCreatedByScript = 1u << 10,
        kChildListStale = 1u << 11,
        kVisibilityPlaced = 1u << 12,
        kButtonStateShift = 13,
        kButtonStateMask = 7u << 13,
        kCollectMark = 1u << 16,
        kRemoved = 1u << 17,
        kSurfaceChanged = 1u << 18,
        kAutoNamed = 1u << 19,
        kMoved = 1u << 20,
        kOwnsCharacter = 1u << 21,
        kLoadedMovieRoot = 1u << 22,
        kChangedThisFrame = 1u << 23,
        kEdgesOnly = 1u << 24,
        kWeakScriptObject = 1u << 25,
        kScriptWatched = 1u << 26, // script that may delete it runs: the hook hears its end
        kBitmapChanged = 1u << 27,
        kRemoving = 1u << 28,
        kMaskChanged = 1u << 29,
        kConstructionPending = 1u << 30,
        kScriptTimeline = 1u << 31,
    };
    // Change values of markChanged.
    static constexpr uint32_t kChangeGeneral = 1;
    static constexpr uint32_t kChangePosition = 0x100000;
    static constexpr uint32_t kChangeBitmap = 0x8000000;
    static constexpr uint32_t kChangeMask = 0x20000001;
    // Depth of children placed or moved by display-object script.
    static constexpr int32_t kScriptDepth = -61440;
    // Depths above this survive a timeline rewind.
    static constexpr int32_t kMaxTimelineDepth = 16383;

    // Character kinds (copied into characterKind).
    enum Kind : int32_t {
        kNoCharacter = -1, kShape = 0, kBitmap = 1, kButton = 2, kFont = 3, kStaticText = 4, kSound = 5,
        kSprite = 6, kMorphShape = 7, kEditText = 9, kVideo = 10, kBitmapImage = 12, kBinaryData = 13,
        kTextLine = 14, kAlias = 96, kLoadedMovie = 97, kTimelineRoot = 98,
    };

    SObject();
    virtual ~SObject();
    // Nodes alive in the process.
    static int64_t liveCount() { return liveCount_.load(std::memory_order_relaxed); }
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;

    // Reported to the collector once nodes are collected; kept in slot order.
    virtual void getCharacterBounds(bool withStrokes, SRECT& out) const;
    virtual void getExtraBounds(SRECT& /*out*/) const {}
    // Device bounds of the character under a matrix, strokes included.
    virtual void boundsUnderMatrix(const MATRIX& m, SRECT& out) const;

    // ---- tree --------------------------------------------------------------
    int32_t characterKind = kNoCharacter;
    SObject* parent = nullptr;
    SObject* nextSibling = nullptr;
    SObject* firstChild = nullptr;
    std::string name;      // valid when hasName
    bool hasName = false;  // false: "no name"
    CharacterDef* character = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    // The children script sees (rebuilt when childListStale is set).
    std::unique_ptr<ChildOrder> scriptChildren;
    int32_t scriptChildCount = 0;
    bool scriptChildrenByDepth = false; // that list's depths never decrease
    // Where the node sits in its parent's ChildOrder (that class's to keep).
    int32_t childOrderSlot = -1;
    MATRIX matrix{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0};
    REdge* edges = nullptr;
    RColor* colors = nullptr;
    REdge* extraEdges = nullptr;
    RColor* extraColor = nullptr;
    double rotation = 0;
    int32_t xAxisAngle = 0;
    int32_t yAxisAngle = 0;
    double xScale = 100.0;
    double yScale = 100.0;
    SRECT bounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    ScriptThread* thread = nullptr;
    // The node counts among the users of `thread` (setThread and
    // dropThread keep the count).
    bool threadCounted = false;
    RasterTarget* surface = nullptr; // counted
    void* scriptObject = nullptr;    // bound script object (none until the script side binds one)
    std::unique_ptr<SObjectTextState> textState; // text fields: created on first use
    std::unique_ptr<SObjectBitmapState> bitmapState; // Bitmap objects: set by the bitmap glue
    std::unique_ptr<SObjectVideoState> videoState; // video objects: set by the video display
    // Called by the destructor of a node that has a script object, waits
    // for one (kConstructionPending) or is watched (kScriptWatched), before
    // anything else goes; set by the script side.
    static void (*scriptUnbindHook)(SObject* node);
    // Called by every destructor once a legacy script side exists (it keeps
    // the objects of nodes in its own table); set by that side.
    static void (*legacyUnbindHook)(SObject* node);
    // Pointer and tab-order flags the script side keeps here so that hit
    // tests and the tab order need not reach the script object:
    // mouseEnabled, mouseChildren, buttonMode, doubleClickEnabled,
    // useHandCursor, tabEnabled as set by script (on or off; neither: never
    // set) and tabChildren cleared. 128 is the soft keyboard's.
    enum InputFlag : uint16_t {
        kMouseEnabled = 1, kMouseChildren = 2, kButtonMode = 4, kDoubleClickEnabled = 8, kUseHandCursor = 16,
        kTabEnabledOn = 32, kTabEnabledOff = 64, kTabChildrenOff = 256,
    };
    uint16_t inputFlags = kMouseEnabled | kMouseChildren | kUseHandCursor;
    // A timeline shape's drawing starts as its character's and script adds
    // to it; once script clears (or replaces) it, only its commands show.
    bool characterCleared = false;

    // The display list this node's tree belongs to (its root's), or null.
    DisplayList* displayList = nullptr;
    // The host that made this node's timeline and keeps it: told when the
    // node goes, on a list or off it, so that the timeline goes with it.
    DisplayHost* timelineOwner = nullptr;
    // Character facts the placement resolved (the movie's SWF version, the
    // character's bounds); the node never reads CharacterDef itself.
    int32_t swfVersion = 17;
    // Stroke flags of a DefineShape4 shape (bit 0 scaling, bit 1 non-scaling).
    uint8_t strokeFlags = 0;
    SRECT shapeBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SRECT edgeBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};

    bool has(uint32_t bits) const { return (flags & bits) != 0; }
    void setFlag(uint32_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
    int buttonState() const { return static_cast<int>((flags & kButtonStateMask) >> kButtonStateShift); }
    void setButtonState(int s) { flags = (flags & ~kButtonStateMask) | ((static_cast<uint32_t>(s) & 7u) << kButtonStateShift); }

    // ---- 3D (Display3D.cpp) --------------------------------------------------
    // The 3D record, null for a 2D object.
    SObjectTransform3D* transform3D() const { return aux().transform3D.get(); }
    bool is3D() const { return aux().transform3D != nullptr; }
    // Makes the object 3D from its 2D matrix (z scale 1); the record.
    SObjectTransform3D& ensure3D();
    // Stores a 3D matrix (translation in twips) and flattens it into the
    // 2D matrix the 2D paths read.
    void set3DMatrix(const Matrix4x4& m);
    // Back to 2D: the record goes, the 2D matrix stays the flattened one.
    void drop3D();
    SObjectProjection* ownProjection() const { return aux().projection.get(); }
    SObjectProjection& ensureProjection();
    void dropProjection();

    void setCharacter(CharacterDef* def, int32_t kind);
    void setName(const char* text);
    // Stores the matrix. Objects other than timelines of SWF 8 and older
    // movies also take their rotation, axis angles and scales from it, a
    // mirrored matrix giving a negative yScale.
    void setMatrix(const MATRIX& m);
    // Refreshes the cached scales and angles from the matrix after a
    // placement, in the precision of the player's matrices.
    void updateTransformCache();
    // Script's scale, size and rotation properties by their property index;
    // the matrix is rebuilt from the cached values.
    enum TransformProperty : int { kPropXScale = 2, kPropYScale = 3, kPropWidth = 8, kPropHeight = 9, kPropRotation = 10 };
    void setTransformProperty(int index, double value);
    // The timeline whose scripts serve this object, or null.
    ScriptThread* getTargetThread() const;
    void setThread(ScriptThread* t, bool scriptMovie);
    // No timeline any more (flags unchanged).
    void dropThread();
    // The version of the movie that owns the node, which its version-gated
    // behaviour follows: the movie of its character (timeline placements,
    // a movie's root) or the movie whose code made it; 17 when none is known.
    int getSWFVersion() const { return swfVersion; }

    // ---- auxiliary record --------------------------------------------------
    // The sound mix of a sprite made by script (identity until set).
    const TimelineSoundMix& scriptSoundMix() const { return aux().soundMix; }
    void setScriptSoundMix(const TimelineSoundMix& m);
    const SObjectAuxiliaryData& aux() const;
    bool hasPrivateAux() const { return auxWord_ > 1 && (auxWord_ & 1) == 0; }

    void setChildMarker(SObject* o);
    void setMaskPartner(SObject* o);
    void setDropTargetPath(char* text);
    void setCacheSurface(RasterTarget* s);
    void setCacheAsBitmapMatrix(const MATRIX* m);
    // The cacheAsBitmapMatrix record when it decides how the object is
    // cached: cacheAsBitmap is on, the object is not used as a mask and it
    // is not 3D; else null.
    CacheAsBitmapMatrix* getCachedBitmap() const;
    // That record's matrix (float), or null.
    const MATRIX* getCacheAsBitmapMatrix() const;
    // The object takes ownership; the old list is deleted.
    void setGraphics(GraphicsCommands* g);
    // The object's command list, made on first use.
    GraphicsCommands* getGraphics();
    void setLastVideoFrame(uint16_t n);
    void setClipDepth(uint16_t d);
    void setBlendMode(uint8_t m);
    void setRatio(uint16_t r);
    void setTabIndex(int32_t i);
    void clearTabIndex() { setTabIndex(-1); }
    void setBlendShader(RBlendShader* shader);
    void setTextRenderSettings(SObjectOpaque* settings);
    void setAttachedStream(void* stream);
    void setAuxFlag3(bool on);
    bool auxFlag3() const { return (aux().focusFlags & 8) != 0; }
    // Detaches the old source and attaches the new one.
    void setPixelSource(SObjectPixelSource* source);
    // Its own grid, or for a shape or morph shape its parent's.
    bool hasScale9Grid() const;
    // Script's blend-mode property: a name or a number; false (nothing
    // stored) when it is neither. Marks the object when the mode changes.
    bool setBlendModeValue(std::string_view value);
    const char* getBlendModeValue() const { return blendModeName(aux().blendMode); }
    // -1 stage default, 0 off, 1 on.
    void setFocusRect(int mode);
    int focusRect() const;
    void setScale9Grid(const SRECT& r);
    // Returns true when the stored transform changed (the caller marks).
    bool setColorTransform(const ColorTransform& ct);

    // ---- changes -----------------------------------------------------------
    uint32_t markChanged(uint32_t changeBits);
    void propagateChildChanged();
    void invalidateChildList() { flags |= kChildListStale; scriptChildCount = 0; }
    // The script-visible child list, rebuilt from the chain when stale.
    const ChildOrder& rebuildChildList();
    // The script child list when it is current, else null.
    ChildOrder* currentChildList() const;
    // A child just linked in last joins a current list.
    void appendToChildList(SObject* child) { insertIntoChildList(scriptChildren->size(), child); }
    // A child just linked in at index i of the chain joins a current list;
    // one just unlinked from index i leaves it. Either keeps the list
    // current, where invalidating it would make the next script call
    // rebuild it.
    void insertIntoChildList(size_t i, SObject* child);
    void eraseFromChildList(size_t i);
    // That list when it is current and ordered by depth (a depth is then
    // found by binary search), else null.
    ChildOrder* childrenByDepth() const;
    // The link that holds the child at index i of a current list (the
    // first-child link, or the previous child's next link).
    SObject** childSlotAt(size_t i) { return i == 0 ? &firstChild : &scriptChildren->at(i - 1)->nextSibling; }
    // Makes m the mask of this object (or none); false when m is the
    // object itself, which changes nothing.
    bool setMask(SObject* m);

    // ---- render data -------------------------------------------------------
    void freeEdges();
    void freeExtraEdges();
    void freeRenderData();
    void freeRenderDataTree();

    // ---- children ----------------------------------------------------------
    // Deletes every child (depth first).
    void destroyChildren();
    // Child at exactly this depth, or null.
    SObject* childAtDepth(int32_t d) const;
    // True when o is this object or one of its descendants.
    bool contains(const SObject* o) const;
    // A legacy clip (a sprite or loaded-movie root with its own timeline)
    // whose clip-action records hear a button event.
    bool hasButtonClipEvents() const;
    // The top of the object's tree (the object itself without a parent).
    // Cached per node: a deep tree grown one leaf at a time asks it in
    // constant time, however deep the leaf.
    SObject* treeTop() const;
    // Every change of a parent link goes through here, so that the cached
    // tops stay true: moving a node with children makes every cached top
    // doubtful, moving a leaf only its own.
    void setParent(SObject* p)
    {
        linksChanging();
        parent = p;
        if (p && surfacesDoubtful_)
            p->noteSurfacesDoubtful();
    }
    // The nearest movie root at or above the object (a node whose timeline
    // has it as its root object), or null; cached like treeTop.
    const SObject* movieRoot() const;
    bool isMovieRoot() const;
    // A timeline took another root object: every cached answer is doubtful.
    static void noteTreeChanged() { ++treeGeneration_; }
    // Sets the display list of this subtree. A subtree already of that list
    // whose surfaces follow from its parent's is left as it is: adding a
    // deep off-stage tree under another off-stage node costs the same as
    // adding a leaf, and joining a list walks the subtree once.
    void attachTreeTo(DisplayList* list);
    // The object's surface or own surface changed outside attachTreeTo:
    // the surfaces below it may no longer follow from it, and the next
    // attach walks there.
    void noteSurfacesDoubtful();

    // Moves a removed AVM1 clip to depth -(depth + 1) among its parent's
    // children, where it waits for its unload work.
    static void moveToUnloadDepth(SObject* parent, SObject* o);
    // Whether a clip waiting at its unload depth may go now: no object of
    // its subtree still waits for its script construction.
    static bool canUnloadNow(const SObject* o);
    // Adds the drawn area of the subtree to its surface's dirty region.
    static void invalidateTree(SObject* o);
    // Exchanges the objects at depth a of A and depth b of B (or moves the
    // one at a to b); returns B.
    static SObject* exchangeDepths(SObject* A, int32_t a, SObject* B, int32_t b);

    // ---- transforms and bounds ---------------------------------------------
    // The anti-aliasing factor of the object's list (2 on none).
    int32_t antialiasFactor() const;
    bool useFloatMatrices() const;
    // Identity, then the ancestors' chain to device space; false without a
    // parent or when the chain is broken.
    bool getParentTransform(DrawTransformState& out, bool stageScale) const;
    // Builds this object's local-to-device transform into t (whose matrix
    // enters as the part below this object). As an ancestor, an object's
    // scrollRect moves what lies below it; ownSurface false leaves this
    // object's own out (the transform of the object itself, not of its
    // children).
    bool appendAncestorTransform(DrawTransformState& t, bool stageScale, bool ownSurface = true) const;
    // Local twips to device twips (device units times 20 over the factor).
    void getConcatenatedMatrix(MATRIX& out, bool toStage, bool stageScale = false) const;
    void getConcatenatedColorTransform(ColorTransform& out) const;
    // Bounds of the object and its subtree under parentMatrix (identity: the
    // object's own space).
    void getTreeBounds(const MATRIX& parentMatrix, SRECT& out, bool identity, bool strokeOff, bool parentSpace) const;
    // The matrix from parent space to device space that device bounds use;
    // the same for all siblings, so a pass over many children computes it
    // once and hands it to getTreeBounds.
    void getParentToRootMatrix(MATRIX& out) const;
    // Parent space (toRoot false) or device space (toRoot true).
    void getTransformedBounds(SRECT& out, bool toRoot, bool strokeOff) const;
    // Bounds in whole device pixels.
    void getPixelBounds(SRECT& out, bool stageScale = false) const;

private:
    SObjectAuxiliaryData& writableAux();
    // The matrix from the cached rotation, skew and scales (tx, ty kept).
    void rebuildMatrixFromCache();

    // Tagged: bit 0 set means the shared default record.
    uintptr_t auxWord_;
    // treeTop's cache: the top, the parent it was found through and the
    // generation of the tree links it holds for.
    mutable SObject* topCache_ = nullptr;
    mutable const SObject* topParent_ = nullptr;
    mutable uint64_t topGeneration_ = 0;
    // movieRoot's, the same way.
    mutable const SObject* rootCache_ = nullptr;
    mutable const SObject* rootParent_ = nullptr;
    mutable uint64_t rootGeneration_ = 0;
    void linksChanging()
    {
        if (firstChild)
            ++treeGeneration_;
        else
            topGeneration_ = rootGeneration_ = 0;
    }
    // Something in this subtree may not be what attachTreeTo would make of
    // it (set on every ancestor of such a node, up to the top).
    bool surfacesDoubtful_ = false;
    // Takes the list and the surface its parent gives it; true when
    // either changed.
    bool attachNodeTo(DisplayList* list);
    static inline uint64_t treeGeneration_ = 1;
    static inline std::atomic<int64_t> liveCount_{0};
};

// Visits a subtree in pre-order, children in their order, with a stack of
// its own: a tree as deep as content makes it costs no native stack.
// visit(node) answers whether to go on below that node. The walk reads each
// node's children when it leaves the node, so visit may not unlink nodes.
template <typename Node, typename Visit>
void walkSubtree(Node* root, Visit&& visit)
{
    std::vector<Node*> todo{root};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (!visit(n))
            continue;
        const size_t first = todo.size();
        for (Node* c = n->firstChild; c; c = c->nextSibling)
            todo.push_back(c);
        for (size_t i = first, j = todo.size(); i + 1 < j; ++i, --j)
            std::swap(todo[i], todo[j - 1]);
    }
}

} // namespace coreplayer
