// Bound text-field variables over the real display list: each action phase
// walks the levels for fields with a variable name and moves text between
// the field and the variable of the clip the name resolves to.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"

namespace avm1 {

using coreplayer::SObject;


std::vector<SObject*> PlayerScriptSide::textFields() const {
    std::vector<SObject*> out;
    SObject* level0 = levelRoot(0);
    if (!level0) return out;
    // Every level hangs under the display list's root.
    std::vector<SObject*> todo{level0->parent ? level0->parent : level0};
    for (size_t visited = 0; !todo.empty() && visited < (size_t(1) << 22); ++visited) {
        SObject* n = todo.back();
        todo.pop_back();
        if (n->characterKind == SObject::kEditText && n->parent) out.push_back(n);
        // Children in order: the last pushed is taken first.
        const size_t mark = todo.size();
        for (SObject* k = n->firstChild; k; k = k->nextSibling) todo.push_back(k);
        std::reverse(todo.begin() + std::ptrdiff_t(mark), todo.end());
    }
    return out;
}

std::optional<PlayerScriptSide::BoundFieldState> PlayerScriptSide::stepBoundField(SObject* n) {
    coreplayer::EditTextField* field = coreplayer::editTextField(*n);
    if (!field || field->variableName.empty() || !n->parent) return std::nullopt;
    const std::u16string name = utf16(field->variableName);
    std::u16string_view variable;
    SObject* holderNode = variableHolder(n->parent, name, variable);
    ScriptObject* holder = holderNode ? objectFor(holderNode) : nullptr;
    if (!holder || variable.empty()) return std::nullopt;
    ScriptString* key = rt_.intern(variable);
    coreplayer::RichEdit& edit = field->edit;
    auto known = boundFields_.find(n);
    const bool fresh =
        known == boundFields_.end() || known->second.field != field || known->second.variable != field->variableName;
    const bool edited = !fresh && known->second.editCount != edit.editCount();
    const std::string text = edit.getText();
    ScriptAtom value = rt_.getMember(holder, key);
    if (edited || (value.isUndefined() && fresh)) {
        holder->setMember(key, rt_.string(std::string_view(text)));
    } else if (!fresh && known->second.variableHeld && !holder->findVariable(key)) {
        // The variable was deleted: its fields go empty.
        if (!text.empty()) {
            edit.setText(std::string(), edit.hasFlag(coreplayer::RichEdit::kHtml));
            n->markChanged(SObject::kChangeGeneral);
        }
    } else if (!value.isUndefined()) {
        const std::string wanted = rt_.toUtf8(value);
        if (wanted != text) {
            edit.setText(wanted, edit.hasFlag(coreplayer::RichEdit::kHtml));
            n->markChanged(SObject::kChangeGeneral);
        }
    }
    return BoundFieldState{field, edit.editCount(), holder->findVariable(key) != nullptr, field->variableName};
}

void PlayerScriptSide::syncBoundField(SObject* n) {
    if (!n || !levelRoot(0)) return;
    if (std::optional<BoundFieldState> state = stepBoundField(n)) boundFields_[n] = *state;
}

void PlayerScriptSide::syncBoundFields() {
    SObject* level0 = levelRoot(0);
    if (!level0) {
        boundFields_.clear();
        return;
    }
    std::unordered_map<SObject*, BoundFieldState> seen;
    const std::vector<SObject*> fields = textFields();
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (std::optional<BoundFieldState> state = stepBoundField(*it)) seen[*it] = *state;
    boundFields_ = std::move(seen);
}

void PlayerScriptSide::syncTextFieldEvents() {
    if (!levelRoot(0)) return;
    // Gathered first and told after the pass, so that a handler that edits,
    // scrolls or removes a field meets a finished pass.
    struct Told {
        std::unique_ptr<ScriptRoot> field;
        uint32_t changes = 0;
        bool scrolled = false;
    };
    std::vector<Told> told;
    for (SObject* n : textFields()) {
        coreplayer::EditTextField* f = coreplayer::editTextField(*n);
        if (!f) continue;
        coreplayer::RichEdit& edit = f->edit;
        const uint32_t changes = edit.takeUserChanges();
        // Fields below SWF 6 are no objects and hear nothing.
        if (edit.getSwfVersion() < 6) continue;
        const bool scrolled = edit.takeScrollMoved();
        ScriptObject* o = (changes || scrolled) ? objectFor(n) : nullptr;
        if (!o) continue;
        told.push_back({std::make_unique<ScriptRoot>(rt_, rt_.objectValue(o)), std::min(changes, 1024u), scrolled});
    }
    for (const Told& t : told) {
        const ScriptAtom args[1] = {t.field->get()};
        for (uint32_t i = 0; i < t.changes; ++i)
            broadcastMessage(rt_, t.field->get().object(), rt_.intern("onChanged"), args);
        if (t.scrolled) broadcastMessage(rt_, t.field->get().object(), rt_.intern("onScroller"), args);
    }
}

} // namespace avm1
