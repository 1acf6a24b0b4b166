/*
 * Keeps timers in a set ordered by fire time, runs the due ones on request, and supplies two
 * random generators. schedule ties a timer to a list and passes through setDelay, scheduleDelay
 * and setFireTime to add; runDue later takes due timers out and fires them through fireTimer. A
 * list holds one reference to each queued timer. Because the set orders by fireTime_, that field
 * may change only while the timer is out of the set.
 */
#include "net/rtmfp/base/Timer.h"

#include <fcntl.h>
#include <unistd.h>

namespace coreplayer::rtmfp {

Timer::Timer(Callback callback, void* user, bool retainsUser)
    : callback_(callback), user_(user), retainsUser_(retainsUser) {
    // With retainsUser set, user must point to a RefObject, since the void pointer is cast back
    // unchecked.
    if (retainsUser_)
        RefObject::retainIfAny(static_cast<RefObject*>(user_));
}

Timer::~Timer() {
    if (retainsUser_)
        RefObject::releaseIfAny(static_cast<RefObject*>(user_));
}

void Timer::fire(uint32_t now) {
    if (callback_)
        callback_(this, now, user_);
}

TimerList::~TimerList() {
    for (Timer* t : timers_) {
        t->queued_ = false;
        RefObject::release(t);
    }
}

bool TimerList::add(Timer* timer) {
    if (!timer || timer->queued_)
        return false;
    timers_.insert(timer);
    timer->queued_ = true;
    RefObject::retain(timer);
    changed();
    return true;
}

bool TimerList::remove(Timer* timer) {
    if (!timer || !timer->queued_ || timer->scheduler_ != this)
        return false;
    // erase finds the timer by its fire time, so fireTime_ must still be the value it was queued
    // with. The release comes last because it may free the timer.
    timers_.erase(timer);
    timer->queued_ = false;
    changed();
    RefObject::release(timer);
    return true;
}

void TimerList::removeFirst() {
    if (!timers_.empty())
        remove(*timers_.begin());
}

bool TimerList::schedule(Timer* timer, int32_t delayMs, int32_t periodMs) {
    if (!timer || periodMs < 0 || timer->cancelled())
        return false;
    timer->period_ = periodMs;
    if (!timer->scheduler_)
        timer->scheduler_ = this;
    return setDelay(timer, delayMs);
}

bool TimerList::scheduleDelay(Timer* timer, int32_t delayMs) {
    if (timer->scheduler_ && timer->scheduler_ != this)
        return false;
    timer->scheduler_ = this;
    return setFireTime(timer, now() + uint32_t(delayMs));
}

bool TimerList::setDelay(Timer* timer, int32_t delayMs) {
    return timer && timer->scheduler_ && timer->scheduler_->scheduleDelay(timer, delayMs);
}

bool TimerList::setFireTime(Timer* timer, uint32_t t) {
    if (!timer || timer->cancelled())
        return false;
    TimerList* list = timer->scheduler_;
    if (!list) {
        timer->fireTime_ = t;
        return true;
    }
    // Keep the timer alive while it is out of its list.
    RefObject::retain(timer);
    bool wasQueued = timer->queued_;
    if (wasQueued) {
        list->timers_.erase(timer);
        timer->queued_ = false;
        RefObject::release(timer);
    }
    timer->fireTime_ = t;
    timer->flags_ |= Timer::kRescheduled;
    bool ok = list->add(timer);
    RefObject::release(timer);
    return ok;
}

void TimerList::cancel(Timer* timer) {
    if (!timer)
        return;
    // The flag stays set, so a later schedule is refused. During its own callback the timer is not
    // queued, and this flag is what keeps fireTimer from queueing it again.
    timer->flags_ |= Timer::kCancelled;
    if (timer->scheduler_)
        timer->scheduler_->remove(timer);
}

bool TimerList::fireTimer(Timer* timer, uint32_t t) {
    if (timer->cancelled() || timeBefore(t, timer->fireTime_))
        return false;
    // Cleared before the callback, so finding it set afterwards means the callback chose a new
    // time itself.
    timer->flags_ &= ~uint32_t(Timer::kRescheduled);
    timer->fire(t);
    if (timer->period_ >= 1 && !timer->queued_ && !(timer->flags_ & (Timer::kCancelled | Timer::kRescheduled))) {
        // Missed periods collapse into one call: fire time 100, period 30 and t 170 give a next
        // time of 190.
        while (!timeBefore(t, timer->fireTime_))
            timer->fireTime_ += uint32_t(timer->period_);
        add(timer);
    }
    return true;
}

int32_t TimerList::runDue() {
    uint32_t t = now();
    int32_t fired = 0;
    while (Timer* timer = first()) {
        if (timeBefore(t, timer->fireTime_))
            break;
        // removeFirst drops the list's reference, which may be the last, so the timer is held
        // until its callback is done.
        RefObject::retain(timer);
        removeFirst();
        fired += fireTimer(timer, t);
        RefObject::release(timer);
    }
    return fired;
}

int32_t TimerList::msUntilNext(int32_t ceiling) const {
    Timer* timer = first();
    if (!timer)
        return ceiling;
    // The signed difference survives the clock's wrap: fire time 5 and now 0xFFFFFFFB give 10.
    int32_t d = int32_t(timer->fireTime_ - now());
    if (d <= 0)
        return 0;
    return d < ceiling ? d : ceiling;
}

bool TimerList::nextFireTime(uint32_t* out) const {
    Timer* timer = first();
    if (!timer)
        return false;
    if (out)
        *out = timer->fireTime_;
    return true;
}

// --- random -------------------------------------------------------------------

ParkMillerRandom::ParkMillerRandom() {
    // Any non-zero seed below 2^31 - 1 that differs between objects.
    uintptr_t a = reinterpret_cast<uintptr_t>(this);
    seed(uint32_t((a >> 4) ^ (a >> 32)) % 0x7FFFFFFEu + 1);
}

void ParkMillerRandom::seed(uint32_t x) {
    // Zero would stay zero under multiplication, so it becomes 1.
    x %= 0x7FFFFFFFu;
    state_ = x ? x : 1;
}

uint32_t ParkMillerRandom::next() {
    // state * 16807 mod (2^31 - 1) with 16-bit halves (Schrage's split).
    uint32_t lo = 16807 * (state_ & 0xFFFF);
    uint32_t hi = 16807 * (state_ >> 16);
    lo += (hi & 0x7FFF) << 16;
    // 2^31 is 1 modulo 2^31 - 1, so the bits of hi above its low 15 are added at the bottom.
    lo += hi >> 15;
    if (lo > 0x7FFFFFFFu)
        lo -= 0x7FFFFFFFu;
    if (lo > 0x7FFFFFFFu)
        lo -= 0x7FFFFFFFu;
    state_ = lo;
    return state_;
}

RandomSource::RandomSource() {
    descriptor_ = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        descriptor_ = open("/dev/random", O_RDONLY | O_CLOEXEC);
}

RandomSource::~RandomSource() {
    if (descriptor_ >= 0)
        close(descriptor_);
}

bool RandomSource::randomBytes(void* buffer, size_t n) {
    if (descriptor_ < 0)
        return false;
    if (n == 0)
        return true;
    // An error or a short read is a failure, and buffer may then be partly written.
    return read(descriptor_, buffer, n) == ssize_t(n);
}

} // namespace coreplayer::rtmfp
