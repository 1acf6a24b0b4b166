/*
 * Lets native code add, remove, create and load children of a script container through the public
 * methods of the script classes. The work runs inside inMovie, so class names resolve in the
 * container movie's domain and errors are reported as that movie's. An error ends the guarded
 * block early, and the caller sees false or a null node instead of an exception. Results are
 * assigned at the end of a block, so a null node does not prove that nothing was added.
 */
#include "api/display/ContainerHelpers.h"

#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"

#include "vm/ClassClosure.h"
#include "vm/Exception.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <functional>

using namespace skarvel;

namespace coreplayer {

namespace {

PlayerAvmCore& coreOf(ScriptObject* o) { return *static_cast<PlayerAvmCore*>(o->core()); }

// The code context of the container's movie: its errors are that movie's.
int32_t contextOf(ScriptObject* container) { return coreOf(container).contextOfNode(nodeOf(container)); }

// The result tells whether `work` ran to its end; addNativeChild and removeNativeChild return it
// as their success.
bool inMovie(ScriptObject* container, const std::function<void()>& work) {
    return coreOf(container).guardedIn(contextOf(container), work);
}

// A null C string becomes script null, not an empty string.
Atom text(PlayerAvmCore& core, const char* s) { return s ? core.internStringUTF8(s)->toAtom() : nullObjectAtom; }

// `errorClass` `id` with one argument.
[[noreturn]] void throwWith(ScriptObject* container, const char* errorClass, int32_t id, const char* argument) {
    PlayerAvmCore& core = coreOf(container);
    ClassClosure* cls = DisplayBinding::of(core).findClass(errorClass);
    // Without the error class there is nothing to construct, so a plain TypeError stands in for
    // it.
    if (!cls)
        container->toplevel()->throwTypeError(1034);
    String* args[1] = {core.internStringUTF8(argument)};
    // Slot 0 holds the class and is not counted, which is why construct is given 2 for the message
    // and the id.
    Atom argv[3] = {cls->toAtom(), core.formatErrorMessageArgs(id, args, 1)->toAtom(), core.intToAtom(id)};
    core.throwAtom(cls->construct(2, argv));
}

// A class of the container movie's domain, constructed with the arguments;
// a name that is no class there is ReferenceError 1014.
ScriptObject* construct(ScriptObject* container, const char* className, int32_t argc = 0, Atom* args = nullptr) {
    PlayerAvmCore& core = coreOf(container);
    Atom cls = core.lookupDefinitionIn(contextOf(container), core.internStringUTF8(className), false);
    ClassClosure* closure = dynamic_cast<ClassClosure*>(AvmCore::atomToScriptObject(cls));
    if (!closure)
        throwWith(container, "ReferenceError", 1014, className);
    // One slot more than argc, for the class in front: with one argument the vector has two
    // entries and construct is still told 1.
    std::vector<Atom> argv(size_t(argc) + 1);
    argv[0] = cls;
    for (int32_t i = 0; i < argc; ++i)
        argv[size_t(i) + 1] = args[i];
    return AvmCore::atomToScriptObject(closure->construct(argc, argv.data()));
}

Atom call(ScriptObject* receiver, const char* method, std::initializer_list<Atom> args) {
    std::vector<Atom> argv(args);
    return coreOf(receiver).callPublicMethod(receiver, method, int32_t(argv.size()), argv.data());
}

// A null name leaves the object with the name it already has. Otherwise the public property is
// set, so the class's own setter and its errors apply.
void setName(ScriptObject* object, const char* name) {
    if (name)
        object->toplevel()->setPublicProperty(object->toAtom(), coreOf(object).internStringUTF8("name"),
                                              text(coreOf(object), name));
}

// The container's own addChild: its checks, events and errors.
void add(ScriptObject* container, ScriptObject* child) { call(container, "addChild", {child ? child->toAtom() : nullObjectAtom}); }

} // namespace

bool ContainerHelpers::addNativeChild(ScriptObject* container, ScriptObject* child) {
    // A null child is passed on as script null, leaving the container's addChild to decide what to
    // do with it.
    return container && inMovie(container, [&] { add(container, child); });
}

bool ContainerHelpers::removeNativeChild(ScriptObject* container, ScriptObject* child) {
    return container && inMovie(container, [&] { call(container, "removeChild", {child ? child->toAtom() : nullObjectAtom}); });
}

SObject* ContainerHelpers::createNativeChildByClassName(ScriptObject* container, const char* className,
                                                        const char* instanceName) {
    if (!container || !className)
        return nullptr;
    SObject* out = nullptr;
    inMovie(container, [&] {
        PlayerAvmCore& core = coreOf(container);
        ScriptObject* made = construct(container, className);
        // A class can be found and constructed and still be no display object. It then has no node
        // and ends as TypeError 2022, before anything is added.
        SObject* node = made ? nodeOf(made) : nullptr;
        if (!node)
            throwWith(container, "TypeError", 2022, className);
        // A clip made here does not play its timeline by itself.
        ClassClosure* clip = DisplayBinding::of(core).findClass("tevix.display.MovieClip");
        // The type test takes in subclasses of MovieClip, and the thread test skips clips that
        // have no timeline to stop.
        if (clip && node->thread && core.isType(made->toAtom(), clip->ivtable()->traits()))
            call(made, "stop", {});
        // Adding comes after the stop and before the naming, so listeners that run during the add
        // find the clip stopped but not yet carrying instanceName.
        add(container, made);
        setName(made, instanceName);
        // Set last: if the naming throws, the caller gets null although the child is already in
        // the container.
        out = node;
    });
    return out;
}

SObject* ContainerHelpers::createNativePlaceholder(ScriptObject* container, int32_t widthTwips, int32_t heightTwips) {
    if (!container)
        return nullptr;
    SObject* out = nullptr;
    inMovie(container, [&] {
        PlayerAvmCore& core = coreOf(container);
        ScriptObject* sprite = construct(container, "tevix.display.Sprite");
        ScriptObject* g = AvmCore::atomToScriptObject(
            sprite->toplevel()->getPublicProperty(sprite->toAtom(), core.internStringUTF8("graphics")));
        // Without a graphics object the sprite is dropped before it is added, and the caller gets
        // null.
        if (!g)
            return;
        // Alpha 100 is clamped to opaque by the drawing calls.
        const Atom white = core.intToAtom(0xFFFFFF), alpha = core.intToAtom(100);
        call(g, "beginFill", {white, alpha});
        call(g, "lineStyle", {core.intToAtom(0), white, alpha});
        // The drawing calls take pixels: 2000 by 1500 twips is drawn as 100 by 75. The shape is
        // complete before the sprite enters the container.
        call(g, "drawRect", {core.intToAtom(0), core.intToAtom(0), core.doubleToAtom(widthTwips / 20.0),
                             core.doubleToAtom(heightTwips / 20.0)});
        call(g, "endFill", {});
        add(container, sprite);
        out = nodeOf(sprite);
    });
    return out;
}

SObject* ContainerHelpers::loadNativeChild(ScriptObject* container, const char* url, const char* instanceName,
                                           bool checkPolicyFile) {
    if (!container)
        return nullptr;
    PlayerAvmCore& core = coreOf(container);
    SObject* out = nullptr;
    ScriptObject* loader = nullptr;
    ScriptObject* request = nullptr;
    ScriptObject* context = nullptr;
    inMovie(container, [&] {
        // Tested inside the guarded block so that a missing URL is reported as an error of the
        // container's movie, and the caller gets null.
        if (!url)
            throwWith(container, "TypeError", 2007, "url");
        Atom u = text(core, url);
        request = construct(container, "tevix.net.URLRequest", 1, &u);
        loader = construct(container, "tevix.display.Loader");
        setName(loader, instanceName);
        Atom domainClass =
            core.lookupDefinitionIn(contextOf(container), core.internStringUTF8("tevix.system.ApplicationDomain"), true);
        Atom current = container->toplevel()->getPublicProperty(domainClass, core.internStringUTF8("currentDomain"));
        // Built on top of the current domain, so the loaded content's classes get a domain of
        // their own instead of joining the current one.
        ScriptObject* domain = construct(container, "tevix.system.ApplicationDomain", 1, &current);
        Atom contextArgs[2] = {checkPolicyFile ? trueAtom : falseAtom, domain->toAtom()};
        context = construct(container, "tevix.system.LoaderContext", 2, contextArgs);
        add(container, loader);
        out = nodeOf(loader);
    });
    // As `out` is set last, a node here proves that loader, request and context were all made, and
    // the load call below may use them.
    if (!out)
        return nullptr;
    // A load that cannot start leaves the loader in place, empty.
    runDroppingScriptErrors(&core, [&] { call(loader, "load", {request->toAtom(), context->toAtom()}); });
    return out;
}

} // namespace coreplayer
