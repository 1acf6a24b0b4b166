// ABC blocks damaged by the fuzz input: the reader rejects them with an
// error or accepts them; an accepted block is validated, dumped and written
// back, and the written bytes read again to the same model.
#include "tools/qelc/AbcEmitter.cpp"
#include "tools/qelc/AbcModel.cpp"
#include "tools/qelc/AbcReader.cpp"
#include "tools/qelc/AbcWriter.cpp"
#include "tools/qelc/Disassembler.cpp"
#include "tools/qelc/Opcodes.cpp"
#include "tools/qelc/SwfWrapper.cpp"
#include "tools/qelc/Validator.cpp"

#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "tests/tools/qelc/AbcTestBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> seed = qelc::abc::writeAbc(qelc::abc::testing::sampleBlock());
    // Byte 0 picks raw input or edits of the seed block: (offset, value) pairs,
    // with a final odd byte giving a truncation point.
    std::vector<uint8_t> block;
    if (size > 0 && (data[0] & 1)) {
        block.assign(data + 1, data + size);
    } else {
        block = seed;
        size_t i = 1;
        for (; i + 1 < size; i += 2) block[(size_t(data[i]) * 7 + i) % block.size()] = data[i + 1];
        if (i < size) block.resize(block.size() - data[i] % 16);
    }
    qelc::abc::AbcFile abc;
    try {
        abc = qelc::abc::readAbc(block);
    } catch (const qelc::AbcError&) {
        return 0;
    }
    qelc::abc::validateAbc(abc);
    std::ostringstream dump;
    qelc::disassembleAbc(abc, dump);
    std::vector<uint8_t> again;
    try {
        again = qelc::abc::writeAbc(abc);
    } catch (const qelc::AbcError&) {
        return 0;  // e.g. a raw u32 constant the writer refuses; never a crash
    }
    qelc::abc::AbcFile back = qelc::abc::readAbc(again);
    if (qelc::abc::writeAbc(back) != again) std::abort();
    return 0;
}
