#include "tools/qelc/SwfWrapper.h"

#include "tools/qelc/AbcError.h"

namespace qelc::swf {

std::vector<uint8_t> wrapSwf(const std::vector<AbcBlock>&, const SwfOptions&) {
    throw AbcError(0, "SWF writer not available yet");
}
SwfMovie readSwf(const uint8_t*, size_t) { throw AbcError(0, "SWF reader not available yet"); }
bool isSwf(const uint8_t*, size_t) { return false; }
std::vector<AbcBlock> abcBlocks(const SwfMovie&) { return {}; }
std::vector<SymbolClassEntry> symbolClasses(const SwfMovie&) { return {}; }

}  // namespace qelc::swf
