/*
 * Opens a render device on the settings a provider supplies, finds out what the GL implementation
 * can do, and turns that into antialiasing choices. initialise() attaches to the window, probes,
 * applies the platform quirks and then builds the mode table, in that order, because the table is
 * made from the modes the probe collected. Extension support is kept as an index that suffix()
 * turns back into the ending of an entry point name. update() later compares fresh settings with
 * the stored ones and gathers change flags. Framebuffer configurations are ranked by a separate
 * function that touches no device state.
 */
#include "render/gl/GLDevice.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace coreplayer {

// forceReconfigure is compared as well, so the first update() after it drops back to false gets
// past the early return, adds no flag for it and simply stores the new settings.
bool GLDisplaySettings::sameAs(const GLDisplaySettings& o) const
{
    return surfaceKind == o.surfaceKind && nativeView == o.nativeView && width == o.width && height == o.height &&
           onscreen == o.onscreen && alternateKind == o.alternateKind && redBits == o.redBits &&
           greenBits == o.greenBits && blueBits == o.blueBits && alphaBits == o.alphaBits &&
           depthAndStencil == o.depthAndStencil && forceReconfigure == o.forceReconfigure &&
           switches[0] == o.switches[0] && switches[1] == o.switches[1] && switches[2] == o.switches[2];
}

// Reads and resets in one step: only the lowest bit is reported, but the whole field is cleared.
bool GLDevice::takePendingError()
{
    const bool set = pendingError_ & 1;
    pendingError_ = 0;
    return set;
}

// Answers null when GetString is not loaded or yields nothing. The parsing helpers accept that:
// version 0.0, vendor kind 1, extension index 0.
const char* GLDevice::glText(GLenum name) const
{
    const GLubyte* s = gl_.GetString ? gl_.GetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : nullptr;
}

bool GLDevice::initialise(GLDisplaySettings& out)
{
    GLDisplaySettings s;
    // Failing here leaves the device untouched, so there is nothing to shut down. Later failures
    // go through shutDown(), and by then out and settings_ have already been written.
    if (!provider_ || !provider_->displaySettings(s))
        return false;
    out = s;
    settings_ = out;
    caps = Switches{};
    caps.windowMultisample = s.switches[1];
    caps.windowCoverage = s.switches[2];
    retainedAllowed_ = s.switches[0];
    maxAALevel_ = 1;
    defaultClearColor_ = 0xFFFFFFFF;
    // The steps run left to right and stop at the first failure.
    if (!attachToWindow() || !probeCapabilities() || !applyPlatformQuirks()) {
        shutDown();
        return false;
    }
    // Must follow the probe, which fills modes_; caps and maxAALevel_ also have to be settled,
    // since they decide which modes enter the table.
    buildModeTable();
    return true;
}

// Flags accumulate in changeFlags_: apart from the missing-settings flag nothing is cleared here,
// so a change stays reported on later calls until other code resets it.
int32_t GLDevice::update(GLDisplaySettings& out)
{
    GLDisplaySettings s;
    if (!provider_ || !provider_->displaySettings(s)) {
        changeFlags_ |= kGLChangeNoSettings;
        releaseColorStorage();
        return changeFlags_;
    }
    changeFlags_ &= ~kGLChangeNoSettings;
    out = s;
    if (s.sameAs(settings_) && !s.forceReconfigure)
        return changeFlags_;
    // A reference, not a copy: all comparisons must come before the assignment to settings_ below,
    // which would make both sides equal.
    const GLDisplaySettings& o = settings_;
    if (s.surfaceKind != o.surfaceKind)
        changeFlags_ |= kGLChangeSurfaceKind;
    // A forced reconfiguration is reported as a view change even when the view is the same.
    if (s.nativeView != o.nativeView || s.forceReconfigure)
        changeFlags_ |= kGLChangeView;
    if (s.onscreen != o.onscreen)
        changeFlags_ |= kGLChangeOnscreen;
    if (s.alternateKind != o.alternateKind)
        changeFlags_ |= kGLChangeAlternate;
    if (s.redBits != o.redBits || s.greenBits != o.greenBits || s.blueBits != o.blueBits ||
        s.alphaBits != o.alphaBits || s.depthAndStencil != o.depthAndStencil || s.switches[0] != o.switches[0] ||
        s.switches[1] != o.switches[1] || s.switches[2] != o.switches[2])
        changeFlags_ |= kGLChangeColor;
    if (s.width != o.width || s.height != o.height)
        changeFlags_ |= kGLChangeSize;
    settings_ = s;
    return changeFlags_;
}

// Takes the first dot that has a digit on both sides, then widens to the full numbers around it.
// "OpenGL ES 2.0 build 1.9" gives 2 and 0; text without such a dot, or null, gives 0 and 0.
void GLDevice::parseVersion(const char* text, int32_t& major, int32_t& minor)
{
    major = minor = 0;
    if (!text)
        return;
    const size_t n = std::strlen(text);
    // Starting at 1 and stopping before the last character keeps both neighbours of the dot inside
    // the text, also for an empty string.
    for (size_t i = 1; i + 1 < n; i++) {
        if (text[i] != '.' || !std::isdigit(uint8_t(text[i - 1])) || !std::isdigit(uint8_t(text[i + 1])))
            continue;
        size_t b = i;
        while (b > 0 && std::isdigit(uint8_t(text[b - 1])))
            b--;
        int64_t v = 0;
        // Digits are ignored once the value reaches 100000, so it never exceeds 999999 and fits an
        // int32_t however long the number is.
        for (size_t k = b; k < i; k++)
            v = v < 100000 ? v * 10 + (text[k] - '0') : v;
        major = int32_t(v);
        v = 0;
        for (size_t k = i + 1; k < n && std::isdigit(uint8_t(text[k])); k++)
            v = v < 100000 ? v * 10 + (text[k] - '0') : v;
        minor = int32_t(v);
        return;
    }
}

// Case-sensitive substring tests, first match wins. Kind 1 covers both a missing and an
// unrecognised vendor string.
int32_t GLDevice::vendorKind(const char* vendor)
{
    if (!vendor)
        return 1;
    if (std::strstr(vendor, "NVIDIA"))
        return 2;
    if (std::strstr(vendor, "Qualcomm"))
        return 3;
    if (std::strstr(vendor, "Imagination Technologies") || std::strstr(vendor, "Apple Computer, Inc.") ||
        std::strstr(vendor, "QNX Software Systems"))
        return 4;
    if (std::strstr(vendor, "ARM"))
        return 5;
    return 1;
}

// Indexes 0 and 1 yield an empty ending, so a feature marked 1, meaning core, resolves to the
// plain entry point name.
const char* GLDevice::suffix(int32_t index)
{
    static const char* const kSuffixes[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};
    return index >= 2 && index <= 6 ? kSuffixes[index] : "";
}

// Answers the index of the first suffix found in table order, not in the order of the extension
// string, and 0 for none. With "GL_NV_framebuffer_blit" present, "framebuffer_blit" gives 5, and
// suffix(5) then leads to glBlitFramebufferNV.
int32_t GLDevice::extensionIndex(const char* extensions, const char* name)
{
    if (!extensions || !name)
        return 0;
    char buf[256];
    for (int32_t i = 2; i <= 6; i++) {
        std::snprintf(buf, sizeof buf, "GL_%s_%s", suffix(i), name);
        if (std::strstr(extensions, buf))
            return i;
    }
    return 0;
}

bool GLDevice::probeCapabilities()
{
    parseVersion(glText(GL_VERSION), major_, minor_);
    apiKind_ = 2;
    vendorKind_ = vendorKind(glText(GL_VENDOR));
    GLint maxTexture = 0, maxRenderbuffer = 0;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    gl_.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // A surface has to fit both limits: 4096 for textures and 2048 for renderbuffers give 2048.
    maxSurfaceSize_ = maxTexture < maxRenderbuffer ? maxTexture : maxRenderbuffer;
    const char* ext = glText(GL_EXTENSIONS);
    unpackSubimage_ = apiKind_ == 1 ? 1 : extensionIndex(ext, "unpack_subimage");
    framebufferObject_ = extensionIndex(ext, "framebuffer_object");
    if (!framebufferObject_) {
        // Without the extension, framebuffer objects need major version 2. An unreadable version
        // parses as 0 and therefore fails the probe, and with it initialise().
        if (!(apiKind_ == 2 && major_ >= 2))
            return false;
        framebufferObject_ = 1; // core in ES 2
    }
    const int32_t fetch = extensionIndex(ext, "shader_framebuffer_fetch");
    // Only index 5, the NV form, is kept; any other suffix counts as no support.
    framebufferFetch_ = fetch == 5 ? fetch : 0;
    bgra_ = extensionIndex(ext, "bgra");
    // The narrower format extension is a fallback, so bgraTextureFormat_ can be set while bgra_ is
    // 0.
    bgraTextureFormat_ = bgra_ ? bgra_ : extensionIndex(ext, "texture_format_BGRA8888");
    multisample_ = extensionIndex(ext, "framebuffer_multisample");
    multisampleCoverage_ = extensionIndex(ext, "framebuffer_multisample_coverage");
    coverageSample_ = extensionIndex(ext, "coverage_sample");
    s3tcUpdate_ = extensionIndex(ext, "texture_compression_s3tc_update");
    framebufferBlit_ = extensionIndex(ext, "framebuffer_blit");
    if (framebufferBlit_) {
        // Without its entry point a blit step would copy nothing: the chains
        // then copy through textures instead.
        char name[64];
        std::snprintf(name, sizeof name, "glBlitFramebuffer%s", suffix(framebufferBlit_));
        if (!entryPoint(name))
            framebufferBlit_ = 0;
    }
    packedDepthStencil_ = extensionIndex(ext, "packed_depth_stencil") != 0;
    discard_ = extensionIndex(ext, "discard_framebuffer");
    // As with the blit, an advertised extension whose entry point cannot be resolved counts as
    // absent.
    if (discard_) {
        char name[64];
        std::snprintf(name, sizeof name, "glDiscardFramebuffer%s", suffix(discard_));
        if (!entryPoint(name))
            discard_ = 0;
    }
    // The modes: none, then what the implementation accepts.
    modes_.clear();
    // modes_ therefore never ends up empty after a successful probe; buildModeTable() gives this
    // entry level 0 and keeps it out of the table.
    modes_.push_back(GLMultisampleMode{});
    if (multisample_) {
        char name[64];
        std::snprintf(name, sizeof name, "glRenderbufferStorageMultisample%s", suffix(multisample_));
        using Storage = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
        auto storage = reinterpret_cast<Storage>(entryPoint(name));
        // Stays 0 if the query writes nothing, which skips the trial allocations.
        GLint maxSamples = 0;
        gl_.GetIntegerv(0x8D57 /* GL_MAX_SAMPLES */, &maxSamples);
        if (storage && maxSamples >= 2) {
            // Clears errors left by earlier calls, which would otherwise be blamed on the first
            // sample count tried. The bound keeps a context that reports errors endlessly from
            // hanging the loop.
            for (int i = 0; i < 64 && gl_.GetError() != GL_NO_ERROR; i++) {
            }
            GLuint rb = 0;
            gl_.GenRenderbuffers(1, &rb);
            gl_.BindRenderbuffer(GL_RENDERBUFFER, rb);
            // Tries each count on a small 16 by 16 renderbuffer and keeps those that raise no
            // error. With a maximum of 4 it tries 2, 3 and 4, and a refused 3 is simply left out.
            for (GLint s = 2; s <= maxSamples && s <= 64; s++) {
                storage(GL_RENDERBUFFER, s, 0x8058 /* GL_RGBA8 */, 16, 16);
                if (gl_.GetError() == GL_NO_ERROR)
                    modes_.push_back(GLMultisampleMode{0, s, 0, 0, false});
            }
            gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
            gl_.DeleteRenderbuffers(1, &rb);
        }
    }
    if (coverageSample_)
        modes_.push_back(GLMultisampleMode{0, 0, 4, 0, true});
    // Comes last because it overrides the BGRA results found above.
    if (s3tcUpdate_)
        bgra_ = bgraTextureFormat_ = 0;
    return true;
}

// Fills one row for textures (0) and one for the window (1), with a column per antialiasing level.
// A row for which no mode is accepted keeps empty modes throughout.
void GLDevice::buildModeTable()
{
    for (auto& row : modeTable_)
        for (auto& c : row)
            c = GLMultisampleMode{};
    std::memset(modeUsed_, 0, sizeof modeUsed_);
    // Taken by reference, so the level is also stored in modes_, even for modes that do not make
    // it into the table.
    for (GLMultisampleMode& m : modes_) {
        if (m.colorSamples < 2 && m.coverageSamples < 2) {
            m.level = 0;
            continue;
        }
        // Both counts must fit the level. Without coverage samples, 2 colour samples give level 1,
        // 4 give level 2 and 8 give level 3; 4 colour samples with 16 coverage samples also give
        // level 3.
        m.level = (m.coverageSamples <= 4 && m.colorSamples <= 2)   ? 1
                  : (m.coverageSamples <= 8 && m.colorSamples <= 4) ? 2
                                                                    : 3;
        if (m.level > maxAALevel_)
            continue;
        for (int row = 0; row < 2; row++) {
            const bool multisampleOn = row == 0 ? caps.textureMultisample : caps.windowMultisample;
            const bool coverageOn = row == 0 ? caps.textureCoverage : caps.windowCoverage;
            // A mode using both kinds of samples needs both switches of its row.
            if ((m.colorSamples >= 2 && !multisampleOn) || (m.coverageSamples >= 2 && !coverageOn))
                continue;
            GLMultisampleMode& c = modeTable_[row][m.level];
            bool rejected = false;
            if (!modeUsed_[row][m.level]) {
                c = m;
                modeUsed_[row][m.level] = true;
            } else {
                bool decided = false;
                // Real multisampling beats a mode with fewer than 2 colour samples, whatever the
                // coverage. A 2-sample mode at level 1 thus keeps its place against one with only
                // 4 coverage samples.
                if (m.colorSamples != c.colorSamples) {
                    if (c.colorSamples < 2 && c.colorSamples < m.colorSamples) {
                        c = m;
                        decided = true;
                    } else if (m.colorSamples < 2 && m.colorSamples < c.colorSamples) {
                        rejected = decided = true;
                    }
                }
                // Otherwise the higher coverage count wins.
                if (!decided && m.coverageSamples != c.coverageSamples) {
                    if (m.coverageSamples > c.coverageSamples)
                        c = m;
                    else
                        rejected = true;
                    decided = true;
                }
                if (!decided && m.colorSamples != c.colorSamples) {
                    // At equal coverage, fewer colour samples win on level 1 or when coverage
                    // already matches or exceeds them; elsewhere more win. At level 2 without
                    // coverage, 4 samples replace 3.
                    const bool fewerWins = m.level == 1 || m.colorSamples <= m.coverageSamples;
                    if (fewerWins ? m.colorSamples <= c.colorSamples : m.colorSamples > c.colorSamples)
                        c = m;
                    else
                        rejected = true;
                }
            }
            if (rejected)
                continue;
            // Runs upward because each copy takes the column below, which may itself be a copy.
            // With supersampling on and maxAALevel_ at 3, a lone 2-sample mode at level 1 yields
            // level 2 with supersampling 4, and level 3 repeats that entry unchanged, since its
            // supersampling is no longer 0.
            for (int level = 1; level <= 3; level++) {
                // An empty level below is copied too: as the empty mode, or
                // with added supersampling as that level's mode.
                if (modeUsed_[row][level])
                    continue;
                GLMultisampleMode copy = modeTable_[row][level - 1];
                if (caps.addSupersampling && level <= maxAALevel_ && copy.supersampling == 0) {
                    copy.supersampling = 4;
                    copy.level += 1;
                }
                modeTable_[row][level] = copy;
                // A filled column counts as taken, so a later mode of that level has to win the
                // comparison above to replace the copy.
                modeUsed_[row][level] = true;
            }
        }
    }
}

namespace {

// Distances in order of importance: colour, alpha, stencil, depth, each with its shortfall before
// its excess.
struct Distances {
    int32_t d[8] = {9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999};
};

// Shortfall and excess are kept apart: wanting 8 and getting 5 is under 3 and over 0, getting 10
// is under 0 and over 2.
int32_t under(int32_t want, int32_t offer) { return offer <= want ? want - offer : 0; }
int32_t over(int32_t want, int32_t offer) { return offer > want ? offer - want : 0; }

// Since shortfall ranks first, a request for 6-6-6 prefers 8-8-8 (short by 0) to 5-6-5 (short by
// 2), although the former has 6 bits too many.
Distances distances(const GLConfig& c, const GLConfigChoice& w)
{
    Distances r;
    r.d[0] = under(w.wantRed, c.red) + under(w.wantGreen, c.green) + under(w.wantBlue, c.blue);
    r.d[1] = over(w.wantRed, c.red) + over(w.wantGreen, c.green) + over(w.wantBlue, c.blue);
    r.d[2] = under(w.wantAlpha, c.alpha);
    r.d[3] = over(w.wantAlpha, c.alpha);
    r.d[4] = under(w.wantStencil, c.stencil);
    r.d[5] = over(w.wantStencil, c.stencil);
    r.d[6] = under(w.wantDepth, c.depth);
    r.d[7] = over(w.wantDepth, c.depth);
    return r;
}

// Strictly better at the first difference.
bool betterDistances(const Distances& a, const Distances& best)
{
    for (int i = 0; i < 8; i++)
        if (a.d[i] != best.d[i])
            return a.d[i] < best.d[i];
    // A full tie is not better, so the configuration listed earlier stays.
    return false;
}

// Levels 1 and 2 overlap: 4 samples without coverage pass both. 2 samples with coverage 8 pass
// level 2 but not level 1. Any level outside 0 to 2 accepts everything, including configurations
// without samples.
bool passesLevel(const GLConfig& c, int32_t level)
{
    const int32_t s = c.samples, v = c.coverageSamples;
    switch (level) {
    case 0:
        return s == 0 && v == 0;
    case 1:
        return (s >= 2 && s <= 4 && v <= 5) || (s < 2 && v >= 2 && v <= 5);
    case 2:
        return (s >= 4 && s <= 16 && v <= 16) || (s < 4 && v >= 6 && v <= 16);
    default:
        return true;
    }
}

} // namespace

// Answers the index of the best configuration, or -1 when count is 0 or none passes the filters.
// One pass: filter first, then compare each survivor with the best so far.
int32_t chooseBestConfiguration(const GLConfig* configs, int32_t count, int32_t level, const GLConfigChoice& w)
{
    int32_t best = -1;
    Distances bestD;
    int32_t bestSamples = 0, bestCoverage = 0;
    bool bestRetained = false;
    for (int32_t i = 0; i < count; i++) {
        const GLConfig& c = configs[i];
        const Distances d = distances(c, w);
        if (w.exactColor && (d.d[0] != 0 || d.d[1] != 0))
            continue;
        if (w.exactAlpha && c.alpha != w.wantAlpha)
            continue;
        // Presence must match in both directions: a configuration with a depth or stencil buffer
        // nobody asked for is dropped, not just ranked lower.
        if ((w.wantStencil > 0) != (c.stencil > 0) || (w.wantDepth > 0) != (c.depth > 0))
            continue;
        if ((c.samples > 0 && !w.windowMultisample) || (c.coverageSamples > 0 && !w.windowCoverage))
            continue;
        if (!passesLevel(c, level))
            continue;
        if (c.retained && !w.retainedAllowed)
            continue;
        bool wins = false;
        if (best < 0) {
            // The first survivor is taken without comparison, so the initial distances do not
            // matter.
            wins = true;
        } else if (bestRetained && !c.retained) {
            // A retained configuration outranks one that is not, before samples or bit depths are
            // looked at.
            wins = false;
        } else if (!bestRetained && c.retained) {
            wins = true;
        } else if (level == 0 || (bestRetained && c.retained)) {
            // Between two retained configurations only the bit distances count, even at a level
            // that asks for antialiasing.
            wins = betterDistances(d, bestD);
        } else {
            bool decided = false;
            if (c.samples != bestSamples) {
                // Below 4 colour samples, more is better regardless of coverage: 4 beats 2, and 2
                // loses to 3. Once both have at least 4, coverage decides first.
                if (bestSamples < 4 && bestSamples < c.samples) {
                    wins = decided = true;
                } else if (c.samples < 4 && c.samples < bestSamples) {
                    decided = true;
                }
            }
            if (!decided) {
                if (c.coverageSamples == bestCoverage) {
                    if (c.samples == bestSamples) {
                        wins = betterDistances(d, bestD);
                    } else {
                        // With equal coverage 16, 4 samples are kept against 8, as coverage
                        // already exceeds both; with coverage 0 at level 2, 8 replace 4.
                        const bool fewerWins = level == 1 || c.samples <= c.coverageSamples;
                        wins = fewerWins ? c.samples <= bestSamples : c.samples > bestSamples;
                    }
                } else {
                    wins = c.coverageSamples > bestCoverage;
                }
            }
        }
        if (wins) {
            best = i;
            bestD = d;
            bestSamples = c.samples;
            bestCoverage = c.coverageSamples;
            bestRetained = c.retained;
        }
    }
    return best;
}

// Allocates storage for the renderbuffer the caller has bound. Every path answers true, so a
// refused allocation shows only through the GL error state.
bool GLDevice::renderbufferStorageMultisample(int32_t samples, int32_t coverageSamples, uint32_t format,
                                              int32_t width, int32_t height)
{
    char name[64];
    if (coverageSamples > 1 && multisampleCoverage_) {
        std::snprintf(name, sizeof name, "glRenderbufferStorageMultisampleCoverage%s", suffix(multisampleCoverage_));
        using Coverage = void (*)(GLenum, GLsizei, GLsizei, GLenum, GLsizei, GLsizei);
        if (auto storage = reinterpret_cast<Coverage>(entryPoint(name))) {
            // This entry point takes the coverage count before the colour count, the reverse of
            // this method's own parameters.
            storage(GL_RENDERBUFFER, coverageSamples, samples, format, width, height);
            return true;
        }
    }
    // Without a coverage entry point the colour samples alone, and without a
    // multisample one plain storage.
    if (multisample_) {
        std::snprintf(name, sizeof name, "glRenderbufferStorageMultisample%s", suffix(multisample_));
        using Storage = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
        if (auto storage = reinterpret_cast<Storage>(entryPoint(name))) {
            storage(GL_RENDERBUFFER, samples, format, width, height);
            return true;
        }
    }
    gl_.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return true;
}

} // namespace coreplayer
