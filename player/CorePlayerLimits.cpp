// Small policies of the player: the script time limit, the largest bitmap a
// content version may make, modal dialogs holding the frame clock.
#include "player/CorePlayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace coreplayer {

int CorePlayer::scriptTimeout() {
    if (scriptTimeout_ == 0)
        setScriptTimeout(0);
    return scriptTimeout_;
}

void CorePlayer::setScriptTimeout(int ms) {
    if (ms < 1)
        ms = defaultScriptTimeout();
    if (ms > 60000)
        ms = 60000;
    if (config_.scriptStuckTimeout > 0)
        ms = config_.scriptStuckTimeout;
    scriptTimeout_ = ms;
}

int CorePlayer::movieScriptTimeoutMs() const {
    // "ScriptStuckTimeout" wins; the script core was given it already.
    if (config_.scriptStuckTimeout > 0 || scriptTimeoutMs_ <= 0)
        return 0;
    return std::min(scriptTimeoutMs_, 60000);
}

bool CorePlayer::validateBitmapSize(int width, int height) const {
    if (width < 0 || height < 0)
        return false;
    int v = contentSwfVersion();
    int64_t bytes = 4 * int64_t(width) * int64_t(height);
    if (v >= 13 && width <= 107374182 && height <= 107374182 && bytes < (int64_t(1) << 31))
        return true;
    if (v <= 9)
        return width <= 2880 && height <= 2880;
    return width < 8192 && height < 8192 && bytes < 67108864;
}

int CorePlayer::bitmapSizeLimit() const {
    int v = contentSwfVersion();
    return v >= 13 ? 107374182 : v < 10 ? 2880 : 8192;
}

void CorePlayer::enterModalDialog() {
    if (modalDepth_++ == 0)
        stopFrameClock();
}

void CorePlayer::leaveModalDialog() {
    if (modalDepth_ <= 0)
        return;
    if (--modalDepth_ == 0 && playbackReady_)
        startFrameClock(std::max(1, int(std::lround(frameInterval()))));
}

bool CorePlayer::parseBooleanOption(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    double d = std::strtod(s, &end);
    if (end != s && *end == '\0')
        return d != 0;
    std::string t;
    for (char c : text)
        t += char(std::tolower(static_cast<unsigned char>(c)));
    return t == "true" || t == "yes";
}

} // namespace coreplayer
