#include "tools/qelc/Disassembler.h"

namespace qelc {

bool disassemble(const std::vector<uint8_t>&, std::ostream& out) {
    out << "error: disassembler not available yet\n";
    return false;
}
void disassembleAbc(const abc::AbcFile&, std::ostream&) {}
void disassembleCode(const abc::AbcFile&, const abc::MethodBody&, std::ostream&) {}
std::string formatNamespace(const abc::AbcFile&, uint32_t) { return {}; }
std::string formatMultiname(const abc::AbcFile&, uint32_t) { return {}; }

}  // namespace qelc
