// Defective blocks run by the shell with the real built-in library: each one
// must end with the VerifyError (or load error) of its defect, reported on
// standard error with exit status 1, never a crash.
#include "tests/support/AbcBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

// Outcome of one run: `status` is the exit code, or 128 and up if the process did not exit
// normally, and `err` is the text from standard error.
struct RunResult {
    int status = -1;
    std::string err;
};

// Runs the shell on a temporary copy of the block and reads its standard error up to end of file.
// Setup failures are recorded with EXPECT, which does not stop the function, so a result is still
// returned.
RunResult runShell(const std::vector<uint8_t>& block, const std::string& options = "") {
    char path[] = "/tmp/qel-verify-XXXXXX.abc";
    // The 4 is the length of the `.abc` suffix, which mkstemps leaves alone while it fills in the
    // six X characters before it.
    int fd = mkstemps(path, 4);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, block.data(), block.size()), ssize_t(block.size()));
    close(fd);
    // The order of the redirections matters: standard error is pointed at the pipe first, then
    // standard output alone is dropped. Swapped, both would end in /dev/null and `err` would stay
    // empty.
    std::string cmd = std::string(SKARVEL_PATH) + " " + options + " " + path + " 2>&1 >/dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        r.err += buf;
    int st = p ? pclose(p) : -1;
    // pclose gives a wait status, not an exit code. Death by signal 11 becomes 128 + 11 = 139, so
    // a crash cannot pass for the status 1 that the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    unlink(path);
    return r;
}

// A block whose script initializer has `code` as its body.
AbcBuilder scriptWithBody(std::vector<uint8_t> code, uint32_t maxStack = 2, uint32_t localCount = 1,
                          uint32_t maxScope = 1) {
    // minimal() puts the script initializer's method and body at index 0, so replacing
    // bodies[0].code replaces what the script runs. The limits are stored as given, even if the
    // code exceeds them.
    AbcBuilder b = AbcBuilder::minimal();
    b.addPublicQName("x"); // multiname 1 for the name operands
    b.bodies[0].code = std::move(code);
    b.bodies[0].maxStack = maxStack;
    b.bodies[0].localCount = localCount;
    b.bodies[0].maxScopeDepth = maxScope;
    return b;
}

struct VerifyCase {
    const char* what;
    std::vector<uint8_t> code;
    uint32_t maxStack, localCount, maxScope;
    int errorId;
};

TEST(ShellVerifyErrors, EachDefectRaisesItsVerifyError) {
    // Only the operand stack overflow row lowers maxStack to 1. The others keep the limits 2, 1,
    // 1, so their defect lies in the code bytes.
    const VerifyCase cases[] = {
        {"illegal opcode", {0xD0, 0x30, 0xFF, 0x47}, 2, 1, 1, 1011},
        {"operand past the end", {0xD0, 0x30, 0x24}, 2, 1, 1, 1012},
        {"findproperty without scope", {0x5D, 0x01, 0x29, 0x47}, 2, 1, 1, 1013},
        {"scope stack overflow", {0xD0, 0x30, 0xD0, 0x30, 0x47}, 2, 1, 1, 1017},
        {"scope stack underflow", {0x1D, 0x47}, 2, 1, 1, 1018},
        {"getscopeobject out of bounds", {0xD0, 0x30, 0x65, 0x03, 0x29, 0x47}, 2, 1, 1, 1019},
        {"falls off the end", {0xD0, 0x30, 0x02}, 2, 1, 1, 1020},
        {"branch into an instruction", {0xD0, 0x30, 0x24, 0x05, 0x29, 0x10, 0xF9, 0xFF, 0xFF}, 2, 1, 1, 1021},
        {"operand stack overflow", {0xD0, 0x30, 0x24, 0x01, 0x24, 0x02, 0x29, 0x29, 0x47}, 1, 1, 1, 1023},
        {"operand stack underflow", {0xD0, 0x30, 0x29, 0x47}, 2, 1, 1, 1024},
        {"invalid register", {0xD0, 0x30, 0x62, 0x05, 0x29, 0x47}, 2, 1, 1, 1025},
        {"unbalanced stack at a join", {0xD0, 0x30, 0x26, 0x11, 0x02, 0x00, 0x00, 0x24, 0x01, 0x47}, 2, 1, 1, 1030},
        {"string index out of range", {0xD0, 0x30, 0x2C, 0x40, 0x29, 0x47}, 2, 1, 1, 1032},
        {"newactivation without its flag", {0xD0, 0x30, 0x57, 0x29, 0x47}, 2, 1, 1, 1113},
        {"hasnext2 with one register", {0xD0, 0x30, 0x32, 0x00, 0x00, 0x29, 0x47}, 2, 1, 1, 1124},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = runShell(scriptWithBody(c.code, c.maxStack, c.localCount, c.maxScope).build());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("VerifyError: Error #" + std::to_string(c.errorId)), std::string::npos) << r.err;
    }
}

TEST(ShellVerifyErrors, MessagesCarryTheirTextWithADebugger) {
    RunResult r = runShell(scriptWithBody({0x1D, 0x47}).build(), "--debugger");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error #1018: Scope stack underflow occurred."), std::string::npos) << r.err;
    // A join reached first by the branch (depth 0) and then by the fall-through
    // (depth 1): the current depth comes first.
    r = runShell(scriptWithBody({0xD0, 0x30, 0x26, 0x11, 0x02, 0x00, 0x00, 0x24, 0x01, 0x47}).build(), "--debugger");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error #1030: Stack depth is unbalanced. 1 != 0."), std::string::npos) << r.err;
}

TEST(ShellVerifyErrors, HandlerTargetBeforeItsRangeEnd) {
    AbcBuilder b = scriptWithBody({0xD0, 0x30, 0x02, 0x02, 0x47});
    // The range runs from 0 to 3 and the target is 2, so the handler starts before its range has
    // ended.
    b.bodies[0].handlers.push_back({0, 3, 2, 0, 0});
    RunResult r = runShell(b.build());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("VerifyError: Error #1054"), std::string::npos) << r.err;
}

TEST(ShellVerifyErrors, LoadErrorsOfTruncatedBlocks) {
    std::vector<uint8_t> block = AbcBuilder::minimal().build();
    // Three bytes, half the block, and all but its last byte: even a single byte missing at the
    // end must be reported.
    for (size_t cut : {size_t(3), block.size() / 2, block.size() - 1}) {
        SCOPED_TRACE(cut);
        RunResult r = runShell(std::vector<uint8_t>(block.begin(), block.begin() + long(cut)));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Error #1107"), std::string::npos) << r.err;
    }
}

TEST(ShellVerifyErrors, ABlockWithoutScriptsHasNoEntryPoint) {
    AbcBuilder b = AbcBuilder::minimal();
    // The method and its body stay in the block; only the script list is emptied, so nothing names
    // the code to run.
    b.scripts.clear();
    RunResult r = runShell(b.build());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error #1047"), std::string::npos) << r.err;
}

TEST(ShellVerifyErrors, TheTraceOfAHugeFrameIsBounded) {
    // 65,536 locals and a few thousand instructions before the defect: the
    // trace of the failed method is cut, written at once, and the error
    // still follows it.
    std::vector<uint8_t> code = {0xD0, 0x30};
    code.insert(code.end(), 3000, 0x02); // nop
    code.insert(code.end(), {0x29, 0x47}); // pop on an empty stack
    RunResult r = runShell(scriptWithBody(code, 2, 65536, 1).build());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("VerifyError: Error #1024"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("... (trace cut at"), std::string::npos);
    // 3000 instructions times 65,536 locals would make about 197 million register states; trace
    // and error together must stay below 524,288 bytes.
    EXPECT_LT(r.err.size(), size_t(512 * 1024));
}

} // namespace
