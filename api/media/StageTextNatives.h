// The typing of the input script for StageText: the host queues what the
// user does to the native text view (a tap on it, characters, deletions, the
// return key, closing the keyboard); the script view takes the queue at
// each frame and applies it to the StageText that is editing.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <string>

namespace coreplayer {

struct StageTextTyping {
    std::string kind; // "tap", "type", "delete", "return", "hide"
    std::string text; // the characters of "type" (UTF-8)
    double x = 0, y = 0; // the stage point of "tap"
    int32_t count = 1;   // the characters "delete" takes
};

void queueStageTextTyping(const StageTextTyping& typing);
// Is a StageText editing (its view has the keyboard)? The window's keys then
// type into it rather than reach the stage.
bool stageTextEditing();
// The typing a window key gives while a StageText edits (Backspace, Return,
// a printable character; `shifted` for the US layout's shifted characters):
// false for other keys.
bool stageTextTypingOfKey(uint32_t key, bool shifted, StageTextTyping& out);

} // namespace coreplayer

// The oldest queued typing as [kind, text, x, y, count], or null.
skarvel::ScriptObject* stagetext_takeInput(skarvel::MethodEnv* env);
void stagetext_setEditing(skarvel::MethodEnv* env, bool editing);
// The view's keyboard went down: the stage's keyboard follows (its
// rectangle empties, the stage view returns to its place).
void stagetext_lowerKeyboard(skarvel::MethodEnv* env);
// What a native view's font and frame follow: what 0, the screen's device
// pixels per point; 1, the stage's device pixels per stage pixel (its
// vertical scale as the stage is now laid out); 2 and 3, the device pixel
// where the stage's origin sits, x and y. 1 when there is no view.
double stagetext_deviceScale(skarvel::MethodEnv* env, int32_t what);
