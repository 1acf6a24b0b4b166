/*
 * Turns a text script of timed user actions into a list of events, and prints an event back as one
 * line. Each line is split at blanks into words for checking, while commands that carry free text
 * cut it out of the original line, so that its inner blanks survive. Parsing stops at the first
 * bad line and returns nothing but a message, so a caller does not get part of a script. Loading
 * from a file adds the path to that message and resolves the names of picked files.
 */
#include "platform/host/InputScript.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qelhost {

namespace {

// These lists serve both the name checks and the error texts, so a name added here is accepted and
// offered in the message at once.
const char* const kGestures[] = {"twoFingerTap", "swipe", "zoom", "rotate", "pan", "pressAndTap"};
const char* const kOrientations[] = {"default", "rotatedLeft", "rotatedRight", "upsideDown"};
const char* const kLifecycle[] = {"activate",  "deactivate",    "background",
                                  "foreground", "memoryWarning", "terminate",
                                  "audioInterruptionBegin", "audioInterruptionEnd"};

// Taking the array by reference lets the compiler supply its length, so the lists need no end
// marker.
template <size_t N>
bool inList(const char* const (&list)[N], const std::string& name) {
    for (const char* n : list)
        if (name == n) return true;
    return false;
}

template <size_t N>
std::string listText(const char* const (&list)[N]) {
    std::string out;
    for (const char* n : list) out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
}

// The whole word must be one finite number: 5ms, nan and inf are refused. The output may be
// overwritten even when the answer is false.
bool number(const std::string& word, double& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

// Both ends of the range are allowed, and the output is left alone on failure. A number too long
// for strtol comes back as the type's limit and then fails the range check.
bool integer(const std::string& word, int32_t& out, int32_t minimum, int32_t maximum) {
    if (word.empty()) return false;
    char* end = nullptr;
    long n = std::strtol(word.c_str(), &end, 10);
    if (*end || n < minimum || n > maximum) return false;
    out = static_cast<int32_t>(n);
    return true;
}

// Keeps six significant digits and drops trailing zeros: 16.50 reads 16.5, and 1234567 reads
// 1.23457e+06.
std::string formatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

const char* phaseName(InputPhase p) {
    switch (p) {
    case InputPhase::Down: return "down";
    case InputPhase::Move: return "move";
    case InputPhase::Up: return "up";
    default: return "";
    }
}

} // namespace

bool isGestureName(const std::string& n) { return inList(kGestures, n); }
bool isOrientationName(const std::string& n) { return inList(kOrientations, n); }
bool isLifecycleName(const std::string& n) { return inList(kLifecycle, n); }

// Follows the wording of the script commands and reads the same fields that parse() fills, so a
// change to where a command stores its values has to be made in both.
std::string InputEvent::describe() const {
    std::string t = formatNumber(timeMs) + " ";
    switch (kind) {
    case InputKind::Mouse: return t + "mouse " + phaseName(phase) + " " + formatNumber(x) + " " + formatNumber(y);
    case InputKind::Touch:
        return t + "touch " + phaseName(phase) + " " + std::to_string(id) + " " + formatNumber(x) + " " + formatNumber(y);
    case InputKind::Key:
        // The flag in the id tells the two forms of key apart: with it the low byte is a character
        // to print, without it the id is a key code printed as a number.
        return t + "key " + phaseName(phase) + " " +
               (id & kKeyCharacter ? std::string(1, char(id & 0xFF)) : std::to_string(id));
    case InputKind::Gesture: return t + "gesture " + name + " " + formatNumber(x) + " " + formatNumber(y);
    case InputKind::Rotate: return t + "rotate " + name;
    case InputKind::Resize: return t + "resize " + formatNumber(x) + " " + formatNumber(y);
    case InputKind::Lifecycle: return t + "lifecycle " + name;
    case InputKind::Paste: return t + "paste " + text;
    case InputKind::OpenUrl: return t + "openURL " + text;
    case InputKind::Alert: return t + "alert " + std::to_string(id);
    case InputKind::Picture: return t + "picture " + text;
    case InputKind::Keyboard: return t + "keyboard " + name;
    case InputKind::Compose: return t + "compose " + std::to_string(id) + " " + formatNumber(x) + " " + text;
    case InputKind::Confirm: return t + "confirm " + text;
    // An empty text is how parse() stores a cancelled pick.
    case InputKind::Pick: return t + "pick " + (text.empty() ? "cancel" : text);
    case InputKind::Push: return t + "push " + name + (text.empty() ? "" : " " + text);
    case InputKind::StageText:
        if (name == "tap") return t + "stagetext tap " + formatNumber(x) + " " + formatNumber(y);
        if (name == "type") return t + "stagetext type " + text;
        if (name == "delete") return t + "stagetext delete " + std::to_string(id);
        return t + "stagetext " + name;
    case InputKind::WebView: return t + "webview follow " + std::to_string(id);
    case InputKind::Gpu: return t + "gpu " + name;
    case InputKind::Accelerometer:
    // Both sensors print alike: the optional keyword first, then the values in the order they were
    // given.
    case InputKind::Location: {
        std::string out = t + (kind == InputKind::Accelerometer ? "accel" : "geo");
        if (!name.empty()) out += " " + name;
        for (double v : values) out += " " + formatNumber(v);
        return out;
    }
    }
    return t;
}

std::optional<InputScript> InputScript::parse(const std::string& text, std::string& error) {
    InputScript script;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    double lastTime = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A script with CRLF line ends leaves a carriage return here, which would otherwise end up
        // in text cut from the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            // Only a word that begins with # starts a comment, so a URL with a fragment stays
            // whole. This shortens the word list, not the line itself.
            if (word[0] == '#') break;
            w.push_back(word);
        }
        if (w.empty()) continue;
        // Sets the message and yields the empty result in one step, so each check below can report
        // and leave with a single return.
        auto fail = [&](const std::string& what) -> std::optional<InputScript> {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
        InputEvent e;
        e.line = lineNo;
        if (!number(w[0], e.timeMs) || e.timeMs < 0) return fail("a time in milliseconds was expected, not '" + w[0] + "'");
        // Equal times are allowed, and such events keep their order in the script; the list is
        // thus sorted by time without a sorting step.
        if (e.timeMs < lastTime) return fail("time " + w[0] + " is earlier than the line before");
        lastTime = e.timeMs;
        if (w.size() < 2) return fail("a command was expected after the time");
        const std::string& cmd = w[1];
        size_t argc = w.size() - 2;
        // Counts from the first word after the command and does no bounds check, so argc has to be
        // tested before it is called.
        auto arg = [&](size_t i) -> const std::string& { return w[2 + i]; };
        auto phase = [&](const std::string& p) {
            return p == "down" ? InputPhase::Down : p == "move" ? InputPhase::Move : p == "up" ? InputPhase::Up : InputPhase::None;
        };
        if (cmd == "mouse" || cmd == "touch") {
            bool touch = cmd == "touch";
            size_t want = touch ? 4 : 3;
            if (argc != want)
                return fail(cmd + (touch ? " takes down|move|up, a point id, x and y" : " takes down|move|up, x and y"));
            e.kind = touch ? InputKind::Touch : InputKind::Mouse;
            e.phase = phase(arg(0));
            if (e.phase == InputPhase::None) return fail("'" + arg(0) + "' is not down, move or up");
            // The index moves past the id for a touch only. In "touch down 3 10 20" the id is 3
            // and the point is read from arguments 2 and 3; in "mouse down 10 20" the point is
            // arguments 1 and 2.
            size_t at = 1;
            if (touch && !integer(arg(at++), e.id, 0, 1 << 30)) return fail("bad touch point id '" + arg(1) + "'");
            if (!number(arg(at), e.x) || !number(arg(at + 1), e.y)) return fail("bad point '" + arg(at) + " " + arg(at + 1) + "'");
        } else if (cmd == "key") {
            if (argc != 2) return fail("key takes down|up and a key code");
            e.kind = InputKind::Key;
            e.phase = phase(arg(0));
            // A move has a meaning for pointers but not for keys, so it is refused here although
            // phase() knows it.
            if (e.phase != InputPhase::Down && e.phase != InputPhase::Up) return fail("'" + arg(0) + "' is not down or up");
            // Stays 0 for a word of several characters, which sends it to the number branch. A
            // single digit goes there too: "key 7" is key code 7. Both "key a" and "key A" give
            // 65, and "key ;" gives 59 with the character flag.
            const unsigned char c = arg(1).size() == 1 ? static_cast<unsigned char>(arg(1)[0]) : 0;
            // A letter is its key's code; another character (punctuation,
            // '~') is the key that types it.
            if (c && std::isalpha(c))
                e.id = std::toupper(c);
            else if (c > 32 && c < 127 && !std::isdigit(c))
                e.id = kKeyCharacter | c;
            else if (!integer(arg(1), e.id, 0, 0xFFFF)) return fail("bad key code '" + arg(1) + "'");
        } else if (cmd == "gesture") {
            if (argc < 1 || argc > 3) return fail("gesture takes a name and up to two numbers");
            e.kind = InputKind::Gesture;
            e.name = arg(0);
            if (!isGestureName(e.name)) return fail("unknown gesture '" + e.name + "' (" + listText(kGestures) + ")");
            // The numbers are optional; one that is left out keeps the event's initial value.
            if (argc > 1 && !number(arg(1), e.x)) return fail("bad number '" + arg(1) + "'");
            if (argc > 2 && !number(arg(2), e.y)) return fail("bad number '" + arg(2) + "'");
        } else if (cmd == "rotate") {
            if (argc != 1 || !isOrientationName(arg(0)))
                return fail("rotate takes one orientation (" + listText(kOrientations) + ")");
            e.kind = InputKind::Rotate;
            e.name = arg(0);
        } else if (cmd == "resize") {
            // Read as integers before they go into the event's floating-point x and y, so a size
            // such as 320.5 is refused.
            int32_t w = 0, h = 0;
            if (argc != 2 || !integer(arg(0), w, 1, 8192) || !integer(arg(1), h, 1, 8192))
                return fail("resize takes a width and a height (1 to 8192)");
            e.kind = InputKind::Resize;
            e.x = w;
            e.y = h;
        } else if (cmd == "lifecycle") {
            if (argc != 1 || !isLifecycleName(arg(0)))
                return fail("lifecycle takes one event (" + listText(kLifecycle) + ")");
            e.kind = InputKind::Lifecycle;
            e.name = arg(0);
        } else if (cmd == "paste") {
            e.kind = InputKind::Paste;
            // The word before the command has passed as a number, so the first match is the
            // command itself. The text keeps its trailing blanks, and an empty paste is accepted.
            size_t at = line.find("paste");
            std::string rest = line.substr(at + 5);
            size_t a = rest.find_first_not_of(" \t");
            e.text = a == std::string::npos ? std::string() : rest.substr(a);
        } else if (cmd == "openURL") {
            if (argc != 1) return fail("openURL takes one URL");
            e.kind = InputKind::OpenUrl;
            e.text = arg(0);
        } else if (cmd == "compose" || cmd == "confirm") {
            // The text is the rest of the line after the command (and, for
            // compose, after the selection's two numbers).
            const bool compose = cmd == "compose";
            e.kind = compose ? InputKind::Compose : InputKind::Confirm;
            size_t skip = compose ? 2 : 0;
            if (compose) {
                int32_t end = 0;
                if (argc < 2 || !integer(arg(0), e.id, 0, 1 << 20) || !integer(arg(1), end, 0, 1 << 20))
                    return fail("compose takes the selection's begin and end within the text, then the text");
                // The id already holds the selection's begin, so its end travels in x; describe()
                // reads them back in that way.
                e.x = end;
            }
            size_t at = line.find(cmd) + cmd.size();
            // Steps over the two numbers in the line itself, as joining the words again would lose
            // the blanks between them. In "100 compose 1 3 ab  c" the first pass stops after the 1
            // and the second after the 3, which leaves "ab  c" with both its blanks.
            for (size_t i = 0; i < skip; ++i) {
                at = line.find_first_not_of(" \t", at);
                at = line.find_first_of(" \t", at);
                // Nothing follows the last number: the position is put at the line's end, and the
                // text comes out empty.
                if (at == std::string::npos) at = line.size();
            }
            size_t a = line.find_first_not_of(" \t", at);
            e.text = a == std::string::npos ? std::string() : line.substr(a);
        } else if (cmd == "alert") {
            // How many buttons the alert will have is not known while parsing, so only this fixed
            // range is checked.
            if (argc != 1 || !integer(arg(0), e.id, 0, 15)) return fail("alert takes the index of the button that answers");
            e.kind = InputKind::Alert;
        } else if (cmd == "keyboard") {
            if (argc != 1 || arg(0) != "hide") return fail("keyboard takes hide (the user closes the soft keyboard)");
            e.kind = InputKind::Keyboard;
            e.name = arg(0);
        } else if (cmd == "picture") {
            if (argc != 1) return fail("picture takes one file name");
            e.kind = InputKind::Picture;
            e.text = arg(0);
        } else if (cmd == "accel") {
            e.kind = InputKind::Accelerometer;
            for (size_t i = 0; i < argc; ++i) {
                double v = 0;
                if (!number(arg(i), v)) return fail("bad number '" + arg(i) + "'");
                e.values.push_back(v);
            }
            // The count is tested after the words, so "accel 0 x" reports the bad number rather
            // than the missing one.
            if (argc != 3) return fail("accel takes the acceleration's x, y and z in g");
        } else if (cmd == "geo") {
            e.kind = InputKind::Location;
            size_t first = 0;
            // A leading keyword goes into the name and moves the first number along by one. The
            // name then decides how many numbers are wanted: "geo heading 90" needs one, while a
            // plain position needs six.
            if (argc > 0 && (arg(0) == "heading" || arg(0) == "fail" || arg(0) == "auth")) {
                e.name = arg(0);
                first = 1;
            }
            for (size_t i = first; i < argc; ++i) {
                double v = 0;
                if (!number(arg(i), v)) return fail("bad number '" + arg(i) + "'");
                e.values.push_back(v);
            }
            const size_t want = e.name.empty() ? 6 : 1;
            if (e.values.size() != want)
                return fail("geo takes latitude, longitude, altitude, horizontal and vertical accuracy and speed, "
                            "or heading DEGREES, fail CODE, auth STATUS");
        } else if (cmd == "pick") {
            if (argc != 1) return fail("pick takes one file name, or cancel");
            e.kind = InputKind::Pick;
            // Cancel is stored as an empty text, so a file with just that name has to be written
            // as ./cancel.
            if (arg(0) != "cancel") e.text = arg(0);
        } else if (cmd == "push") {
            if (argc < 1 || (arg(0) != "token" && arg(0) != "fail" && arg(0) != "notification" && arg(0) != "local"))
                return fail("push takes token TEXT, fail TEXT, notification KEY=VALUE; ... or local TEXT");
            e.kind = InputKind::Push;
            // The kind is looked for only after the command word, and the text then starts behind
            // it with its inner blanks kept.
            e.name = arg(0);
            // The text is the rest of the line after the kind.
            size_t at = line.find(e.name, line.find("push") + 4) + e.name.size();
            size_t a = line.find_first_not_of(" \t", at);
            e.text = a == std::string::npos ? std::string() : line.substr(a);
            // Only a token must have text; the other kinds accept an empty one.
            if (e.name == "token" && e.text.empty()) return fail("push token takes the device token");
            if (e.name == "notification") {
                // Each field is KEY=VALUE (or a bare KEY); a field with text but no key is malformed.
                for (size_t at = 0; at <= e.text.size();) {
                    size_t end = e.text.find(';', at);
                    if (end == std::string::npos) end = e.text.size();
                    const std::string field = e.text.substr(at, end - at);
                    // A missing equals sign is npos, the largest size, so the minimum makes a bare
                    // word a key of its full length. In " =5" the first visible character is the
                    // equals sign itself, and the field is refused; a blank field, as after a
                    // closing semicolon, passes.
                    const size_t keyEnd = std::min(field.find('='), field.size());
                    if (field.find_first_not_of(" \t") != std::string::npos &&
                        field.find_first_not_of(" \t") >= keyEnd)
                        return fail("push notification field '" + field + "' has no key (KEY=VALUE; ...)");
                    // After the last field this lies one past the text's size, which ends the
                    // loop.
                    at = end + 1;
                }
            }
        } else if (cmd == "stagetext") {
            // What the user does to the StageText's native view.
            e.kind = InputKind::StageText;
            if (argc < 1) return fail("stagetext takes tap X Y, type TEXT, delete [N], return or hide");
            e.name = arg(0);
            // The count for a delete without a number: one character.
            e.id = 1;
            if (e.name == "tap") {
                if (argc != 3 || !number(arg(1), e.x) || !number(arg(2), e.y))
                    return fail("stagetext tap takes the stage point x and y");
            } else if (e.name == "type") {
                // The text is the rest of the line after "type".
                size_t at = line.find("type", line.find("stagetext") + 9) + 4;
                size_t a = line.find_first_not_of(" \t", at);
                e.text = a == std::string::npos ? std::string() : line.substr(a);
                // A word that starts with "#" starts the comment, as elsewhere.
                for (size_t i = 0; i < e.text.size(); ++i)
                    if (e.text[i] == '#' && (i == 0 || e.text[i - 1] == ' ' || e.text[i - 1] == '\t')) {
                        // The comment is cut before the trailing blanks are removed and the text
                        // is tested for emptiness. Thus "a#b # note" types "a#b", and a line with
                        // only a comment after "type" is refused.
                        e.text.resize(i);
                        break;
                    }
                while (!e.text.empty() && (e.text.back() == ' ' || e.text.back() == '\t')) e.text.pop_back();
                if (e.text.empty()) return fail("stagetext type takes the text to type");
            } else if (e.name == "delete") {
                // The second argument is read only when it is there; otherwise the count set above
                // stands.
                if (argc > 2 || (argc == 2 && !integer(arg(1), e.id, 1, 1 << 20)))
                    return fail("stagetext delete takes the number of characters (1 or more), or nothing");
            } else if (e.name == "return" || e.name == "hide") {
                if (argc != 1) return fail("stagetext " + e.name + " takes nothing more");
            } else {
                return fail("stagetext takes tap X Y, type TEXT, delete [N], return or hide, not '" + e.name + "'");
            }
        } else if (cmd == "webview") {
            // The user clicks a link of the page a StageWebView shows.
            e.kind = InputKind::WebView;
            // Read before the count is checked, so a bare command must not reach for an argument;
            // the empty name then fails the test below.
            e.name = argc > 0 ? arg(0) : "";
            if (argc != 2 || e.name != "follow" || !integer(arg(1), e.id, 1, 1 << 20))
                return fail("webview takes follow N (the N-th link of the page, 1 the first)");
        } else if (cmd == "gpu") {
            e.kind = InputKind::Gpu;
            e.name = argc > 0 ? arg(0) : "";
            if (argc != 1 || e.name != "lose") return fail("gpu takes lose (the Stage3D contexts lose their GPU contexts)");
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        // Reached only when every check for the line has passed.
        script.events.push_back(std::move(e));
    }
    return script;
}

std::optional<InputScript> InputScript::load(const std::string& path, std::string& error) {
    // Binary mode hands the bytes over unchanged; parse() deals with carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read input script " + path;
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    auto script = parse(s.str(), error);
    if (!script) error = "input script " + path + " " + error;
    // Picked files are named relative to the script's folder.
    const size_t slash = path.find_last_of('/');
    // For tests/run.txt, "pick a.png" becomes tests/a.png. Absolute names stay as they are, and so
    // must the empty text, which would otherwise turn a cancel into the folder's name. A script
    // path without a slash has no folder to add.
    if (script && slash != std::string::npos)
        for (InputEvent& e : script->events)
            if (e.kind == InputKind::Pick && !e.text.empty() && e.text[0] != '/')
                e.text = path.substr(0, slash + 1) + e.text;
    return script;
}

} // namespace qelhost
