#pragma once
// A block of memory shared by this user's processes on this machine: a POSIX
// shared-memory object made with mode 0600 and opened only when its owner is
// this user and nobody else may read or write it. Its lock is an open-file-
// description lock, which the system lets go of when its holder dies, so a
// crashed party never wedges the others; a second, shared lock marks each
// party attached, so the last one can tell that it is the last.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace coreplayer {

class SharedLocalBlock {
public:
    // Attaches to the block named `name` ("/" and one path component),
    // creating it when missing; null when it cannot be opened, belongs to
    // someone else, is readable by others or is smaller than `size`. A party
    // that finds nobody else attached sets the block to `initial` (`size`
    // bytes; zeros when null) before anyone else can see it.
    static std::unique_ptr<SharedLocalBlock> open(const std::string& name, size_t size,
                                                  const void* initial = nullptr);
    // Detaches; the last party attached removes the name.
    ~SharedLocalBlock();
    SharedLocalBlock(const SharedLocalBlock&) = delete;
    SharedLocalBlock& operator=(const SharedLocalBlock&) = delete;

    // Waits for the lock a bounded time (a holder only copies a block in or
    // out while it has it); false when it does not come.
    bool lock();
    void unlock();

    uint8_t* memory() { return memory_; }
    size_t size() const { return size_; }
    // True when no other party had the block attached when this one came
    // (what a party that is gone left in it was set aside).
    bool alone() const { return alone_; }

    // The system name of a block of this user: `key` in hexadecimal, and the
    // scope that QEL_LC_SCOPE names (letters, digits, '-', '_' and '.'),
    // which keeps parties that must not meet (test runs) apart.
    static std::string userBlockName(uint32_t key);

private:
    SharedLocalBlock() = default;
    int fd_ = -1;
    uint8_t* memory_ = nullptr;
    size_t size_ = 0;
    std::string name_;
    bool alone_ = false;
};

} // namespace coreplayer
