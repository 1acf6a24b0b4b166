// What the player does when its stage, a movie or a display list goes, the
// services it offers the focused text field and styled fields, the
// depth-and-stencil rule of the application descriptor, and the records it
// makes on first use (external interface, network detector).
#include "player/CorePlayer.h"
#include "player/LegacyScriptSide.h"
#include "player/NetworkDetector.h"
#include "player/PlayerWindow.h"
#include "player/SettingsManager.h"

#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"

#include <vector>

namespace coreplayer {

namespace {
NetworkDetectorFactory gDetectorFactory = nullptr;

// Local twips of a node to stage twips.
SRECT toStage(const SObject& node, const SRECT& local) {
    MATRIX m;
    node.getConcatenatedMatrix(m, true);
    SRECT out;
    MATRIX::transformRect(m, local, out);
    return out;
}
} // namespace

void installNetworkDetectorFactory(NetworkDetectorFactory factory) { gDetectorFactory = factory; }

NetworkDetectorFactory networkDetectorFactory() { return gDetectorFactory; }

namespace {
// Playback counts as ready while the store is read or written (the store's
// defaults for the debugger depend on it), and is restored after.
struct ReadyForSettings {
    bool& ready;
    bool saved;
    explicit ReadyForSettings(bool& r) : ready(r), saved(r) { ready = true; }
    ~ReadyForSettings() { ready = saved; }
};
} // namespace

void CorePlayer::readDebuggerSettings(DebuggerSettings& out) {
    out = DebuggerSettings();
    if (!settings_)
        return;
    ReadyForSettings ready(playbackReady_);
    out.localhost = settings_->getBool("debuggerLocalhost");
    out.dontShow = settings_->getBool("debuggerDontShow");
    out.listenForConnection = settings_->getBool("debuggerListenForConnection");
    out.machine = settings_->getString("debuggerMachine");
    out.port = settings_->getInt("debuggerPort");
}

void CorePlayer::writeDebuggerSettings(const DebuggerSettings& in) {
    if (!settings_)
        return;
    ReadyForSettings ready(playbackReady_);
    settings_->setBool("debuggerLocalhost", in.localhost);
    settings_->setBool("debuggerDontShow", in.dontShow);
    settings_->setBool("debuggerListenForConnection", in.listenForConnection);
    settings_->setValue("debuggerMachine", in.machine);
    settings_->setInt("debuggerPort", in.port);
}

void CorePlayer::detachStage() {
    DisplayList* list = mainDisplayList();
    if (!list)
        return;
    SObject* root = list->getRoot();
    // The script side's unbinding clears both links: the node's to its
    // script object and the stage object's to the node.
    if (root->scriptObject && SObject::scriptUnbindHook)
        SObject::scriptUnbindHook(root);
    root->scriptObject = nullptr;
}

void CorePlayer::forgetMovie(ScriptPlayer* movie) {
    if (!movie)
        return;
    if (legacyScript_)
        legacyScript_->forgetMovie(movie);
    if (scriptHost_ && displayLists_) {
        MovieScriptHost* host = scriptHost_;
        auto ofMovie = [host, movie](void* object) { return host->objectOfMovie(object, movie); };
        DisplayListManager::Iterator it(*displayLists_);
        while (DisplayList* list = it.next())
            list->removeFromEventLists(ofMovie);
    }
    if (scriptHost_)
        scriptHost_->forgetMovie(movie);
}

void CorePlayer::removeDisplayList(DisplayList* list) {
    if (!list)
        return;
    if (displayLists_)
        displayLists_->remove(list);
    if (window_ && window_->displayList() == list)
        setWindow(nullptr);
    list->detach();
}

bool CorePlayer::revealFocusedTextCaret(DisplayList& list) {
    SObject* focus = list.keyboardFocus;
    // Read as a weak reference: a focus no longer on the list is none.
    if (!focus || focus->characterKind != SObject::kEditText || !list.getRoot())
        return false;
    bool onList = false;
    for (const SObject* n = focus; n; n = n->parent)
        onList = onList || n == list.getRoot();
    if (!onList)
        return false;
    EditTextField* field = editTextField(*focus);
    if (!field || field->edit.isTextEditBlocked())
        return false;
    PlayerWindow* window = window_ && window_->displayList() == &list ? window_ : nullptr;
    if (!window)
        return false;
    const SRECT& bounds = field->edit.bounds();
    SRECT caret{bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax};
    double box[4];
    if (field->edit.getShownCharBoundaries(field->edit.selectionEnd(), box)) {
        // Character boxes are in field pixels from the field's corner.
        int32_t x = bounds.xmin + int32_t(box[0] * 20);
        int32_t y = bounds.ymin + int32_t(box[1] * 20);
        caret = SRECT{x, x, y, y + int32_t(box[3] * 20)};
    }
    window->revealTextCaret(toStage(*focus, caret), toStage(*focus, bounds));
    return true;
}

int CorePlayer::forwardMouseToTextFields(double stageX, double stageY, bool buttonDown) {
    DisplayList* list = mainDisplayList();
    if (!list)
        return 0;
    int told = 0;
    std::vector<SObject*> todo{list->getRoot()};
    while (!todo.empty()) {
        SObject* n = todo.back();
        todo.pop_back();
        if (n->characterKind == SObject::kEditText) {
            EditTextField* field = editTextField(*n);
            if (field && field->edit.styleSheet()) {
                MATRIX m, inv;
                n->getConcatenatedMatrix(m, true);
                if (MATRIX::invert(m, inv, m.isFloat())) {
                    SPOINT stage{int32_t(stageX * 20), int32_t(stageY * 20)}, local;
                    MATRIX::transformPoint(inv, stage, local);
                    const SRECT& b = field->edit.bounds();
                    field->linkPointer = true;
                    field->linkPointerX = (local.x - b.xmin) / 20.0;
                    field->linkPointerY = (local.y - b.ymin) / 20.0;
                    if (field->edit.updateLinkStyle(field->linkPointerX, field->linkPointerY, buttonDown))
                        n->markChanged(SObject::kChanged);
                    told++;
                }
            }
        }
        // Depth first, children in depth order.
        std::vector<SObject*> children;
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return told;
}

bool CorePlayer::checkDepthAndStencil(bool requested) const {
    if (depthAndStencil_ < 0 || !scriptHost_ || !scriptHost_->runningCodeChecksDepthAndStencil())
        return true;
    return requested == (depthAndStencil_ != 0);
}

CorePlayer::ExternalInterfaceData& CorePlayer::externalInterfaceData() {
    if (!externalInterface_) {
        externalInterface_ = std::make_unique<ExternalInterfaceData>();
        externalInterface_->player = this;
    }
    return *externalInterface_;
}

NetworkDetector* CorePlayer::networkDetector() {
    if (!networkDetectorAsked_ && gDetectorFactory) {
        networkDetectorAsked_ = true;
        networkDetector_ = gDetectorFactory(*this);
        if (networkDetector_)
            networkDetector_->start();
    }
    return networkDetector_.get();
}

} // namespace coreplayer
