#include "player/View.h"

#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieHost.h"

#include <cmath>

namespace coreplayer {

View::View(CorePlayer& player, DisplayList& list) : player_(player), list_(list) {}

View::~View() = default;

void View::setClient(std::unique_ptr<ViewClient> client)
{
    client_ = std::move(client);
    releaseDisplayContext();
}

void View::releaseDisplayContext()
{
    pixels_.clear();
    pixels_.shrink_to_fit();
    surface_ = SurfacePixels{};
    list_.invalidateAll();
}

void View::setFullScreen(bool on, bool interactive)
{
    fullScreenInteractive_ = interactive;
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    if (client_)
        client_->setFullScreen(on, interactive);
    list_.invalidateAll();
}

void View::screenPixels(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (!client_)
        return;
    double scale = 1;
    client_->screenBounds(width, height, scale);
    if (!(scale > 0))
        scale = 1;
    width = int32_t(std::lround(width * scale));
    height = int32_t(std::lround(height * scale));
}

int View::renderFrame()
{
    if (!client_)
        return 0;
    int32_t w = 0, h = 0;
    client_->drawBounds(w, h);
    // The largest display context: as large as a cache surface may be.
    if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide || int64_t(w) * h > kMaxSurfacePixels) {
        if (hasDisplayContext())
            releaseDisplayContext();
        return 0;
    }
    if (w != surface_.width || h != surface_.height) {
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        surface_ = SurfacePixels{pixels_.data(), w, h, w * 4};
        list_.invalidateAll();
    }
    player_.layoutStageView(w, h);
    if (MovieScriptHost* script = player_.scriptHost())
        script->renderDue();
    int n = renderer_.render(list_, surface_, executor_);
    if (n > 0)
        client_->present(surface_, renderer_.drawnRects(), n);
    return n;
}

} // namespace coreplayer
