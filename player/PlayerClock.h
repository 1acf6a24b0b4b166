#pragma once
// The clock every frame timer and time read of a player goes through: the
// host's monotonic clock, or a virtual clock that moves only when told, so
// that a headless run of N frames repeats exactly.
#include <atomic>
#include <cstdint>

namespace coreplayer {

class PlayerClock {
public:
    virtual ~PlayerClock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual double nowMs() const = 0;
    // True for a clock that only advances when told (headless runs).
    virtual bool isVirtual() const { return false; }
};

// The host's monotonic clock (CLOCK_MONOTONIC), counted from construction.
class MonotonicClock final : public PlayerClock {
public:
    MonotonicClock();
    double nowMs() const override;
    // The process-wide instance used when a player is given no clock.
    static MonotonicClock& shared();

private:
    int64_t startNs_;
};

// Advances only through advance()/setMs(); reads are safe from any thread.
class VirtualClock final : public PlayerClock {
public:
    explicit VirtualClock(double startMs = 0) : nowMs_(startMs) {}
    double nowMs() const override { return nowMs_.load(std::memory_order_acquire); }
    bool isVirtual() const override { return true; }
    void advance(double ms) {
        if (ms > 0)
            nowMs_.store(nowMs() + ms, std::memory_order_release);
    }
    // Moves to `ms` when that is later than now (the clock never runs back).
    void setMs(double ms) {
        if (ms > nowMs())
            nowMs_.store(ms, std::memory_order_release);
    }

private:
    std::atomic<double> nowMs_;
};

} // namespace coreplayer
