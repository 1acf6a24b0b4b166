/*
 * Keeps the installed sound service and sample pump in two independent atomics, both null at
 * first; a setter replaces the pointer without freeing the old target.
 */
#include "player/SoundService.h"

#include <atomic>

namespace coreplayer {

namespace {
std::atomic<SoundService*> installed{nullptr};
std::atomic<SampleRequestPump> requestPump{nullptr};
}

SoundService* soundService() { return installed.load(); }

void setSoundService(SoundService* service) { installed.store(service); }

void setSampleRequestPump(SampleRequestPump pump) { requestPump.store(pump); }

SampleRequestPump sampleRequestPump() { return requestPump.load(); }

} // namespace coreplayer
