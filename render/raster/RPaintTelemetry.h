#pragma once
// The player's measure of its paints: a paint tells it when it begins and
// ends, on the thread that paints for the caller (a banded paint is one
// paint). The player's telemetry connection answers it.
#include <cstdint>

namespace coreplayer {

class RPaintTelemetry {
public:
    virtual ~RPaintTelemetry() = default;
    // The paint begins: the start time to hand back at its end (read only
    // while a session runs).
    virtual int64_t paintBegins() = 0;
    // The paint is done.
    virtual void paintEnds(int64_t startMicros) = 0;
};

} // namespace coreplayer
