#pragma once
// The play loop of an output queue: a device on a thread of its own plays
// the queued buffers one after the other at the pace of a clock, a frame
// rate of its own (44100 for the mix, the stream's rate for a stream's
// queue). Each buffer played to its end goes back to the queue's callback,
// which fills it again and queues it behind the other. While the device is
// halted, or nothing is queued, the time passes in silence.
//
// The queue owns the buffers and says how many frames each holds, how its
// device plays them and what the callback does; the loop keeps the count of
// frames played, the order of the queued buffers and how far into the
// front one the device is.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qelmedia {

class SoundClock;

class PacedPlayLoop {
public:
    PacedPlayLoop(const PacedPlayLoop&) = delete;
    PacedPlayLoop& operator=(const PacedPlayLoop&) = delete;

    // The callbacks enter the runtime through this (the guarded entry);
    // by default they run as they are.
    void setEntry(std::function<void(const std::function<void()>&)> entry);

    // Returns once the device has played up to the clock's time (or is
    // halted or closed): what the clock passed has come back and been filled.
    void catchUp();
    // Frames the device played since the open.
    int64_t framesPlayed() const;

protected:
    explicit PacedPlayLoop(SoundClock& clock) : clock_(clock) {}
    virtual ~PacedPlayLoop() = default;

    // Frames held by buffer id (called with lock_ held).
    virtual int32_t bufferFrames(int32_t id) const = 0;
    // Called without the lock: plays n frames of buffer id from frame
    // `from`, or n frames of silence for id < 0.
    virtual void playFrames(int32_t id, int32_t from, int32_t n) = 0;
    virtual bool deviceHalted() const = 0;
    // Called without the lock once buffer id has played: the callback.
    // False when the buffer could not be queued again (the queue stops).
    virtual bool bufferPlayed(int32_t id) = 0;
    // Called without the lock, when the queue fills at start, as the device
    // reaches the end of what buffer id holds: the source may append what is
    // due from that frame on. True when the buffer grew.
    virtual bool bufferReached(int32_t) { return false; }

    // The loop's rate: frames = ms * framesPerMsNum / framesPerMsDen.
    void setRate(double num, double den) { rateNum_ = num, rateDen_ = den; }
    // Each played buffer is filled again when the device reaches the frame
    // it starts at (the other one has played), not when it comes back, and
    // is offered more at the end of what it holds while it plays.
    void setFillAtStart(bool on) { fillAtStart_ = on; }
    // How far the loop sleeps when nothing is queued.
    void setIdleFrames(int32_t frames) { idleFrames_ = frames; }
    // The loop's clock time of frame `frames` (lock_ held).
    double timeOfFrame(int64_t frames) const { return startMs_ + double(frames) * rateDen_ / rateNum_; }
    // Runs fn through the entry.
    void enter(const std::function<void()>& fn);

    // The play position reset (lock_ held).
    void resetPosition();
    // Starts the device's thread; stops it (after running_ and quit_ are
    // set) from any thread.
    void startThread();
    void stopThread();

    SoundClock& clock_;
    mutable std::mutex lock_;
    std::condition_variable progress_;
    std::deque<int32_t> queued_; // buffers in play order
    int32_t playedInFront_ = 0;  // frames of the front buffer played
    bool open_ = false, running_ = false, quit_ = false;
    bool calling_ = false;       // a callback is filling
    double startMs_ = 0;
    int64_t played_ = 0;

private:
    void run();
    // Runs a callback without the lock (calling_ set meanwhile).
    bool callBack(const std::function<bool()>& fn, std::unique_lock<std::mutex>& g);
    int64_t dueFrames(double nowMs) const;

    std::function<void(const std::function<void()>&)> entry_;
    double rateNum_ = 44.1, rateDen_ = 1;
    int32_t idleFrames_ = 1024;
    bool fillAtStart_ = false;
    std::deque<int32_t> toFill_; // played buffers to fill at their start
    std::thread thread_;
};

} // namespace qelmedia
