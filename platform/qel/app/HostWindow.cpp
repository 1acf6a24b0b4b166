#include "platform/qel/app/HostWindow.h"

#include <SDL.h>
#include <cstring>

#include "platform/qel/app/StagePicture.h"

namespace qelapp {

HostWindow::HostWindow() = default;

HostWindow::~HostWindow() {
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool HostWindow::open(const std::string& title, int32_t width, int32_t height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!w) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    window_ = w;
    return true;
}

std::string HostWindow::driverName() const {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

void HostWindow::present(const StagePicture& stage) {
    SDL_Window* w = static_cast<SDL_Window*>(window_);
    if (!w || stage.width <= 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(w);
    if (!surface) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(stage.pixels.data()), stage.width, stage.height,
                                                             32, stage.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source) {
        SDL_BlitScaled(source, nullptr, surface, nullptr);
        SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(w);
}

bool HostWindow::pump(double timeMs, const std::function<void(const qelhost::InputEvent&)>& input) {
    if (!window_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        qelhost::InputEvent ev;
        ev.timeMs = timeMs;
        switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            continue;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.kind = qelhost::InputKind::Mouse;
            ev.phase = e.type == SDL_MOUSEBUTTONDOWN ? qelhost::InputPhase::Down : qelhost::InputPhase::Up;
            ev.x = e.button.x;
            ev.y = e.button.y;
            break;
        case SDL_MOUSEMOTION:
            ev.kind = qelhost::InputKind::Mouse;
            ev.phase = qelhost::InputPhase::Move;
            ev.x = e.motion.x;
            ev.y = e.motion.y;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) continue;
            ev.kind = qelhost::InputKind::Key;
            ev.phase = e.type == SDL_KEYDOWN ? qelhost::InputPhase::Down : qelhost::InputPhase::Up;
            ev.id = static_cast<int32_t>(e.key.keysym.sym & 0xFFFF);
            break;
        default:
            continue;
        }
        input(ev);
    }
    return true;
}

} // namespace qelapp
