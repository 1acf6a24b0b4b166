// The platform window on Linux: an SDL2 window showing the stage, whose
// mouse, touch and key input becomes input events and whose close ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/InputScript.h"

namespace qelapp {

struct StagePicture;

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // False and a message when no video driver can open a window.
    // `beside GL` says the player draws with GL contexts of its own: the
    // window then keeps its pixels out of GL.
    bool open(const std::string& title, int32_t width, int32_t height, bool besideGL, std::string& error);
    void present(const StagePicture& stage);
    // What the window's surface holds now, at the window's size (opaque);
    // false without a window or surface.
    bool readBack(StagePicture& out) const;
    // The stage view turned: the window takes its size.
    void resize(int32_t width, int32_t height);
    // Delivers pending window input at `timeMs`; false once the window was closed.
    bool pump(double timeMs, const std::function<void(const qelhost::InputEvent&)>& input);
    bool isOpen() const { return window_ != nullptr; }
    std::string driverName() const;

private:
    void* window_ = nullptr;
    bool sdlStarted_ = false;
    std::vector<std::pair<int, int>> requested_; // sizes asked for, their events not seen yet
};

} // namespace qelapp
