// The memory instructions (li8 ... lf64, si8 ... sf64) run from a block the
// shell loads: with no byte array set, the domain's memory is its 1024-byte
// scratch block. Loads and stores are little-endian and unaligned, addresses
// go through ToInt32, and an access that does not fit inside the memory
// (a negative address counts as a huge unsigned one) raises RangeError 1506.
// Our compiler emits none of these instructions, so the blocks are written
// by hand; expected bytes come from the little-endian layout worked by hand.
#include "tests/skarvel/ShellRun.h"
#include "tests/support/AbcBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace domain_memory_ops {

using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

enum : uint8_t {
    kLi8 = 0x35, kLi16 = 0x36, kLi32 = 0x37, kLf32 = 0x38, kLf64 = 0x39,
    kSi8 = 0x3A, kSi16 = 0x3B, kSi32 = 0x3C, kSf32 = 0x3D, kSf64 = 0x3E,
    kPushint = 0x2D, kPushdouble = 0x2F, kCallpropvoid = 0x4F, kFindpropstrict = 0x5D,
};

// A script initializer built from steps: stores, and loads whose value is
// printed. Addresses and values are pushed as int or double constants.
class MemoryProgram {
public:
    MemoryProgram() {
        print_ = b_.addPublicQName("print");
        code_ = {abc::OP_getlocal0, abc::OP_pushscope};
    }

    std::vector<uint8_t> i(int32_t v) { return qeltest::instruction(kPushint, {b_.addInt(v)}); }
    std::vector<uint8_t> d(double v) { return qeltest::instruction(kPushdouble, {b_.addDouble(v)}); }

    // print(load(address)).
    void load(uint8_t opcode, const std::vector<uint8_t>& address) {
        append(qeltest::instruction(kFindpropstrict, {print_}));
        append(address);
        code_.push_back(opcode);
        append(qeltest::instruction(kCallpropvoid, {print_, 1}));
    }
    // store(value, address): the value below the address.
    void store(uint8_t opcode, const std::vector<uint8_t>& value, const std::vector<uint8_t>& address) {
        append(value);
        append(address);
        code_.push_back(opcode);
    }

    // Runs the block in both execution forms, which must agree; standard
    // output and error together, and the exit status.
    std::string run(int* status) {
        code_.push_back(abc::OP_returnvoid);
        b_.bodies[0].code = code_;
        b_.bodies[0].maxStack = 4;
        std::vector<uint8_t> block = b_.build();
        std::string out = qeltest::runBlockInShell(block, "--exec typed", status);
        int interpStatus = -1;
        EXPECT_EQ(qeltest::runBlockInShell(block, "--exec interp", &interpStatus), out) << "the execution forms differ";
        EXPECT_EQ(interpStatus, *status) << "the execution forms differ";
        return out;
    }

private:
    void append(const std::vector<uint8_t>& v) { code_.insert(code_.end(), v.begin(), v.end()); }

    AbcBuilder b_ = AbcBuilder::minimal();
    uint32_t print_ = 0;
    std::vector<uint8_t> code_;
};

TEST(DomainMemoryOps, LittleEndianUnalignedLoadsAndStores) {
    MemoryProgram p;
    // 0x12345678 in the last four bytes: 78 56 34 12.
    p.store(kSi32, p.i(0x12345678), p.i(1020));
    p.load(kLi8, p.i(1020));
    p.load(kLi8, p.i(1023));
    p.load(kLi16, p.i(1020));
    p.load(kLi16, p.i(1022));
    p.load(kLi32, p.i(1020));
    p.load(kLi16, p.i(1021)); // unaligned: 56 34
    // -1 everywhere in bytes 0-3: signed 32-bit load, unsigned 8/16-bit loads.
    p.store(kSi32, p.i(-1), p.i(0));
    p.load(kLi32, p.i(0));
    p.load(kLi16, p.i(2));
    p.load(kLi8, p.i(3));
    // Integer stores keep the low bits of ToInt32 of the value.
    p.store(kSi8, p.i(300), p.i(8));
    p.load(kLi8, p.i(8));
    p.store(kSi16, p.i(-2), p.i(10));
    p.load(kLi16, p.i(10));
    p.store(kSi8, p.d(-1.9), p.i(12)); // ToInt32(-1.9) = -1: FF
    p.load(kLi8, p.i(12));
    p.store(kSi32, p.d(4294967297.0), p.i(20)); // wraps to 1
    p.load(kLi32, p.i(20));
    // Floats: sf32 narrows, lf32 widens; sf64/lf64 at the last 8 bytes.
    p.store(kSf32, p.d(0.1), p.i(16));
    p.load(kLf32, p.i(16));
    p.load(kLi32, p.i(16)); // 0x3DCCCCCD
    p.store(kSf64, p.d(-1.5), p.i(1016));
    p.load(kLf64, p.i(1016));
    p.load(kLi32, p.i(1020)); // high word of -1.5: 0xBFF80000
    p.store(kSi32, p.i(0x7FC00000), p.i(24));
    p.load(kLf32, p.i(24));
    // Addresses go through ToInt32: 2^32 + 8 is address 8, 8.9 is 8.
    p.load(kLi8, p.d(4294967304.0));
    p.load(kLi8, p.d(8.9));
    int status = -1;
    std::string out = p.run(&status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "120\n18\n22136\n4660\n305419896\n13398\n"
                   "-1\n65535\n255\n"
                   "44\n65534\n255\n1\n"
                   "0.10000000149011612\n1036831949\n-1.5\n-1074266112\nNaN\n"
                   "44\n44\n");
}

// Each access that does not fit raises RangeError 1506; the one just inside
// the bound works.
TEST(DomainMemoryOps, AccessesOutsideTheMemoryRaise1506) {
    struct Case {
        const char* what;
        uint8_t opcode;
        bool isStore;
        double address;
        bool fits;
    } cases[] = {
        {"li32 at size - 4", kLi32, false, 1020, true},
        {"li32 at size - 3", kLi32, false, 1021, false},
        {"li32 at -1", kLi32, false, -1, false},
        {"li8 at size - 1", kLi8, false, 1023, true},
        {"li8 at size", kLi8, false, 1024, false},
        {"li16 at size - 1", kLi16, false, 1023, false},
        {"lf32 at size - 3", kLf32, false, 1021, false},
        {"lf64 at size - 8", kLf64, false, 1016, true},
        {"lf64 at size - 7", kLf64, false, 1017, false},
        {"lf64 at -2^31", kLf64, false, -2147483648.0, false},
        {"si8 at size - 1", kSi8, true, 1023, true},
        {"si8 at size", kSi8, true, 1024, false},
        {"si16 at size - 1", kSi16, true, 1023, false},
        {"si32 at -4", kSi32, true, -4, false},
        {"sf32 at size - 4", kSf32, true, 1020, true},
        {"sf64 at size - 7", kSf64, true, 1017, false},
    };
    for (const Case& c : cases) {
        MemoryProgram p;
        if (c.isStore) {
            p.store(c.opcode, p.i(7), p.d(c.address));
        } else {
            p.load(c.opcode, p.d(c.address));
        }
        int status = -1;
        std::string out = p.run(&status);
        if (c.fits) {
            EXPECT_EQ(status, 0) << c.what << ": " << out;
            EXPECT_EQ(out.find("Error"), std::string::npos) << c.what << ": " << out;
        } else {
            EXPECT_NE(status, 0) << c.what << ": " << out;
            EXPECT_NE(out.find("RangeError: Error #1506"), std::string::npos) << c.what << ": " << out;
        }
    }
}

} // namespace domain_memory_ops
