#pragma once
// The player's settings store: per-user settings and per-domain settings,
// kept in a file under the player's data folder.
#include <map>
#include <string>

namespace coreplayer {

class SettingsManager {
public:
    // `directory` empty: settings live in memory only.
    explicit SettingsManager(std::string directory);

private:
    std::string directory_;
};

} // namespace coreplayer
