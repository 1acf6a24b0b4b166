// The binding between display script objects and the nodes of the display
// list. Every script display object is a DisplayObjectObject (or a native
// type derived from it) bound to at most one SObject; a node gets its script
// object on demand, of its symbol class when the movie names one, else of
// the class that fits its kind.
//
// Lifetime: a node holds a counted reference to its script object; the
// script objects of a tree mark each other (parent and children) and those
// of the stage's tree are marked from the binding, so a tree stays alive
// while script or the stage reaches any part of it. A node made by script
// and never placed (or taken out again) belongs to its script object and
// goes with it; a node the timeline removes leaves its script object
// unbound (reads then give the defaults of an object off the list).
#pragma once

#include "player/PlayerNatives.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;
class SObject;
class DisplayObjectObject;
class DisplayBinding;
class Matrix3DObject;
struct SRECT;

// Every event dispatcher: the script class's slots live in the object.
class EventDispatcherClass : public skarvel::ClassClosure {
public:
    explicit EventDispatcherClass(skarvel::VTable* cvtable);
};

class EventDispatcherObject : public skarvel::ScriptObject {
public:
    EventDispatcherObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate)
        : skarvel::ScriptObject(ivtable, delegate) {}
    EventDispatcherObjectSlots m_slots_EventDispatcherObject;
};

class DisplayObjectClass : public skarvel::ClassClosure {
public:
    explicit DisplayObjectClass(skarvel::VTable* cvtable);
};

class DisplayObjectObject : public EventDispatcherObject {
public:
    DisplayObjectObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~DisplayObjectObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    DisplayObjectObjectSlots m_slots_DisplayObjectObject;

    // The bound node, null when none (yet, or any more).
    SObject* node();

    // ---- Natives -----------------------------------------------------------
    // Called by the constructor of DisplayObject: takes the node the binding
    // is building a script object for, else makes a node for the class.
    void ctor();
    skarvel::ScriptObject* get_parent();
    skarvel::ScriptObject* get_parentUnchecked();
    skarvel::ScriptObject* get_topUnchecked();
    bool hasAncestor(skarvel::ScriptObject* d);
    skarvel::String* get_name();
    // False, and nothing changes, for an object the timeline placed (the
    // script throws); true when stored (or when unbound).
    bool storeName(skarvel::String* value);
    // Pixels; the node keeps twips. NaN leaves the value as it is.
    double get_x();
    void set_x(double value);
    double get_y();
    void set_y(double value);
    double get_scaleX();
    void set_scaleX(double value);
    double get_scaleY();
    void set_scaleY(double value);
    // Degrees in [-180, 180].
    double get_rotation();
    void set_rotation(double value);
    // The colour transform's alpha multiplier (in 1/256 steps).
    double get_alpha();
    void set_alpha(double value);
    bool get_visible();
    void set_visible(bool value);
    // The bounds in the parent's space; setting one scales the object.
    double get_width();
    void set_width(double value);
    double get_height();
    void set_height(double value);
    skarvel::ScriptObject* get_mask();
    void set_mask(DisplayObjectObject* value);
    // The node's blend mode number (1 normal ... 15 shader).
    int32_t get_blendCode();
    void set_blendCode(int32_t value);
    // A Point: (x, y) of the object's space in stage space (toGlobal) or
    // the reverse.
    skarvel::ScriptObject* mapPoint(double x, double y, bool toGlobal);
    // A Rectangle: the bounds of the subtree in target's space (null: its
    // own), strokes included when asked.
    skarvel::ScriptObject* boundsIn(DisplayObjectObject* target, bool strokes);
    bool hitPoint(double x, double y, bool shapeFlag);
    bool hitObject(DisplayObjectObject* other);
    // The code context of the movie the node lies in (-1: the root movie's),
    // or -2 when it lies in no movie (made by script, not yet placed).
    int32_t movieContext();
    // The script-visible child list of the node.
    int32_t childCount();
    // An Array of the script objects under the stage point (x, y pixels)
    // inside this object, back to front.
    skarvel::ScriptObject* objectsUnder(double x, double y);
    skarvel::ScriptObject* childAt(int32_t index);
    skarvel::ScriptObject* childNamed(skarvel::String* name);
    // -1 when not a child.
    int32_t childIndex(DisplayObjectObject* child);
    // Puts child at the index (taking it from its parent, which the caller
    // has already emptied of it or which is this object).
    void insertChild(DisplayObjectObject* child, int32_t index);
    void unlinkChild(DisplayObjectObject* child);
    void swapChildNodes(int32_t index1, int32_t index2);
    // One call of the drawing API (op: 0 clear, 1 beginFill(colour, alpha),
    // 2 endFill, 3 lineStyle(thickness, colour, alpha, miter), 4 moveTo,
    // 5 lineTo, 6 curveTo, 7 cubicCurveTo), coordinates in pixels.
    void drawOp(int32_t op, double a, double b, double c, double d, double e, double f);

    // The surface settings (see RenderSurfaces.h). readFilters: new script
    // filters, null when unbound; writeFilters answers 0, 1 for an element
    // that is not a filter, 2 for one that cannot run here (nothing changes
    // then).
    skarvel::Atom readFilters();
    int32_t writeFilters(skarvel::Atom value);
    bool get_cacheAsBitmap();
    void set_cacheAsBitmap(bool value);
    // 0xRRGGBB, -1 for none.
    double get_backgroundCode();
    void set_backgroundCode(double value);
    // A Rectangle in whole pixels, null when none.
    skarvel::ScriptObject* readScrollRect();
    void writeScrollRect(bool on, double x, double y, double width, double height);
    skarvel::ScriptObject* wholePixelRectangle(const SRECT& twips);
    // The nine-slice grid: a Rectangle in whole pixels (twips divided by 20,
    // truncated), null when none; on false clears it.
    skarvel::ScriptObject* readScale9Grid();
    bool writeScale9Grid(bool on, double x, double y, double width, double height);
    // Blend mode "shader" with the script Shader's program (its parameters'
    // values now); false, and nothing changes, when it cannot run. Null
    // shader: the blend shader goes.
    bool attachBlendShader(skarvel::Atom shaderAtom);
    // width (kPropWidth) or height (kPropHeight) of the bound node n.
    void setSize(SObject* n, int index, double value);
    // SObject::inputFlags; a change of mouseEnabled forgets the list's
    // pointer state so the next move hit-tests afresh.
    int32_t get_inputBits();
    void set_inputBits(int32_t value);
    int32_t get_tabSlot();
    void set_tabSlot(int32_t value);
    // -1 the stage's default, 0 off, 1 on.
    int32_t get_focusMode();
    void set_focusMode(int32_t value);

    // Transform's view of the node: matrix elements a, b, c, d, tx, ty (tx,
    // ty in pixels) and colour multipliers r, g, b, a then offsets, the
    // node's own or concatenated to the stage. Unbound: the identities.
    double matrixPart(bool concatenated, int32_t index);
    void setMatrixParts(double a, double b, double c, double d, double tx, double ty);
    double colorPart(bool concatenated, int32_t index);
    void setColorParts(double rm, double gm, double bm, double am, double ro, double go, double bo, double ao);
    // A Rectangle of the stage bounds in whole pixels.
    skarvel::ScriptObject* pixelRect();

    // ---- 3D (Geom3DGlue.cpp) ---------------------------------------------------
    // Property codes: 0 x, 1 y, 2 scaleX, 3 scaleY, 10 rotation, 22 z, 23 to
    // 25 rotationX to rotationZ, 26 scaleZ. Setting z, a rotation about
    // X, Y or Z or scaleZ makes the object 3D; so does code -1.
    double get3D(int32_t code);
    void set3D(int32_t code, double value);
    // The node's own 3D record (chain: it or an ancestor has one).
    bool is3DObject(bool chain);
    // Element i of the node's 3D matrix in rawData order, translation in
    // pixels; concatenated: the matrix to the stage before the perspective.
    double matrix3DPart(bool concatenated, int32_t i);
    void take3DMatrix(Matrix3DObject* m);
    void drop3DMatrix();
    // The node's own perspective projection: 0 field of view (radians),
    // 1 and 2 the centre (pixels), 3 half the stage's width (pixels).
    bool hasProjection();
    double projectionPart(int32_t k);
    void setProjection(double fieldOfView, double centreX, double centreY);
    // on: made (centred on the stage) when missing; off: removed.
    void makeProjection(bool on);
    // A copy of the source's own projection record, or none when it has none.
    void copyProjection(DisplayObjectObject* from);
    // Component k (0 x, 1 y) on the stage (pixels) of a local 3D point, NaN
    // where it shows nowhere; and of the local point of the plane z = 0
    // under a stage point.
    double localToStagePart(double x, double y, double z, int32_t k);
    double stageToPlanePart(double x, double y, int32_t k);

    // No fields: the slots of script classes below follow the native object,
    // and per-object native state hangs on the node (SObject).
};

// The native halves of the interactive and container classes; they add no
// fields, so that other native display types may derive from either.
class InteractiveObjectObject : public DisplayObjectObject {
public:
    using DisplayObjectObject::DisplayObjectObject;
};

class ContainerObject : public InteractiveObjectObject {
public:
    using InteractiveObjectObject::InteractiveObjectObject;
};

// Drops the blend shader the object gave its node (DisplaySurfaces.cpp).
void releaseBlendShader(const DisplayObjectObject* object);

// InvalidSWFError 2136 naming the movie at `url`: a class bound to a
// character its instances cannot show.
[[noreturn]] void throwInvalidSwf(PlayerAvmCore& core, skarvel::ScriptObject* object, const std::string& url);

// Makes the node of a script-constructed object whose class is (or extends)
// the registered one; the nearest registered class wins. The node is fresh
// (no parent); the binding sets kCreatedByScript and binds it.
using ScriptNodeMaker = SObject* (*)(PlayerAvmCore& core, DisplayObjectObject* object);
// qualifiedName: "tevix.text.TextField". Registration is process-wide and
// done once at start (before any script runs); a later one for the same
// class replaces the earlier.
void registerScriptNodeMaker(const char* qualifiedName, ScriptNodeMaker maker);
// The script class of a timeline node of a character kind (SObject::Kind)
// without a symbol class; the defaults: sprites and movie roots MovieClip,
// shapes and morph shapes Shape, and the registered ones. A missing class
// falls back to InteractiveObject for buttons and text, else DisplayObject.
void registerKindClass(int32_t kind, const char* qualifiedName);

// The node's script object: its bound one, else one made now (null when no
// script runs for the node's player or the construction failed). Making
// one runs the class's constructor (a symbol class's own code), so call it
// only where script may run.
skarvel::ScriptObject* scriptObjectOf(PlayerAvmCore& core, SObject* node);
// The bound script object, never made; null when none.
skarvel::ScriptObject* boundScriptObject(const SObject* node);
// The node of a display script object; null for any other value and for a
// display object whose node is gone.
SObject* nodeOf(skarvel::Atom value);
SObject* nodeOf(skarvel::ScriptObject* object);

// Dispatches a new tevix.events.Event(type, bubbles, cancelable) at the
// node's script object (made on demand), through the event flow of its
// parents. False when a listener prevented the default. Script errors are
// the caller's (call inside a guarded entry from native code outside
// script).
bool dispatchDisplayEvent(PlayerAvmCore& core, SObject* node, const char* type, bool bubbles,
                          bool cancelable = false);

// Point and object hit tests of shapes, supplied by the input side; unset
// ones make hitTestPoint with shapeFlag answer by the bounds test.
struct DisplayHitTests {
    // x, y in stage pixels.
    bool (*shapeHitTestPoint)(SObject* node, double x, double y) = nullptr;
    // Every shown object inside container (itself included) whose shape
    // holds the stage point, back to front; nothing when it hangs in no list.
    void (*objectsUnderPoint)(SObject* container, double x, double y, std::vector<SObject*>& out) = nullptr;
};
DisplayHitTests& displayHitTests();

} // namespace coreplayer

// The stage's layout word of the player running the script (scale mode and
// alignment bits, StageLayout.h): flags >= 0 stores its low byte; answers
// the word, -1 when no player shows the stage.
int32_t player_stageLayout(skarvel::MethodEnv* env, int32_t flags);

// The broadcast lists of the stage's display list (DisplayList::EventList
// numbers): an object joins once (render registrations are counted from
// version 10 on), leaves, and the live members in order as a new Array.
void player_addEventObject(skarvel::MethodEnv* env, skarvel::Atom object, int32_t list);
void player_removeEventObject(skarvel::MethodEnv* env, skarvel::Atom object, int32_t list);
void player_dropEventObject(skarvel::MethodEnv* env, skarvel::Atom object, int32_t list);
skarvel::ScriptObject* player_eventObjects(skarvel::MethodEnv* env, int32_t list);
