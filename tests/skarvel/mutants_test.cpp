// Corpus programs compiled by qelc and then damaged one change at a time
// (bytes, operands, jumps, frame sizes, handler ranges, an opcode swapped for
// another of the same operand layout), run by the shell with every method
// verified: each run ends with its output, its error or its VerifyError,
// never with a signal, an internal abort or a sanitizer report.
//
// CTest runs a small fixed sample. QEL_MUTANTS=n runs n mutants of every
// corpus program (QEL_MUTANT_SEED picks another sequence) and prints the
// counts: the mutation fuzz.
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/Opcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// QEL_SKARVEL runs another build of the shell (an older one, to see a fault).
std::string skarvelPath() {
    // A variable set to the empty string counts as unset, so the built-in path is used in both
    // cases.
    const char* e = std::getenv("QEL_SKARVEL");
    return e && *e ? e : SKARVEL_PATH;
}

namespace abc = qelc::abc;

// The status of -1 stands until a run fills it in; afterwards it holds what shell() returns, with
// values above 128 meaning a signal.
struct Outcome {
    int status = -1;
    bool signaled = false;
    std::string err;
};

// The static is initialised on the first call, so one process keeps one directory for its whole
// life. runBlock reuses fixed file names in it, and a directory made by mkdtemp keeps test
// processes running side by side from overwriting each other's mutants.
std::string tempBase() {
    static std::string base = [] {
        char dir[] = "/tmp/qel-mutants-XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp");
    }();
    return base;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// std::system goes through sh, which reports a command killed by a signal as exit status 128 plus
// the signal number. If sh itself is what the signal ended, the second return builds the same
// number, so callers see one convention: SIGSEGV (11) is 139 either way.
int shell(const std::string& cmd) {
    int st = std::system(cmd.c_str());
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

// The corpus program compiled as the shell compiles it.
std::vector<uint8_t> compile(const std::string& program) {
    // An empty vector tells the caller that the compiler failed. The block is read into memory and
    // its file removed, so later mutants are made from the bytes alone.
    std::string out = tempBase() + "/" + program + ".abc";
    std::string cmd = std::string(QELC_PATH) + " -import " + BUILTIN_ABC + " -import " + SHELL_ABC + " -o " + out +
                      " " + CORPUS_DIR + "/" + program + ".as >/dev/null 2>&1";
    if (shell(cmd) != 0)
        return {};
    std::string bytes = readAll(out);
    std::remove(out.c_str());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Outcome runBlock(const std::vector<uint8_t>& block, const std::string& options) {
    std::string path = tempBase() + "/mutant.abc", err = tempBase() + "/mutant.err";
    {
        // The inner scope closes the stream, and so flushes it, before the shell opens the file;
        // without it the shell could read a truncated block.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    }
    Outcome o;
    // Only standard error is kept, since error texts and sanitizer reports are looked for there.
    // Input comes from /dev/null so that a program reading it meets the end of file instead of
    // waiting.
    o.status = shell(skarvelPath() + " " + options + " " + path + " >/dev/null 2>" + err + " </dev/null");
    o.signaled = o.status > 128;
    o.err = readAll(err);
    std::remove(path.c_str());
    std::remove(err.c_str());
    return o;
}

// A failure text for a run that did not end cleanly, else empty.
std::string fault(const Outcome& o) {
    // The marks are looked for before the signal test: a sanitizer report may end with an ordinary
    // exit status, and when there is a signal too the longer report text is the more useful one.
    for (const char* mark : {"Sanitizer", "runtime error", "internal error", "no try frame"})
        if (o.err.find(mark) != std::string::npos)
            return o.err.substr(0, 4000);
    if (o.signaled)
        return "signal " + std::to_string(o.status - 128) + "\n" + o.err.substr(0, 2000);
    return "";
}

// ---- Mutations -----------------------------------------------------------------------

struct Operand {
    // `at` is an index into the whole code, not relative to the instruction, so a mutation can
    // write through it directly.
    size_t at, length;
    abc::Operand kind;
};

// The operands of the instruction at `pos` with their byte ranges; false
// when the code ends inside it.
bool operandsAt(const std::vector<uint8_t>& code, size_t pos, std::vector<Operand>& out, size_t& next) {
    // Results go to `out` and `next`, but `next` is set only on success; after a false return
    // `out` may hold some of the operands.
    const abc::OpInfo& info = abc::opInfo(code[pos]);
    out.clear();
    size_t p = pos + 1;
    // Reads a variable-length integer of seven bits a byte, ending at the first byte without the
    // high bit or after five bytes. The value is not computed, only its byte range.
    auto u30 = [&](abc::Operand k) {
        size_t start = p;
        for (int i = 0; i < 5; i++) {
            if (p >= code.size())
                return false;
            if (!(code[p++] & 0x80))
                break;
        }
        out.push_back({start, p - start, k});
        return true;
    };
    for (int i = 0; i < info.operandCount(); i++) {
        abc::Operand k = info.operands[i];
        switch (k) {
        case abc::Operand::U8:
        case abc::Operand::S8:
        case abc::Operand::ScopeIndex:
            if (p >= code.size())
                return false;
            out.push_back({p++, 1, k});
            break;
        case abc::Operand::Offset:
            if (p + 3 > code.size())
                return false;
            out.push_back({p, 3, k});
            p += 3;
            break;
        // A switch is flattened into its default offset, its count and its case offsets. Recording
        // the offsets as Offset lets the jump mutation treat them like those of any branch.
        case abc::Operand::Switch: {
            if (p + 3 > code.size())
                return false;
            out.push_back({p, 3, abc::Operand::Offset});
            p += 3;
            size_t before = out.size();
            if (!u30(abc::Operand::U30))
                return false;
            uint32_t count = 0;
            // The low seven bits come first, so the bytes are folded from last to first: 0x81 0x01
            // gives 1, then (1 << 7) | 1 = 129.
            for (size_t b = out[before].length; b-- > 0;)
                count = (count << 7) | (code[out[before].at + b] & 0x7F);
            // The stored count is one less than the number of case offsets, hence `<=`: a count of
            // 2 reads three. The 64-bit counter cannot wrap even at the largest count, and the
            // 4096 limit bounds the list.
            for (uint64_t c = 0; c <= count && c < 4096; c++) {
                if (p + 3 > code.size())
                    return false;
                out.push_back({p, 3, abc::Operand::Offset});
                p += 3;
            }
            break;
        }
        case abc::Operand::None:
            break;
        default:
            if (!u30(k))
                return false;
            break;
        }
    }
    next = p;
    return true;
}

struct Insn {
    size_t at;
    std::vector<Operand> operands;
};

// A linear sweep from byte 0, each instruction starting where the one before ended. It stops
// quietly at an unknown opcode or a cut-off instruction, so the list may cover only the front of
// the code.
std::vector<Insn> decode(const std::vector<uint8_t>& code) {
    std::vector<Insn> list;
    size_t pos = 0, next = 0;
    std::vector<Operand> ops;
    while (pos < code.size() && abc::opInfo(code[pos]).valid && operandsAt(code, pos, ops, next)) {
        list.push_back({pos, ops});
        pos = next;
    }
    return list;
}

// The kinds must match one by one, not just the total length: U8 and S8 both take one byte yet
// count as different. With equal layouts a swap leaves the following instruction boundaries where
// they were.
bool sameLayout(uint8_t a, uint8_t b) {
    const abc::OpInfo &x = abc::opInfo(a), &y = abc::opInfo(b);
    if (!x.valid || !y.valid || x.operandCount() != y.operandCount())
        return false;
    for (int i = 0; i < x.operandCount(); i++)
        if (x.operands[i] != y.operands[i])
            return false;
    return true;
}

// Zero choices give 0 without a draw or a division by zero. The plain remainder gives the same
// picks for a seed with every standard library, which std::uniform_int_distribution does not
// promise.
uint32_t pick(std::mt19937& rng, uint32_t n) { return n ? uint32_t(rng() % n) : 0; }

// Values next to the right one and at size limits. For 3 the choices are 0, 1, 2, 4, 10, 255,
// 65535, 65536 and 0x3FFFFFFF; for 0 the `v - 1` entry stays 0 instead of wrapping.
uint32_t oddSize(std::mt19937& rng, uint32_t v) {
    const uint32_t choices[] = {0, 1, v ? v - 1 : 0, v + 1, v + 7, 255, 65535, 65536, 0x3FFFFFFF};
    return choices[pick(rng, sizeof choices / sizeof choices[0])];
}

// One change to one method body of the block; the text says which.
std::string mutate(abc::AbcFile& file, std::mt19937& rng) {
    // The file is changed in place. An empty text means that the chosen mutation had nothing to
    // work on and the file is as it was, so the caller skips it.
    if (file.bodies.empty())
        return "";
    abc::MethodBody& body = file.bodies[pick(rng, uint32_t(file.bodies.size()))];
    std::vector<uint8_t>& code = body.code;
    // Positions in this list hold only for the code as it is here, before the change below.
    std::vector<Insn> insns = decode(code);
    std::string where = "body of method " + std::to_string(body.method);
    switch (pick(rng, 7)) {
    case 0: { // a byte of the code
        if (code.empty())
            break;
        size_t at = pick(rng, uint32_t(code.size()));
        // Half of the draws flip a single bit, a near miss of the real byte; the others put in a
        // random byte.
        code[at] = rng() & 1 ? uint8_t(code[at] ^ (1u << pick(rng, 8))) : uint8_t(rng());
        return where + ": byte " + std::to_string(at);
    }
    case 1: { // an opcode swapped for another with the same operands
        if (insns.empty())
            break;
        const Insn& in = insns[pick(rng, uint32_t(insns.size()))];
        std::vector<uint8_t> same;
        for (int op = 0; op < 256; op++)
            if (op != code[in.at] && sameLayout(code[in.at], uint8_t(op)))
                same.push_back(uint8_t(op));
        if (same.empty())
            break;
        code[in.at] = same[pick(rng, uint32_t(same.size()))];
        return where + ": opcode at " + std::to_string(in.at);
    }
    case 2: { // an operand, keeping its length
        std::vector<Operand> all;
        for (const Insn& in : insns)
            for (const Operand& o : in.operands)
                all.push_back(o);
        if (all.empty())
            break;
        const Operand& o = all[pick(rng, uint32_t(all.size()))];
        // In an integer of several bytes the high bit is set on each byte but the last and cleared
        // there, so random 0xFF 0xFF is written as 0xFF 0x7F and still ends at the same place.
        // Offsets have no such bits and take raw bytes.
        for (size_t b = 0; b < o.length; b++) {
            bool more = b + 1 < o.length && o.kind != abc::Operand::Offset;
            uint8_t v = uint8_t(rng());
            code[o.at + b] = more ? uint8_t(v | 0x80) : (o.length > 1 && o.kind != abc::Operand::Offset ? uint8_t(v & 0x7F) : v);
        }
        return where + ": operand at " + std::to_string(o.at);
    }
    case 3: { // a jump moved by a little
        std::vector<Operand> jumps;
        for (const Insn& in : insns)
            for (const Operand& o : in.operands)
                if (o.kind == abc::Operand::Offset)
                    jumps.push_back(o);
        if (jumps.empty())
            break;
        const Operand& o = jumps[pick(rng, uint32_t(jumps.size()))];
        // The offset is a signed 24-bit number, low byte first. Shifting left and back by 8
        // extends its sign: 0xFFFFF0 becomes -16. The step added next lies between -8 and 8, so
        // the new target is often inside an instruction.
        int32_t v = int32_t(uint32_t(code[o.at]) | uint32_t(code[o.at + 1]) << 8 | uint32_t(code[o.at + 2]) << 16);
        v = (v << 8) >> 8;
        v += int32_t(pick(rng, 17)) - 8;
        code[o.at] = uint8_t(v);
        code[o.at + 1] = uint8_t(v >> 8);
        code[o.at + 2] = uint8_t(v >> 16);
        return where + ": jump at " + std::to_string(o.at);
    }
    case 4: { // a frame size
        // The number in the returned text is the index in this array, 0 for maxStack to 3 for
        // maxScopeDepth.
        uint32_t* sizes[] = {&body.maxStack, &body.localCount, &body.initScopeDepth, &body.maxScopeDepth};
        uint32_t k = pick(rng, 4);
        *sizes[k] = oddSize(rng, *sizes[k]);
        return where + ": frame size " + std::to_string(k);
    }
    case 5: { // a handler's range or target
        uint32_t len = uint32_t(code.size());
        if (body.exceptions.empty()) {
            // `from` is at most len and `to` lies between `from` and len + 1, so the range is
            // never reversed but may pass the end. With len 10 and from 10, `to` is 10 or 11.
            uint32_t from = pick(rng, len + 1);
            body.exceptions.push_back({from, from + pick(rng, len + 2 - from), pick(rng, len + 2), 0, 0});
            return where + ": new handler";
        }
        abc::ExceptionInfo& h = body.exceptions[pick(rng, uint32_t(body.exceptions.size()))];
        // Only one field changes, so the range can become reversed. One draw in three gives a
        // position far outside the code, the others one from 0 to len + 1.
        uint32_t* fields[] = {&h.from, &h.to, &h.target};
        *fields[pick(rng, 3)] = pick(rng, 3) == 0 ? 0x3FFFFFFF : pick(rng, len + 2);
        return where + ": handler";
    }
    case 6: { // an instruction removed
        if (insns.empty())
            break;
        size_t i = pick(rng, uint32_t(insns.size()));
        // Jump offsets and handler ranges are not adjusted, so those that span the gap now point
        // elsewhere; that is part of the damage. For the last decoded instruction the removal runs
        // to the end of the code, including any bytes that decode() did not reach.
        size_t end = i + 1 < insns.size() ? insns[i + 1].at : code.size();
        code.erase(code.begin() + long(insns[i].at), code.begin() + long(end));
        return where + ": instruction at " + std::to_string(insns[i].at) + " removed";
    }
    }
    return "";
}

std::vector<std::string> corpusPrograms() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(CORPUS_DIR))
        if (e.path().extension() == ".as")
            names.push_back(e.path().stem().string());
    // Directory order is unspecified. Sorting keeps the sample and the random sequence the same
    // from run to run on the same corpus.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ShellMutants, EachMutantEndsCleanly) {
    const char* env = std::getenv("QEL_MUTANTS");
    // Text that is not a positive number leaves the small sample in force, with one mutant for
    // each chosen program.
    const bool fuzzing = env && std::atoi(env) > 0;
    const int perProgram = fuzzing ? std::atoi(env) : 1;
    const char* seedText = std::getenv("QEL_MUTANT_SEED");
    // One generator serves all programs, so each mutant depends on the draws before it. Repeating
    // a failure takes the same seed, the same QEL_MUTANTS and the same corpus.
    std::mt19937 rng(seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 35u);
    std::vector<std::string> programs = corpusPrograms();
    ASSERT_FALSE(programs.empty());
    int runs = 0, verifyErrors = 0, otherErrors = 0, clean = 0, faults = 0;
    for (size_t p = 0; p < programs.size(); p++) {
        // The sample: every fifth program; the fuzz: all of them.
        if (!fuzzing && p % 5 != 0)
            continue;
        std::vector<uint8_t> original = compile(programs[p]);
        if (original.empty())
            continue; // the compiler's own tests own its failures
        for (int m = 0; m < perProgram; m++) {
            // The block is read afresh for each mutant because mutate() changes the file in place;
            // otherwise the changes would pile up.
            abc::AbcFile file = abc::readAbc(original);
            std::string what = mutate(file, rng);
            if (what.empty())
                continue;
            std::vector<uint8_t> block;
            // A change that the writer refuses to encode yields no block to run, so it is not
            // counted.
            try {
                block = abc::writeAbc(file);
            } catch (const std::exception&) {
                continue;
            }
            // Runs alternate, starting with --verify-all. Moved jumps can form endless loops,
            // hence a time limit on both forms.
            Outcome o = runBlock(block, runs % 2 ? "--timeout 2" : "--verify-all --timeout 2");
            runs++;
            std::string f = fault(o);
            // Each run falls in one class, tested in this order: a fault counts as such even when
            // a VerifyError was printed too.
            if (!f.empty()) {
                faults++;
                ADD_FAILURE() << programs[p] << ", " << what << "\n" << f;
            } else if (o.err.find("VerifyError") != std::string::npos) {
                verifyErrors++;
            } else if (o.status != 0) {
                otherErrors++;
            } else {
                clean++;
            }
        }
    }
    if (fuzzing)
        std::printf("mutants run %d: VerifyError %d, other errors %d, ran to the end %d, faults %d\n", runs,
                    verifyErrors, otherErrors, clean, faults);
    // Guards against a pass with nothing tested, as when no program compiles.
    EXPECT_GT(runs, 0);
}

// The two mutants of typed_sites that made typed code of another method
// compare a string register holding something else.
TEST(ShellMutants, VerifyFailureLeavesNoTypedCodeBehind) {
    std::vector<uint8_t> original = compile("typed_sites");
    ASSERT_FALSE(original.empty());
    struct Case {
        const char* what;
        // A byte position in the code of method 0 as qelc emits it for typed_sites; it has to be
        // found again when that output changes.
        size_t offset;
        uint8_t expect;
        std::vector<uint8_t> replacement; // for the instruction's bytes at offset
        size_t replaced;
    } cases[] = {
        {"setlocal2 became negate_i", 158, 0xD6, {0xC4}, 1},
        {"getlocal 7 reads local 2147483647", 152, 0x62, {0x62, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        abc::AbcFile file = abc::readAbc(original);
        auto body = std::find_if(file.bodies.begin(), file.bodies.end(),
                                 [](const abc::MethodBody& b) { return b.method == 0; });
        ASSERT_NE(body, file.bodies.end());
        // Strictly greater, so the bytes to be replaced exist and at least one byte follows them.
        ASSERT_GT(body->code.size(), c.offset + c.replaced);
        // If the compiler's output has shifted, the test stops here instead of damaging some other
        // instruction.
        ASSERT_EQ(body->code[c.offset], c.expect);
        body->code.erase(body->code.begin() + long(c.offset), body->code.begin() + long(c.offset + c.replaced));
        // The replacement may differ in length. In the second case two bytes become six: FF FF FF
        // FF 07 holds 28 one bits and then 7 << 28, which is 2147483647.
        body->code.insert(body->code.begin() + long(c.offset), c.replacement.begin(), c.replacement.end());
        std::vector<uint8_t> block = abc::writeAbc(file);
        // The failure has to be reported in the same way with every method verified up front and
        // with the shell's default options.
        for (const char* options : {"--verify-all", ""}) {
            SCOPED_TRACE(options);
            Outcome o = runBlock(block, options);
            EXPECT_EQ(fault(o), "");
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_NE(o.err.find("VerifyError: Error #"), std::string::npos) << o.err;
        }
    }
}

} // namespace
