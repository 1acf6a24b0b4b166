// Natives of the player's built-in block: the package functions its script
// classes call. Each runs on a PlayerAvmCore.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <string>

namespace coreplayer {
struct PlayerBlockTables;
// The generated tables of the player's block, for PlayerAvmSettings::block.
const PlayerBlockTables& playerBlockTables();
struct PlayerAvmSettings;
// The part of Capabilities.serverString that the platform adds for the
// device these settings describe: "&M=" to the end of the "&LS=" list.
std::string devicePlatformServerString(const PlayerAvmSettings& settings);
} // namespace coreplayer

// trace(...args): the arguments' string forms joined by a space, one
// console line.
void player_trace(skarvel::MethodEnv* env, skarvel::Atom* rest, int32_t restCount);
// getTimer(): milliseconds since the player started, on its clock.
int32_t player_getTimer(skarvel::MethodEnv* env);
// The deepest nesting of event flows on one display dispatcher: the root
// movie's ScriptLimits recursion depth, 256 without one.
int32_t player_maxRecursion(skarvel::MethodEnv* env);
// The player's clock in milliseconds (timers schedule on it).
double player_now(skarvel::MethodEnv* env);
// getDefinitionByName(name): ReferenceError 1065 when nothing has the name.
skarvel::Atom player_getDefinitionByName(skarvel::MethodEnv* env, skarvel::String* name);
// A definition by name, undefined when missing and !mustExist.
skarvel::Atom player_domainLookup(skarvel::MethodEnv* env, skarvel::String* name, bool mustExist);
// The definitions of a code context's own domain (-1 the root movie's), in
// table order, each "uri::name" or the bare name in the public package.
skarvel::ScriptObject* player_domainNames(skarvel::MethodEnv* env, int32_t domain);
// Device facts of Capabilities and the sandbox type, by key.
skarvel::Atom player_deviceValue(skarvel::MethodEnv* env, skarvel::String* key);
// 0 heap bytes in use, 1 free heap bytes, 2 private memory of the process.
double player_memoryValue(skarvel::MethodEnv* env, int32_t kind);
// The administrator's "DisableAVM1Loading": 0 not configured, 1 true, 2 false.
int32_t player_avm1LoadingSetting(skarvel::MethodEnv* env);
// Embedded fonts for tevix.text.Font: [name, style bits (1 bold, 2 italic),
// DefineFont4] of the font character bound to the object's class (null when
// there is none, or it carries no name: a DefineFont2/3 without layout, a
// DefineFont4 without font data); the same triples, one after the other, for
// every font of the running code's movie and of the movies it loaded, in
// their two tables each; whether a font (the character bound to the object's
// class, else the running movie's font of that name and style in the
// DefineFont4 table when `cff`, the other one otherwise) has a glyph for
// every unit of the text (a DefineFont4 asks its font program); and whether
// the root movie has a DefineFont2/3 of that name and style.
skarvel::Atom player_fontFacts(skarvel::MethodEnv* env, skarvel::Atom font);
skarvel::Atom player_movieFonts(skarvel::MethodEnv* env);
bool player_fontHasGlyphs(skarvel::MethodEnv* env, skarvel::Atom font, skarvel::String* name, int32_t style,
                          bool cff, skarvel::String* text);
bool player_embeddedFontExists(skarvel::MethodEnv* env, skarvel::String* name, int32_t style);
// A collection: a full one at the collector's next opportunity (imminence
// below 0), or one now when the cycle is further along than the imminence.
void player_collectGarbage(skarvel::MethodEnv* env, double imminence);
// An error that escaped a listener or timer, handed to the player: an
// error of the movie whose code `fn` is (null: the code running now).
void player_reportUncaught(skarvel::MethodEnv* env, skarvel::Atom error, skarvel::Atom target,
                           skarvel::ScriptObject* fn);
// Throws the error class with the text of `id` and up to three details
// (an Array) in place of its placeholders.
void player_throwError(skarvel::MethodEnv* env, skarvel::Atom errorClass, int32_t id, skarvel::Atom details);
// Weak listeners: a bound method's weak form (else null), whether it still
// has its receiver, and whether two listeners stand for one function.
skarvel::ScriptObject* player_weakListener(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
bool player_listenerAlive(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
bool player_sameListener(skarvel::MethodEnv* env, skarvel::ScriptObject* a, skarvel::ScriptObject* b);
skarvel::Atom player_listenerKey(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
// An error event that no listener heard: offered as an uncaught error, then
// reported as error 2044 with its type and text.
// Whether the running code's player compatibility word has the bits.
bool player_playerSwitch(skarvel::MethodEnv* env, uint32_t mask);
// Whether script made the object with `new`; such an object without a name
// is given one ("instance" and the player's next number).
bool player_isMovieRoot(skarvel::MethodEnv* env, skarvel::ScriptObject* object);
bool player_scriptMade(skarvel::MethodEnv* env, skarvel::ScriptObject* object);

void player_reportUnheard(skarvel::MethodEnv* env, skarvel::Atom event, skarvel::String* type, skarvel::String* detail);
// The timeline behind a movie clip, by operation (frames one-based): 0 the
// current frame, 1 the frame count, 2 play, 3 stop, 4 go to `frame` and
// stop, 5 go to `frame` and play, 6 the frame of `label` at or after
// `frame` (0 when none), 7 whether the timeline plays, 8 the frames loaded.
// -1 when the clip has no timeline.
int32_t player_clipTimeline(skarvel::MethodEnv* env, skarvel::Atom clip, int32_t op, int32_t frame,
                            skarvel::String* label);
// The scene data of the clip's timeline as a flat Array: scenes as (name,
// first frame, frame count) triples, or labels as (frame, name) pairs, frames
// zero-based; null when the timeline has no scene data (or there is none).
skarvel::ScriptObject* player_clipScenes(skarvel::MethodEnv* env, skarvel::Atom clip, bool labels);
// The label on exactly the one-based frame; null when none.
skarvel::String* player_clipFrameLabel(skarvel::MethodEnv* env, skarvel::Atom clip, int32_t frame);
// The label of the clip's current frame; null when none or no timeline.
skarvel::String* player_clipLabel(skarvel::MethodEnv* env, skarvel::Atom clip);
// Facts of the root movie the stage reports: 0 its frame rate, 1 its width,
// 2 its height in pixels; -1 when there is no root movie yet.
double player_stageFact(skarvel::MethodEnv* env, int32_t what);
// The stage's natives over the player and its view (StageGlue.cpp).
void player_stageSetFrameRate(skarvel::MethodEnv* env, double rate);
int32_t player_stageQuality(skarvel::MethodEnv* env, int32_t word);
int32_t player_stageFlag(skarvel::MethodEnv* env, int32_t which, int32_t value);
double player_stageColor(skarvel::MethodEnv* env, bool write, double rgb);
int32_t player_stageDisplayState(skarvel::MethodEnv* env);
int32_t player_stageSetDisplayState(skarvel::MethodEnv* env, int32_t code);
double player_stageScreenFact(skarvel::MethodEnv* env, int32_t what);
// Stage.invalidate: the player's next render sends "render".
void player_stageInvalidate(skarvel::MethodEnv* env);
// updateAfterEvent of input and timer events: the stage is drawn once the
// event's handling ends (renderAfterEvent, after each timer event).
void player_updateAfterEvent(skarvel::MethodEnv* env);
void player_renderAfterEvent(skarvel::MethodEnv* env);
skarvel::Atom player_stageSourceRect(skarvel::MethodEnv* env, bool write, bool given, double x, double y, double w,
                                     double h);
#include "api/display/DisplayObjects.h"
#include "api/display/BitmapNatives.h"
#include "api/display/ButtonGlue.h"
#include "api/display/ClipboardGlue.h"
#include "api/display/FilterNatives.h"
#include "api/display/InputUI.h"
#include "api/display/LoaderNatives.h"
#include "api/display/PackageNatives.h"
#include "api/display/MorphShapeGlue.h"
#include "api/display/GraphicsGlue.h"
#include "api/display/ShaderGlue.h"
#include "api/display/Geom3DGlue.h"
#include "api/display/ApplicationNatives.h"
#include "api/display/OrientationNatives.h"
#include "api/display/ClipNatives.h"
#include "api/display/PlatformNatives.h"
#include "api/display/SamplerNatives.h"
#include "api/display/TimerNatives.h" // the Timer glue
