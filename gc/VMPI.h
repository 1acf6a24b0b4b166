// The VM platform layer: the memory manager and the VM reach the operating
// system only through these thin wrappers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <pthread.h>

namespace QzGC {

// ---- Virtual memory -------------------------------------------------------
// Reserve an inaccessible range (anywhere when `address` is null). A reservation
// that lands elsewhere than a requested address is released and fails (null).
void* vmReserve(void* address, size_t length);
// Make reserved pages readable and writable; newly committed pages read as zero.
// With `populate` they are faulted in at once where the system can.
bool vmCommit(void* address, size_t length, bool populate = true);
// Faults in the whole pages inside a writable range at once (memory about to
// be written all over, where one trap per page costs more); a system without
// the advice leaves them to come in on first touch.
void vmPopulate(void* address, size_t length);
// Asks for a reservation to be backed by huge pages where the system offers
// them (transparent huge pages); a request the system ignores changes nothing.
void vmAdviseHugePages(void* address, size_t length);
// Give the pages back to the system and make the range inaccessible again; the
// range stays reserved and reads as zero when committed again.
bool vmDecommit(void* address, size_t length);
// Unmap a reservation (or part of one).
bool vmRelease(void* address, size_t length);
// The leak checker of sanitizer builds does not look into mapped memory: a
// region registered here is scanned for pointers (its committed pages only),
// so memory held by collected objects is not reported as leaked.
void vmLeakCheckRoots(void* address, size_t length, bool add);
// Whether pages fresh from vmCommit may hold old data (never on this system).
inline bool vmNewPagesDirty() { return false; }
// Private resident pages of the process (in system pages).
size_t countPrivateResidentPages();

// ---- Processor and kernel -------------------------------------------------
// Number of processors, at least 1.
unsigned processorCount();
// Major kernel release number, or 0 when it cannot be read.
int kernelRelease();
// Parses the major number of a release string such as "6.1.0-18-amd64"; 0 when
// malformed. Factored out so that the rule can be tested.
int parseKernelRelease(const char* release);

// ---- Thread-local storage ---------------------------------------------------
bool createThreadLocalKey(pthread_key_t& key);
void deleteThreadLocalKey(pthread_key_t key);
inline void* getThreadLocal(pthread_key_t key) { return pthread_getspecific(key); }
inline void setThreadLocal(pthread_key_t key, void* value) { pthread_setspecific(key, value); }

// ---- Stack ------------------------------------------------------------------
// Highest address (one past the top) of the calling thread's stack.
void* currentThreadStackBase();
// The lowest address of the current thread's stack (null when unknown).
void* currentThreadStackLow();
// The main thread's stack as [low, low + size), the bounds the C library
// gives, worked out without reading the process's mappings; false on any
// other thread or where the start's layout is not the one expected (the
// callers then ask the C library).
bool mainThreadStackFromStart(void*& low, size_t& size);

// ---- Conditions and monitors --------------------------------------------------
void condWait(pthread_cond_t& cond, pthread_mutex_t& mutex);
// Relative wait; true when it timed out.
bool condWaitTimeout(pthread_cond_t& cond, pthread_mutex_t& mutex, int32_t milliseconds);
void condNotify(pthread_cond_t& cond);
void condNotifyAll(pthread_cond_t& cond);

// A recursive mutex with a condition variable.
class WaitNotifyMonitor {
public:
    WaitNotifyMonitor();
    virtual ~WaitNotifyMonitor();
    WaitNotifyMonitor(const WaitNotifyMonitor&) = delete;
    WaitNotifyMonitor& operator=(const WaitNotifyMonitor&) = delete;

    void lock();
    bool tryLock();
    void unlock();
    void wait();
    bool waitTimeout(int32_t milliseconds); // true when it timed out
    void notify();
    void notifyAll();

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
};

// ---- Interval timer -------------------------------------------------------------
// A thread that stores 1 into `*flag` every `milliseconds` until stopped.
struct IntervalTimer;
IntervalTimer* startIntervalTimer(uint32_t milliseconds, volatile int* flag);
// Waits for the timer thread to finish its current sleep, then frees the record.
void stopIntervalTimer(IntervalTimer* timer);

// ---- Logging sink ---------------------------------------------------------------
// Formats into a 1024-byte buffer and writes it to standard output.
void platformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A host whose standard output carries the content's own lines sends the
// log elsewhere (null: standard output again).
void setPlatformLogStream(std::FILE* stream);

// ---- Plain allocation for the platform layer and telemetry ---------------------
// malloc; null only when `mayFail`, otherwise the heap's out-of-memory abort.
void* platformAlloc(size_t size, bool mayFail);
void platformFree(void* ptr);

} // namespace QzGC
