#pragma once
// The window-system layer under a GL display: settings from the platform,
// what the GL implementation can do, the pixel configurations the window
// offers and the antialiasing modes they allow, and the present of finished
// frames. This base is platform-neutral; the host's device supplies the
// context, the colour storage and the present.
#include <cstdint>
#include <vector>

#include "render/gl/GLApi.h"

namespace coreplayer {

// What the platform reports for the window's GL device.
struct GLDisplaySettings {
    int32_t surfaceKind = 0;
    const void* nativeView = nullptr;
    int32_t width = 0, height = 0;
    bool onscreen = true;
    bool alternateKind = false;
    int32_t redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    bool depthAndStencil = false;
    bool forceReconfigure = false;
    // Retained configurations, window-target multisampling and coverage
    // sampling allowed (all set in render mode gpu).
    bool switches[3] = {false, false, false};
    bool sameAs(const GLDisplaySettings& o) const;
};

class GLDisplaySettingsProvider {
public:
    virtual ~GLDisplaySettingsProvider() = default;
    virtual bool displaySettings(GLDisplaySettings& out) = 0;
};

// One pixel configuration of the window.
struct GLConfig {
    int32_t red = 0, green = 0, blue = 0, alpha = 0, bufferBits = 0, depth = 0, stencil = 0, samples = 0,
            coverageSamples = 0;
    bool retained = false;
    int32_t index = 0;
};

// One antialiasing mode: level 0 none to 3 high.
struct GLMultisampleMode {
    int32_t level = 0, colorSamples = 0, coverageSamples = 0, supersampling = 0;
    bool coverageMode = false;
};

// Change flags of an update.
enum GLDeviceChange : int32_t {
    kGLChangeSurfaceKind = 0x01,
    kGLChangeView = 0x02,
    kGLChangeOnscreen = 0x04,
    kGLChangeColor = 0x08,
    kGLChangeAlternate = 0x10,
    kGLChangeSize = 0x20,
    kGLChangeNoSettings = 0x80,
};

class GLDevice {
public:
    explicit GLDevice(const GLApi& gl) : gl_(gl) {}
    virtual ~GLDevice() = default;
    GLDevice(const GLDevice&) = delete;
    GLDevice& operator=(const GLDevice&) = delete;

    const GLApi& gl() const { return gl_; }
    // Who reports the settings (the display that owns the device).
    void setProvider(GLDisplaySettingsProvider* p) { provider_ = p; }

    // Bit 0 of the pending error (an out-of-memory condition), cleared.
    bool takePendingError();
    void setPendingError() { pendingError_ = 1; }
    bool initialise(GLDisplaySettings& out);
    virtual bool shutDown() { return true; }
    int32_t update(GLDisplaySettings& out);

    virtual const GLConfig* configurations(int32_t kind, int32_t& count) = 0;
    virtual bool chooseConfiguration(int32_t kind, int32_t index) = 0;
    virtual bool createColorStorage() = 0;
    virtual void releaseColorStorage() = 0;
    virtual bool makeCurrent() = 0;
    virtual bool wantsOffscreenTarget() const { return false; }
    virtual bool present() = 0;
    virtual bool drawableSize(int32_t& width, int32_t& height) = 0;
    // False: the device gives no answer.
    virtual bool contentsRetained(bool& /*out*/) { return false; }
    virtual bool attachToWindow() = 0;
    virtual bool probeCapabilities();
    virtual bool applyPlatformQuirks() = 0;
    virtual void* entryPoint(const char* name) = 0;
    // The framebuffer that stands for the window (0 on a window system with
    // a default framebuffer; headless devices draw into one of their own).
    virtual uint32_t windowFramebuffer() const { return 0; }

    // Parses the first dotted number of a version text: the digits before
    // and after the first dot with a digit on both sides.
    static void parseVersion(const char* text, int32_t& major, int32_t& minor);
    // Vendor kinds: 2 NVIDIA, 3 Qualcomm, 4 Imagination/Apple/QNX, 5 ARM, 1 other.
    static int32_t vendorKind(const char* vendor);
    // The suffix index (2 ARB, 3 OES, 4 EXT, 5 NV, 6 APPLE) under which
    // "GL_<suffix>_<name>" occurs in the extension text; 0 when absent.
    static int32_t extensionIndex(const char* extensions, const char* name);
    static const char* suffix(int32_t index);
    // Fills the mode table from the measured modes.
    void buildModeTable();

    // Capabilities (after initialise).
    int32_t majorVersion() const { return major_; }
    int32_t minorVersion() const { return minor_; }
    int32_t vendor() const { return vendorKind_; }
    int32_t maxSurfaceSize() const { return maxSurfaceSize_; }
    int32_t maxAntialiasLevel() const { return maxAALevel_; }
    bool powerOfTwoRequired() const { return powerOfTwo_; }
    bool retainedConfigurationsAllowed() const { return retainedAllowed_; }
    uint32_t defaultClearColor() const { return defaultClearColor_; }
    bool bgraTextureFormat() const { return bgraTextureFormat_ != 0; }
    bool framebufferFetch() const { return framebufferFetch_ != 0; }
    bool packedDepthStencil() const { return packedDepthStencil_; }
    // Suffix indices (see extensionIndex; 0: absent) of the framebuffer
    // extensions the offscreen targets use.
    int32_t framebufferObjectIndex() const { return framebufferObject_; }
    int32_t framebufferBlitIndex() const { return framebufferBlit_; }
    int32_t multisampleIndex() const { return multisample_; }
    int32_t coverageSampleIndex() const { return coverageSample_; }
    int32_t discardIndex() const { return discard_; }
    // Multisampled renderbuffer storage (the bound renderbuffer): through the
    // coverage entry point, else the multisample one with the colour samples,
    // else plain storage without samples. True once storage was asked for.
    virtual bool renderbufferStorageMultisample(int32_t samples, int32_t coverageSamples, uint32_t format,
                                                int32_t width, int32_t height);
    const GLDisplaySettings& settings() const { return settings_; }
    const std::vector<GLMultisampleMode>& modes() const { return modes_; }
    // Row 0 texture targets, row 1 the window; levels 0 to 3.
    const GLMultisampleMode& modeCell(int row, int level) const { return modeTable_[row][level]; }
    bool modeCellUsed(int row, int level) const { return modeUsed_[row][level]; }
    int32_t changeFlags() const { return changeFlags_; }
    void clearChangeFlags() { changeFlags_ = 0; }

    // Capability switches.
    struct Switches {
        bool exactColor = false, exactAlpha = false;
        bool windowMultisample = false, windowCoverage = false;
        bool textureMultisample = true, textureCoverage = true;
        bool addSupersampling = false;
        bool renderDevice = false, offscreen16 = false, drawIntoTextures = true;
    } caps;

protected:
    // Quirk setters for subclasses.
    void setMaxAntialiasLevel(int32_t l) { maxAALevel_ = l; }
    void setPowerOfTwoRequired(bool on) { powerOfTwo_ = on; }
    void setRetainedAllowed(bool on) { retainedAllowed_ = on; }
    void setBGRATextureFormat(int32_t index) { bgraTextureFormat_ = index; }
    void addMode(const GLMultisampleMode& m) { modes_.push_back(m); }
    const char* glText(GLenum name) const;

    int32_t discard_ = 0;

private:
    GLDisplaySettingsProvider* provider_ = nullptr;
    const GLApi& gl_;
    uint8_t pendingError_ = 0;
    GLDisplaySettings settings_;
    int32_t changeFlags_ = kGLChangeNoSettings;
    int32_t vendorKind_ = 1, apiKind_ = 2, major_ = 0, minor_ = 0;
    int32_t maxAALevel_ = 1;
    bool powerOfTwo_ = false, packedDepthStencil_ = false, retainedAllowed_ = false;
    uint32_t defaultClearColor_ = 0xFFFFFFFF;
    int32_t unpackSubimage_ = 0, framebufferObject_ = 0, framebufferBlit_ = 0, multisample_ = 0,
            multisampleCoverage_ = 0, coverageSample_ = 0, s3tcUpdate_ = 0, framebufferFetch_ = 0, bgra_ = 0,
            bgraTextureFormat_ = 0;
    int32_t maxSurfaceSize_ = 0;
    std::vector<GLMultisampleMode> modes_;
    GLMultisampleMode modeTable_[2][4];
    bool modeUsed_[2][4] = {};
};

// The configuration choice of a display.
struct GLConfigChoice {
    int32_t wantRed = 8, wantGreen = 8, wantBlue = 8, wantAlpha = 8, wantDepth = 0, wantStencil = 0;
    bool exactColor = false, exactAlpha = false, windowMultisample = false, windowCoverage = false,
         retainedAllowed = false;
};
// The best configuration for an antialiasing level, or -1.
int32_t chooseBestConfiguration(const GLConfig* configs, int32_t count, int32_t level, const GLConfigChoice& want);

} // namespace coreplayer
