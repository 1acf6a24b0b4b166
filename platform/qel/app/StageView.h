// The stage's window as the host draws it: the player's view over the
// stage's display list, with a display context for the render mode (the
// memory display in cpu mode, a GL display over the host's EGL device in
// direct and gpu modes, the memory display again when EGL cannot draw),
// and the frame it presents copied into the stage picture that the host
// writes and shows.
#pragma once

#include <cstdint>
#include <memory>

namespace qelhost {
class HostEventLog;
}
namespace coreplayer {
class View;
class GPUStagePass;
class PoolBandExecutor;
}

namespace qelapp {

class CTPlayer;
struct StagePicture;

class StageView {
public:
    StageView(CTPlayer& player, qelhost::HostEventLog& events, StagePicture& picture);
    ~StageView();
    StageView(const StageView&) = delete;
    StageView& operator=(const StageView&) = delete;

    // One frame at w x h pixels; the picture holds it afterwards. No script
    // runs here (the frame cycle dispatched the render event), so it needs
    // no entry into the player.
    void paint(int32_t width, int32_t height);
    // Drops the view and its display context (before the player's content
    // goes).
    void release();
    coreplayer::View* view() const { return view_.get(); }

    class Client;

private:
    // The view over the player's main display list, registered with the
    // player as its stage's view (once there is a list).
    void makeView();
    // Lets the view's software paints split their rows over the process's
    // worker pool (made with the first frame painted).
    void useWorkerBands();

    CTPlayer& player_;
    qelhost::HostEventLog& events_;
    StagePicture& picture_;
    int32_t width_ = 0, height_ = 0;
    std::unique_ptr<coreplayer::View> view_;
    // Draws the stage of render mode gpu through GL.
    std::unique_ptr<coreplayer::GPUStagePass> gpuPass_;
    std::unique_ptr<coreplayer::PoolBandExecutor> bands_;
    bool glDrawn_ = false, glFailed_ = false;
    bool gpuDrawnLogged_ = false, gpuDeclinedLogged_ = false, planeConversionLogged_ = false;
    uint64_t gpuReleasesLogged_ = 0;
};

} // namespace qelapp
