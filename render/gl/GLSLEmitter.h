#pragma once
// Builds the source text of a GL ES 2 vertex and fragment shader and turns
// the pair into a linked GLProgram. The display-list renderer and the GPU
// filters append declarations and body text to each stage, name the
// attributes and samplers, and ask for the program. (Stage3D's translation
// of shader bytecode comes in through the same interface.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gl/GLProgram.h"

namespace coreplayer {

class ShaderSourceBuilder {
public:
    virtual ~ShaderSourceBuilder() = default;
    virtual void reset() {}
    virtual bool addAttributeBinding(int32_t stage, int32_t location, const char* name) = 0;
    virtual bool addAttributeName(int32_t location, const char* name) = 0;
    virtual bool addSamplerName(int32_t unit, const char* name) = 0;
    virtual bool appendDeclarations(int32_t /*stage*/, const char* /*text*/) { return false; }
    virtual bool appendBody(int32_t /*stage*/, const char* /*text*/) { return false; }
    virtual std::unique_ptr<GLProgram> buildProgram() = 0;
    virtual void resetStages() = 0;
};

class GLSLEmitter final : public ShaderSourceBuilder {
public:
    enum Stage : int32_t { kVertex = 0, kFragment = 1 };
    // Empty, raw (the body is the whole source), text (declarations, then
    // main around the body), translated from shader bytecode.
    enum State : int32_t { kEmpty = 0, kRaw = 1, kText = 2, kTranslated = 3 };

    explicit GLSLEmitter(const GLApi& gl) : gl_(gl) {}

    void reset() override { resetStages(); }
    bool addAttributeBinding(int32_t stage, int32_t location, const char* name) override;
    bool addAttributeName(int32_t location, const char* name) override;
    bool addSamplerName(int32_t unit, const char* name) override;
    bool appendDeclarations(int32_t stage, const char* text) override;
    bool appendBody(int32_t stage, const char* text) override;
    // A linked program, or null when a shader does not compile or the
    // program does not link.
    std::unique_ptr<GLProgram> buildProgram() override;
    void resetStages() override;

    // A stage whose body is its whole source.
    bool setRawSource(int32_t stage, const char* text);
    // A stage translated from shader bytecode: declarations and body as
    // for text, and the program looks its constant registers up after
    // linking.
    bool setTranslatedSource(int32_t stage, std::string declarations, std::string body);
    void setDiagnostic(std::string text) { diagnostic_ = std::move(text); }
    // The source text a stage gives its program (empty for an empty stage).
    std::string stageSource(int32_t stage) const;
    State state(int32_t stage) const { return stage == 0 || stage == 1 ? stages_[stage].state : kEmpty; }
    const std::string& diagnostic() const { return diagnostic_; }

private:
    struct Entry {
        int32_t value;
        std::string name; // at most 63 characters
    };
    struct ShaderStage {
        std::string declarations, body;
        State state = kEmpty;
    };
    static Entry entry(int32_t value, const char* name);

    const GLApi& gl_;
    std::string diagnostic_;
    ShaderStage stages_[2];
    std::vector<Entry> bindings_[2];
    std::vector<Entry> attributes_;
    std::vector<Entry> samplers_;
};

} // namespace coreplayer
