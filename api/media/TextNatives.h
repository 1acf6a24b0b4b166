// Natives of the text classes (TextField, TextFormat): package functions the
// script classes call with the field object and an operation code; each
// reads or writes the text field model of the object's node.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// Numbers: 0 length, 1 numLines, 2 scrollV, 3 maxScrollV, 4 bottomScrollV,
// 5 scrollH, 6 maxScrollH, 7 textWidth, 8 textHeight (pixels), 9 textColor,
// 10 borderColor, 11 backgroundColor, 12 maxChars, 13 caretIndex,
// 14 selectionBeginIndex, 15 selectionEndIndex, 16 the autoSize mode,
// 17 and 18 the bounds' width and height in pixels; the glyph renderer
// settings: 19 antiAliasType as set (0 normal, 1 advanced, 3 unset),
// 20 the effective gridFitType, 21 thickness, 22 sharpness.
double player_textNumber(skarvel::MethodEnv* env, skarvel::Atom field, int32_t what);
void player_textSetNumber(skarvel::MethodEnv* env, skarvel::Atom field, int32_t what, double value);
// Strings: 0 text, 1 htmlText, 2 restrict (null when none), 3 the raw text.
skarvel::String* player_textString(skarvel::MethodEnv* env, skarvel::Atom field, int32_t what);
void player_textSetString(skarvel::MethodEnv* env, skarvel::Atom field, int32_t what, skarvel::String* value);
// Flag bits of the model's flags word; 0x40000000 is condenseWhite.
bool player_textFlag(skarvel::MethodEnv* env, skarvel::Atom field, int32_t bit);
void player_textSetFlag(skarvel::MethodEnv* env, skarvel::Atom field, int32_t bit, bool on);
// Queries by operation (see TextNatives.cpp); NaN when there is no answer.
double player_textQuery(skarvel::MethodEnv* env, skarvel::Atom field, int32_t op, double a, double b);
// The text of a line; null when the line does not exist.
skarvel::String* player_textLineText(skarvel::MethodEnv* env, skarvel::Atom field, int32_t line);
// Replaces begin..end with text (script input: no restrict, no maxChars).
void player_textReplace(skarvel::MethodEnv* env, skarvel::Atom field, int32_t begin, int32_t end,
                        skarvel::String* text);
// Formats as an Array of 17 values (null: not set, or differing in the
// range): font, size, color, bold, italic, underline, url, target, align,
// leftMargin, rightMargin, indent, leading, blockIndent, bullet, kerning,
// letterSpacing. begin -2 means the insertion format.
skarvel::ScriptObject* player_textGetFormat(skarvel::MethodEnv* env, skarvel::Atom field, int32_t begin, int32_t end);
void player_textSetFormat(skarvel::MethodEnv* env, skarvel::Atom field, int32_t begin, int32_t end,
                          skarvel::ScriptObject* values);
// Attaches a style sheet given as a flat Array of strings (selector, CSS
// property, value, ...); null detaches it.
void player_textSetStyles(skarvel::MethodEnv* env, skarvel::Atom field, skarvel::ScriptObject* triples);
// The installed device font families, as an Array of names.
skarvel::ScriptObject* player_textDeviceFonts(skarvel::MethodEnv* env);
// Runs of equal character formats: an Array of begin, end, begin, end, ...
skarvel::ScriptObject* player_textRuns(skarvel::MethodEnv* env, skarvel::Atom field);

// TextRenderer over the root movie: 0 the anti-alias switch (999 default,
// 1 on, 0 off), 1 maxLevel.
double player_textRendererNumber(skarvel::MethodEnv* env, int32_t what);
void player_textRendererSetNumber(skarvel::MethodEnv* env, int32_t what, double value);
// Replaces the movie's CSM table of a font name and style with rows given
// as a flat Array of numbers: fontSize, insideCutoff, outsideCutoff, ...
void player_textRendererSetTable(skarvel::MethodEnv* env, skarvel::String* fontName, int32_t style, bool light,
                                 skarvel::ScriptObject* rows);

// The text of a static text object, lines joined by a line feed for content
// of version 10 and later (run together before); null for other objects.
skarvel::String* player_staticText(skarvel::MethodEnv* env, skarvel::Atom object);
// The field's embedded images, null when it has none: for each, 12 values:
// serial, source, whether it is a file, id (null when none), width, height
// (pixels, 0 when not known), whether both sizes were given, whether it has
// a position yet, x, y (the field's pixels), checkPolicyFile, loaded.
skarvel::ScriptObject* player_textImages(skarvel::MethodEnv* env, skarvel::Atom field);
// The content of an image arrived (a file) or was made (a library symbol)
// with its size in pixels: the text flows around it again. False when no
// waiting image has that serial.
bool player_textImageLoaded(skarvel::MethodEnv* env, skarvel::Atom field, int32_t serial, int32_t width,
                            int32_t height);
