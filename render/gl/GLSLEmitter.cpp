/*
 * Shader text and name lists gather here over many calls, and one buildProgram call turns them
 * into a linked program. Each stage carries a state that tells stageSource whether to wrap the
 * body in main or hand it over as it stands. The attribute and sampler lists are emptied once a
 * program has linked, while the stage text stays until resetStages. A caller starting a different
 * shader therefore resets the stages first, or its text is added to the old.
 */
#include "render/gl/GLSLEmitter.h"

#include "render/gl/GLApi.h"

namespace coreplayer {

GLSLEmitter::Entry GLSLEmitter::entry(int32_t value, const char* name)
{
    // A null name becomes an empty string, and a 70-character name keeps its first 63.
    std::string n = name ? name : "";
    if (n.size() > 63)
        n.resize(63);
    return Entry{value, std::move(n)};
}

bool GLSLEmitter::addAttributeBinding(int32_t stage, int32_t location, const char* name)
{
    if (stage == 0 || stage == 1)
        bindings_[stage].push_back(entry(location, name));
    return true;
}

bool GLSLEmitter::addAttributeName(int32_t location, const char* name)
{
    attributes_.push_back(entry(location, name));
    return true;
}

bool GLSLEmitter::addSamplerName(int32_t unit, const char* name)
{
    samplers_.push_back(entry(unit, name));
    return true;
}

bool GLSLEmitter::appendDeclarations(int32_t stage, const char* text)
{
    if (!(stage == 0 || stage == 1) || !text)
        return false;
    stages_[stage].declarations += text;
    // Only an empty stage turns into text here. A raw or translated stage keeps its state, so text
    // added to a raw body simply extends the whole source.
    if (stages_[stage].state == kEmpty)
        stages_[stage].state = kText;
    return true;
}

bool GLSLEmitter::appendBody(int32_t stage, const char* text)
{
    if (!(stage == 0 || stage == 1) || !text)
        return false;
    stages_[stage].body += text;
    if (stages_[stage].state == kEmpty)
        stages_[stage].state = kText;
    return true;
}

bool GLSLEmitter::setRawSource(int32_t stage, const char* text)
{
    if (!(stage == 0 || stage == 1) || !text)
        return false;
    stages_[stage].declarations.clear();
    stages_[stage].body = text;
    stages_[stage].state = kRaw;
    return true;
}

bool GLSLEmitter::setTranslatedSource(int32_t stage, std::string declarations, std::string body)
{
    if (!(stage == 0 || stage == 1))
        return false;
    stages_[stage].declarations = std::move(declarations);
    stages_[stage].body = std::move(body);
    stages_[stage].state = kTranslated;
    return true;
}

void GLSLEmitter::resetStages()
{
    for (ShaderStage& s : stages_) {
        s.declarations.clear();
        s.body.clear();
        s.state = kEmpty;
    }
}

std::string GLSLEmitter::stageSource(int32_t stage) const
{
    const ShaderStage& s = stages_[stage];
    switch (s.state) {
    case kText:
    case kTranslated:
        // The closing brace follows the body directly, so a body must not end in a line comment
        // without a newline: the brace would become part of it.
        return s.declarations + "void main() {\n" + s.body + "}";
    case kRaw:
        return s.body;
    default:
        return {};
    }
}

std::unique_ptr<GLProgram> GLSLEmitter::buildProgram()
{
    auto program = std::make_unique<GLProgram>(gl_);
    bool translated = false;
    for (const ShaderStage& s : stages_)
        if (s.state == kTranslated) {
            program->setLocationCaching(false);
            translated = true;
        }
    program->setVertexSource(stageSource(kVertex));
    program->setFragmentSource(stageSource(kFragment));
    // With no source in either stage there is nothing to compile. The unlinked program is returned
    // and the name lists are kept.
    if (stages_[0].state == kEmpty && stages_[1].state == kEmpty)
        return program;
    std::vector<AttributeName> attributes;
    for (const Entry& a : attributes_)
        attributes.push_back(AttributeName{a.value, a.name});
    if (!program->compileAndLink(attributes))
        return nullptr;
    // Uniform1i writes to the program in use, so this has to come before the sampler units are
    // set.
    program->use();
    // Looked up directly: these names do not outlive the call, so they must
    // not enter the program's cache of constant names.
    for (const Entry& s : samplers_) {
        const GLint at = gl_.GetUniformLocation(program->program(), s.name.c_str());
        if (at >= 0)
            gl_.Uniform1i(at, s.value);
    }
    samplers_.clear();
    attributes_.clear();
    if (translated)
        program->bindVGALUniforms();
    return program;
}

} // namespace coreplayer
