/*
 * Draws textured quads with one GL program per pixel layout, and reads compressed video headers to
 * tell key frames. drawLayer() gets a texture source from the layer, turns its pixel edges into
 * texture coordinates, binds it and calls draw(), which has program() build what the kind needs on
 * first use. Locations and last uniform values are kept per kind, so a repeated draw sends only
 * what changed. reset() must go with any loss of the programs, because those values hold only for
 * the program they were sent to. The video functions at the end use none of this state.
 */
#include "render/gl/GLQuadBlitter.h"

#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"

#include <cstdio>
#include <cstring>

namespace coreplayer {

namespace {

// proj holds the scale in xy and the offset in zw. With scale 0.0025 and offset -1, x 400 lands at
// 0 and x 800 at 1, the right edge of clip space.
const char kVertex[] = "attribute highp vec2 pos;\nattribute highp vec2 tex0;\nvarying highp vec2 _TexCoord0;\nuniform "
                       "highp vec4 proj;\nvoid main() {\n     "
                       "gl_Position=vec4(pos.x*proj.x+proj.z,pos.y*proj.y+proj.w,0.0,1.0);\n     _TexCoord0=tex0;\n}\n";

const char kPlain[] = "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform sampler2D s0;\nlowp vec4 "
                      "r0;\nvoid main(void) {\n     gl_FragColor = texture2D(s0, _TexCoord0);\n}\n";

const char kSwap[] = "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform sampler2D s0;\nlowp vec4 "
                     "r0;\nvoid main(void) {\n     r0 = texture2D(s0, _TexCoord0);\n     r0 = r0.bgra;\n     "
                     "gl_FragColor = r0;\n}\n";

// The second texture carries two chroma values, in red and alpha, which move to g and b before
// luma fills r. mat[3] is the offset added first; mat[1] then weighs b and mat[2] weighs g, so
// swapping the chroma channels would swap colours. The columns draw() sends have 0 as fourth
// element, so the output alpha is 0.
const char kYUVTwo[] = "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform lowp mat4 mat;\nuniform "
                       "sampler2D s0;\nuniform sampler2D s1;\nlowp vec4 r0;\nvoid main(void) {\n     r0    = "
                       "texture2D(s1, _TexCoord0);\n\t  r0.gb = r0.ra;\n     r0.r  = texture2D(s0, _TexCoord0).r;\n "
                       "    r0   += mat[3];\n     r0    = (r0.rrrr*mat[0])+\n             (r0.bbbb*mat[1])+\n       "
                       "      (r0.gggg*mat[2]);\n     gl_FragColor = r0;\n}\n";

// Same sum as with two planes, but s1 supplies g and s2 supplies b, each from its red channel.
const char kYUVThree[] = "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform lowp mat4 mat;\nuniform "
                         "sampler2D s0;\nuniform sampler2D s1;\nuniform sampler2D s2;\nlowp vec4 r0;\nvoid "
                         "main(void) {\n     r0.r  = texture2D(s0, _TexCoord0).r;\n     r0.g  = texture2D(s1, "
                         "_TexCoord0).r;\n     r0.b  = texture2D(s2, _TexCoord0).r;\n     r0   += mat[3];\n     r0  "
                         "  = (r0.rrrr*mat[0])+\n             (r0.bbbb*mat[1])+\n             (r0.gggg*mat[2]);\n  "
                         "   gl_FragColor = r0;\n}\n";

const char kYUVOne[] = "precision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform lowp mat4 mat;\nuniform "
                       "sampler2D s0;\nlowp vec4 r0;\nvoid main(void) {\n     r0  = texture2D(s0, _TexCoord0);\n     "
                       "r0 += mat[3];\n     r0  = (r0.rrrr*mat[0])+\n           (r0.bbbb*mat[1])+\n           "
                       "(r0.gggg*mat[2]);\n     gl_FragColor = r0;\n}\n";

const char kExternalImage[] = "#extension GL_OES_EGL_image_external : require\n#extension GL_OES_EGL_image_external : "
                              "enable\nprecision mediump float;\nvarying highp vec2 _TexCoord0;\nuniform "
                              "samplerExternalOES s0;\nlowp vec4 r0;\nvoid main(void) {\n     gl_FragColor = "
                              "texture2D(s0, _TexCoord0);\n}\n";

// Two triangles sharing the diagonal from corner 0 to corner 3, which fits the vertex order
// top-left, top-right, bottom-left, bottom-right.
const GLushort kIndices[6] = {0, 1, 3, 0, 3, 2};

// Gives 0 only when no shader object could be made. A source that does not compile still returns a
// name, and the failure shows as a failed link in program().
GLuint compile(const GLApi& gl, GLenum type, const char* source)
{
    GLuint s = gl.CreateShader(type);
    if (!s)
        return 0;
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    return s;
}

} // namespace

const char* GLQuadBlitter::vertexShader() { return kVertex; }

// samplers receives how many uniforms, s0 upward, draw() must point at texture units; a kind
// without a program gives null and 0.
const char* GLQuadBlitter::fragmentShader(int32_t kind, int32_t& samplers)
{
    samplers = 1;
    switch (kind) {
    case 0:
    case 2:
    case 3:
        return kPlain;
    case 1:
        return kSwap;
    case 8:
        samplers = 2;
        return kYUVTwo;
    case 11:
        samplers = 3;
        return kYUVThree;
    case 12:
        return kYUVOne;
    case 13:
        return kExternalImage;
    default:
        samplers = 0;
        return nullptr;
    }
}

GLQuadBlitter::GLQuadBlitter(const GLApi& gl, ListenerList* resources) : LinkedListener(resources), gl_(gl)
{
    // The location and flag arrays have no initialisers, so they must be filled before the first
    // draw.
    reset();
}

GLQuadBlitter::~GLQuadBlitter() = default;

// Forgets the names without deleting them, which suits a context that is gone; release() deletes
// first. The -2 means not asked yet, as distinct from GL's -1 for an absent name.
void GLQuadBlitter::reset()
{
    for (int k = 0; k < kKinds; k++) {
        program_[k] = 0;
        samplers_[k] = 0;
        pos_[k] = tex0_[k] = proj_[k] = mat_[k] = -2;
        for (int i = 0; i < 4; i++)
            sampler_[k][i] = lastUnit_[k][i] = -2;
        projectionSet_[k] = matrixSet_[k] = false;
    }
}

void GLQuadBlitter::release()
{
    for (uint32_t p : program_)
        if (p)
            gl_.DeleteProgram(p);
    reset();
}

uint32_t GLQuadBlitter::program(int32_t kind)
{
    if (kind < 0 || kind >= kKinds)
        return 0;
    if (program_[kind])
        return program_[kind];
    int32_t samplers = 0;
    const char* fragment = fragmentShader(kind, samplers);
    if (!fragment)
        return 0;
    GLuint vs = compile(gl_, GL_VERTEX_SHADER, kVertex);
    if (!vs)
        return 0;
    GLuint fs = compile(gl_, GL_FRAGMENT_SHADER, fragment);
    if (!fs) {
        gl_.DeleteShader(vs);
        return 0;
    }
    GLuint p = gl_.CreateProgram();
    if (!p) {
        gl_.DeleteShader(vs);
        gl_.DeleteShader(fs);
        return 0;
    }
    gl_.AttachShader(p, vs);
    gl_.AttachShader(p, fs);
    gl_.LinkProgram(p);
    GLint linked = 0;
    gl_.GetProgramiv(p, GL_LINK_STATUS, &linked);
    // The shaders go either way; a program that did not link goes too, so a
    // context without these programs leaks nothing per frame.
    gl_.DeleteShader(vs);
    // A shader still attached is only flagged, and goes when its program is deleted.
    gl_.DeleteShader(fs);
    if (linked != 1) {
        gl_.DeleteProgram(p);
        return 0;
    }
    // Only a linked program is stored, so a kind that failed is tried again at the next call.
    program_[kind] = p;
    samplers_[kind] = samplers;
    return p;
}

void GLQuadBlitter::draw(const float projection[4], const float vertices[16], const ColorMatrix* matrix, bool blend,
                         int32_t kind)
{
    const GLuint p = program(kind);
    if (!p)
        return;
    // pos_ stands for all four lookups; an absent attribute becomes -1 and is not asked for again.
    if (pos_[kind] == -2) {
        pos_[kind] = gl_.GetAttribLocation(p, "pos");
        tex0_[kind] = gl_.GetAttribLocation(p, "tex0");
        proj_[kind] = gl_.GetUniformLocation(p, "proj");
        mat_[kind] = gl_.GetUniformLocation(p, "mat");
    }
    gl_.UseProgram(p);
    if (pos_[kind] >= 0) {
        // The stride of 16 bytes is four floats, x, y, u, v, and the texture pair starts two
        // floats in. This is client memory, so no array buffer may be bound, and vertices must
        // live until DrawElements.
        gl_.VertexAttribPointer(GLuint(pos_[kind]), 2, GL_FLOAT, GL_FALSE, 16, vertices);
        gl_.EnableVertexAttribArray(GLuint(pos_[kind]));
    }
    if (tex0_[kind] >= 0) {
        gl_.VertexAttribPointer(GLuint(tex0_[kind]), 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
        gl_.EnableVertexAttribArray(GLuint(tex0_[kind]));
    }
    // Uniform values stay with the program between draws, so an equal projection need not be sent
    // again.
    if (!projectionSet_[kind] || std::memcmp(projection_[kind], projection, sizeof projection_[kind]) != 0) {
        std::memcpy(projection_[kind], projection, sizeof projection_[kind]);
        projectionSet_[kind] = true;
        gl_.Uniform4f(proj_[kind], projection[0], projection[1], projection[2], projection[3]);
    }
    if (matrix && mat_[kind] >= 0) {
        const float* m = matrix->m;
        // Turns the row-major matrix into GL's columns and adds the offsets as the fourth. A
        // lumaOffset of 16 gives -0.0625, and the chroma values are centred by -0.5.
        const float mat[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0,
                               m[2], m[5], m[8], 0, -matrix->lumaOffset / 256.0f, -0.5f, -0.5f, 0};
        if (!matrixSet_[kind] || std::memcmp(matrix_[kind], mat, sizeof mat) != 0) {
            std::memcpy(matrix_[kind], mat, sizeof mat);
            matrixSet_[kind] = true;
            gl_.UniformMatrix4fv(mat_[kind], 1, GL_FALSE, mat);
        }
    }
    for (int32_t i = 0; i < samplers_[kind]; i++) {
        if (sampler_[kind][i] == -2) {
            char name[3] = {'s', char('0' + i), 0};
            sampler_[kind][i] = gl_.GetUniformLocation(p, name);
        }
        // Sampler s0 reads unit 0, s1 unit 1 and so on, so the caller must have the textures bound
        // before the draw.
        if (lastUnit_[kind][i] != i) {
            lastUnit_[kind][i] = i;
            gl_.Uniform1i(sampler_[kind][i], i);
        }
    }
    if (blend) {
        // Expects colour already multiplied by alpha: at alpha 0.5 the source is added whole to
        // half of what lies below.
        gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl_.Enable(GL_BLEND);
    } else {
        gl_.Disable(GL_BLEND);
    }
    // The indices are client memory too, so no element array buffer may be bound.
    gl_.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
}

bool GLQuadBlitter::drawLayer(GLLayer& layer, const float projection[4])
{
    layer.redraw = false;
    GLLayerTextureSource* source = layer.source;
    // A provider takes precedence over layer.source, and its textureSource() is asked only after
    // update() returned a positive value.
    if (layer.provider) {
        const int32_t r = layer.provider->update(layer.destination, layer.matrix, layer.lumaOffset, layer.black);
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        source = layer.provider->textureSource();
    }
    if (!source)
        return false;
    const int32_t kind = source->blitKind();
    float u = 0, v = 0;
    source->coordinateScale(u, v);
    source->bind(0);
    const SRECT& d = layer.destination;
    // The edges are in source pixels: a right edge of 320 with u at 1/512 becomes 0.625.
    const float vertices[16] = {float(d.xmin), float(d.ymin), u * layer.left,  v * layer.top,
                                float(d.xmax), float(d.ymin), u * layer.right, v * layer.top,
                                float(d.xmin), float(d.ymax), u * layer.left,  v * layer.bottom,
                                float(d.xmax), float(d.ymax), u * layer.right, v * layer.bottom};
    ColorMatrix matrix;
    std::memcpy(matrix.m, layer.matrix, sizeof matrix.m);
    matrix.lumaOffset = layer.lumaOffset;
    // The matrix goes along for every kind; programs without a mat uniform ignore it.
    draw(projection, vertices, &matrix, false, kind);
    source->unbind(0);
    return true;
}

const RenderVideoPicture* videoCurrentFrame(const RenderVideoPicture* source)
{
    return source && source->planes.y ? source : nullptr;
}

int32_t videoFrameWidth(const RenderVideoPicture* source)
{
    const RenderVideoPicture* frame = videoCurrentFrame(source);
    return frame ? frame->width() : 0;
}

int32_t videoFrameHeight(const RenderVideoPicture* source)
{
    const RenderVideoPicture* frame = videoCurrentFrame(source);
    return frame ? frame->height() : 0;
}

bool isDecodableVideoFrame(int32_t codec, const uint8_t* data, size_t length)
{
    constexpr int32_t kSorenson = 2, kVp6 = 4;
    if (codec == kVp6)
        return length != 0 && data && (data[0] & 0x80) == 0;
    if (codec != kSorenson)
        return true;
    if (!data)
        return false;
    // The picture header, most significant bit first: a 17-bit start code
    // (1), a 5-bit version, an 8-bit temporal reference, a 3-bit size code
    // (0 and 1 followed by an 8- or 16-bit width and height), the 2-bit
    // picture type, a deblocking bit, the 5-bit quantiser (0 has no
    // reconstruction) and extra bytes each behind a 1 bit, up to a 0 bit.
    // A header cut short reads as not decodable.
    size_t bit = 0;
    bool whole = true;
    // Once the data runs out each read gives 0 and whole stays false, so later steps need no
    // length check of their own.
    auto read = [&](unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= length) {
                whole = false;
                return 0u;
            }
            v = v << 1 | (data[bit / 8] >> (7 - bit % 8) & 1);
        }
        return v;
    };
    // The bytes 00 00 84 hold start code 1 and version 1. The reads advance one shared position,
    // so their order must follow the header.
    if (read(17) != 1 || read(5) > 1)
        return false;
    read(8);
    const uint32_t size = read(3);
    if (size == 7)
        return false;
    // Sizes 2 to 6 have no width and height fields here, so the picture type follows at once.
    if (size <= 1) {
        const unsigned bits = size == 0 ? 8 : 16;
        const uint32_t width = read(bits), height = read(bits);
        if (width == 0 || height == 0)
            return false;
    }
    const uint32_t type = read(2);
    read(1);
    if (read(5) == 0)
        return false;
    while (whole && read(1))
        read(8);
    // A cut up to the quantiser has already failed as a 0 there; whole catches one within the
    // extra bytes.
    return whole && type == 0;
}

} // namespace coreplayer
