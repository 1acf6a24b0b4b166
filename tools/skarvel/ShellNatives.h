// Natives of the skarvel shell's block.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// print(...args) and trace(...args): the arguments' string forms joined by a
// space, one line on standard output.
void shell_print(skarvel::MethodEnv* env, skarvel::Atom* rest, int32_t restCount);
