#pragma once
// Translation of one validated shader program (vertex or fragment) to GL ES 2
// GLSL. The program is first rewritten into the instructions GLSL can say
// directly (matrices expanded, partial normalises widened, and the split of
// lookups into separately held alpha textures); the text then has one line
// per token.
#include <cstdint>
#include <string>
#include <vector>

#include "render/stage3d/VGALProgram.h"

namespace coreplayer {

class GLSLEmitter;

struct VGALStageText {
    std::string declarations, body;
    struct Name {
        int32_t value;
        std::string name;
    };
    std::vector<Name> attributes; // name and location
    std::vector<Name> samplers;   // name and texture unit
};

// False only when rewriting fails. info is replaced by the description of
// the rewritten program when rewriting changed it. vendor and renderer (may
// be null) choose the NVIDIA Tegra forms.
bool translateVGALStage(int32_t stage, const uint8_t* program, int32_t length, VGALProgramInfo& info, const char* vendor,
                        const char* renderer, bool separateAlpha, VGALStageText& out);
// The same into an emitter: the stage becomes a translated one and its
// attribute and sampler names are added.
bool translateVGAL(GLSLEmitter& emitter, int32_t stage, const uint8_t* program, int32_t length, VGALProgramInfo& info,
                   const char* vendor, const char* renderer, bool separateAlpha);

} // namespace coreplayer
