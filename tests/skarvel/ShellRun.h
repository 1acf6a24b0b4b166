// Helpers of the tests that hand the shell a block written by hand: the
// bytes of one instruction, and a run of the shell on a block.
#pragma once

#include "tests/support/AbcBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qeltest {

// An opcode and its variable-length operands.
inline std::vector<uint8_t> instruction(uint8_t code, std::initializer_list<uint32_t> operands) {
    AbcWriter w;
    w.u8(code);
    for (uint32_t o : operands)
        w.u30(o);
    return w.bytes;
}

// Runs the shell (with `flags`) on `block`; standard output and error
// together, and the exit status (128 + signal when it was killed).
inline std::string runBlockInShell(const std::vector<uint8_t>& block, const std::string& flags, int* status) {
    char path[] = "/tmp/qel-block-XXXXXX.abc";
    int fd = mkstemps(path, 4);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
    close(fd);
    std::string cmd = std::string(SKARVEL_PATH) + " " + flags + " " + path + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int st = p ? pclose(p) : -1;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    unlink(path);
    return out;
}

} // namespace qeltest
