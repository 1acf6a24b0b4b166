#pragma once
// One linked GL ES 2 program: its shaders, the program object, a small cache
// of uniform locations and, for programs translated from shader bytecode,
// the locations of the constant registers. The display-list renderer, the
// GPU filters and the Stage3D back end set uniforms through GLShaderProgram
// without knowing the GL.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

struct GLApi;

class GLShaderProgram {
public:
    virtual ~GLShaderProgram() = default;
    virtual bool setUniform1fv(const char* name, const float* v, int32_t count) { return count > 0 && setUniform1f(name, v[0]); }
    virtual bool setUniform2fv(const char* name, const float* v, int32_t count)
    {
        return count > 0 && setUniform2f(name, v[0], v[1]);
    }
    virtual bool setUniform3fv(const char* name, const float* v, int32_t count)
    {
        return count > 0 && setUniform3f(name, v[0], v[1], v[2]);
    }
    virtual bool setUniform4fv(const char* name, const float* v, int32_t count) = 0;
    virtual bool hasUniform(const char* name) = 0;
    // Bytes R, G, B, A scaled to 0..1.
    virtual bool setUniformColor(const char* name, const uint8_t rgba[4])
    {
        const float v[4] = {rgba[0] * 0.003921569f, rgba[1] * 0.003921569f, rgba[2] * 0.003921569f,
                            rgba[3] * 0.003921569f};
        return setUniform4fv(name, v, 1);
    }
    virtual bool setUniformMatrix3(const char* name, const float* v, int32_t count) { return setUniform4fv(name, v, 3 * count); }
    virtual bool setUniformMatrix4(const char* name, const float* v, int32_t count) { return setUniform4fv(name, v, 4 * count); }
    virtual bool setUniform1f(const char* name, float x)
    {
        const float v[4] = {x, 0, 0, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual bool setUniform2f(const char* name, float x, float y)
    {
        const float v[4] = {x, y, 0, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual bool setUniform3f(const char* name, float x, float y, float z)
    {
        const float v[4] = {x, y, z, 0};
        return setUniform4fv(name, v, 1);
    }
    virtual bool use() = 0;
    virtual bool unuse() = 0;
    // "fc" (fragment) or "vc" (vertex) and the index, in one shared buffer.
    virtual const char* constantName(bool fragment, int32_t index);
    virtual void setLocationCaching(bool) {}
};

// An attribute bound to a location before linking.
struct AttributeName {
    int32_t location;
    std::string name;
};

class GLProgram final : public GLShaderProgram {
public:
    static constexpr int kCacheSize = 64;
    // VGAL uniform table: 0 "vcarrr", 1 highest fragment constant found,
    // 2-29 fc0-fc27, 30 highest vertex constant found, 31-158 vertex
    // constants 0-127, 159 "yflip".
    static constexpr int kVGALTableSize = 160;

    explicit GLProgram(const GLApi& gl) : gl_(gl) {}
    ~GLProgram() override;
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    bool setUniform1fv(const char* name, const float* v, int32_t count) override;
    bool setUniform2fv(const char* name, const float* v, int32_t count) override;
    bool setUniform3fv(const char* name, const float* v, int32_t count) override;
    bool setUniform4fv(const char* name, const float* v, int32_t count) override;
    bool hasUniform(const char* name) override;
    bool setUniformMatrix3(const char* name, const float* v, int32_t count) override;
    bool setUniformMatrix4(const char* name, const float* v, int32_t count) override;
    bool setUniform1f(const char* name, float x) override;
    bool setUniform2f(const char* name, float x, float y) override;
    bool setUniform3f(const char* name, float x, float y, float z) override;
    bool use() override;
    bool unuse() override;
    void setLocationCaching(bool enable) override;
    bool setUniform1i(const char* name, int32_t value);

    // Compiles the sources there are and links them with the attributes
    // bound; true also when there is no source at all (no program then).
    bool compileAndLink(const std::vector<AttributeName>& attributes);
    // The location through the cache (by the identity of the name pointer:
    // callers pass constant texts). Negative locations are not cached.
    int32_t uniformLocation(const char* name);
    void bindVGALUniforms();
    static std::string vgalConstantName(bool fragment, bool asArray, int32_t index);

    void setVertexSource(std::string s) { vertexSource_ = std::move(s); }
    void setFragmentSource(std::string s) { fragmentSource_ = std::move(s); }
    const std::string& vertexSource() const { return vertexSource_; }
    const std::string& fragmentSource() const { return fragmentSource_; }
    uint32_t program() const { return program_; }
    const int32_t* vgalTable() const { return vgalTable_.get(); }
    int32_t cachedLocations() const { return cacheCount_; }

private:
    uint32_t compileShader(uint32_t kind, const std::string& text);

    const GLApi& gl_;
    uint32_t vertexShader_ = 0, fragmentShader_ = 0, program_ = 0;
    struct CacheEntry {
        const char* name;
        int32_t location;
    };
    CacheEntry cache_[kCacheSize] = {};
    int32_t cacheCount_ = 0;
    bool noCache_ = false;
    std::string vertexSource_, fragmentSource_;
    std::unique_ptr<int32_t[]> vgalTable_;
};

} // namespace coreplayer
