// Natives of the text-engine classes (tevix.text.engine): the script side
// keeps the content, formats and lines; these lay out one line of a
// block's paragraph in the engine and answer font questions.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// Lays out the line of paragraph `key` (rebuilt when `version` differs from
// the cached one) that starts at UTF-16 index `start`, for `width` pixels.
// runs: kRunFields values per run (see TextEngineNatives.cpp); params: bidi level,
// justifier kind (0 space, 1 East Asian), locale, line justification,
// letter spacing, minimum, optimum and maximum spacing, style, compose
// trailing ideographic spaces; tabs: position, alignment (1 start, 2 centre,
// 3 decimal, 4 end), token per stop. Fills `out`; answers 0, or 1 when the
// engine ran out of memory, 2 for another engine failure.
int32_t tengine_layout(skarvel::MethodEnv* env, int32_t key, int32_t version, skarvel::String* text,
                       skarvel::ScriptObject* runs, skarvel::ScriptObject* params, skarvel::ScriptObject* tabs,
                       int32_t start, double width, bool fitSomething, skarvel::ScriptObject* out);
// Forgets the cached paragraph of a block.
void tengine_release(skarvel::MethodEnv* env, int32_t key);
// Whether the player's mouse button is down now (false without stage input).
bool tengine_mouseButtonDown(skarvel::MethodEnv* env);
// Whether the system has a font of that name and style.
bool tengine_deviceFont(skarvel::MethodEnv* env, skarvel::String* name, bool bold, bool italic);
// Gives a text line's node what it draws and keeps: the line's font slots
// (name, bold, italic, embedded, render word each), glyphs (slot, glyph id,
// size, x, y, rotation, colour each; 1/2048 pixel, y up) and clusters
// (x left, centre and right, start and end index, the word-boundary flags
// and level each), with its ascent and descent (1/2048 pixel) and width
// (pixels) for its logical box, and the line's rotation code (quarter
// turns counter-clockwise). The node keeps glyphs and clusters as a line
// program.
void tengine_lineDrawing(skarvel::MethodEnv* env, skarvel::ScriptObject* line, skarvel::ScriptObject* fonts,
                         skarvel::ScriptObject* glyphs, skarvel::ScriptObject* clusters, double ascent,
                         double descent, double width, int32_t rotation);
// A line's clusters and glyphs read back from its node, as they were given
// to tengine_lineDrawing (out is filled and its length set).
void tengine_lineClusters(skarvel::MethodEnv* env, skarvel::ScriptObject* line, skarvel::ScriptObject* out);
void tengine_lineGlyphs(skarvel::MethodEnv* env, skarvel::ScriptObject* line, skarvel::ScriptObject* out);
// Whether the running movie has a DefineFont4 font of the name and style.
bool tengine_embeddedFont(skarvel::MethodEnv* env, skarvel::String* name, bool bold, bool italic);
bool tengine_listenerMayHear(skarvel::MethodEnv* env, skarvel::ScriptObject* listener, skarvel::Atom target);
// Metrics of a font in font units: units per em, strikeout position and
// thickness, underline position and thickness, the bounding box (x min,
// y min, x max, y max), subscript size and offset, superscript size and
// offset, line gap; null when no font could be read.
skarvel::ScriptObject* tengine_fontMetrics(skarvel::MethodEnv* env, skarvel::String* fontName, bool bold,
                                           bool italic, bool embedded);
// The atom (kind 0 next, 1 previous) or word (2 next, 3 previous) boundary
// from a UTF-16 index of a block's paragraph, or -1 when there is none.
int32_t tengine_boundary(skarvel::MethodEnv* env, int32_t key, int32_t version, skarvel::String* text,
                         skarvel::ScriptObject* runs, skarvel::ScriptObject* params, skarvel::ScriptObject* tabs,
                         int32_t index, int32_t kind);
