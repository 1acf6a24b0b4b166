// Parses ABC bytes into an AbcFile with the structural checks the loader
// makes on a block (bounds, counts, pool indexes, record kinds, bodies). A
// defective block raises AbcError carrying the loader's error id and message;
// no input makes the reader crash or allocate without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/qelc/AbcModel.h"

namespace qelc::abc {

struct ReadOptions {
    // Blocks built with native tables may declare native methods; loaded
    // content may not (error 1079).
    bool allowNative = true;
};

AbcFile readAbc(const uint8_t* data, size_t length, const ReadOptions& options = {});
inline AbcFile readAbc(const std::vector<uint8_t>& bytes, const ReadOptions& options = {}) {
    return readAbc(bytes.data(), bytes.size(), options);
}

}  // namespace qelc::abc
