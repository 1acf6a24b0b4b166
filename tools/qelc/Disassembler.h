// Text dump of an ABC block or of the ABC blocks of a SWF movie, for
// `qelc --dump`: constant pools, methods, metadata, classes with their traits,
// scripts and method bodies with their instructions.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/qelc/AbcModel.h"

namespace qelc {

// Dumps the bytes of an .abc or .swf file (told apart by the SWF signature).
// A defective input yields its error on a line starting with "error: " after
// whatever could be dumped; returns false in that case.
bool disassemble(const std::vector<uint8_t>& bytes, std::ostream& out);

void disassembleAbc(const abc::AbcFile& abc, std::ostream& out);
// The instructions of one body, one per line: offset, name, operands.
void disassembleCode(const abc::AbcFile& abc, const abc::MethodBody& body, std::ostream& out);

// Printable forms used by the dump and by the validator's messages.
std::string formatNamespace(const abc::AbcFile& abc, uint32_t index);
std::string formatMultiname(const abc::AbcFile& abc, uint32_t index);

}  // namespace qelc
