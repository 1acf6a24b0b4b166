// LocalConnection between processes: channels of two processes meet in the
// user's block, and a party that dies holding the block's lock after leaving
// garbage in its slot wedges neither. The shared-memory block itself: only
// the user's own private object is taken, and the last party to leave
// removes its name.
#include "net/LocalConnection.h"
#include "net/SharedLocalBlock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace coreplayer;

namespace {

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

// A child process listens on "_twoProcesses"; once it is listening the
// parent runs `meanwhile`, then leaves `garbage` in the slot as a peer might
// and sends one message. The child must hear it and the sender hear "status".
void exchangeAcrossProcesses(const std::function<void()>& meanwhile,
                             const std::function<void(LocalConnectionBlock&)>& garbage) {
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
                for (int i = 0; i < 5000 && client.got.empty(); i++) {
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
    meanwhile();
    struct Sender : LocalConnectionClient {
        std::vector<std::string> statuses;
        std::optional<bool> allowDomain(const std::string&, const std::string&) override { return std::nullopt; }
        void call(const std::string&, const std::vector<LcValue>&) override {}
        void onStatus(const std::string& level) override { statuses.push_back(level); }
    } sender;
    {
        LocalConnectionChannel s;
        ASSERT_TRUE(s.withBlock(garbage));
        ASSERT_TRUE(s.send(&sender, who, "_twoProcesses", "greet", {LcValue::str("across")}));
        for (int i = 0; i < 5000 && sender.statuses.empty(); i++) {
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

TEST(SharedLocalBlockTest, ChannelsOfTwoProcessesMeetAndGarbageFromAPeerIsDropped) {
    // An oversized length in the slot: the listener drops it and the slot
    // comes free for the message.
    exchangeAcrossProcesses([] {}, [](LocalConnectionBlock& block) {
        uint32_t huge = 0x7fffffff;
        std::memcpy(block.bytes() + 12, &huge, 4);
    });
}

TEST(LocalConnectionProcessTest, APartyThatDiesHoldingTheLockWedgesNobody) {
    // While the child listens, two parties die holding the lock, one leaving
    // a length beyond the slot, one a slot of garbage.
    exchangeAcrossProcesses(
        [] {
            for (uint32_t length : {100000u, 64u})
                dieHoldingTheLock(length);
        },
        [](LocalConnectionBlock&) {});
}

} // namespace
