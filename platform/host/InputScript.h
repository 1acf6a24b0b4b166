// Timed input for a run without a window: one event a line,
//   <time-ms> <command> <arguments>
// with "#" comments and blank lines. Times count from the start of the run
// on the player's clock and never go back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

enum class InputKind {
    Mouse,     // phase x y
    Touch,     // phase id x y
    Key,       // phase code
    Gesture,   // name [a b]
    Rotate,    // orientation
    Resize,    // width height: the window's drawable takes this size (points)
    Lifecycle, // name
    Paste,     // text
    OpenUrl,   // text: a URL the system asks the application to open
    Alert,     // button index
    Picture,   // file
    Keyboard,  // "hide": the user closes the soft keyboard
    Compose,   // selection begin, end, text: the input method's composition
    Confirm,   // text: the input method confirms its composition
    Accelerometer, // x y z: the device's raw acceleration in g
    Location,  // name "" (values: latitude longitude altitude horizontal and vertical accuracy, speed),
               // "heading" (degrees), "fail" (error code, 1 access denied), "auth" (status, 3 authorised)
    Push,      // name "token", "fail", "notification" or "local"; text the rest of the line
    Pick,      // text: the file the user picks in the image picker, empty to leave it
    StageText, // name "tap" (x y), "type" (text), "delete" (id: how many), "return", "hide":
               // the user at the StageText's native view
    WebView,   // name "follow", id the link (1 the first) of the page the StageWebView shows
    Gpu,       // name "lose": the Stage3D contexts' GPU contexts are lost (they cannot be made current again)
};

enum class InputPhase { None, Down, Move, Up };

// A key event's id with this bit names a character's key (the character in
// the low 16 bits) rather than a script key code.
constexpr int32_t kKeyCharacter = 0x10000;

struct InputEvent {
    double timeMs = 0;
    int line = 0;
    InputKind kind = InputKind::Mouse;
    InputPhase phase = InputPhase::None;
    int32_t id = 0;       // touch point id, key code, alert button, composition selection begin
    double x = 0, y = 0;  // stage point, or the gesture's two numbers
    std::string name;     // gesture, orientation, life-cycle event
    std::string text;     // paste text, picture file
    std::vector<double> values; // sensor readings

    // The line as the host's event log writes it.
    std::string describe() const;
};

struct InputScript {
    std::vector<InputEvent> events;

    // Nothing and "line N: ..." in error for a line that cannot be read.
    static std::optional<InputScript> parse(const std::string& text, std::string& error);
    static std::optional<InputScript> load(const std::string& path, std::string& error);
};

// Names the script accepts.
bool isGestureName(const std::string& name);
bool isOrientationName(const std::string& name);
bool isLifecycleName(const std::string& name);

} // namespace qelhost
