#include "player/SoundService.h"

#include <atomic>

namespace coreplayer {

namespace {
std::atomic<SoundService*> installed{nullptr};
}

SoundService* soundService() { return installed.load(); }

void setSoundService(SoundService* service) { installed.store(service); }

} // namespace coreplayer
