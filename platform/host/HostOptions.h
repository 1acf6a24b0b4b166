// The host program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

enum class ClockMode { Virtual, Real };

struct HostOptions {
    bool showVersion = false;
    bool showHelp = false;
    std::string target; // bundle folder or movie file
    std::vector<std::string> contentArgs; // after "--": handed to content
    ClockMode clock = ClockMode::Virtual;
    bool clockGiven = false;
    std::optional<int64_t> frames;
    std::optional<double> seconds;
    // The run also ends after the frame in which content traces this line.
    std::optional<std::string> endOnTrace;
    std::string pngFile;
    int32_t pngEvery = 0;
    std::string pngDir;
    // What the window shows after the last frame, read back from it (with --window).
    std::string windowPngFile;
    std::string inputScript;
    bool trace = false;
    std::string device; // profile name or file
    std::string logDir;
    bool window = false;
    bool headless = false;
    std::string audio; // "none", "wav:FILE", "sdl"; empty: by the window
    std::string mic;   // "tone:HZ", "wav:FILE"; empty: no microphone
    std::string camera; // "pattern", "y4m:FILE"; empty: the device has no camera
    // The answer to the camera's privacy question: "grant" (capture allowed,
    // nothing asked), "deny" (refused) or "ask" (asked on first use, allowed).
    std::string cameraAccess = "grant";
    int32_t alertAnswer = 0;      // button chosen for alerts the script does not answer
    std::string debuggerAnswer = "cancel"; // the debugger prompts: "cancel", or a host to connect to
};

// The text of --help: every option with its meaning.
const char* hostUsageText();

// Nothing and a message for an unknown option or a bad value.
std::optional<HostOptions> parseHostOptions(const std::vector<std::string>& args, std::string& error);

} // namespace qelhost
