#pragma once
// The runtime side of the legacy script object model: the version context
// that selects conversion rules, the store of numbers, strings, interned
// names and objects, the value conversions and the calls of native and host
// functions. No bytecode runs here; natives and the player drive it.
//
// Memory: objects are reference counted by the words that live inside other
// objects (members, hooks, primitives) and by ScriptRoot holders; an object
// whose count drops to zero waits in the zero-count table until reap() frees
// it. collect() is the full collection: it finds what is reachable from the
// runtime's own roots, from ScriptRoot holders and from objects that are
// counted from outside the heap, frees the rest (cycles included) and sweeps
// the numbers and strings no live value names. Values that native code keeps
// in plain C++ variables are not counted: reap() and collect() run only at
// points where none are held (between frames), or those values are rooted.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avm1/ScriptAtom.h"
#include "avm1/ScriptObject.h"

namespace avm1 {

struct NativeCall {
    ScriptRuntime& rt;
    int selector = 0;
    ScriptAtom thisValue;
    std::span<const ScriptAtom> args;
    ScriptAtom result;
    bool constructing = false;
    size_t argc() const { return args.size(); }
    ScriptAtom arg(size_t i) const { return i < args.size() ? args[i] : ScriptAtom::undefined(); }
};
using NativeDispatch = void (*)(NativeCall&);

// Text forms of numbers and number parsing used by the conversions.
bool parseNumberText(std::string_view text, double& out, bool strict);
int32_t doubleToInt32(double x);
std::u16string numberText16(double x);

class ScriptRuntime;
class TimerManager;
class PlayerHost;

// Keeps a value alive across reap() and collect() while the holder exists
// (and counts an object value like a member would).
class ScriptRoot {
public:
    ScriptRoot(ScriptRuntime& rt, ScriptAtom v = ScriptAtom::undefined());
    ~ScriptRoot();
    ScriptRoot(const ScriptRoot&) = delete;
    ScriptRoot& operator=(const ScriptRoot&) = delete;
    ScriptAtom get() const { return value_; }
    void set(ScriptAtom v);

private:
    ScriptRuntime& rt_;
    ScriptAtom value_;
};

class ScriptRuntime {
public:
    // contentVersion: the SWF version of the running code; rootVersion: that
    // of the root movie (case rule). swf4Mode follows contentVersion <= 4.
    explicit ScriptRuntime(int contentVersion = 10, int rootVersion = -1);
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    int contentVersion() const { return contentVersion_; }
    int rootVersion() const { return rootVersion_; }
    bool swf4Mode() const { return contentVersion_ <= 4; }
    bool caseSensitive() const { return rootVersion_ >= 7; }
    void setVersions(int content, int root) { contentVersion_ = content; rootVersion_ = root; }

    bool scriptAborted = false;
    // Some prototype holds event handlers (clips may inherit them).
    bool inheritedHandlers = false;
    // The timeline whose code makes the current calls (null from the host);
    // a few natives of old content behave apart when called from one.
    const void* callingTimeline = nullptr;
    // How the running host function (standing for a script function) was
    // entered: 0 none, 1 a plain call, 2 a constructor call.
    int currentCallKind = 0;
    // The player's "useCodepage" option: text of SWF 6 content is escaped in
    // the system code page instead of UTF-8.
    bool useCodepage = false;
    // The player's clock in milliseconds; timers are due against it.
    double currentTimeMs = 0;
    TimerManager& timers();
    // An object the runtime keeps for its native classes under `key`, out
    // of content's reach (no member leads to it); made on first use, or
    // null with `make` false. It goes with the runtime.
    ScriptObject* privateObject(const std::string& key, bool make = true);
    // Objects are made the long way (the prototype stored as any member,
    // and a function's set twice), which the direct way must match member
    // for member; for the check that compares them.
    bool makeObjectsPlainly = false;
    // The player the natives work on (not owned; null without one).
    PlayerHost* player = nullptr;

    // Making values.
    ScriptAtom number(double d);
    ScriptAtom integer(int32_t n) { return ScriptAtom::fitsInt(n) ? ScriptAtom::int29(n) : number(n); }
    ScriptAtom string(std::u16string_view text);
    ScriptAtom string(std::string_view utf8);
    ScriptString* intern(std::u16string_view text);
    ScriptString* intern(std::string_view utf8);
    // The interned decimal name of an element index (cached for small ones).
    ScriptString* indexName(int32_t i);
    ScriptAtom name(std::string_view utf8) { return ScriptAtom::pointer(intern(utf8), AtomKind::Name); }
    ScriptAtom objectValue(ScriptObject* o) {
        return o ? ScriptAtom::pointer(o, AtomKind::Object) : ScriptAtom::undefined();
    }

    // Objects get Object.prototype (when installed) as their prototype.
    ScriptObject* newObject(uint8_t kind = ObjectKind::Plain);
    ScriptObject* newArray();
    ScriptObject* newHostFunction(HostFunction f);
    ScriptObject* newNativeFunction(int nativeClass, int selector);
    // A native getter/setter list put on the prototype of an object when the
    // object is constructed: for each name, getter selector g and setter
    // g + 1, not enumerated. A prototype takes one list only, the first
    // installed on it; false when the object has no prototype or its
    // prototype already holds a list.
    struct NativeProperty {
        const char* name;
        int getter;
    };
    bool installNativeProperties(ScriptObject* object, int nativeClass, std::span<const NativeProperty> list);
    // The same with the getters first, first + 2, ... in the order of the names.
    bool installNativeProperties(ScriptObject* object, int nativeClass, std::span<const char* const> names, int first);
    void registerNativeClass(int nativeClass, NativeDispatch d) { natives_[nativeClass] = d; }
    bool hasNativeClass(int nativeClass) const { return natives_.count(nativeClass) != 0; }

    ScriptObject* objectPrototype = nullptr;
    ScriptObject* functionPrototype = nullptr;
    ScriptObject* global = nullptr;
    // Prototypes of the wrappers that toScriptObject makes (null: Object.prototype).
    ScriptObject* numberPrototype = nullptr;
    ScriptObject* booleanPrototype = nullptr;
    ScriptObject* stringPrototype = nullptr;
    ScriptObject* arrayPrototype = nullptr;
    ScriptObject* datePrototype = nullptr;

    // Conversions (never fail: wrong kinds give NaN, 0, false or text).
    double toNumber(ScriptAtom v, bool undefinedIsNaN = false);
    int32_t toInt32(ScriptAtom v);
    bool toBoolean(ScriptAtom v);
    std::u16string toString16(ScriptAtom v);
    std::string toUtf8(ScriptAtom v);
    ScriptString* toName(ScriptAtom v); // null only for an empty result
    bool toPrimitive(ScriptAtom v, ScriptAtom& out, int hint);
    bool abstractEquals(ScriptAtom a, ScriptAtom b);
    // Objects stay, numbers, strings and booleans get their wrapper; null otherwise.
    ScriptObject* toScriptObject(ScriptAtom v);
    bool isCallable(ScriptAtom v) {
        ScriptObject* o = v.object();
        return o && o->hasNativeFunction();
    }

    // Member read with prototypes and getters (this stays the first object).
    ScriptAtom getMember(ScriptObject* o, ScriptString* name);
    ScriptAtom getMember(ScriptObject* o, std::string_view name) { return getMember(o, intern(name)); }
    ScriptVariable* setMember(ScriptObject* o, std::string_view name, ScriptAtom v, uint16_t flags = 0) {
        return o->setMember(intern(name), v, flags);
    }

    // Calls: undefined when the value is not callable.
    ScriptAtom call(ScriptAtom fn, ScriptAtom thisValue, std::span<const ScriptAtom> args,
                    bool constructing = false);
    // new fn(args): a fresh object with fn.prototype as its prototype and an
    // implicit "constructor"; a constructor that returns an object replaces
    // it, and a native one that clears its this value refuses (undefined).
    ScriptAtom construct(ScriptAtom fn, std::span<const ScriptAtom> args);
    // Makes o an object fn constructs: fn.prototype becomes its prototype,
    // "__constructor__" names fn, and with withConstructor an implicit
    // "constructor" does too.
    void prepareConstruction(ScriptObject* o, ScriptAtom fn, bool withConstructor);
    ScriptAtom callMethod(ScriptAtom target, ScriptString* method, std::span<const ScriptAtom> args,
                          bool* called = nullptr);

    // Memory (see the note at the top).
    void reap();
    void collect();
    size_t objectCount() const { return heap_.size(); }
    // Every live object (the runtime's object table), in no fixed order.
    const std::vector<ScriptObject*>& heapObjects() const { return heap_; }
    size_t zeroCountTableSize() const { return zctLive_; }
    size_t numberCount() const { return numbers_.size(); }
    size_t stringCount() const { return strings_.size(); } // interned names included
    // Objects, numbers and strings made since the last collect().
    size_t allocatedSinceCollect() const { return allocated_; }

    // Interned names the model needs.
    ScriptString *nProto, *nLength, *nResolve, *nToString, *nValueOf, *nPrototype, *nConstructor;

private:
    friend class ScriptObject;
    friend class ScriptRoot;
    struct alignas(8) NumberCell {
        double value;
        bool marked;
    };
    ScriptString* newString(std::u16string_view text);
    // A fresh object whose prototype is proto (none when null), with room
    // for capacity members.
    ScriptObject* newObjectWith(uint8_t kind, ScriptObject* proto, size_t capacity);
    // A fresh function object, Function.prototype (or Object.prototype before
    // there is one) as its prototype.
    ScriptObject* newFunctionObject();
    void enterZeroCountTable(ScriptObject* o);
    void leaveZeroCountTable(ScriptObject* o);
    void compactZeroCountTable();
    void destroyObject(ScriptObject* o);
    void forEachRoot(const std::function<void(ScriptAtom)>& f) const;

    int contentVersion_;
    int rootVersion_;
    std::vector<NumberCell*> numbers_;
    std::vector<ScriptString*> strings_;
    // Interned names (never collected): an open-addressing table of them by
    // text, a power of two of slots kept at most half full, and the blocks
    // they are made in, which go with the runtime.
    // The slot that holds the name of this text, or the empty one where it goes.
    size_t nameSlot(std::u16string_view text) const;
    void growNames();
    std::vector<ScriptString*> nameSlots_;
    size_t nameCount_ = 0;
    std::vector<std::unique_ptr<ScriptString[]>> nameBlocks_;
    size_t nameBlockUsed_ = 0;
    std::vector<ScriptString*> indexNames_;
    std::vector<ScriptObject*> heap_;
    // Objects are made in blocks of the runtime's; the room of the ones that
    // went is taken again first.
    void* objectRoom();
    void freeObject(ScriptObject* o);
    struct FreeRoom {
        FreeRoom* next;
    };
    std::vector<std::unique_ptr<unsigned char[]>> objectBlocks_;
    size_t objectBlockUsed_ = 0;
    FreeRoom* freeRooms_ = nullptr;
    std::vector<ScriptObject*> zct_; // null where an object left again
    size_t zctLive_ = 0;
    std::vector<ScriptRoot*> roots_;
    size_t allocated_ = 0;
    int callDepth_ = 0;
    std::unique_ptr<TimerManager> timers_;
    std::unordered_map<std::string, std::unique_ptr<ScriptRoot>> private_;
    bool tearingDown_ = false;
    bool constructionRefused_ = false;
    std::unordered_map<int, NativeDispatch> natives_;
};

// Installs Object, Function and their prototypes on a fresh global object.
void installObjectNatives(ScriptRuntime& rt);
// AsBroadcaster's broadcast: calls the named method of every object of
// self._listeners with args; true when one was called.
bool broadcastMessage(ScriptRuntime& rt, ScriptObject* self, ScriptString* name, std::span<const ScriptAtom> args);
// Installs Number and Boolean (after installObjectNatives).
void installWrapperNatives(ScriptRuntime& rt);
// Installs Math, isNaN and isFinite.
void installMathNatives(ScriptRuntime& rt);
// A class made of a native constructor and prototype methods: the
// constructor's "prototype" and the prototype's "constructor" link them, the
// methods are not enumerated, and the constructor goes on the global object.
struct NativeMethod {
    const char* name;
    int selector;
};
ScriptObject* installNativeClass(ScriptRuntime& rt, int nativeClass, NativeDispatch d, int ctorSelector,
                                 const char* globalName, std::span<const NativeMethod> methods,
                                 ScriptObject** ctorOut = nullptr);
// Calls f with each piece of a comma-separated name list, in order.
void forEachCommaPiece(std::u16string_view text, const std::function<void(std::u16string)>& f);
// Installs Array (after installObjectNatives).
void installArrayNatives(ScriptRuntime& rt);
// The slice rule: negative positions count from the end, both are clamped
// to the length and the end is raised to the start.
void clampSliceRange(int32_t& start, int32_t& end, int32_t length);
// Natives that copy every index of an array-like object refuse lengths past
// this, and text results longer than kMaxTextUnits are not made: the call
// leaves its result undefined instead of allocating without bound.
constexpr int32_t kMaxDenseElements = 1 << 24;
constexpr size_t kMaxTextUnits = size_t(1) << 28;
// Nested native and host calls beyond this give undefined.
constexpr int kMaxCallDepth = 256;
// Installs String (after installObjectNatives and installArrayNatives).
void installStringNatives(ScriptRuntime& rt);
// The substring rule: negative positions become 0, a start at or past the
// length empties the range, and a start after the end is swapped with it.
void clampSubstringRange(int32_t& start, int32_t& end, int32_t length);
// Installs escape, unescape, parseInt, parseFloat, ASSetPropFlags, ASnative
// and ASconstructor, and the conversion and text-case classes.
void installGlobalNatives(ScriptRuntime& rt);
// Integer parsing of the global functions: one optional sign then "0x";
// one optional sign then "0" and octal digits only; digits of a radix after
// leading blanks and a sign (NaN without a digit or for a radix outside 2..36).
bool hasHexPrefix(std::u16string_view t);
bool isOctalForm(std::u16string_view t);
double parseIntegerToNumber(std::u16string_view t, int32_t radix);
// The five characters XML gives names to, written as references.
std::u16string xmlEscapeText(std::u16string_view text);
// Installs Date.
void installDateNatives(ScriptRuntime& rt);
// Date helpers shared with other users of time values: the clip to the
// admissible range (NaN outside), the zone offset in minutes at a time
// (positive west of Greenwich) and the text form of a time in local time.
double timeClip(double t);
double timezoneOffsetMinutes(double t);
std::u16string dateToString(double t);
// Native class numbers.
constexpr int kObjectNatives = 101;
constexpr int kNumberNatives = 106;
constexpr int kBooleanNatives = 107;
constexpr int kMathNatives = 200;
constexpr int kArrayNatives = 252;
constexpr int kStringNatives = 251;
constexpr int kGlobalFunctionNatives = 100;
constexpr int kConversionNatives = 3;
constexpr int kTextCaseNatives = 102;
constexpr int kPropFlagsNatives = 1;
constexpr int kCallKindNatives = 2;
constexpr int kSetNativeNatives = 4;
constexpr int kDateNatives = 103;

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view text);

} // namespace avm1
