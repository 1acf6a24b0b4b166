// Native class 666: scale mode, alignment, size, menu, display state and
// the full-screen geometry, as getter (odd) and setter (even) selectors.

#include "avm1/StageNatives.h"

#include <cmath>

#include "avm1/GeometryGlue.h"
#include "avm1/PlayerHost.h"
#include "player/CorePlayer.h"

namespace avm1 {

namespace {

const char* const kScaleModes[] = {"showAll", "noBorder", "exactFit", "noScale"};

bool equalsNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= 'A' && a[i] <= 'Z' ? char16_t(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != char16_t(y)) return false;
    }
    return true;
}

// Converts the view's pixel size to content units and then orders the two sides by aspectRatio: 0
// keeps them, 1 makes the height the longer side, 2 makes the width the longer side. A 1920 by
// 1080 view at scale 2 becomes 960 by 540, so with ratio 1 the height is 960 and the width 540.
// Any other ratio, or no view, sets no result.
void fullScreenSize(NativeCall& c, PlayerHost& p, StageState& s, bool height) {
    if (!s.hasView) return;
    int w = 0, h = 0;
    p.stageViewPixelSize(w, h);
    const double scale = s.contentsScale > 0 ? s.contentsScale : 1;
    // Dividing needs a scale above zero, hence the fallback to 1 in the line before.
    const double W = std::round(w / scale), H = std::round(h / scale);
    double v;
    switch (s.aspectRatio) {
    case 0: v = height ? H : W; break;
    case 1: v = height ? std::max(W, H) : std::min(W, H); break;
    case 2: v = height ? std::min(W, H) : std::max(W, H); break;
    default: return;
    }
    c.result = c.rt.number(v);
}

void dispatchStage(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    PlayerHost* p = rt.player;
    StageState* s = p ? p->stage() : nullptr;
    if (!s) return;
    const bool given = c.argc() > 0;
    switch (c.selector) {
    case 1: {
        const uint32_t mode = s->flags & 15;
        // Four bits can hold up to 15 but the table has four names, so the test keeps the index
        // inside it.
        c.result = rt.string(mode < 4 ? kScaleModes[mode] : "");
        break;
    }
    case 2: {
        if (!given) break;
        const std::u16string t = rt.toString16(c.arg(0));
        uint32_t mode = 0;
        // The search starts at 1 because mode stays 0 when nothing matches: an unknown name
        // therefore selects "showAll".
        for (uint32_t m = 1; m < 4; ++m)
            if (equalsNoCase(t, kScaleModes[m])) mode = m;
        if ((s->flags & 15) != mode) {
            s->flags = (s->flags & ~15u) | mode;
            p->stageLayoutChanged();
        }
        break;
    }
    case 3: {
        std::string a;
        // The letters come out in the fixed order L, T, R, B, whatever order the script used.
        // Setting "br" stores 0xa0 and reads back as "RB".
        if (s->flags & 0x10) a += 'L';
        if (s->flags & 0x40) a += 'T';
        if (s->flags & 0x20) a += 'R';
        if (s->flags & 0x80) a += 'B';
        c.result = rt.string(a);
        break;
    }
    case 4: {
        if (!given) break;
        uint32_t bits = 0;
        for (char16_t ch : rt.toString16(c.arg(0))) {
            // Folds lower case to upper by subtracting 0x20; letters other than these four are
            // ignored, and repeated ones set the same bit again.
            if (ch >= 'a') ch = char16_t(ch - 0x20);
            if (ch == 'L') bits |= 0x10;
            else if (ch == 'T') bits |= 0x40;
            else if (ch == 'R') bits |= 0x20;
            else if (ch == 'B') bits |= 0x80;
        }
        if ((s->flags & 0xf0) != bits) {
            s->flags = (s->flags & ~0xf0u) | bits;
            p->stageLayoutChanged();
        }
        break;
    }
    case 5: c.result = rt.integer(s->width); break;
    case 7: c.result = rt.integer(s->height); break;
    case 9: c.result = ScriptAtom::boolean(s->showMenu); break;
    case 10: {
        if (!given) break;
        const bool on = rt.toBoolean(c.arg(0));
        // The host hears of the menu only when the value flips, so repeated assignments send no
        // command.
        if (on != s->showMenu) {
            s->showMenu = on;
            p->hostCommand("SVCommand:showmenu", on ? "true" : "false");
        }
        break;
    }
    case 11:
        if (s->hasView) c.result = rt.string(p->isFullScreen() ? "fullScreen" : "normal");
        break;
    case 12: {
        if (!given || !s->hasView) break;
        const std::u16string t = rt.toString16(c.arg(0));
        if (equalsNoCase(t, "fullScreen")) {
            // Permission is asked only for entering full screen; leaving it is not gated.
            if (p->fullScreenAllowed()) p->setFullScreen(true);
        } else if (equalsNoCase(t, "normal")) {
            p->setFullScreen(false);
        }
        break;
    }
    case 100: {
        const GeometryRect r = p->fullScreenSourceRect();
        if (r.empty()) {
            c.result = ScriptAtom::null();
            break;
        }
        ScriptObject* o = rt.newObject();
        rt.setMember(o, "xMin", rt.integer(r.xmin));
        rt.setMember(o, "xMax", rt.integer(r.xmax));
        rt.setMember(o, "yMin", rt.integer(r.ymin));
        rt.setMember(o, "yMax", rt.integer(r.ymax));
        c.result = rt.objectValue(o);
        break;
    }
    case 101: {
        // The source rectangle cannot be changed while full screen is showing; the assignment is
        // dropped.
        if (!given || p->isFullScreen()) break;
        GeometryRect r;
        // A value that does not convert, or one whose maximum lies below its minimum, becomes the
        // empty rectangle instead of being refused. This is how a script clears the setting.
        if (!valueToRect(rt, c.arg(0), r) || r.xmax < r.xmin || r.ymax < r.ymin) r = GeometryRect::makeEmpty();
        p->setFullScreenSourceRect(r);
        break;
    }
    case 102: fullScreenSize(c, *p, *s, true); break;
    case 104: fullScreenSize(c, *p, *s, false); break;
    case 106: c.result = ScriptAtom::boolean(false); break; // the surfaces here answer no
    default: break;
    }
}

} // namespace

namespace {

// Native class 9: any selector asks the player to draw the stage once the
// current event's handling ends.
void dispatchUpdateAfterEvent(NativeCall& c) {
    // The selector is not looked at, and without a core player the call does nothing.
    if (PlayerHost* p = c.rt.player)
        if (coreplayer::CorePlayer* player = p->corePlayer()) player->requestUpdateAfterEvent();
}

} // namespace

void installStageNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kUpdateAfterEventNatives, dispatchUpdateAfterEvent);
    rt.setMember(rt.global, "updateAfterEvent", rt.objectValue(rt.newNativeFunction(kUpdateAfterEventNatives, 0)),
                 VarFlags::DontEnum);
    rt.registerNativeClass(kStageNatives, dispatchStage);
    ScriptObject* stage = rt.newObject();
    const struct { const char* name; int get; } props[] = {
        {"scaleMode", 1}, {"align", 3}, {"width", 5}, {"height", 7}, {"showMenu", 9}, {"displayState", 11},
        {"fullScreenSourceRect", 100}, {"fullScreenHeight", 102}, {"fullScreenWidth", 104}};
    for (const auto& pr : props) {
        // Selector 1 pairs with 2 and 100 with 101. The setters of width, height and the two
        // full-screen sizes (6, 8, 103 and 105) have no case in dispatchStage, so assigning to
        // those properties has no effect.
        const int set = pr.get + 1; // each setter follows its getter
        stage->addProperty(rt.intern(pr.name), rt.objectValue(rt.newNativeFunction(kStageNatives, pr.get)),
                           rt.objectValue(rt.newNativeFunction(kStageNatives, set)), VarFlags::DontEnum);
    }
    // Stage broadcasts "onResize" to the objects of its listener list.
    rt.setMember(stage, "_listeners", rt.objectValue(rt.newArray()), VarFlags::DontEnum);
    rt.setMember(rt.global, "Stage", rt.objectValue(stage), VarFlags::DontEnum);
}

} // namespace avm1
