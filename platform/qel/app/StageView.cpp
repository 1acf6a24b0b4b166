/*
 * Turns one host paint call into a finished frame in the stage picture. paint() stores the size,
 * makes sure a view exists and has the view render; the view calls back into Client for its
 * bounds, for a display context and to present software pixels. With a GL display nothing has
 * reached the picture by then, so paint() reads the window back and copies it in. When GL cannot
 * be set up or read, the software picture is used and the event log says so. The view holds plain
 * pointers to the GPU pass and the band executor, so release() has to drop the view before them.
 */
#include "platform/qel/app/StageView.h"

#include "api/media/StageVideoNatives.h"
#include "platform/host/HostServices.h"
#include "platform/base/PlatformProcess.h"
#include "platform/qel/app/CTGlobals.h"
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/EGLDevice.h"
#include "platform/qel/app/StagePicture.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "render/raster/PoolBandExecutor.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUStagePass.h"
#include "render/stage3d/Stage3DLayers.h"

namespace qelapp {

namespace {
// The player hears of GL running out of memory once.
class PlayerGLEvents final : public coreplayer::GLDisplayEvents {
public:
    explicit PlayerGLEvents(qelhost::HostEventLog& events) : events_(events) {}
    void gpuOutOfMemory() override { events_.add("the GPU is out of memory"); }

private:
    qelhost::HostEventLog& events_;
};
} // namespace

class StageView::Client final : public coreplayer::ViewClient {
public:
    explicit Client(StageView& owner) : owner_(owner), glEvents_(owner.events_) {}
    // The size comes from the latest paint() and is 0 x 0 until one has stored it.
    void drawBounds(int32_t& w, int32_t& h) override { w = owner_.width_, h = owner_.height_; }
    void screenBounds(int32_t& w, int32_t& h, double& scale) override { owner_.player_.screenBounds(w, h, scale); }
    // Full screen hides the status bar, which the window's controller owns
    // (it may hold a change back while the interface turns).
    bool fullScreenFollowsHost() const override { return true; }
    void setFullScreen(bool on, bool) override { owner_.player_.requestHostFullScreen(on); }
    void present(const coreplayer::SurfacePixels& pixels, const coreplayer::SRECT* rects, int count) override {
        owner_.picture_.show(pixels, rects, count, outlineColor());
    }
    // A null result means no accelerated display could be made here. Unaccelerated requests go to
    // the base class, and only a GPU renderer gets as far as taking a device from the player.
    std::unique_ptr<coreplayer::DisplayContext> createDisplayContext(coreplayer::View& view, bool accelerated,
                                                                     uint32_t mode, int32_t w, int32_t h, int32_t pw,
                                                                     int32_t ph) override {
        if (!accelerated) return ViewClient::createDisplayContext(view, accelerated, mode, w, h, pw, ph);
        if (!owner_.player_.isGPURenderer()) return nullptr;
        std::string error;
        std::unique_ptr<EGLDevice> device = owner_.player_.takeGLDevice(error);
        if (!device) {
            owner_.events_.add("the GL display cannot be made (" + error + "): the software display draws");
            return nullptr;
        }
        std::unique_ptr<coreplayer::GLDisplay> display;
        // Renderer type 4 is the one makeView() maps to Direct mode. The device must become the
        // window before the move on the next line, which leaves `device` empty.
        if (owner_.player_.rendererType() == 4) {
            // Stage3D contexts share the window device's objects; frames
            // left by contexts of an earlier window are not this one's.
            coreplayer::stage3DLayers().forgetTextures();
            device->becomeWindow();
            display = std::make_unique<coreplayer::GLDirectDisplay>(view, w, h, std::move(device));
            // Only a direct view draws Stage3D layers under its stage.
            display->setLayerSource(&coreplayer::stage3DLayers());
        } else
            display = std::make_unique<coreplayer::GLGPUDisplay>(view, w, h, std::move(device));
        // Set before initialise(), so that running out of GPU memory during set-up is logged too.
        display->setEvents(&glEvents_);
        if (!display->initialise()) {
            owner_.events_.add("the GL display of " + std::to_string(w) + "x" + std::to_string(h) +
                               " cannot be set up: the software display draws");
            // Returning here also destroys the display, and with it whatever it holds of the
            // device it was given.
            return nullptr;
        }
        return display;
    }
    uint32_t outlineColor() const {
        return owner_.player_.showRedrawRegions() ? owner_.player_.redrawRegionColor() : 0;
    }

private:
    StageView& owner_;
    PlayerGLEvents glEvents_;
};

StageView::StageView(CTPlayer& player, qelhost::HostEventLog& events, StagePicture& picture)
    : player_(player), events_(events), picture_(picture) {
    // The view is there from the start, drawn or not: content asks it for
    // its display state.
    makeView();
}

// Members are destroyed in reverse order of declaration, which would take the bands and the GPU
// pass before the view that points to them. The explicit release() keeps the right order.
StageView::~StageView() { release(); }

// The player forgets the view before it is deleted. Calling this twice is harmless, and a later
// paint() builds a new view if the player still has a display list.
void StageView::release() {
    if (view_) player_.setStageView(nullptr);
    view_.reset();
    gpuPass_.reset();
    bands_.reset();
}

// Does its work once per view: `bands_` stays set until release() clears it together with the
// view.
void StageView::useWorkerBands() {
    if (!view_ || bands_) return;
    // Players made without the process's globals share no workers.
    CTGlobals* globals = CTGlobals::current();
    if (!globals) return;
    bands_ = std::make_unique<coreplayer::PoolBandExecutor>(globals->workerPool());
    view_->setBandExecutor(bands_.get(), ::getProcessorCount());
}

// Does nothing when a view exists or the player has no display list yet, so the constructor may
// leave `view_` null and paint() tries again.
void StageView::makeView() {
    coreplayer::DisplayList* list = player_.mainDisplayList();
    if (view_ || !list) return;
    view_ = std::make_unique<coreplayer::View>(player_, *list);
    // The frame cycle dispatched the render event already.
    view_->setDispatchesRender(false);
    view_->setRenderMode(uint32_t(player_.isGPURenderer()
                                      ? (player_.rendererType() == 4 ? coreplayer::ViewRenderMode::Direct
                                                                     : coreplayer::ViewRenderMode::GPU)
                                      : coreplayer::ViewRenderMode::CPU));
    auto client = std::make_unique<Client>(*this);
    view_->setClient(std::move(client));
    if (view_->renderMode() == uint32_t(coreplayer::ViewRenderMode::GPU)) {
        gpuPass_ = std::make_unique<coreplayer::GPUStagePass>();
        // Players made without the process's globals share no workers.
        if (CTGlobals* globals = CTGlobals::current()) gpuPass_->setWorkers(&globals->workerPool());
        view_->setStageDrawer(gpuPass_.get());
    }
    // Registered last, when the client and any stage drawer are in place.
    player_.setStageView(view_.get());
}

void StageView::paint(int32_t width, int32_t height) {
    coreplayer::DisplayList* list = player_.mainDisplayList();
    if (!list) return picture_.fill(width, height, 0xFFFFFF);
    // Stored before the view renders, because Client::drawBounds() answers from these fields.
    width_ = width;
    height_ = height;
    makeView();
    useWorkerBands();
    const int drawn = view_->renderFrame();
    if (gpuPass_) {
        const coreplayer::GPUStageStatistics& s = gpuPass_->statistics();
        if (s.framesDrawn > 0 && !gpuDrawnLogged_) events_.add("stage drawn by the GPU renderer");
        if (s.framesDeclined > 0 && !gpuDeclinedLogged_)
            events_.add("the GPU renderer declined a frame: the software renderer drew it");
        // Compares counts, not flags: going from 1 logged release to 3 adds one line and stores 3.
        // The current value is stored even when it is lower, so the next rise is noticed again.
        if (s.releases > gpuReleasesLogged_) events_.add("the GPU renderer released its resources");
        gpuReleasesLogged_ = s.releases;
        // The GPU renderer draws the video planes' pictures from their YCbCr
        // planes: they are converted to ARGB only for a frame it declines.
        if (sv_picturesConverted() > 0 && !planeConversionLogged_)
            events_.add("a stage video picture was converted to ARGB on the CPU");
        planeConversionLogged_ = sv_picturesConverted() > 0;
        gpuDrawnLogged_ = s.framesDrawn > 0;
        gpuDeclinedLogged_ = s.framesDeclined > 0;
    }
    // Null for the software display, whose pixels arrive through Client::present() instead of
    // being read back here.
    auto* gl = dynamic_cast<coreplayer::GLDisplay*>(view_->displayContext());
    if (!gl) {
        // `glFailed_` is shared with the read-back failure below, so the message is logged once,
        // whichever place meets it first.
        if (player_.isGPURenderer() && view_->hasDisplayContext() && !glFailed_) {
            glFailed_ = true;
            events_.add("the display context cannot draw the stage: the software picture is shown");
        }
        return;
    }
    // Skips the costly read-back when nothing changed: no drawing, no layers presented and a
    // picture of the same size. A 640x480 picture painted again at 800x480 is read back even if
    // nothing was drawn.
    if (drawn <= 0 && !view_->layersPresented() && picture_.width == width && picture_.height == height) return;
    // What the window shows is read back from the GL display.
    std::vector<uint32_t> shown;
    // The cast holds because makeView() gives the view a Client and nothing else here replaces it.
    const uint32_t outline = static_cast<Client*>(view_->client())->outlineColor();
    // The pixel count must match the window exactly, 307200 for 640x480, or the frame takes the
    // software path. Widening each factor first keeps the product out of 32-bit arithmetic.
    if (gl->readWindow(shown) && shown.size() == size_t(width) * size_t(height)) {
        // When only layers were presented `drawn` may be 0, and then no drawn rectangles are
        // passed on although the whole picture is replaced.
        picture_.showWhole(std::move(shown), width, height, view_->drawnRects(), drawn > 0 ? view_->drawnCount() : 0,
                           outline);
        if (!glDrawn_) events_.add("stage drawn through the display context");
        glDrawn_ = true;
    } else {
        if (!glFailed_) events_.add("the display context cannot draw the stage: the software picture is shown");
        glFailed_ = true;
        picture_.show(*view_->displayContext()->stageSurface(), view_->drawnRects(), drawn > 0 ? view_->drawnCount() : 0,
                      outline);
    }
}

} // namespace qelapp
