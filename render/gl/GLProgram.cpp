/*
 * Compiles the sources set beforehand, links them into a program object and finds the locations
 * through which uniforms are written. compileAndLink() comes first, since lookups and
 * bindVGALUniforms() need program_, and use() comes before the setters, because GL writes uniforms
 * to the current program. The setters go through uniformLocation(), which searches a small sorted
 * array and asks the driver on a miss. Shader and program names stay in members until the
 * destructor, so a failed build needs no clean-up of its own.
 */
#include "render/gl/GLProgram.h"

#include "render/gl/GLApi.h"

#include <cstdio>
#include <cstring>

namespace coreplayer {

// The returned pointer is the same on each call, and the location cache keys on the pointer. With
// caching on, a second constant name passed from here would get the first one's location.
const char* GLShaderProgram::constantName(bool fragment, int32_t index)
{
    // One shared buffer, as callers copy the name before the next call.
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%cc%d", fragment ? 'f' : 'v', int(index));
    return buffer;
}

GLProgram::~GLProgram()
{
    // Detached first, because GL only flags a shader for deletion while it is attached. The
    // context must be current here.
    if (program_) {
        if (vertexShader_)
            gl_.DetachShader(program_, vertexShader_);
        if (fragmentShader_)
            gl_.DetachShader(program_, fragmentShader_);
    }
    if (vertexShader_)
        gl_.DeleteShader(vertexShader_);
    if (fragmentShader_)
        gl_.DeleteShader(fragmentShader_);
    if (program_)
        gl_.DeleteProgram(program_);
}

int32_t GLProgram::uniformLocation(const char* name)
{
    if (!program_ || !name)
        return -1;
    // Sorted by the name pointer: a search by halving.
    int32_t lo = 0, hi = cacheCount_;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (cache_[mid].name == name)
            return cache_[mid].location;
        if (std::less<const char*>()(cache_[mid].name, name))
            lo = mid + 1;
        else
            hi = mid;
    }
    // After a miss lo is the insertion point. With entries at addresses 10 and 30, a search for 20
    // ends at lo 1, so 30 moves to slot 2 and 20 takes slot 1. A full cache keeps its 64 names and
    // asks the driver for others each time.
    const int32_t location = gl_.GetUniformLocation(program_, name);
    if (location >= 0 && !noCache_ && cacheCount_ < kCacheSize) {
        std::memmove(cache_ + lo + 1, cache_ + lo, size_t(cacheCount_ - lo) * sizeof(CacheEntry));
        cache_[lo] = CacheEntry{name, location};
        cacheCount_++;
    }
    return location;
}

void GLProgram::setLocationCaching(bool enable)
{
    noCache_ = !enable;
    // The search runs whatever noCache_ says, so the old entries must go or they would still be
    // hit.
    if (!enable)
        cacheCount_ = 0;
}

// True means only that the uniform has a location, not that GL accepted the value.
#define QEL_UNIFORM(call)                                                                                              \
    const int32_t at = uniformLocation(name);                                                                          \
    if (at < 0)                                                                                                        \
        return false;                                                                                                  \
    call;                                                                                                              \
    return true

bool GLProgram::setUniform1fv(const char* name, const float* v, int32_t count) { QEL_UNIFORM(gl_.Uniform1fv(at, count, v)); }
bool GLProgram::setUniform2fv(const char* name, const float* v, int32_t count) { QEL_UNIFORM(gl_.Uniform2fv(at, count, v)); }
bool GLProgram::setUniform3fv(const char* name, const float* v, int32_t count) { QEL_UNIFORM(gl_.Uniform3fv(at, count, v)); }
bool GLProgram::setUniform4fv(const char* name, const float* v, int32_t count) { QEL_UNIFORM(gl_.Uniform4fv(at, count, v)); }
bool GLProgram::setUniformMatrix3(const char* name, const float* v, int32_t count)
{
    // Here count is in matrices of 9 floats, stored column by column; ES 2 takes no transpose flag
    // but GL_FALSE.
    QEL_UNIFORM(gl_.UniformMatrix3fv(at, count, GL_FALSE, v));
}
bool GLProgram::setUniformMatrix4(const char* name, const float* v, int32_t count)
{
    QEL_UNIFORM(gl_.UniformMatrix4fv(at, count, GL_FALSE, v));
}
bool GLProgram::setUniform1f(const char* name, float x) { QEL_UNIFORM(gl_.Uniform1f(at, x)); }
bool GLProgram::setUniform2f(const char* name, float x, float y) { QEL_UNIFORM(gl_.Uniform2f(at, x, y)); }
bool GLProgram::setUniform3f(const char* name, float x, float y, float z) { QEL_UNIFORM(gl_.Uniform3f(at, x, y, z)); }
bool GLProgram::setUniform1i(const char* name, int32_t value) { QEL_UNIFORM(gl_.Uniform1i(at, value)); }
#undef QEL_UNIFORM

bool GLProgram::hasUniform(const char* name) { return program_ && name && gl_.GetUniformLocation(program_, name) >= 0; }

bool GLProgram::use()
{
    gl_.UseProgram(program_);
    return true;
}

bool GLProgram::unuse()
{
    gl_.UseProgram(0);
    return true;
}

uint32_t GLProgram::compileShader(uint32_t kind, const std::string& text)
{
    // The length without trailing NUL bytes.
    size_t length = text.size();
    while (length > 0 && text[length - 1] == '\0')
        length--;
    return compileGLShader(gl_, kind, text.c_str(), GLint(length));
}

bool GLProgram::compileAndLink(const std::vector<AttributeName>& attributes)
{
    if (!fragmentSource_.empty()) {
        fragmentShader_ = compileShader(GL_FRAGMENT_SHADER, fragmentSource_);
        if (!fragmentShader_)
            return false;
    }
    if (!vertexSource_.empty()) {
        vertexShader_ = compileShader(GL_VERTEX_SHADER, vertexSource_);
        if (!vertexShader_)
            return false;
    }
    // With no source program_ stays 0, so lookups give -1 and use() binds program 0.
    if (fragmentSource_.empty() && vertexSource_.empty())
        return true;
    program_ = gl_.CreateProgram();
    if (!program_)
        return false;
    if (vertexShader_)
        gl_.AttachShader(program_, vertexShader_);
    if (fragmentShader_)
        gl_.AttachShader(program_, fragmentShader_);
    // A binding takes effect at the next link, so these must precede LinkProgram.
    for (const AttributeName& a : attributes)
        gl_.BindAttribLocation(program_, GLuint(a.location), a.name.c_str());
    gl_.LinkProgram(program_);
    GLint linked = 0;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    return linked == 1;
}

std::string GLProgram::vgalConstantName(bool fragment, bool asArray, int32_t index)
{
    char buf[32];
    if (asArray)
        std::snprintf(buf, sizeof buf, "%ccarrr[%d]", fragment ? 'f' : 'v', int(index));
    else
        std::snprintf(buf, sizeof buf, "%cc%d", fragment ? 'f' : 'v', int(index));
    return buf;
}

void GLProgram::bindVGALUniforms()
{
    vgalTable_ = std::make_unique<int32_t[]>(kVGALTableSize);
    int32_t* t = vgalTable_.get();
    // GL also answers -1 for an unknown name and ignores uniform calls on it.
    for (int i = 0; i < kVGALTableSize; i++)
        t[i] = -1;
    if (!program_)
        return;
    auto look = [&](const std::string& n) { return int32_t(gl_.GetUniformLocation(program_, n.c_str())); };
    t[0] = look("vcarrr");
    for (int32_t i = 0; i < 28; i++) {
        t[2 + i] = look(vgalConstantName(true, false, i));
        // Rising order leaves the highest index found: fragment constants 0 and 5 set t[2] and
        // t[7], and t[1] ends at 5.
        if (t[2 + i] >= 0)
            t[1] = i;
    }
    // The vertex names depend on t[0], looked up above: index 7 is vcarrr[7] with the array, else
    // vc7.
    const bool asArray = t[0] >= 0;
    for (int32_t i = 0; i < 128; i++) {
        t[31 + i] = look(vgalConstantName(false, asArray, i));
        if (t[31 + i] >= 0)
            t[30] = i;
    }
    t[159] = look("yflip");
}

} // namespace coreplayer
