/*
 * Stores a class's member names up to the announced count, and releases one conversion's objects
 * when its record is destroyed.
 */
#include "player/TelemetryAmfRecords.h"

#include <utility>

namespace coreplayer {

TelemetryAmfTraits::TelemetryAmfTraits(std::string className, int32_t capacity, bool dynamic)
    : className_(std::move(className)), capacity_(capacity < 0 ? 0 : capacity), dynamic_(dynamic) {
    names_.reserve(size_t(capacity_ < 1024 ? capacity_ : 1024)); // an announced count is no promise
}

const std::string* TelemetryAmfTraits::nameAt(int32_t index) const {
    return index >= 0 && index < count() ? &names_[size_t(index)] : nullptr;
}

bool TelemetryAmfTraits::appendName(std::string name) {
    // A negative announced count was stored as 0, so every name is refused then.
    if (count() >= capacity_)
        return false;
    names_.push_back(std::move(name));
    return true;
}

TelemetryConversion::~TelemetryConversion() {
    // An empty function releases nothing.
    if (release_)
        for (void* o : objects_)
            release_(o);
}

} // namespace coreplayer
