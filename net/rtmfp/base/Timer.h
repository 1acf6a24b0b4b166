#pragma once
// The library's time base (32-bit wrapping milliseconds compared by signed
// difference), its timers, and its two random generators: Park-Miller for
// choices that need not be secret, the operating system's device for keys
// and nonces.
#include "net/rtmfp/base/RefObject.h"

#include <cstddef>
#include <cstdint>
#include <set>

namespace coreplayer::rtmfp {

inline bool timeBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

class TimerList;

class Timer : public RefObject {
public:
    using Callback = void (*)(Timer* timer, uint32_t now, void* user);
    Timer(Callback callback, void* user, bool retainsUser);
    ~Timer() override;
    virtual void fire(uint32_t now);

    uint32_t fireTime() const { return fireTime_; }
    int32_t period() const { return period_; }
    bool cancelled() const { return flags_ & kCancelled; }
    TimerList* scheduler() const { return scheduler_; }

private:
    friend class TimerList;
    enum : uint32_t { kCancelled = 1, kRescheduled = 2 };
    uint32_t fireTime_ = 0;
    int32_t period_ = 0;
    TimerList* scheduler_ = nullptr;
    uint32_t flags_ = 0;
    bool queued_ = false;
    Callback callback_;
    void* user_;
    bool retainsUser_;
};

class TimerList : public RefObject {
public:
    ~TimerList() override;
    virtual void changed() {}
    virtual uint32_t now() const = 0;

    bool add(Timer* timer);
    bool remove(Timer* timer);
    Timer* first() const { return timers_.empty() ? nullptr : *timers_.begin(); }
    void removeFirst();

    bool schedule(Timer* timer, int32_t delayMs, int32_t periodMs);
    bool scheduleDelay(Timer* timer, int32_t delayMs);
    static bool setDelay(Timer* timer, int32_t delayMs);
    static bool setFireTime(Timer* timer, uint32_t t);
    static void cancel(Timer* timer);
    int32_t runDue();
    bool fireTimer(Timer* timer, uint32_t t);
    int32_t msUntilNext(int32_t ceiling) const;
    bool nextFireTime(uint32_t* out) const;
    size_t count() const { return timers_.size(); }

private:
    struct Order {
        bool operator()(const Timer* a, const Timer* b) const {
            if (a->fireTime_ != b->fireTime_)
                return timeBefore(a->fireTime_, b->fireTime_);
            return a < b;
        }
    };
    std::set<Timer*, Order> timers_;
};

// A timer list whose clock is set by hand (tests, benchmarks).
class ManualTimerList : public TimerList {
public:
    uint32_t now() const override { return now_; }
    void setNow(uint32_t t) { now_ = t; }

private:
    uint32_t now_ = 0;
};

class ParkMillerRandom : public RefObject {
public:
    ParkMillerRandom();
    explicit ParkMillerRandom(uint32_t seed) { this->seed(seed); }
    uint32_t next();
    static uint32_t max() { return 0x7FFFFFFF; }
    void seed(uint32_t x);
    double fraction() { return double(next()) / max(); }

private:
    uint32_t state_ = 1;
};

// Random bytes from "/dev/urandom" (or "/dev/random"); fails when neither
// opens or one read does not return all bytes.
class RandomSource : public RefObject {
public:
    RandomSource();
    ~RandomSource() override;
    virtual bool randomBytes(void* buffer, size_t n);

private:
    int descriptor_ = -1;
};

} // namespace coreplayer::rtmfp
