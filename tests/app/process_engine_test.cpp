// The process engine with task handlers of the test's own: the handler
// list, the task's pipes, the monitor loop's reports (data, closes, the
// exit code after the final drain), a full buffer holding the task back
// until script reads, exit and detach, and the ring buffer's wrap.
#include "api/media/AppProcessEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qelapp;

namespace {

// Runs the process engine on handlers written here and records what its monitor loop reports. An
// engine test registers a handler, starts the engine on the handler's path and calls run with a
// Recorder, mostly on a second thread, while the test thread feeds input, empties buffers or ends
// the task. The engine is given pointers to the buffers, so these are declared before it and
// outlive it. The event list is shared between the threads: it is guarded by the mutex while the
// loop runs and read without it after the loop has returned. The last test works on the ring
// buffer alone.
struct Recorder : ProcessEventListener {
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::string> events;
    void add(std::string e) {
        std::lock_guard<std::mutex> hold(m);
        events.push_back(std::move(e));
        changed.notify_all();
    }
    void standardOutputData(size_t count) override { add("out " + std::to_string(count)); }
    void standardOutputClosed() override { add("out closed"); }
    void standardOutputFailed() override { add("out failed"); }
    void standardErrorData(size_t count) override { add("err " + std::to_string(count)); }
    void standardErrorFailed() override { add("err failed"); }
    void standardErrorClosed() override { add("err closed"); }
    void exitCode(double code) override { add("exit " + std::to_string(int(code))); }
    // The predicate runs with the mutex held, so it may read the events but must not call add,
    // which would lock the same mutex again. It is tested again when add notifies. The limit of 20
    // seconds turns a hang into a failed check.
    bool waitFor(const std::function<bool()>& what) {
        std::unique_lock<std::mutex> hold(m);
        return changed.wait_for(hold, std::chrono::seconds(20), what);
    }
};

// Takes paths under "/handlers/<name>" with the run function of that name.
struct NamedHandler : TaskHandler {
    std::string name;
    NamedHandler(std::string n, int (*r)(TaskHandler*, const char*, const int[3], int, const char* const*))
        : TaskHandler{&NamedHandler::matches, r}, name(std::move(n)) {}
    // Static because the base holds plain function pointers. The cast back is valid because this
    // function is installed only in the base of a NamedHandler. The whole path has to match, so
    // "/handlers/echo" is taken by the name "echo" and no longer or shorter one.
    static int matches(TaskHandler* h, const char* path) {
        return std::string(path) == "/handlers/" + static_cast<NamedHandler*>(h)->name;
    }
};

void writeText(int fd, const std::string& s) { ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size())); }

// Upper-cases standard input to standard output, names its arguments and
// working directory on standard error, and answers 7.
int upperCase(TaskHandler*, const char* dir, const int fds[3], int argc, const char* const* argv) {
    std::string seen;
    for (int i = 0; i < argc; i++) seen += std::string(argv[i]) + ";";
    seen += dir ? dir : "(none)";
    char c;
    // read returns 0 once the writing end of standard input is closed, and that is what ends the
    // loop.
    while (::read(fds[0], &c, 1) == 1) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
        writeText(fds[1], std::string(1, c));
    }
    writeText(fds[2], seen);
    return 7;
}

// Set by the test and polled by the running handler, hence atomic. It keeps its value between
// tests, so a test that uses it clears it first.
std::atomic<bool> gRelease{false};
// Writes 100 numbered bytes, then waits to be released (or stopped).
int hundredBytes(TaskHandler*, const char*, const int fds[3], int, const char* const*) {
    uint8_t bytes[100];
    for (int i = 0; i < 100; i++) bytes[i] = uint8_t(i);
    // A write this small fits into an empty pipe whole, so it returns 100 even though the engine's
    // output buffer holds only 16. What is held back waits in the pipe.
    EXPECT_EQ(::write(fds[1], bytes, sizeof bytes), 100);
    while (!gRelease && !currentTaskCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 1;
}

// Runs until it is asked to stop.
int untilStopped(TaskHandler*, const char*, const int[3], int, const char* const*) {
    while (!currentTaskCancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 3;
}

// Empties the buffer. The size is taken from available because read fails when asked for more than
// is there.
std::string text(DataInputBuffer& b) {
    std::string s(b.available(), '\0');
    EXPECT_TRUE(b.read(reinterpret_cast<uint8_t*>(s.data()), s.size()));
    return s;
}

} // namespace

// The engine runs registered handlers and does not fall back to a program on disk: "/bin/sh" is
// refused and leaves the engine not running. A handler is found only between its registration and
// its removal, and only under its own path.
TEST(ProcessEngine, WithoutHandlersNothingStarts) {
    EXPECT_EQ(findTaskHandler("/bin/sh"), nullptr);
    EXPECT_EQ(findTaskHandler(""), nullptr);
    ProcessEngine e;
    EXPECT_FALSE(e.start("/bin/sh", {"-c", "true"}, ""));
    EXPECT_FALSE(e.isRunning());
    NamedHandler h("echo", upperCase);
    registerTaskHandler(&h);
    EXPECT_EQ(findTaskHandler("/handlers/echo"), &h);
    EXPECT_EQ(findTaskHandler("/handlers/other"), nullptr);
    unregisterTaskHandler(&h);
    EXPECT_EQ(findTaskHandler("/handlers/echo"), nullptr);
}

TEST(ProcessEngine, TheTaskRunsWithItsPipesAndTheExitCodeComesAfterTheOutput) {
    NamedHandler h("upper", upperCase);
    registerTaskHandler(&h);
    DataInputBuffer out(4096), err(4096);
    Recorder r;
    {
        ProcessEngine e;
        e.setStandardOutputBuffer(&out);
        e.setStandardErrorBuffer(&err);
        ASSERT_TRUE(e.start("/handlers/upper", {"one", "two"}, "/tmp"));
        // A second start is refused while the task runs and does not disturb it, since the output
        // checked below is that of the first.
        EXPECT_FALSE(e.start("/handlers/upper", {}, ""));
        EXPECT_TRUE(e.isRunning());
        // run blocks until the task is over and its output has been drained, so it needs a thread
        // of its own while this one writes the input.
        std::thread monitor([&] { e.run(r); });
        const char* hello = "hello";
        EXPECT_TRUE(e.writeStandardInput(reinterpret_cast<const uint8_t*>(hello), 5));
        // Without this the handler would stay in its read loop and the join below would not
        // return.
        e.closeStandardInput();
        EXPECT_TRUE(e.standardInputClosed());
        monitor.join();
        EXPECT_FALSE(e.isRunning());
        EXPECT_TRUE(e.standardOutputClosed());
        EXPECT_TRUE(e.standardErrorClosed());
    }
    unregisterTaskHandler(&h);
    EXPECT_EQ(text(out), "HELLO");
    // The path comes first, as argv[0], then the two arguments and the working directory.
    EXPECT_EQ(text(err), "/handlers/upper;one;two;/tmp");
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), "exit 7");
    // Standard output is read to its end before standard error.
    auto firstOf = [&](const std::string& prefix) {
        for (size_t i = 0; i < r.events.size(); i++)
            if (r.events[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    };
    // Needed before the next check: with no "out closed" event firstOf gives -1, which would pass
    // as less than the other index.
    EXPECT_GE(firstOf("out closed"), 0);
    EXPECT_LT(firstOf("out closed"), firstOf("err closed"));
    EXPECT_EQ(firstOf("out failed"), -1);
}

TEST(ProcessEngine, AFullBufferHoldsTheTaskBackUntilItIsRead) {
    NamedHandler h("hundred", hundredBytes);
    registerTaskHandler(&h);
    gRelease = false;
    DataInputBuffer out(16), err(16);
    Recorder r;
    std::vector<uint8_t> got;
    {
        ProcessEngine e;
        e.setStandardOutputBuffer(&out);
        e.setStandardErrorBuffer(&err);
        ASSERT_TRUE(e.start("/handlers/hundred", {}, ""));
        std::thread monitor([&] { e.run(r); });
        size_t most = 0;
        while (got.size() < 100) {
            // Waits for the loop to put something into the buffer. The "read" event added after
            // each read wakes the wait as well, so the condition looks at the buffer and not at
            // the events.
            ASSERT_TRUE(r.waitFor([&] { return out.available() > 0; })) << got.size();
            most = std::max(most, out.available());
            uint8_t b[5];
            // Takes at most 5 bytes, so the buffer is refilled while partly full. With 16 bytes
            // waiting, 5 are read, 11 stay and the loop has room for 5 more.
            size_t n = std::min<size_t>(5, out.available());
            ASSERT_TRUE(out.read(b, n));
            got.insert(got.end(), b, b + n);
            // Reading freed space: the loop reads again.
            r.add("read");
        }
        EXPECT_LE(most, 16u);
        // Set only after the 100 bytes have arrived, so the handler was still waiting while its
        // output was being read.
        gRelease = true;
        monitor.join();
    }
    unregisterTaskHandler(&h);
    // Each byte holds its own index, so a lost, repeated or swapped byte shows up here.
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], uint8_t(i));
    EXPECT_EQ(r.events.back(), "exit 1");
}

TEST(ProcessEngine, AnExitOrADetachEndsTheLoopWithoutAnExitCode) {
    NamedHandler h("forever", untilStopped);
    registerTaskHandler(&h);
    for (bool detach : {false, true}) {
        DataInputBuffer out(64), err(64);
        Recorder r;
        ProcessEngine e;
        e.setStandardOutputBuffer(&out);
        e.setStandardErrorBuffer(&err);
        ASSERT_TRUE(e.start("/handlers/forever", {}, ""));
        std::thread monitor([&] { e.run(r); });
        // Gives the monitor thread time to enter run before the task is ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (detach)
            e.detach();
        else
            e.exit(false);
        monitor.join();
        EXPECT_FALSE(e.isRunning()) << detach;
        // The request is cleared again by the time the loop has returned.
        EXPECT_FALSE(e.isExitRequested()) << detach;
        // The handler returns 3 when it is stopped, but neither way of ending the loop reports
        // that code.
        for (const std::string& ev : r.events) EXPECT_NE(ev.rfind("exit", 0), 0u) << ev;
        if (detach) {
            // A detach reports nothing at all, while after an exit other events, such as closes,
            // are allowed.
            EXPECT_TRUE(r.events.empty());
        }
        // The engine no longer takes input.
        EXPECT_FALSE(e.writeStandardInput(reinterpret_cast<const uint8_t*>("x"), 1));
    }
    unregisterTaskHandler(&h);
}

TEST(ProcessEngine, WritingToATaskThatEndedFailsQuietly) {
    // A lambda without captures converts to the plain function pointer the handler takes.
    NamedHandler h("quick", [](TaskHandler*, const char*, const int[3], int, const char* const*) { return 0; });
    registerTaskHandler(&h);
    DataInputBuffer out(64), err(64);
    Recorder r;
    ProcessEngine e;
    e.setStandardOutputBuffer(&out);
    e.setStandardErrorBuffer(&err);
    ASSERT_TRUE(e.start("/handlers/quick", {}, ""));
    ASSERT_TRUE(r.waitFor([&] { return true; }));
    // Lets the task return, so that its end of the pipe is closed before the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The task's end of standard input is closed: no signal ends the process.
    std::vector<uint8_t> big(1 << 17, 'a');
    // The 131072 bytes are more than a Linux pipe holds by default, so the pipe could not simply
    // swallow them. The failure comes back as false.
    EXPECT_FALSE(e.writeStandardInput(big.data(), big.size()));
    // Called only now, on this thread. The task is already over, and its exit code is still
    // reported.
    e.run(r);
    EXPECT_EQ(r.events.back(), "exit 0");
    unregisterTaskHandler(&h);
}

TEST(DataInputBuffer, WrapsAtTheEndOfItsStorageAndGrowsOnAppend) {
    DataInputBuffer b(8);
    // The region is the unbroken run of free bytes at the write position, which can be less than
    // all the free space. Bytes written there become readable only after commit.
    auto [region, room] = b.writableRegion();
    ASSERT_EQ(room, 8u);
    std::memcpy(region, "abcdef", 6);
    b.commit(6);
    uint8_t four[4];
    ASSERT_TRUE(b.read(four, 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 4), "abcd");
    // To the end of the storage, then from its start.
    auto tail = b.writableRegion();
    // "ef" is left in positions 4 and 5 and writing stands at 6. Six bytes are free, but only two
    // of them lie before the end of the storage.
    ASSERT_EQ(tail.second, 2u);
    std::memcpy(tail.first, "gh", 2);
    b.commit(2);
    auto head = b.writableRegion();
    // Writing has wrapped to 0 and may go as far as the unread "ef" at position 4.
    ASSERT_EQ(head.second, 4u);
    std::memcpy(head.first, "ijkl", 4);
    b.commit(4);
    EXPECT_TRUE(b.full());
    EXPECT_EQ(b.writableRegion().second, 0u);
    uint8_t eight[9] = {};
    // A read of more than is available fails and takes nothing: the 8 bytes are still there
    // afterwards.
    EXPECT_FALSE(b.read(eight, 9));
    EXPECT_EQ(b.available(), 8u);
    // Copies without consuming, so the last read in this test still begins with "e".
    ASSERT_TRUE(b.copyOut(eight, 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(eight), 8), "efghijkl");
    // The buffer is full, so two more bytes raise its capacity from 8 to 10. The wrapped content
    // keeps its order through the growth.
    b.append(reinterpret_cast<const uint8_t*>("mn"), 2);
    EXPECT_EQ(b.capacity(), 10u);
    EXPECT_EQ(text(b), "efghijklmn");
    b.reset();
    EXPECT_EQ(b.available(), 0u);
}
