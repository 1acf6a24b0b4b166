// Native class 2150: TextRenderer's class members. The switch and the level
// live with a movie (the calling content's for the setters, the root
// movie's for the getters); tables set here are the movie's own, looked up
// before the built-in ones.

#include "avm1/TextRendererNatives.h"

#include <algorithm>
#include <string>

#include "avm1/PlayerScriptSide.h"
#include "avm1/TransformNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "text/Saffron.h"

namespace avm1 {

using coreplayer::MovieTextRendering;
using coreplayer::ScriptPlayer;

namespace {

enum {
    SetTable = 1, GetMaxLevel = 2, SetMaxLevel = 3, GetDisplayMode = 4, SetDisplayMode = 5, GetAntiAliasType = 6,
    SetAntiAliasType = 7,
};

ScriptPlayer* rootMovie(ScriptRuntime& rt) {
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    return player ? player->findLevel(0) : nullptr;
}

// The movie of the calling clip, else the root movie.
ScriptPlayer* callingMovie(ScriptRuntime& rt) {
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    coreplayer::SObject* clip = side ? side->callingClip() : nullptr;
    coreplayer::ScriptThread* t = clip ? side->timelineOf(clip) : nullptr;
    if (t && t->movie()) return t->movie();
    return rootMovie(rt);
}

// Text drawn again: the root object of every level is marked changed.
void markRootsChanged(ScriptRuntime& rt) {
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    if (!side) return;
    for (int32_t level = 0; level < 1024; ++level)
        if (coreplayer::SObject* root = side->levelRoot(level)) root->markChanged(coreplayer::SObject::kChangeGeneral);
}

// setAdvancedAntiAliasingTable (fontName, fontStyle, colorType, table).
void setTable(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.argc() < 4 || !c.arg(0).isText() || !c.arg(1).isText() || !c.arg(2).isText() || !c.arg(3).isObject()) return;
    ScriptPlayer* movie = callingMovie(rt);
    if (!movie) return;
    const std::string style = rt.toUtf8(c.arg(1));
    const char* const kStyles[] = {"normal", "bold", "italic", "bolditalic"};
    int32_t styleCode = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (style == kStyles[i]) styleCode = i;
    const int32_t colorType = rt.toUtf8(c.arg(2)) == "light" ? 1 : 0;
    MovieTextRendering& r = movie->textRendering;
    coreplayer::CSMTable& table = r.tables.reset(rt.toUtf8(c.arg(0)), styleCode);
    ScriptObject* rows = c.arg(3).object();
    const int32_t n = std::clamp(rt.toInt32(rt.getMember(rows, rt.nLength)), 0, 4096);
    auto number = [&](ScriptObject* o, const char* name, float fallback) {
        const ScriptAtom v = rt.getMember(o, name);
        return v.isUndefined() ? fallback : static_cast<float>(rt.toNumber(v));
    };
    for (int32_t i = 0; i < n; ++i) {
        ScriptObject* e = rt.getMember(rows, rt.indexName(i)).object();
        if (!e) continue;
        coreplayer::CSMSettingsRow row;
        row.fontSize = number(e, "fontSize", 16);
        row.insideCutoff = number(e, "insideCutoff", 0.5f);
        row.outsideCutoff = number(e, "outsideCutoff", -0.56f);
        row.colorType = colorType;
        table.rows.push_back(row);
    }
    // Fields compare the generation with the one they drew with, so they
    // look their table up again and redraw.
    ++r.generation;
    markRootsChanged(rt);
}

void dispatchTextRenderer(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    switch (c.selector) {
    case SetTable: setTable(c); break;
    case GetMaxLevel:
        if (ScriptPlayer* root = rootMovie(rt)) c.result = rt.integer(root->textRendering.maxLevel);
        break;
    case SetMaxLevel: {
        ScriptPlayer* movie = c.argc() ? callingMovie(rt) : nullptr;
        if (!movie) break;
        const double v = rt.toNumber(c.arg(0));
        // Only 3, 4 and 7 are levels; content keeps the value, drawing does
        // not read it.
        if ((v == 3 || v == 4 || v == 7) && int32_t(v) != movie->textRendering.maxLevel) {
            movie->textRendering.maxLevel = int32_t(v);
            ++movie->textRendering.generation;
            markRootsChanged(rt);
        }
        break;
    }
    case GetDisplayMode: c.result = rt.string(std::string_view("crt")); break;
    case SetDisplayMode:
        if (c.argc() == 1 && c.arg(0).isText()) {
            coreplayer::Saffron::get().displayMode = 0;
            markRootsChanged(rt);
        }
        break;
    case GetAntiAliasType:
        if (ScriptPlayer* root = rootMovie(rt)) {
            const int32_t s = root->textRendering.antiAliasSwitch;
            c.result = rt.string(std::string_view(s == 1 ? "on" : s == 0 ? "off" : "default"));
        }
        break;
    case SetAntiAliasType: {
        ScriptPlayer* movie = c.argc() ? callingMovie(rt) : nullptr;
        if (!movie) break;
        const std::string v = rt.toUtf8(c.arg(0));
        const int32_t s = v == "on" ? 1 : v == "default" ? 999 : 0;
        if (s != movie->textRendering.antiAliasSwitch) {
            movie->textRendering.antiAliasSwitch = s;
            ++movie->textRendering.generation;
            markRootsChanged(rt);
        }
        break;
    }
    default: break;
    }
}

} // namespace

void installTextRendererNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kTextRendererNatives, dispatchTextRenderer);
    // Class 2151 is served by the same dispatcher.
    rt.registerNativeClass(kTextRendererNatives + 1, dispatchTextRenderer);
    ScriptObject* text = packageObject(rt, {"tevix", "text"});
    ScriptObject* cls = rt.newObject();
    rt.setMember(cls, "setAdvancedAntiAliasingTable", rt.objectValue(rt.newNativeFunction(kTextRendererNatives, SetTable)),
                 VarFlags::DontEnum);
    addAccessors(rt, cls, kTextRendererNatives,
                 {{"maxLevel", GetMaxLevel}, {"displayMode", GetDisplayMode}, {"antiAliasType", GetAntiAliasType}});
    rt.setMember(text, "TextRenderer", rt.objectValue(cls), VarFlags::DontEnum);
}

} // namespace avm1
