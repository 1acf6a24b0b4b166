// AMF3 over a data input or output: the plain form of the toplevel's
// readObject / writeObject. Encodings below AMF3 raise ArgumentError 1508.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class DataInput;
class DataOutput;

Atom readAmf3Object(Toplevel* toplevel, uint32_t encoding, DataInput* input);
void writeAmf3Object(Toplevel* toplevel, uint32_t encoding, DataOutput* output, Atom value);

} // namespace skarvel
