/*
 * Passes typing from the host to the script side through one first-in, first-out queue, and
 * answers what a StageText's native view needs to know about the keyboard and the stage's scale.
 * Window keys become typings through stageTextTypingOfKey, which only fills its argument: the
 * caller queues the result, and stagetext_takeInput removes one entry per call. The editing flag
 * is set by script and read by the host.
 */
#include "api/media/StageTextNatives.h"

#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "player/CorePlayer.h"
#include "player/InputSoftKeyboard.h"
#include "player/PlayerAvmCore.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <cmath>
#include <deque>

using namespace skarvel;

namespace coreplayer {
namespace {
std::deque<StageTextTyping> gTyping;
bool gEditing = false;
} // namespace
void queueStageTextTyping(const StageTextTyping& typing) { gTyping.push_back(typing); }
bool stageTextEditing() { return gEditing; }

bool stageTextTypingOfKey(uint32_t key, bool shifted, StageTextTyping& out)
{
    // Starts from the defaults, so "delete" and "return" carry an empty text and a count of 1,
    // whatever the caller's struct held before.
    out = StageTextTyping();
    if (key == 8) {
        out.kind = "delete";
        return true;
    }
    if (key == 13) {
        out.kind = "return";
        return true;
    }
    if (key < 32 || key > 126) return false;
    char c = char(key);
    if (shifted) {
        static const char kPlain[] = "1234567890-=[]\\;',./`";
        static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
        // Letters shift by 32 ('a', 97, to 'A', 65); other keys go through the two tables, which
        // must stay aligned index by index: '1' gives '!', '/' gives '?'. The loop runs on after a
        // match, which is harmless because no character of kShifted occurs in kPlain.
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        else
            for (size_t i = 0; kPlain[i]; ++i)
                if (kPlain[i] == c) c = kShifted[i];
    }
    out.kind = "type";
    out.text = std::string(1, c);
    return true;
}
} // namespace coreplayer

ScriptObject* stagetext_takeInput(MethodEnv* env) {
    if (coreplayer::gTyping.empty()) return nullptr;
    // Copied before the pop, which destroys the queue's own entry.
    const coreplayer::StageTextTyping t = coreplayer::gTyping.front();
    coreplayer::gTyping.pop_front();
    AvmCore* core = env->core();
    Atom values[5] = {core->newStringUTF8(t.kind.data(), int32_t(t.kind.size()))->toAtom(),
                      core->newStringUTF8(t.text.data(), int32_t(t.text.size()))->toAtom(), core->doubleToAtom(t.x),
                      core->doubleToAtom(t.y), core->intToAtom(t.count)};
    return env->toplevel()->newArray(5, values);
}

void stagetext_setEditing(MethodEnv*, bool editing) { coreplayer::gEditing = editing; }

void stagetext_lowerKeyboard(MethodEnv* env)
{
    if (coreplayer::InputController* c = coreplayer::inputControllerOf(*static_cast<coreplayer::PlayerAvmCore*>(env->core())))
        c->softKeyboard().hide();
}

double stagetext_deviceScale(MethodEnv* env, int32_t what)
{
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host);
    if (!player)
        return 1;
    double scale = 0;
    if (what == 0) {
        if (coreplayer::View* view = player->windowHost())
            if (coreplayer::ViewClient* client = view->client()) {
                int32_t w = 0, h = 0;
                client->screenBounds(w, h, scale);
            }
    } else if (coreplayer::DisplayList* list = player->mainDisplayList()) {
        // The view matrix maps twips to device pixels.
        const coreplayer::MATRIX& m = list->viewMatrix();
        if (what == 2 || what == 3)
            return what == 2 ? m.tx : m.ty; // where the stage sits, which may be 0
        // A fixed-point matrix holds 65536 for 1. The length of (c, d) is the vertical scale even
        // when the stage is rotated, and 20 twips make a pixel: c = 0, d = 0.1 gives 2 device
        // pixels per stage pixel.
        const double c = m.isFloat() ? m.fc() : m.c / 65536.0, d = m.isFloat() ? m.fd() : m.d / 65536.0;
        scale = 20.0 * std::hypot(c, d);
    }
    // A missing view or stage leaves scale at 0, which falls back to 1 here together with infinite
    // and NaN results.
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}
