// The natives of the shader classes (abc/player/Shader.as) and what the
// shader filter needs of them: a script Shader turned into a program made
// with its parameters' current values and copies of its inputs.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "render/bitmap/ShaderInterpreter.h"

namespace coreplayer {

class PlayerAvmCore;

struct PreparedShader {
    struct Input {
        ShaderImage image;                 // pixels point into data
        std::shared_ptr<std::vector<uint8_t>> data;
    };
    std::shared_ptr<const ShaderProgram> program;
    int32_t outputChannels = 4;
    std::vector<Input> inputs; // by input index; an input without data is none

    // Gives a context the inputs (input i is image i + 1).
    void bind(ShaderContext& ctx) const;
};

// Codes of a shader that cannot run (shader_compute answers them too).
enum : int32_t {
    kShaderNoProgram = -1, kShaderTooLarge = -2, kShaderInputMissing = -16, kShaderInputShort = -32,
    kShaderInputSize = -48
};

// Reads a script Shader (its data's byte code, parameter values and inputs)
// into out; 0 or one of the codes above (an input's code plus its index).
// Inputs 0 to `supplied` are left for the caller (a filter's source, a
// blend's two layers), -1 for none.
int32_t prepareShader(PlayerAvmCore& core, skarvel::ScriptObject* shader, PreparedShader& out, int32_t supplied = -1);

// Rows [first, end) of band `index` when `workers` share `height` rows: the
// bands cover the height exactly, the later ones taking the remainder.
void shaderJobBand(int32_t index, int32_t workers, int32_t height, int32_t& first, int32_t& end);

} // namespace coreplayer

skarvel::ScriptObject* shader_describe(skarvel::MethodEnv* env, skarvel::ScriptObject* code);
int32_t shader_compute(skarvel::MethodEnv* env, skarvel::Atom shader, bool bitmap, int32_t width, int32_t height,
                       skarvel::ScriptObject* out);
void shader_publish(skarvel::MethodEnv* env, skarvel::ScriptObject* buffer, skarvel::Atom target, int32_t channels,
                    int32_t width, int32_t height);
