// Natives of the filter classes.
#pragma once

#include "vm/VmForward.h"

// The value rounded to single precision, as the native filters store it.
double filters_toFloat(skarvel::MethodEnv* env, double value);
