// Entry of the bytecode interpreter: argv[0] is the receiver, argc counts the arguments after it.
#pragma once
#include "vm/VmForward.h"
namespace skarvel { Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* argv); }
