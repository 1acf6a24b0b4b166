#include "gc/VMPI.h"

#include "gc/GCHeap.h"
#include "gc/PerformanceCounter.h"
#include "gc/SystemAlloc.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__GLIBC__)
// The stack pointer at the process's start, which the C library keeps.
extern "C" void* __libc_stack_end;
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QEL_LEAK_CHECKER 1
#endif
#ifdef QEL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace QzGC {

void* vmReserve(void* address, size_t length) {
    void* p = mmap(address, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (address && p != address) {
        munmap(p, length);
        return nullptr;
    }
    return p;
}

bool vmCommit(void* address, size_t length, bool populate) {
    if (mprotect(address, length, PROT_READ | PROT_WRITE) != 0)
        return false;
    if (!populate)
        return true;
#ifdef MADV_POPULATE_WRITE
#ifdef MADV_HUGEPAGE
    // Whole aligned 2 MB spans of the range come in as huge pages where the
    // kernel has them: one page to clear and map instead of 512 (the first
    // region of the heap, 2 MB at an aligned base, took 0.7 ms to populate
    // in small pages, 0.06 ms as one huge page).
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + length) & ~(kHuge - 1);
    if (from < to)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    // The heap commits what it is about to hand out: faulting the pages in
    // with one call is far cheaper than one trap per page. Older kernels
    // refuse the advice, and then the pages come in on first touch.
    madvise(address, length, MADV_POPULATE_WRITE);
#endif
    return true;
}

void vmPopulate(void* address, size_t length) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(address) + length) & ~(page - 1);
    if (from < to)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)address;
    (void)length;
#endif
}

void vmAdviseHugePages(void* address, size_t length) {
#ifdef MADV_HUGEPAGE
    madvise(address, length, MADV_HUGEPAGE);
#else
    (void)address;
    (void)length;
#endif
}

bool vmDecommit(void* address, size_t length) {
    // Dropping the pages first makes a later commit read zeros again.
    if (madvise(address, length, MADV_DONTNEED) != 0)
        return false;
    return mprotect(address, length, PROT_NONE) == 0;
}

bool vmRelease(void* address, size_t length) {
    return munmap(address, length) == 0;
}

void vmLeakCheckRoots(void* address, size_t length, bool add) {
#ifdef QEL_LEAK_CHECKER
    if (add)
        __lsan_register_root_region(address, length);
    else
        __lsan_unregister_root_region(address, length);
#else
    (void)address;
    (void)length;
    (void)add;
#endif
}

size_t countPrivateResidentPages() {
    // Private_Clean + Private_Dirty over all mappings, in kB.
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f)
        f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v = 0;
        if (std::sscanf(line, "Private_Clean: %llu kB", &v) == 1 ||
            std::sscanf(line, "Private_Dirty: %llu kB", &v) == 1)
            kb += v;
    }
    std::fclose(f);
    uint32_t page = vmPageSize();
    return size_t(kb * 1024 / page);
}

unsigned processorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n <= 0 ? 1u : unsigned(n);
}

int parseKernelRelease(const char* release) {
    if (!release)
        return 0;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(release, &end, 10);
    if (end == release || errno != 0 || v < 0 || v > 100000)
        return 0;
    return int(v);
}

int kernelRelease() {
    struct utsname u;
    if (uname(&u) != 0)
        return 0;
    return parseKernelRelease(u.release);
}

bool createThreadLocalKey(pthread_key_t& key) {
    return pthread_key_create(&key, nullptr) == 0;
}

void deleteThreadLocalKey(pthread_key_t key) {
    pthread_key_delete(key);
}

bool mainThreadStackFromStart(void*& low, size_t& size) {
#if defined(__GLIBC__) && defined(AT_EXECFN)
    if (getpid() != pid_t(syscall(SYS_gettid)))
        return false;
    // The kernel copies the program's file name last, right below the top
    // of the stack mapping, leaving one word above it.
    const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct rlimit rl;
    if (!execfn || getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return false;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(__libc_stack_end);
    const uintptr_t to = reinterpret_cast<uintptr_t>(execfn) + std::strlen(execfn) + 1 + sizeof(void*);
    // The C library counts the stack up to the end of the page holding the
    // start's stack pointer; the arguments and environment lie above it.
    const uintptr_t top = (start & ~(page - 1)) + page;
    // Only a layout that is surely the kernel's own (a page-aligned end
    // above the start, within a limit that keeps every other mapping below
    // the stack's reach); anything else asks the C library.
    if (page == 0 || (page & (page - 1)) || to % page != 0 || start >= to || top > to ||
        rl.rlim_cur > (rlim_t(1) << 30) || rl.rlim_cur <= to - top)
        return false;
    const size_t stackSize = size_t(rl.rlim_cur - (to - top)) & ~(page - 1);
    low = reinterpret_cast<void*>(top - stackSize);
    size = stackSize;
    return true;
#else
    (void)low;
    (void)size;
    return false;
#endif
}

namespace {
// The current thread's stack as [low, low + size); false when unknown.
// Read once a thread. The C library finds the main thread's by reading the
// process's mappings (a file the kernel writes out line by line: about a
// tenth of a millisecond at every start), so the main thread's comes from
// where the process started, as the C library would give it.
bool currentThreadStack(void*& low, size_t& size) {
    struct Bounds {
        bool ok = false;
        void* low = nullptr;
        size_t size = 0;
    };
    thread_local const Bounds bounds = [] {
        Bounds b;
        if (mainThreadStackFromStart(b.low, b.size)) {
            b.ok = true;
            return b;
        }
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return b;
        b.ok = pthread_attr_getstack(&attr, &b.low, &b.size) == 0 && b.low;
        pthread_attr_destroy(&attr);
        return b;
    }();
    low = bounds.low;
    size = bounds.size;
    return bounds.ok;
}
} // namespace

void* currentThreadStackBase() {
    void* low = nullptr;
    size_t size = 0;
    return currentThreadStack(low, size) ? static_cast<char*>(low) + size : nullptr;
}

void* currentThreadStackLow() {
    void* low = nullptr;
    size_t size = 0;
    return currentThreadStack(low, size) ? low : nullptr;
}

void condWait(pthread_cond_t& cond, pthread_mutex_t& mutex) {
    pthread_cond_wait(&cond, &mutex);
}

static bool timedWait(pthread_cond_t& cond, pthread_mutex_t& mutex, int32_t milliseconds, clockid_t clock) {
    if (milliseconds < 0)
        milliseconds = 0;
    struct timespec ts;
    clock_gettime(clock, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(&cond, &mutex, &ts) == ETIMEDOUT;
}

bool condWaitTimeout(pthread_cond_t& cond, pthread_mutex_t& mutex, int32_t milliseconds) {
    return timedWait(cond, mutex, milliseconds, CLOCK_REALTIME);
}

void condNotify(pthread_cond_t& cond) {
    pthread_cond_signal(&cond);
}

void condNotifyAll(pthread_cond_t& cond) {
    pthread_cond_broadcast(&cond);
}

WaitNotifyMonitor::WaitNotifyMonitor() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
    // A relative wait must not stretch or shrink when the wall clock is set.
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &cattr);
    pthread_condattr_destroy(&cattr);
}

WaitNotifyMonitor::~WaitNotifyMonitor() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void WaitNotifyMonitor::lock() { pthread_mutex_lock(&mutex_); }
bool WaitNotifyMonitor::tryLock() { return pthread_mutex_trylock(&mutex_) == 0; }
void WaitNotifyMonitor::unlock() { pthread_mutex_unlock(&mutex_); }
void WaitNotifyMonitor::wait() { condWait(cond_, mutex_); }
bool WaitNotifyMonitor::waitTimeout(int32_t milliseconds) { return timedWait(cond_, mutex_, milliseconds, CLOCK_MONOTONIC); }
void WaitNotifyMonitor::notify() { condNotify(cond_); }
void WaitNotifyMonitor::notifyAll() { condNotifyAll(cond_); }

struct IntervalTimer {
    std::atomic<volatile int*> flag;
    pthread_t thread;
    uint32_t micros;
};

static void* intervalTimerThread(void* arg) {
    auto* t = static_cast<IntervalTimer*>(arg);
    for (;;) {
        usleep(t->micros);
        volatile int* flag = t->flag.load(std::memory_order_acquire);
        if (!flag)
            break;
        *flag = 1;
    }
    return nullptr;
}

IntervalTimer* startIntervalTimer(uint32_t milliseconds, volatile int* flag) {
    auto* t = static_cast<IntervalTimer*>(systemAlloc(sizeof(IntervalTimer), kSystemAllocZero));
    new (t) IntervalTimer{{flag}, {}, milliseconds * 1000u};
    if (pthread_create(&t->thread, nullptr, intervalTimerThread, t) != 0) {
        t->~IntervalTimer();
        systemFree(t);
        return nullptr;
    }
    return t;
}

void stopIntervalTimer(IntervalTimer* timer) {
    if (!timer)
        return;
    timer->flag.store(nullptr, std::memory_order_release);
    pthread_join(timer->thread, nullptr);
    timer->~IntervalTimer();
    systemFree(timer);
}

namespace {
// Where the log goes: standard output unless the host program says.
std::FILE* gLogStream = nullptr;
} // namespace

void platformLog(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::fputs(buf, gLogStream ? gLogStream : stdout);
}

void setPlatformLogStream(std::FILE* stream) { gLogStream = stream; }

void* platformAlloc(size_t size, bool mayFail) {
    void* p = std::malloc(size ? size : 1);
    if (!p && !mayFail) {
        if (GCHeap* heap = GCHeap::getHeap())
            heap->abortOutOfMemory();
        std::abort();
    }
    return p;
}

void platformFree(void* ptr) {
    std::free(ptr);
}

} // namespace QzGC
