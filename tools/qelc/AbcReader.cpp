#include "tools/qelc/AbcReader.h"

#include "tools/qelc/AbcError.h"

namespace qelc::abc {

AbcFile readAbc(const uint8_t*, size_t, const ReadOptions&) {
    throw AbcError(0, "ABC reader not available yet");
}

}  // namespace qelc::abc
