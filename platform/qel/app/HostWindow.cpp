#include "platform/qel/app/HostWindow.h"

#include <algorithm>

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/qel/app/SdlLibrary.h"
#include "platform/qel/app/StagePicture.h"

namespace qelapp {

namespace {

// SDL is opened only when a window is asked for: linking it would load its
// dozens of libraries (audio, display servers) into every headless run.
struct Sdl {
    bool ok = false;
    std::string error;
#define QEL_SDL_FN(name) decltype(&::name) name = nullptr;
    QEL_SDL_FN(SDL_InitSubSystem)
    QEL_SDL_FN(SDL_SetHint)
    QEL_SDL_FN(SDL_GetError)
    QEL_SDL_FN(SDL_CreateWindow)
    QEL_SDL_FN(SDL_DestroyWindow)
    QEL_SDL_FN(SDL_GetCurrentVideoDriver)
    QEL_SDL_FN(SDL_GetWindowSurface)
    QEL_SDL_FN(SDL_CreateRGBSurfaceWithFormatFrom)
    QEL_SDL_FN(SDL_UpperBlitScaled)
    QEL_SDL_FN(SDL_UpperBlit)
    QEL_SDL_FN(SDL_SetSurfaceBlendMode)
    QEL_SDL_FN(SDL_FreeSurface)
    QEL_SDL_FN(SDL_UpdateWindowSurface)
    QEL_SDL_FN(SDL_PollEvent)
    QEL_SDL_FN(SDL_GetWindowSize)
    QEL_SDL_FN(SDL_SetWindowSize)
    QEL_SDL_FN(SDL_Quit)
#undef QEL_SDL_FN
};

Sdl& sdl() {
    static Sdl s = [] {
        Sdl t;
        void* lib = sdlLibrary(t.error);
        if (!lib)
            return t;
        bool all = true;
        QEL_SDL_LOAD(SDL_InitSubSystem)
        QEL_SDL_LOAD(SDL_SetHint)
        QEL_SDL_LOAD(SDL_GetError)
        QEL_SDL_LOAD(SDL_CreateWindow)
        QEL_SDL_LOAD(SDL_DestroyWindow)
        QEL_SDL_LOAD(SDL_GetCurrentVideoDriver)
        QEL_SDL_LOAD(SDL_GetWindowSurface)
        QEL_SDL_LOAD(SDL_CreateRGBSurfaceWithFormatFrom)
        QEL_SDL_LOAD(SDL_UpperBlitScaled)
        QEL_SDL_LOAD(SDL_UpperBlit)
        QEL_SDL_LOAD(SDL_SetSurfaceBlendMode)
        QEL_SDL_LOAD(SDL_FreeSurface)
        QEL_SDL_LOAD(SDL_UpdateWindowSurface)
        QEL_SDL_LOAD(SDL_PollEvent)
        QEL_SDL_LOAD(SDL_GetWindowSize)
        QEL_SDL_LOAD(SDL_SetWindowSize)
        QEL_SDL_LOAD(SDL_Quit)
#undef QEL_SDL_LOAD
        t.ok = all;
        if (!all) t.error = "SDL2 lacks a function the window needs";
        return t;
    }();
    return s;
}

} // namespace

HostWindow::HostWindow() = default;

HostWindow::~HostWindow() {
    if (window_) sdl().SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    // All of SDL goes, its hints and driver state included.
    if (sdlStarted_) sdl().SDL_Quit();
}

bool HostWindow::open(const std::string& title, int32_t width, int32_t height, bool besideGL, std::string& error) {
    if (!sdl().ok) {
        error = sdl().error;
        return false;
    }
    // Beside the player's own GL contexts the window's pixels stay in SDL's
    // software surface. Given the choice, SDL draws them through a GL
    // renderer of its own, which takes the thread's GL context for its own
    // while another one is current: its uploads and draws then land in the
    // GL displays', the GPU renderer's and Stage3D's contexts (bound
    // textures overwritten, pictures torn). A software player keeps SDL's
    // choice: there the software surface costs the main thread more time per
    // frame, and a device on the real clock runs dry sooner.
    if (besideGL)
        sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + sdl().SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    SDL_Window* w = sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                             SDL_WINDOW_RESIZABLE);
    if (!w) {
        error = std::string("cannot open a window: ") + sdl().SDL_GetError();
        return false;
    }
    window_ = w;
    // Its surface is made now, not at the first picture: making it can take
    // hundreds of milliseconds, which the frames (and the sound the host
    // writes between them) would wait for.
    sdl().SDL_GetWindowSurface(w);
    return true;
}

void HostWindow::resize(int32_t width, int32_t height) {
    SDL_Window* w = static_cast<SDL_Window*>(window_);
    if (!w || width <= 0 || height <= 0) return;
    int now[2] = {0, 0};
    sdl().SDL_GetWindowSize(w, &now[0], &now[1]);
    if (now[0] == width && now[1] == height) return;
    sdl().SDL_SetWindowSize(w, width, height);
    // Its size event comes later, maybe after others: it is ours, not the user's.
    requested_.push_back({width, height});
}

std::string HostWindow::driverName() const {
    const char* d = sdl().SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

void HostWindow::present(const StagePicture& stage) {
    SDL_Window* w = static_cast<SDL_Window*>(window_);
    if (!w || stage.width <= 0) return;
    SDL_Surface* surface = sdl().SDL_GetWindowSurface(w);
    if (!surface) return;
    SDL_Surface* source = sdl().SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(stage.pixels.data()), stage.width, stage.height,
                                                             32, stage.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source) {
        sdl().SDL_UpperBlitScaled(source, nullptr, surface, nullptr);
        sdl().SDL_FreeSurface(source);
    }
    sdl().SDL_UpdateWindowSurface(w);
}

bool HostWindow::readBack(StagePicture& out) const {
    SDL_Window* w = static_cast<SDL_Window*>(window_);
    if (!w) return false;
    SDL_Surface* surface = sdl().SDL_GetWindowSurface(w);
    if (!surface || surface->w <= 0 || surface->h <= 0) return false;
    std::vector<uint32_t> pixels(size_t(surface->w) * size_t(surface->h));
    SDL_Surface* target = sdl().SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), surface->w, surface->h, 32,
                                                                   surface->w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!target) return false;
    // A plain copy: the window's pixels replace the target's.
    sdl().SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    const bool ok = sdl().SDL_UpperBlit(surface, nullptr, target, nullptr) == 0;
    sdl().SDL_FreeSurface(target);
    if (!ok) return false;
    // A window surface without alpha reads back opaque.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    out.width = surface->w;
    out.height = surface->h;
    out.pixels = std::move(pixels);
    return true;
}

bool HostWindow::pump(double timeMs, const std::function<void(const qelhost::InputEvent&)>& input) {
    if (!window_) return false;
    SDL_Event e;
    while (sdl().SDL_PollEvent(&e)) {
        qelhost::InputEvent ev;
        ev.timeMs = timeMs;
        switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            // The stage view follows the window; its aspect turns the device.
            if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED || e.window.data1 <= 0 || e.window.data2 <= 0) continue;
            if (auto it = std::find(requested_.begin(), requested_.end(), std::make_pair(e.window.data1, e.window.data2));
                it != requested_.end()) {
                requested_.erase(requested_.begin(), it + 1);
                continue;
            }
            ev.kind = qelhost::InputKind::Resize;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
            break;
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
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions come normalised to the window.
            int w = 0, h = 0;
            sdl().SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
            ev.kind = qelhost::InputKind::Touch;
            ev.phase = e.type == SDL_FINGERDOWN ? qelhost::InputPhase::Down
                       : e.type == SDL_FINGERUP ? qelhost::InputPhase::Up
                                                : qelhost::InputPhase::Move;
            ev.id = static_cast<int32_t>(e.tfinger.fingerId & 0x3FFFFFFF);
            ev.x = e.tfinger.x * w;
            ev.y = e.tfinger.y * h;
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) continue;
            ev.kind = qelhost::InputKind::Key;
            ev.phase = e.type == SDL_KEYDOWN ? qelhost::InputPhase::Down : qelhost::InputPhase::Up;
            ev.id = static_cast<int32_t>(e.key.keysym.sym & 0xFFFF);
            // For a StageText's typing: shift held, and a key without a
            // character (arrows, function keys), which the mask above hides.
            ev.x = (e.key.keysym.mod & KMOD_SHIFT) ? 1 : 0;
            ev.y = (e.key.keysym.sym & SDLK_SCANCODE_MASK) ? 1 : 0;
            break;
        default:
            continue;
        }
        input(ev);
    }
    return true;
}

} // namespace qelapp
