#include "api/media/TextInput.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "player/CorePlayer.h"
#include "player/FocusManager.h"
#include "player/InputEvents.h"
#include "player/InputKeys.h"
#include "player/InputPointer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"
#include "player/movie/EditText.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "platform/host/HostClipboard.h"
#include "text/RichEdit.h"
#include "text/TextStrings.h"
#include "vm/ClassClosure.h"
#include "vm/String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace coreplayer {

using namespace skarvel;

bool dispatchTextEvent(PlayerAvmCore& core, SObject* node, const char* type, bool bubbles, bool cancelable,
                       const char16_t* text, int32_t length)
{
    bool allowed = true;
    core.guarded([&] {
        DisplayBinding& b = DisplayBinding::of(core);
        ScriptObject* target = b.scriptObjectFor(node);
        ClassClosure* eventClass = b.findClass("tevix.events.TextEvent");
        if (!target || !eventClass)
            return;
        String* s = core.newStringUTF16(reinterpret_cast<const uint16_t*>(text), length);
        Atom argv[5] = {eventClass->toAtom(), core.internStringUTF8(type)->toAtom(), bubbles ? trueAtom : falseAtom,
                        cancelable ? trueAtom : falseAtom, s->toAtom()};
        Atom event = eventClass->construct(4, argv);
        Atom args[1] = {event};
        allowed = core.callPublicMethod(target, "dispatchEvent", 1, args) != falseAtom;
    });
    return allowed;
}

void moveTextImages(PlayerAvmCore& core, SObject& node)
{
    EditTextField* f = editTextField(node);
    if (!f || f->edit.images().empty())
        return;
    core.guarded([&] {
        ScriptObject* field = DisplayBinding::of(core).scriptObjectFor(&node);
        if (!field)
            return;
        Atom args[1] = {field->toAtom()};
        core.callGlueMethod("textImagesMoved", 1, args);
    });
}

void noteTextScroll(PlayerAvmCore& core, SObject& node)
{
    EditTextField* f = editTextField(node);
    if (!f)
        return;
    RichEdit& e = f->edit;
    const int32_t now[4] = {e.scrollV(), e.getMaxScrollV(), e.scrollH(), e.getMaxScrollH()};
    if (std::equal(now, now + 4, f->scrollSeen))
        return;
    std::copy(now, now + 4, f->scrollSeen);
    moveTextImages(core, node);
    core.guarded([&] { dispatchDisplayEvent(core, &node, "scroll", false, false); });
}

void noteTextFocus(PlayerAvmCore& core, const FocusEventInfo& e)
{
    const std::string type = e.type ? e.type : "";
    EditTextField* f = e.target ? editTextField(*e.target) : nullptr;
    if (!f || (type != "focusIn" && type != "focusOut"))
        return;
    f->edit.setFocus(type == "focusIn");
    e.target->markChanged(SObject::kChanged);
    if (InputController* c = inputControllerOf(core))
        if (auto* text = dynamic_cast<TextFieldInput*>(c->keyboard().textEditor))
            text->fieldFocusChanged(*e.target, type == "focusIn");
}

namespace {

constexpr int64_t kDoubleClickMs = 500;

struct RichCopy {
    std::string plain, html;
};

RichCopy& richCopy()
{
    static RichCopy copy;
    return copy;
}

// The field's side of an edit: textInput before typed and pasted text, link
// events, and the host's general clipboard for copy, cut and paste.
class FieldHooks : public EditHooks {
public:
    FieldHooks(PlayerAvmCore& core, SObject& node) : core_(core), node_(node) {}
    bool textInput(std::u16string_view text) override
    {
        return dispatchTextEvent(core_, &node_, "textInput", true, true, text.data(), int32_t(text.size()));
    }
    void followLink(const std::string& url, const std::string& target) override
    {
        // "event:" links become link events with the text after the prefix;
        // others are URL requests of the field's movie, at the next frame phase.
        if (equalsIgnoreAsciiCase(std::string_view(url).substr(0, 6), "event:")) {
            std::u16string rest = decodeText(url.substr(6), 10);
            dispatchTextEvent(core_, &node_, "link", true, false, rest.data(), int32_t(rest.size()));
            return;
        }
        auto* player = dynamic_cast<CorePlayer*>(core_.settings().host);
        if (!player)
            return;
        const ContentSecurity from = core_.securityAt(core_.contextOfNode(&node_)).identity;
        auto r = std::make_unique<URLRequest>();
        r->url = url;
        r->target = target.empty() ? "_self" : target;
        r->hasTarget = true;
        r->userEvent = true;
        r->requester = urlRequesterFor(from);
        player->queueUrlRequest(std::move(r));
    }
    bool clipboardText(std::u16string& out) override
    {
        std::optional<std::string> t = qelhost::HostClipboard::create(qelhost::HostClipboard::Kind::General)->text();
        if (!t)
            return false;
        out = decodeText(*t, 10);
        return true;
    }
    bool setClipboardText(std::u16string_view text) override
    {
        std::string utf8;
        appendEncoded(utf8, text.data(), text.size(), 10);
        qelhost::HostClipboard::create(qelhost::HostClipboard::Kind::General)->setText(utf8);
        return true;
    }
    // The host's pasteboard holds plain text; the formatted form is kept
    // beside it and holds while the pasteboard still has that text.
    bool setRichClipboardText(std::u16string_view plain, std::string_view html) override
    {
        setClipboardText(plain);
        RichCopy& r = richCopy();
        r.plain.clear();
        appendEncoded(r.plain, plain.data(), plain.size(), 10);
        r.html = std::string(html);
        return true;
    }
    bool richClipboardText(std::string& html) override
    {
        std::optional<std::string> t = qelhost::HostClipboard::create(qelhost::HostClipboard::Kind::General)->text();
        const RichCopy& r = richCopy();
        if (!t || r.html.empty() || *t != r.plain)
            return false;
        html = r.html;
        return true;
    }

private:
    PlayerAvmCore& core_;
    SObject& node_;
};

RichEdit* editOf(SObject* node)
{
    EditTextField* f = node ? editTextField(*node) : nullptr;
    return f ? &f->edit : nullptr;
}

// The field holding the stage focus, which edits take. A focus given by
// script before the input side was running reached the field without its
// focus event: the field takes the focus (and its remembered selection)
// at its first edit, so that the edit and the selection getters agree.
RichEdit* focusedEditOf(SObject* node)
{
    RichEdit* e = editOf(node);
    if (e && !e->hasFocus()) {
        e->setFocus(true);
        node->markChanged(SObject::kChanged);
    }
    return e;
}

// Field pixels of a stage point (the field's bounds are in its own space).
bool fieldPoint(SObject& node, double x, double y, double& fx, double& fy)
{
    double lx, ly;
    if (!PointerInput::globalToLocal(node, x, y, lx, ly))
        return false;
    RichEdit* e = editOf(&node);
    fx = lx - (e ? e->bounds().xmin / 20.0 : 0);
    fy = ly - (e ? e->bounds().ymin / 20.0 : 0);
    return true;
}

} // namespace

bool acceptsEdits(SObject* node)
{
    RichEdit* e = editOf(node);
    return e && e->isEditable();
}

bool returnEndsEdit(SObject* node)
{
    RichEdit* e = editOf(node);
    return e && e->isEditable() && !(e->flags() & RichEdit::kMultiline);
}

TextFieldInput::TextFieldInput(PlayerAvmCore& core, FocusManager& focus) : core_(core), focus_(focus) {}

void TextFieldInput::fieldFocusChanged(SObject& node, bool focused)
{
    if (!host_)
        return;
    // A field gaining the focus tells its selection first.
    if (focused)
        host_->onEditTextSelectionChanged(false);
    host_->onFocusEditText(focused);
    if (EditTextField* f = editTextField(node); f && !focused)
        f->globalBoundsSeen = SRECT{0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff};
    updateGlobalBoundsForInput();
}

void TextFieldInput::updateGlobalBoundsForInput()
{
    SObject* node = focus_.stageFocus();
    EditTextField* f = node ? editTextField(*node) : nullptr;
    if (!f)
        return;
    MovieHost* movies = core_.settings().host;
    ScriptPlayer* root = movies ? movies->findLevel(0) : nullptr;
    if (root && root->getSWFVersion() < 8)
        return;
    // Only a field on the stage's list: one taken off it is left alone.
    const SObject* top = node;
    while (top->parent)
        top = top->parent;
    if (!top->displayList)
        return;
    const SRECT empty{0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff};
    if (!host_ || !f->edit.isEditable() || !host_->editTextNeedsNewGlobalBounds(*node)) {
        f->globalBoundsSeen = empty;
        return;
    }
    // The field's bounds mapped to stage twips: the box of its corners.
    const SRECT& b = f->edit.bounds();
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int corner = 0; corner < 4; ++corner) {
        double x, y;
        PointerInput::localToGlobal(*node, (corner & 1 ? b.xmax : b.xmin) / 20.0, (corner & 2 ? b.ymax : b.ymin) / 20.0,
                                    x, y);
        lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    }
    auto twips = [](double px) { return int32_t(std::clamp(std::lround(px * 20), -0x7fffffffL, 0x7fffffffL)); };
    const SRECT global{twips(lo[0]), twips(hi[0]), twips(lo[1]), twips(hi[1])};
    if (std::memcmp(&global, &f->globalBoundsSeen, sizeof global) == 0)
        return;
    f->globalBoundsSeen = global;
    host_->onEditTextGlobalBoundsChanged(*node, global);
}

void TextFieldInput::afterEdit(SObject& node, RichEdit& edit, uint32_t editsBefore)
{
    node.markChanged(SObject::kChanged);
    syncEditTextBounds(node);
    if (edit.editCount() != editsBefore) {
        edit.noteUserChange();
        moveTextImages(core_, node);
        core_.guarded([&] { dispatchDisplayEvent(core_, &node, "change", true, false); });
    }
    noteTextScroll(core_, node);
    updateGlobalBoundsForInput();
}

bool TextFieldInput::editKey(const TevixKey& key)
{
    SObject* node = focus_.stageFocus();
    RichEdit* edit = focusedEditOf(node);
    if (!edit)
        return false;
    EditKey k;
    k.code = key.code;
    k.special = key.special;
    k.shift = key.shift;
    k.control = key.control;
    k.option = key.alternate;
    k.command = key.command;
    // Control with X, C, V or A is this host's cut, copy, paste and select all.
    bool shortcut = false;
    if (!k.special && k.control && !k.option && !k.command) {
        static const struct {
            int32_t letter, command;
        } kShortcuts[] = {{'x', kKeyCut}, {'c', kKeyCopy}, {'v', kKeyPaste}, {'a', kKeySelectAll}};
        for (const auto& s : kShortcuts)
            if (k.code == s.letter) {
                k = EditKey();
                k.code = s.command;
                k.special = true;
                shortcut = true;
                break;
            }
    }
    if (!k.special && k.shift && k.code >= 'a' && k.code <= 'z')
        k.code -= 'a' - 'A';
    uint32_t before = edit->editCount();
    FieldHooks hooks(core_, *node);
    bool used = edit->onKey(k, &hooks);
    if (used || edit->editCount() != before)
        afterEdit(*node, *edit, before);
    // From SWF 9 on, enter tells of a change even when it changed nothing
    // (a single-line field).
    if (k.special && k.code == kKeyEnter && edit->editCount() == before && contentSwfVersion(&core_) >= 9)
        core_.guarded([&] { dispatchDisplayEvent(core_, node, "change", true, false); });
    // A character (enter and space too) is the field's even when it was
    // refused or cancelled, so it is not offered to script a second time,
    // and so is a shortcut the field refused (cut or copy in a password
    // field): its letter is not text input. Other keys the field leaves
    // alone go on to navigation.
    return used || shortcut || !k.special || k.code == kKeyEnter || k.code == kKeySpace;
}

bool TextFieldInput::compose(std::u16string_view text, int32_t selBegin, int32_t selEnd)
{
    SObject* node = focus_.stageFocus();
    RichEdit* edit = focusedEditOf(node);
    if (!edit)
        return false;
    if (!edit->setComposition(text, selBegin, selEnd))
        return false;
    // The composed text is not yet the user's input: the field is drawn
    // again, and script hears of it at the confirmation.
    node->markChanged(SObject::kChanged);
    syncEditTextBounds(*node);
    noteTextScroll(core_, *node);
    updateGlobalBoundsForInput();
    return true;
}

bool TextFieldInput::confirmComposition(std::u16string_view text)
{
    SObject* node = focus_.stageFocus();
    RichEdit* edit = focusedEditOf(node);
    if (!edit || !edit->hasComposition())
        return false;
    FieldHooks hooks(core_, *node);
    const bool allowed = edit->confirmComposition(text, &hooks);
    node->markChanged(SObject::kChanged);
    syncEditTextBounds(*node);
    if (allowed) {
        edit->noteUserChange();
        moveTextImages(core_, *node);
        core_.guarded([&] { dispatchDisplayEvent(core_, node, "change", true, false); });
    }
    noteTextScroll(core_, *node);
    updateGlobalBoundsForInput();
    return allowed;
}

void TextFieldInput::mouseDown(SObject* target, double x, double y, uint32_t modifiers)
{
    pressed_ = nullptr;
    dragging_ = false;
    downInSelection_ = false;
    RichEdit* edit = editOf(target);
    SObject* focused = focus_.stageFocus();
    if (!edit) {
        // A press elsewhere takes the focus from a text field.
        if (focused && focused->characterKind == SObject::kEditText && !focus_.dispatchFocusChange(nullptr, 1, false))
            focus_.setStageFocus(nullptr);
        return;
    }
    const bool takesFocus = edit->isSelectable() || edit->isEditable();
    if (takesFocus && focused != target && !focus_.dispatchFocusChange(target, 1, false))
        focus_.setStageFocus(target);
    double fx, fy;
    if (!fieldPoint(*target, x, y, fx, fy))
        return;
    pressed_ = target;
    downX_ = pointerX_ = x;
    downY_ = pointerY_ = y;
    if (!edit->isSelectable())
        return;
    const int64_t now = core_.timerMs();
    // A second press soon after the first on the same field selects the
    // word, a third the paragraph; the next press starts again.
    const bool again = lastClick_ == target && lastClickMs_ >= 0 && now - lastClickMs_ < kDoubleClickMs;
    clicks_ = again ? clicks_ + 1 : 1;
    const bool doubleClick = clicks_ == 2, tripleClick = clicks_ >= 3;
    lastClick_ = tripleClick ? nullptr : target;
    lastClickMs_ = now;
    int32_t p = edit->pointToCharPos(fx, fy);
    dragGranularity_ = 0;
    const int32_t lo = std::min(edit->selectionBegin(), edit->selectionEnd()),
                  hi = std::max(edit->selectionBegin(), edit->selectionEnd());
    if (clicks_ == 1 && !(modifiers & kShiftKey) && lo < hi && p >= lo && p <= hi) {
        downInSelection_ = true;
        dragAnchor_ = p;
        dragging_ = true;
    } else if (tripleClick || doubleClick) {
        dragGranularity_ = tripleClick ? 2 : 1;
        dragAnchor_ = p;
        dragging_ = true;
        extendDrag(*edit, p);
    } else if (modifiers & kShiftKey) {
        edit->setSelection(edit->selectionBegin(), p);
        dragAnchor_ = edit->selectionBegin();
        dragging_ = true;
    } else {
        edit->setSelection(p, p);
        dragAnchor_ = p;
        dragging_ = true;
    }
    target->markChanged(SObject::kChanged);
}

void TextFieldInput::mouseMove(double x, double y)
{
    pointerX_ = x;
    pointerY_ = y;
    RichEdit* edit = dragging_ ? editOf(pressed_) : nullptr;
    double fx, fy;
    if (!edit || !fieldPoint(*pressed_, x, y, fx, fy))
        return;
    int32_t p = edit->pointToCharPos(fx, fy);
    if (downInSelection_) {
        // Still on the pressed position: the selection waits for the release.
        if (p == dragAnchor_)
            return;
        downInSelection_ = false;
    }
    if (dragGranularity_ == 0 && p == edit->selectionEnd() && dragAnchor_ == edit->selectionBegin())
        return;
    extendDrag(*edit, p);
    edit->scrollToCaret();
    pressed_->markChanged(SObject::kChanged);
    noteTextScroll(core_, *pressed_);
}

void TextFieldInput::autoScrollSelection()
{
    RichEdit* edit = dragging_ && !downInSelection_ ? editOf(pressed_) : nullptr;
    double fx, fy;
    if (!edit || !fieldPoint(*pressed_, pointerX_, pointerY_, fx, fy))
        return;
    if (edit->autoScrollWhileSelecting(fx, fy, core_.timerMs())) {
        pressed_->markChanged(SObject::kChanged);
        noteTextScroll(core_, *pressed_);
    }
}

void TextFieldInput::mouseUp(double x, double y)
{
    SObject* node = pressed_;
    pressed_ = nullptr;
    const bool dragged = dragging_;
    const bool inSelection = downInSelection_;
    dragging_ = false;
    downInSelection_ = false;
    RichEdit* edit = editOf(node);
    double fx, fy;
    if (!edit || !fieldPoint(*node, x, y, fx, fy))
        return;
    // The link of an image is followed wherever the pointer went; that is
    // all unless the press began a drag selection.
    if (const ImageTag* image = edit->hasFlag(RichEdit::kHtml) ? edit->findImageAtPoint(fx, fy) : nullptr) {
        if (!image->linkUrl.empty()) {
            const std::string url = image->linkUrl, target = image->linkTarget;
            FieldHooks hooks(core_, *node);
            hooks.followLink(url, target);
            if (!dragged)
                return;
        }
    }
    // A link of the text is followed when the pointer stayed where it was
    // pressed.
    else if (std::fabs(x - downX_) <= 4 && std::fabs(y - downY_) <= 4) {
        std::string target;
        std::string url = edit->getLinkAtPoint(fx, fy, &target);
        if (!url.empty()) {
            FieldHooks hooks(core_, *node);
            hooks.followLink(url, target);
            return;
        }
    }
    if (inSelection && dragged && edit->isSelectable()) {
        // A click inside the selection: the caret goes where it let go.
        const int32_t p = edit->pointToCharPos(fx, fy);
        edit->setSelection(p, p);
        node->markChanged(SObject::kChanged);
    } else if (dragged && edit->isSelectable()) {
        extendDrag(*edit, edit->pointToCharPos(fx, fy));
        node->markChanged(SObject::kChanged);
    }
}

void TextFieldInput::extendDrag(RichEdit& edit, int32_t p) const
{
    if (dragGranularity_ == 0) {
        edit.setSelection(dragAnchor_, p);
        return;
    }
    // The words (or paragraphs) of both ends, and all between.
    auto unit = [&](int32_t at, int32_t& begin, int32_t& end) {
        if (dragGranularity_ == 2)
            edit.selectParagraphAt(at);
        else
            edit.selectWordAt(at);
        begin = std::min(edit.selectionBegin(), edit.selectionEnd());
        end = std::max(edit.selectionBegin(), edit.selectionEnd());
    };
    int32_t b0, e0, b1, e1;
    unit(std::min(dragAnchor_, p), b0, e0);
    unit(std::max(dragAnchor_, p), b1, e1);
    const int32_t begin = std::min(b0, b1), end = std::max(e0, e1);
    if (p < dragAnchor_)
        edit.setSelection(end, begin);
    else
        edit.setSelection(begin, end);
}

} // namespace coreplayer
