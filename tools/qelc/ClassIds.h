// Fixed class indexes of a built-in block. The VM finds built-in classes by
// their index in the block (the class id), so the compiler places each class
// named in the table at its id and fills the ids whose class the sources do
// not define with a reserved class that no script can name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelc {

// Index = class id; the qualified name ("pkg.Name", or "Name" in the
// unnamed package). An empty entry is an id without a name.
using ClassIdTable = std::vector<std::string>;

// Lines of "<id> <qualified name>"; blank lines and lines starting with '#'
// are skipped. Fails (with a message naming the line) on a malformed line,
// an id above kMaxClassIds, or an id or name given twice.
bool parseClassIds(std::string_view text, ClassIdTable& out, std::string& error);

constexpr size_t kMaxClassIds = 65536;

// "pkg.Name" or "Name".
std::string qualifiedClassName(const std::string& pkg, const std::string& name);

// Name of the reserved class that fills an unnamed or unwritten id.
std::string reservedClassName(size_t id);

}  // namespace qelc
