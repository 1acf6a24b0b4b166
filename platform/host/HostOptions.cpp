/*
 * Turns the command line into a HostOptions value and holds the help text that describes it. The
 * parser walks the arguments once from left to right; an option that needs a value takes the
 * argument after it, and the first bad one ends the parse with a message. Rules that involve
 * several options are checked after the walk, so the order of options does not matter to them.
 * Only the form of the values is checked here: no file is opened and no folder is looked up.
 */
#include "platform/host/HostOptions.h"

#include <cmath>
#include <cstdlib>

namespace qelhost {

// The text is one string literal, so the pointer stays valid for the whole run and must not be
// freed. Nothing links it to the parser: an option, range or default that changes in
// parseHostOptions has to be changed here by hand.
const char* hostUsageText() {
    return "Usage: qel [options] (bundle-dir | movie.swf) [-- content arguments]\n"
           "\n"
           "Runs an application bundle (a folder with META-INF/QEL/application.xml and\n"
           "Info.plist, made by qelpack) or a bare SWF movie (packed on the fly with\n"
           "default settings). Without a display, or without --window, it runs headless.\n"
           "\n"
           "Options:\n"
           "  --version             print the runtime and player versions and exit\n"
           "  --help                print this text and exit\n"
           "  --clock virtual|real  virtual (default): frames follow each other as fast as\n"
           "                        they are computed and timers run on virtual time, so a\n"
           "                        run repeats exactly; before each frame the clock waits\n"
           "                        (up to 10 s of real time) until every URL load that\n"
           "                        content started has its next result or has ended, so\n"
           "                        data arrives at the same frame in every run;\n"
           "                        real: frames follow the wall clock\n"
           "  --frames N            stop after N frames\n"
           "  --seconds S           stop after S seconds on the player's clock\n"
           "                        (without --frames or --seconds: 1 frame headless, until\n"
           "                        the window closes with --window)\n"
           "  --end-on-trace LINE   also stop after the frame in which the content traces\n"
           "                        exactly LINE (runs that end when their content is done)\n"
           "  --png FILE            write the stage after the last frame as a PNG (opaque,\n"
           "                        over the movie's background colour)\n"
           "  --png-every K DIR     write every K-th frame as DIR/frame-NNNNN.png\n"
           "  --window-png FILE     with --window: write what the window shows after the\n"
           "                        last frame, read back from the window, as a PNG\n"
           "  --input SCRIPT        feed timed input: lines of '<ms> <command> <args>':\n"
           "                          mouse down|move|up X Y      touch down|move|up ID X Y\n"
           "                          key down|up CODE            gesture NAME [A [B]]\n"
           "                          rotate ORIENTATION          lifecycle EVENT\n"
           "                          paste TEXT                  alert BUTTON\n"
           "                          resize WIDTH HEIGHT         picture FILE (the stage now)\n"
           "                          openURL URL (the system asks the application to open it)\n"
           "                          gpu lose (the Stage3D contexts lose their GPU contexts)\n"
           "                        gestures: twoFingerTap swipe zoom rotate pan pressAndTap;\n"
           "                        orientations: default rotatedLeft rotatedRight upsideDown;\n"
           "                        resize: the window's size in points (a change between\n"
           "                        portrait and landscape turns the device);\n"
           "                        events: activate deactivate background foreground\n"
           "                        memoryWarning terminate audioInterruptionBegin\n"
           "                        audioInterruptionEnd; '#' starts a comment\n"
           "                        sensors: accel X Y Z (the device's acceleration in g,\n"
           "                        turned with the stage for content); geo LATITUDE\n"
           "                        LONGITUDE ALTITUDE HACCURACY VACCURACY SPEED, geo heading\n"
           "                        DEGREES, geo fail CODE (1: access denied, mutes), geo auth\n"
           "                        STATUS (3: authorised)\n"
           "                        push: push token TEXT (the device token), push fail TEXT\n"
           "                        (registration failed), push notification KEY=VALUE;\n"
           "                        KEY=VALUE..., push local TEXT (never reaches content)\n"
           "                        pick FILE (the image picker's answer, relative to the\n"
           "                        script's folder), pick cancel (the user leaves it)\n"
           "                        StageText: stagetext tap X Y (begins editing the\n"
           "                        StageText whose viewPort holds the stage point),\n"
           "                        stagetext type TEXT (types the rest of the line into\n"
           "                        the editing one, a character at a time), stagetext\n"
           "                        delete [N] (backspace: the selection, or N characters\n"
           "                        before the cursor, one edit), stagetext return (the\n"
           "                        return key), stagetext hide (closes the keyboard)\n"
           "                        StageWebView: webview follow N (clicks the N-th link\n"
           "                        of the page the web view on the stage shows); its\n"
           "                        certificate alert takes the next alert answer\n"
           "                        (0 Cancel, 1 Continue)\n"
           "  --trace               the content's trace lines on standard output, one per\n"
           "                        trace call and nothing else (host messages go to\n"
           "                        standard error)\n"
           "  --device PROFILE      device facts: 'tablet' (default: 1024x768 points at\n"
           "                        scale 2, 264 dpi), 'phone', or a file of 'key = value'\n"
           "                        lines (screenWidth screenHeight scale dpi touchscreenType\n"
           "                        maxTouchPoints orientation languages model systemName\n"
           "                        systemVersion stageVideoPlanes)\n"
           "  --log-dir DIR         the Logs folder (category logs, trace file, the host's\n"
           "                        event log hostevents.txt); default: the application's\n"
           "                        Documents/Logs under $XDG_DATA_HOME/qel/<app id>\n"
           "  --window              show the stage in a window (SDL2)\n"
           "  --headless            never open a window\n"
           "  --audio OUT           where sound goes: none, wav:FILE (44100 Hz stereo 16-bit)\n"
           "                        or sdl (default: none headless, sdl with --window)\n"
           "  --mic IN              a microphone that needs no device: tone:HZ (a sine at\n"
           "                        a quarter of full scale) or wav:FILE (the file's sound,\n"
           "                        mono at the capture rate, then silence); without it\n"
           "                        there is no microphone\n"
           "  --camera SOURCE       the device's camera: pattern (a moving test picture\n"
           "                        whose top band shows the frame number as 16 cells,\n"
           "                        white for 1, most significant bit first) or y4m:FILE\n"
           "                        (the frames of a YUV4MPEG2 file in a loop, at its own\n"
           "                        rate); either offers the capture presets 1280x720 to\n"
           "                        194x144 at the rate asked; frames follow the clock.\n"
           "                        Without the option the device has no camera\n"
           "  --camera-access A     the user's answer to camera capture: grant (the\n"
           "                        default: allowed, nothing asked), deny (refused:\n"
           "                        Camera.muted, and \"Camera.Muted\" once a camera is\n"
           "                        attached) or ask (asked when a camera is first\n"
           "                        attached, then allowed: \"Camera.Unmuted\")\n"
           "  --alert-answer N      the button that answers alerts the input does not (0)\n"
           "  --debugger-answer A   the answer to the debugger connection prompts: 'cancel'\n"
           "                        (default) or the host to connect to\n"
           "\n"
           "The script heap stops at 512 MB (131072 pages of 4 KB); the environment\n"
           "variable QZGC_HEAP_LIMIT (pages; 4294967295: no limit) or the HeapHardLimit\n"
           "key of the configuration (megabytes) sets another bound. Content that runs\n"
           "past it ends with 'error: out of memory' and status 1.\n"
           "\n"
           "Exit status: 0 when the run ends as asked, 1 for bad arguments or content that\n"
           "could not start, else the exit code the content set.\n";
}

namespace {

// Reads a whole decimal number of at least minimum, and writes out only on success. A number too
// large for the type comes back from strtoll as the largest value, so callers that store it in a
// narrower type test an upper bound themselves.
bool parseCount(const std::string& v, int64_t& out, int64_t minimum) {
    // strtoll reads empty text as 0 with nothing left over, which would pass where the minimum is
    // 0.
    if (v.empty()) return false;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // end points at the first character that was not used, so "12x" is refused at the 'x'.
    if (*end || n < minimum) return false;
    out = n;
    return true;
}

} // namespace

// args is expected without the program's name, since the first plain argument becomes the target.
// On failure the result is empty and error holds the message; on success error is left as it was.
// A valued option given twice keeps its last value.
std::optional<HostOptions> parseHostOptions(const std::vector<std::string>& args, std::string& error) {
    HostOptions o;
    // Sets the message and returns the empty result in one expression, so each check can leave the
    // parse with a single return.
    auto fail = [&](const std::string& what) -> std::optional<HostOptions> {
        error = what;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, and the loop's own ++i then steps past it: for "--frames 10" i
        // goes from the option to "10" and on to the next argument. The value is taken whatever it
        // looks like, even with a leading '-'. The reference a still names the option, because
        // args does not change.
        auto value = [&](const char* what) -> const std::string* {
            // Null means that the option was the last argument. Each caller has to test for it
            // before using the value, and reports it with the same message as a bad value.
            if (i + 1 >= args.size()) return nullptr;
            (void)what;
            return &args[++i];
        };
        if (a == "--") {
            // Everything after "--" goes to the content untouched, even words that look like
            // options of the host. With "a.swf -- --trace" the content gets "--trace" and tracing
            // stays as it was.
            o.contentArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // The plain switches only set a flag and the walk goes on, so a later bad argument still
        // fails the parse even after --version or --help.
        if (a == "--version") o.showVersion = true;
        else if (a == "--help" || a == "-h") o.showHelp = true;
        else if (a == "--trace") o.trace = true;
        else if (a == "--window") o.window = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--audio") {
            const std::string* v = value("OUT");
            // rfind with position 0 can only match at the start, which makes it a prefix test. The
            // size check refuses "wav:" with no file name after it.
            if (!v || !(*v == "none" || *v == "sdl" || (v->rfind("wav:", 0) == 0 && v->size() > 4)))
                return fail("--audio takes none, wav:FILE or sdl");
            // The text is kept with its prefix, so whoever uses it has to split off "wav:" again.
            o.audio = *v;
        }
        else if (a == "--mic") {
            const std::string* v = value("IN");
            bool tone = false;
            if (v && v->rfind("tone:", 0) == 0) {
                char* end = nullptr;
                // The number starts after the 5 characters of "tone:", so "tone:440" gives 440.
                const double hz = std::strtod(v->c_str() + 5, &end);
                // The size test refuses a bare "tone:", and *end refuses trailing characters as in
                // "440Hz". The range test also keeps out "nan" and "inf", which strtod accepts: a
                // comparison with NaN is false, and infinity is above 22050.
                tone = v->size() > 5 && !*end && hz > 0 && hz <= 22050;
            }
            // tone stays false for a missing value, but the null test must still come first
            // because the wav test reads through v.
            if (!v || !(tone || (v->rfind("wav:", 0) == 0 && v->size() > 4)))
                return fail("--mic takes tone:HZ (above 0, up to 22050) or wav:FILE");
            o.mic = *v;
        }
        else if (a == "--camera") {
            const std::string* v = value("SOURCE");
            // Whether the file exists, or holds what the option needs, is not looked at here.
            if (!v || !(*v == "pattern" || (v->rfind("y4m:", 0) == 0 && v->size() > 4)))
                return fail("--camera takes pattern or y4m:FILE");
            o.camera = *v;
        }
        else if (a == "--camera-access") {
            const std::string* v = value("A");
            // The words are compared exactly, so "Grant" is refused.
            if (!v || (*v != "grant" && *v != "deny" && *v != "ask"))
                return fail("--camera-access takes grant, deny or ask");
            o.cameraAccess = *v;
        }
        else if (a == "--clock") {
            const std::string* v = value("mode");
            if (!v || (*v != "virtual" && *v != "real")) return fail("--clock takes 'virtual' or 'real'");
            // Only two words get past the check above, so whatever is not "real" is "virtual".
            o.clock = *v == "real" ? ClockMode::Real : ClockMode::Virtual;
            // Records that the user chose a clock, which the mode alone cannot show: "--clock
            // virtual" and no --clock at all may give the same mode.
            o.clockGiven = true;
        } else if (a == "--frames") {
            const std::string* v = value("N");
            int64_t n;
            // n has no value until parseCount succeeds, so it may be read only after this check.
            if (!v || !parseCount(*v, n, 1)) return fail("--frames takes a whole number of at least 1");
            o.frames = n;
        } else if (a == "--seconds") {
            const std::string* v = value("S");
            char* end = nullptr;
            // A missing value leaves end null; the order of the tests in the next line keeps it
            // from being read.
            double s = v ? std::strtod(v->c_str(), &end) : 0;
            // Fractions such as "0.5" are fine. isfinite is needed besides the comparison because
            // strtod accepts "inf" and "nan": infinity is above 0, and NaN is not below or equal
            // to it.
            if (!v || v->empty() || *end || !std::isfinite(s) || s <= 0) return fail("--seconds takes a number above 0");
            o.seconds = s;
        } else if (a == "--end-on-trace") {
            const std::string* v = value("LINE");
            // An empty value is refused because an empty string could not be told from an option
            // that was not given.
            if (!v || v->empty()) return fail("--end-on-trace takes a line of text");
            o.endOnTrace = *v;
        } else if (a == "--png") {
            const std::string* v = value("FILE");
            if (!v || v->empty()) return fail("--png takes a file name");
            o.pngFile = *v;
        } else if (a == "--window-png") {
            const std::string* v = value("FILE");
            if (!v || v->empty()) return fail("--window-png takes a file name");
            o.windowPngFile = *v;
        } else if (a == "--png-every") {
            // The only option with two values: in "--png-every 5 out" the first call takes "5" and
            // the second takes "out", so K has to be read before the folder.
            const std::string* k = value("K");
            int64_t n;
            // The limit of 2^30 keeps n within int32_t for the cast below. It is tested after
            // parseCount, which is what gives n its value.
            if (!k || !parseCount(*k, n, 1) || n > (1 << 30)) return fail("--png-every takes a whole number K of at least 1 and a folder");
            const std::string* d = value("DIR");
            if (!d || d->empty()) return fail("--png-every takes a whole number K of at least 1 and a folder");
            // Both fields are set together and only after both values passed, so a count is not
            // stored without its folder.
            o.pngEvery = static_cast<int32_t>(n);
            o.pngDir = *d;
        } else if (a == "--input") {
            const std::string* v = value("SCRIPT");
            if (!v || v->empty()) return fail("--input takes a script file");
            o.inputScript = *v;
        } else if (a == "--device") {
            const std::string* v = value("PROFILE");
            // Any text that is not empty passes: a profile name and a file name are not told apart
            // here.
            if (!v || v->empty()) return fail("--device takes a profile name or file");
            o.device = *v;
        } else if (a == "--log-dir") {
            const std::string* v = value("DIR");
            if (!v || v->empty()) return fail("--log-dir takes a folder");
            o.logDir = *v;
        } else if (a == "--alert-answer") {
            const std::string* v = value("N");
            int64_t n;
            // The minimum is 0 because button indexes start there; "15" passes and "16" is
            // refused.
            if (!v || !parseCount(*v, n, 0) || n > 15) return fail("--alert-answer takes a button index from 0 to 15");
            o.alertAnswer = static_cast<int32_t>(n);
        } else if (a == "--debugger-answer") {
            const std::string* v = value("A");
            // The word 'cancel' gets no special handling here; it is stored just like a host name.
            if (!v || v->empty()) return fail("--debugger-answer takes 'cancel' or a host name");
            o.debuggerAnswer = *v;
        } else if (!a.empty() && a[0] == '-') {
            // Reached only when no option above matched. A lone "-" ends up here as well, so it
            // cannot stand for a target.
            return fail("unknown option '" + a + "'");
        } else if (o.target.empty()) {
            // The first argument that is not an option or an option's value is the bundle or
            // movie. Options may come before or after it.
            o.target = a;
        } else {
            return fail("more than one bundle or movie given ('" + o.target + "' and '" + a + "')");
        }
    }
    // Checked after the loop because the two switches can come in either order.
    if (o.window && o.headless) return fail("--window and --headless exclude each other");
    // The picture is read back from the window, so a run without one has nothing to write.
    if (!o.windowPngFile.empty() && !o.window) return fail("--window-png needs --window");
    // --version and --help are complete without a target; every other run needs one. This comes
    // last, so a conflict between options is reported before a missing target.
    if (!o.showVersion && !o.showHelp && o.target.empty()) return fail("no bundle or movie given");
    return o;
}

} // namespace qelhost
