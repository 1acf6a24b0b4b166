#pragma once
// The measure of a Stage3D program against its profile's limits: the
// validated VGAL program (rewritten with the measuring rule sets) is turned
// into the shader-model 2/3 token stream a device of the profile's class
// would run, whose instruction slots and registers ShaderStats counts. The
// tokens are only measured; the GLSL comes from the VGAL program itself.
#include <cstdint>

#include "render/stage3d/ShaderStats.h"

namespace coreplayer {

// The counts and limits of one program (kind 0 vertex, 1 fragment) of a
// constrained profile or another; false when the program cannot be turned
// into tokens (its limit check is then skipped).
bool measureVGALProgram(int32_t kind, const uint8_t* program, int32_t length, bool constrained, ShaderStats& stats);

// The measure and the check: false with a limit error (3715 to 3721) in
// report when the program exceeds the profile.
bool programFitsProfile(int32_t kind, const uint8_t* program, int32_t length, bool constrained, ShaderErrorReport& report);

} // namespace coreplayer
