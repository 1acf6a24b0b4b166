/*
 * Checks whether a path lies on a mounted volume, and whether the entropy source fills its buffer.
 * The fixture writes a mount table to a temporary file and the tests pass its path along, so the
 * answers do not depend on what the machine has mounted.
 */
#include "platform/base/MountedVolumes.h"
#include "platform/base/Entropy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class MountTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkstemp puts the chosen name over the X characters.
        char name[] = "/tmp/qel-mounts-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path_ = name;
        // A space inside a mount point is written as octal 040, since spaces separate the fields.
        // Trailing slashes must not hinder matching: /mnt/data/ has to cover /mnt/data/x.
        const char table[] =
            "/dev/sda1 / ext4 rw,relatime 0 0\n"
            "proc /proc proc rw 0 0\n"
            "/dev/sdb1 /media/usb vfat rw 0 0\n"
            "/dev/sdc1 /run/media/ann/My\\040Disk exfat rw 0 0\n"
            "/dev/sdd1 /mnt/ ext4 rw 0 0\n"
            "/dev/sde1 /mnt/data/ ext4 rw 0 0\n";
        // The size less one keeps the literal's terminator out of the file.
        ASSERT_EQ(write(fd, table, sizeof table - 1), ssize_t(sizeof table - 1));
        close(fd);
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_F(MountTableTest, PathsOnVolumes) {
    struct Case {
        const char* path;
        bool onVolume;
    };
    const Case cases[] = {
        {"/media/usb", true},
        {"/media/usb/photos/a.jpg", true},
        {"/media/usb2/a.jpg", false}, // whole components only
        {"/MEDIA/USB/a.jpg", false},
        {"/run/media/ann/My Disk/x", true},
        {"/mnt/data/x", true},
        {"/mnt/other", false}, // /mnt itself is no volume
        {"/home/ann/a.jpg", false},
        {"/proc/self", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathIsOnMountedVolumeIn(c.path, path_.c_str()), c.onVolume) << c.path;
    EXPECT_FALSE(pathIsOnMountedVolumeIn(nullptr, path_.c_str()));
    EXPECT_FALSE(pathIsOnMountedVolumeIn("/media/usb", "/nonexistent/mounts"));
    // The live table answers without failing.
    pathIsOnMountedVolume("/");
}

TEST(EntropyTest, FillsTheBuffer) {
    unsigned char a[64];
    unsigned char b[64];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    EXPECT_EQ(collectEntropyBytes(a, sizeof a), 1);
    EXPECT_EQ(collectEntropyBytes(b, sizeof b), 1);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    int zeros = 0;
    for (unsigned char c : a)
        zeros += c == 0;
    // Random data has about 64 / 256 = 0.25 zero bytes here, so 16 would mean a stretch was left
    // unfilled.
    EXPECT_LT(zeros, 16);
    EXPECT_EQ(collectEntropyBytes(a, 0), 1);
    EXPECT_EQ(collectEntropyBytes(nullptr, 4), 0);
    // A large request is filled whole (the kernel hands out at most 32 MB a call).
    std::string big(1 << 20, '\0');
    EXPECT_EQ(collectEntropyBytes(big.data(), big.size()), 1);
    // Searches only the last 64 bytes, which would stay zero if filling stopped early.
    EXPECT_NE(big.find_first_not_of('\0', big.size() - 64), std::string::npos);
}

} // namespace
