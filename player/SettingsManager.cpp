#include "player/SettingsManager.h"

namespace coreplayer {

SettingsManager::SettingsManager(std::string directory) : directory_(std::move(directory)) {}

} // namespace coreplayer
