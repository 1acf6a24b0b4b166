/*
 * Ties each script clipboard object to a host clipboard and answers whether the running code may
 * write. open must come first: until then the readers give empty results and the writers do
 * nothing. Text and format names cross to the host as UTF-8 with explicit lengths. The free
 * function at the end serves the system-level call and makes its own permission test, without a
 * clipboard object.
 */
#include "api/display/ClipboardGlue.h"

#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "platform/host/HostClipboard.h"
#include "player/CorePlayer.h"
#include "player/InputKeyboard.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"

using namespace skarvel;

namespace coreplayer {

namespace {

std::string utf8Of(String* s)
{
    if (!s)
        return std::string();
    Utf8String text(s);
    // The length is passed along, so a zero character inside the text does not cut it short.
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

} // namespace

ClipboardClass::ClipboardClass(VTable* cvtable) : ClassClosure(cvtable)
{
    createInstanceProc = createInstanceOf<ClipboardObject>;
    createDefaultPrototype();
}

ClipboardObject::ClipboardObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

// Defined here because the header only declares HostClipboard, and unique_ptr needs the complete
// type to destroy it.
ClipboardObject::~ClipboardObject() = default;

void ClipboardObject::open(int32_t kind)
{
    // Read once from the code running at this call, so use by another movie's code later does not
    // change it.
    swfVersion_ = static_cast<PlayerAvmCore*>(core())->runningSecurity().identity.swfVersion;
    // Opening again replaces the host clipboard, and the unique_ptr destroys the previous one.
    platform_ = qelhost::HostClipboard::create(kind == 0 ? qelhost::HostClipboard::Kind::General
                                                         : qelhost::HostClipboard::Kind::Private);
}

bool ClipboardObject::get_general()
{
    return platform_ && platform_->kind() == qelhost::HostClipboard::Kind::General;
}

ScriptObject* ClipboardObject::nativeFormats()
{
    // The caller gets an array in either case, empty before open, with the formats in the host's
    // order.
    ScriptObject* out = toplevel()->newArray(0);
    if (!platform_)
        return out;
    uint32_t i = 0;
    for (const std::string& f : platform_->formats())
        out->setUintProperty(i++, core()->newStringUTF8(f.data(), static_cast<int32_t>(f.size()))->toAtom());
    return out;
}

void ClipboardObject::nativeClear()
{
    if (platform_)
        platform_->clear();
}

void ClipboardObject::nativeClearData(String* format)
{
    if (platform_ && format)
        platform_->clearData(utf8Of(format));
}

String* ClipboardObject::getText()
{
    std::optional<std::string> text = platform_ ? platform_->text() : std::nullopt;
    // Null means there is no text at all; a text of length zero still comes back as an empty
    // string.
    if (!text)
        return nullptr;
    return core()->newStringUTF8(text->data(), static_cast<int32_t>(text->size()));
}

bool ClipboardObject::get_trustedWriter()
{
    auto* pcore = static_cast<PlayerAvmCore*>(core());
    // Trust is the player's to judge, so a host that is no CorePlayer gives false.
    auto* player = dynamic_cast<CorePlayer*>(pcore->settings().host);
    if (!player)
        return false;
    const UrlRequester who = urlRequesterFor(pcore->runningSecurity().identity);
    return player->isTrustedContext(&who);
}

void ClipboardObject::putText(String* text)
{
    if (platform_ && text)
        platform_->setText(utf8Of(text));
}

} // namespace coreplayer

bool player_setSystemClipboard(MethodEnv* env, String* text)
{
    using namespace coreplayer;
    auto& core = *static_cast<PlayerAvmCore*>(env->core());
    // Application content may always write; other content only while the
    // user acts (or the player treats the call as trusted).
    if (auto* player = dynamic_cast<CorePlayer*>(core.settings().host)) {
        // May be null, which counts as no user gesture and leaves the decision to the other two
        // grounds.
        InputController* input = inputControllerOf(core);
        const bool trusted = core.runningSecurity().identity.sandbox == kSandboxApplication ||
                             player->isTrustedContext(nullptr) || (input && input->keyboard().inUserGesture());
        if (!trusted)
            return false;
    }
    // The legacy text clipboard this writes to holds nothing on this
    // platform: the system pasteboard stays as it was.
    (void)text;
    return true;
}
