// LocalConnection between processes: two qel processes run qelc movies, one
// listening and answering, the other sending, and their traces are compared;
// a party that dies holding the block's lock after leaving garbage in its
// slot wedges neither. The shared-memory block itself: only the user's own
// private object is taken, and the last party to leave removes its name.
#include "net/LocalConnection.h"
#include "net/SharedLocalBlock.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace coreplayer;
using qelnettest::slurp;

namespace {

// A qel process running a movie of the tests with its trace into `out`.
pid_t startQel(const std::string& movie, const std::string& out) {
    std::string swf = std::string(NET_MOVIES) + "/" + movie + ".swf";
    std::vector<std::string> args = {QEL_PATH,  "--clock", "real", "--seconds", "60", "--end-on-trace", "done",
                                     "--trace", swf};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, QEL_PATH, &files, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// The exit status, or -1 after killing a process that outlived `seconds`.
int finish(pid_t pid, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitForText(const std::string& path, const std::string& text, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (slurp(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/qellcXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        (void)std::system(cmd.c_str());
    }
};

const char* const kReceiverTrace = "receiver: listening\n"
                                   "receiver: hello 1 message 1 true null\n"
                                   "receiver: hello 2 message 2 false null\n"
                                   "receiver: hello 3 message 3 true null\n"
                                   "receiver: status status\n"
                                   "done\n";
const char* const kSenderTrace = "sender: delivered 1\n"
                                 "sender: delivered 2\n"
                                 "sender: delivered 3\n"
                                 "sender: ack 3 from localhost\n"
                                 "done\n";

// Both processes end on their own, with the traces of the whole exchange.
void expectTheExchange(const std::string& dir, pid_t receiver, pid_t sender) {
    EXPECT_EQ(finish(receiver, 60), 0) << slurp(dir + "/receiver.txt.err");
    EXPECT_EQ(finish(sender, 60), 0) << slurp(dir + "/sender.txt.err");
    EXPECT_EQ(slurp(dir + "/receiver.txt"), kReceiverTrace);
    EXPECT_EQ(slurp(dir + "/sender.txt"), kSenderTrace);
}

// In a child process: attaches to the global block on its own, takes the
// lock, leaves a record no message can be in the slot and dies holding it.
void dieHoldingTheLock(uint32_t length) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto block = SharedLocalBlock::open(SharedLocalBlock::userBlockName(0x53414E44), LocalConnectionBlock::kSize);
        if (!block || !block->lock())
            _exit(3);
        std::memcpy(block->memory() + 12, &length, 4);
        std::memset(block->memory() + 16, 0xee, 64);
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed before taking the lock";
}

TEST(LocalConnectionProcessTest, TwoQelProcessesSendAndAnswer) {
    TempDir dir;
    // The sender may start first: it sends again until somebody listens.
    pid_t sender = startQel("LcSender", dir.path + "/sender.txt");
    ASSERT_GT(sender, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pid_t receiver = startQel("LcReceiver", dir.path + "/receiver.txt");
    ASSERT_GT(receiver, 0);
    expectTheExchange(dir.path, receiver, sender);
}

TEST(LocalConnectionProcessTest, APartyThatDiesHoldingTheLockWedgesNobody) {
    TempDir dir;
    pid_t receiver = startQel("LcReceiver", dir.path + "/receiver.txt");
    ASSERT_GT(receiver, 0);
    ASSERT_TRUE(waitForText(dir.path + "/receiver.txt", "receiver: listening", 30))
        << slurp(dir.path + "/receiver.txt.err");
    for (uint32_t length : {100000u, 64u}) // beyond the slot; a slot of garbage
        dieHoldingTheLock(length);
    pid_t sender = startQel("LcSender", dir.path + "/sender.txt");
    ASSERT_GT(sender, 0);
    expectTheExchange(dir.path, receiver, sender);
}

TEST(SharedLocalBlockTest, OnlyTheUsersPrivateBlockIsTakenAndTheLastPartyRemovesIt) {
    const std::string name = SharedLocalBlock::userBlockName(0x7e570001);
    const std::string path = "/dev/shm" + name;
    {
        // A name someone made readable by others is refused.
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, 0644), 0);
        ASSERT_EQ(ftruncate(fd, 4096), 0);
        close(fd);
        EXPECT_EQ(SharedLocalBlock::open(name, 4096), nullptr);
        shm_unlink(name.c_str());
    }
    const std::string initial(4096, 'i');
    auto first = SharedLocalBlock::open(name, 4096, initial.data());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->alone());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(first->memory()[4095], 'i');
    {
        auto second = SharedLocalBlock::open(name, 4096, std::string(4096, 'x').data());
        ASSERT_NE(second, nullptr);
        EXPECT_FALSE(second->alone());
        EXPECT_EQ(second->memory()[0], 'i'); // found as the first party left it
        second->memory()[0] = 's';
        EXPECT_EQ(first->memory()[0], 's');
        // Held by one party, the lock is refused to the other (after its
        // bounded wait), and free again once let go.
        ASSERT_TRUE(second->lock());
        EXPECT_FALSE(first->lock());
        second->unlock();
        ASSERT_TRUE(first->lock());
        first->unlock();
        // A larger block than the object holds is not taken.
        EXPECT_EQ(SharedLocalBlock::open(name, 8192), nullptr);
    }
    EXPECT_EQ(stat(path.c_str(), &st), 0); // the first party is still there
    first.reset();
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(SharedLocalBlockTest, ChannelsOfTwoProcessesMeetAndGarbageFromAPeerIsDropped) {
    // The child listens; the parent writes a record a peer might leave
    // behind, then a real message.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const ContentSecurity who{"http://www.a.com/m.swf", kSandboxRemote, 10};
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct Heard : LocalConnectionClient {
            std::string got;
            std::optional<bool> allowDomain(const std::string&, const std::string&) override { return true; }
            void call(const std::string& method, const std::vector<LcValue>& args) override {
                got = method + " " + (args.empty() ? "" : args[0].text);
            }
            void onStatus(const std::string&) override {}
        } client;
        int code = 10;
        {
            LocalConnectionChannel c;
            if (c.connect(&client, who, "_twoProcesses")) {
                char b = 1;
                (void)!write(ready[1], &b, 1);
                code = 11;
                for (int i = 0; i < 2000 && client.got.empty(); i++) {
                    c.pump(LocalConnectionChannel::systemClock());
                    usleep(2000);
                }
                if (client.got == "greet across")
                    code = 0;
            }
        }
        _exit(code);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    struct Sender : LocalConnectionClient {
        std::vector<std::string> statuses;
        std::optional<bool> allowDomain(const std::string&, const std::string&) override { return std::nullopt; }
        void call(const std::string&, const std::vector<LcValue>&) override {}
        void onStatus(const std::string& level) override { statuses.push_back(level); }
    } sender;
    {
        LocalConnectionChannel s;
        // An oversized length in the slot: the listener drops it and the
        // slot comes free for the message.
        ASSERT_TRUE(s.withBlock([](LocalConnectionBlock& block) {
            uint32_t huge = 0x7fffffff;
            std::memcpy(block.bytes() + 12, &huge, 4);
        }));
        ASSERT_TRUE(s.send(&sender, who, "_twoProcesses", "greet", {LcValue::str("across")}));
        for (int i = 0; i < 2000 && sender.statuses.empty(); i++) {
            s.pump(LocalConnectionChannel::systemClock());
            usleep(2000);
        }
        EXPECT_EQ(sender.statuses, std::vector<std::string>{"status"});
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    for (int fd : {ready[0], ready[1]})
        close(fd);
}

} // namespace
