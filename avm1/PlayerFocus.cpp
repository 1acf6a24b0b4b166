// The side's keyboard focus for the Selection natives: the focused field's
// selection, the path of the focus, and moving the focus to what a target
// or a variable path names (the rules differ from SWF 6 on).

#include <string>
#include <vector>

#include "avm1/DisplayProperties.h"
#include "avm1/PlayerScriptSide.h"
#include "player/movie/ClipActions.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

// The three kinds that own a timeline scripts can address; focus rules treat them alike.
bool isClip(const SObject& o) {
    return o.characterKind == SObject::kSprite || o.characterKind == SObject::kLoadedMovie ||
           o.characterKind == SObject::kTimelineRoot;
}

// The handlers that make a clip behave as a button.
constexpr const char* kButtonHandlers[] = {"onPress",  "onRelease",  "onReleaseOutside", "onRollOver",
                                           "onRollOut", "onDragOver", "onDragOut"};

// The first text field of a subtree, depth first: the node itself, then each
// child with its whole subtree before the next sibling.
SObject* firstTextField(SObject* node) {
    // An explicit stack replaces recursion, so deep nesting can't exhaust the call stack. Children
    // are pushed in reverse, which puts the first child on top to be visited next. The walk gives
    // up with null after 4194304 nodes.
    std::vector<SObject*> todo{node};
    for (size_t visited = 0; !todo.empty() && visited < (size_t(1) << 22); ++visited) {
        SObject* n = todo.back();
        todo.pop_back();
        if (n->characterKind == SObject::kEditText) return n;
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling) children.push_back(c);
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

} // namespace

// The last colon is preferred to any dot: "a.b:c.d" splits into "a.b" and "c.d", while "a.b.c"
// splits into "a.b" and "c". Both results are views into `name`, which must outlive them.
void splitVariablePath(std::u16string_view name, std::u16string_view& path, std::u16string_view& variable) {
    size_t cut = name.rfind(u':');
    if (cut == std::u16string_view::npos) cut = name.rfind(u'.');
    if (cut == std::u16string_view::npos) {
        path = {};
        variable = name;
        return;
    }
    path = name.substr(0, cut);
    variable = name.substr(cut + 1);
}

// A name without a path belongs to `base`. If the path can't be resolved the result is null,
// though `variable` has been set all the same.
SObject* PlayerScriptSide::variableHolder(SObject* base, std::u16string_view name, std::u16string_view& variable) const {
    std::u16string_view path;
    splitVariablePath(name, path, variable);
    return path.empty() ? base : resolveTarget(base, path);
}

coreplayer::DisplayList* PlayerScriptSide::callingDisplayList() const {
    SObject* clip = callingClip();
    return clip ? clip->displayList : nullptr;
}

// Returns a field only if the focus is a text field, is still in the calling clip's display list
// and has its field data. Callers can therefore use editTextField on the result without another
// test.
SObject* PlayerScriptSide::focusedTextField() const {
    coreplayer::DisplayList* list = callingDisplayList();
    SObject* f = list ? list->keyboardFocus : nullptr;
    if (!f || f->characterKind != SObject::kEditText || !coreplayer::objectInList(*list, f)) return nullptr;
    return coreplayer::editTextField(*f) ? f : nullptr;
}

bool PlayerScriptSide::focusedSelection(int32_t& anchor, int32_t& caret) {
    SObject* f = focusedTextField();
    if (!f) return false;
    const coreplayer::RichEdit& edit = coreplayer::editTextField(*f)->edit;
    anchor = edit.selectionBegin();
    caret = edit.selectionEnd();
    return true;
}

void PlayerScriptSide::setFocusedSelection(int32_t begin, int32_t end) {
    if (SObject* f = focusedTextField()) {
        coreplayer::editTextField(*f)->edit.setSelection(begin, end);
        f->markChanged(SObject::kChangeGeneral);
    }
}

// A node without a thread has no version to go by, so the running content's version is used.
int PlayerScriptSide::nodeVersion(const SObject* node) const {
    return node && node->thread ? node->swfVersion : rt_.contentVersion();
}

// Tries three answers in turn: the focused object's own path, the path of the variable a focused
// field shows, and the clip that holds the tab focus.
bool PlayerScriptSide::focusTargetPath(std::u16string& out) {
    coreplayer::DisplayList* list = callingDisplayList();
    if (!list) return false;
    SObject* f = list->keyboardFocus;
    if (f && coreplayer::objectInList(*list, f)) {
        const bool scriptObject = isClip(*f) || f->characterKind == SObject::kButton || f->characterKind == SObject::kEditText;
        if (scriptObject && f->hasName && nodeVersion(f) >= 6) {
            out = targetPath(f, '.');
            return true;
        }
        coreplayer::EditTextField* field = f->characterKind == SObject::kEditText ? coreplayer::editTextField(*f) : nullptr;
        // This serves fields that are unnamed or from content before SWF 6. A field in clip `box`
        // bound to "score" gives the path of `box` followed by ".score".
        if (field && !field->variableName.empty() && f->parent) {
            const std::u16string name = utf16(field->variableName);
            std::u16string_view variable;
            if (SObject* holder = variableHolder(f->parent, name, variable); holder && !variable.empty()) {
                out = targetPath(holder, '.');
                out += u'.';
                out += variable;
                return true;
            }
        }
    }
    // The tab focus: the nearest clip at or above the object with the rectangle.
    SObject* tab = list->focusHighlight;
    if (!tab || coreplayer::SRECT::isEmpty(list->focusRect) || !coreplayer::objectInList(*list, tab)) return false;
    for (int steps = 0; tab && !isClip(*tab) && steps < 4096; ++steps) tab = tab->parent;
    if (!tab) return false;
    out = targetPath(tab, '.');
    return true;
}

// Any one of three things is enough: the button mode flag, button events among the clip's own
// actions, or a callable handler found through its script object.
bool PlayerScriptSide::actsAsButton(SObject* clip) {
    if (clip->inputFlags & SObject::kButtonMode) return true;
    // The clip's own event flags: its clip-action records' button events.
    if (clip->thread && clip->thread->rootObject() == clip) {
        const coreplayer::ClipActions* actions = clip->thread->clipActions();
        if (actions && (actions->allEvents() & coreplayer::ClipActions::kButtonEvents)) return true;
    }
    ScriptObject* o = objectFor(clip);
    if (!o) return false;
    for (const char* name : kButtonHandlers)
        if (rt_.isCallable(rt_.getMember(o, name))) return true;
    return false;
}

// Compares the objects that the paths lead to, not their spelling, so a field bound to
// "_root.score" and one bound to "score" directly on the root match the same request. A field's
// own path starts from its parent. The variable name ignores case in every version, and the first
// match wins.
SObject* PlayerScriptSide::boundTextField(SObject* holder, std::u16string_view variable) {
    if (!holder) return nullptr;
    for (SObject* n : textFields()) {
        coreplayer::EditTextField* field = coreplayer::editTextField(*n);
        if (!field || field->variableName.empty()) continue;
        const std::u16string name = utf16(field->variableName);
        std::u16string_view own;
        if (variableHolder(n->parent, name, own) == holder && equalsNoCase(own, variable)) return n;
    }
    return nullptr;
}

// The path is tried as an object first and as a variable only if no object is found. An object
// that can't take focus returns false at once, without the variable being tried.
bool PlayerScriptSide::focusTarget(const std::u16string& path) {
    SObject* clip = callingClip();
    coreplayer::DisplayList* list = clip ? clip->displayList : nullptr;
    if (!list) return false;
    SObject* candidate = resolveTarget(clip, path);
    if (candidate) {
        const int kind = candidate->characterKind;
        if (nodeVersion(candidate) >= 6) {
            ScriptObject* o = isClip(*candidate) ? objectFor(candidate) : nullptr;
            const bool focusable = kind == SObject::kEditText || kind == SObject::kButton ||
                                   (o && (actsAsButton(candidate) || rt_.toBoolean(rt_.getMember(o, "focusEnabled"))));
            if (!focusable) return false;
        } else if (kind != SObject::kButton) {
            // Before SWF 6 any target but a button stands for the first text field at or below it;
            // if there is none, the null is caught below.
            candidate = firstTextField(candidate);
        }
    } else {
        std::u16string_view variable;
        SObject* holder = variableHolder(clip, path, variable);
        // Here `holder` may be null, which boundTextField answers with null.
        candidate = variable.empty() ? nullptr : boundTextField(holder, variable);
    }
    if (!candidate || !coreplayer::objectInList(*list, candidate)) return false;
    // True is returned even if the object already had the focus, in which case moveFocus changes
    // nothing.
    moveFocus(*list, candidate);
    return true;
}

void PlayerScriptSide::moveFocus(coreplayer::DisplayList& list, SObject* node) {
    SObject* old = list.keyboardFocus;
    if (old == node) return;
    // The list is updated before the fields are told, and the old field is told before the new
    // one. A null node only takes the focus away, which is how clearFocus uses this.
    list.keyboardFocus = node;
    // A field keeps its selection while it is away and selects it again on its return.
    for (SObject* n : {old, node}) {
        if (!n || n->characterKind != SObject::kEditText || !coreplayer::objectInList(list, n)) continue;
        if (coreplayer::EditTextField* field = coreplayer::editTextField(*n)) {
            field->edit.setFocus(n == node);
            n->markChanged(SObject::kChangeGeneral);
        }
    }
}

void PlayerScriptSide::clearFocus() {
    if (coreplayer::DisplayList* list = callingDisplayList()) moveFocus(*list, nullptr);
}

bool PlayerScriptSide::hasCallingDisplayList() { return callingDisplayList() != nullptr; }

} // namespace avm1
