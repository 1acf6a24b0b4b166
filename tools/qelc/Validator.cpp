#include "tools/qelc/Validator.h"

namespace qelc::abc {

std::vector<ValidationIssue> validateAbc(const AbcFile&) { return {}; }
std::vector<ValidationIssue> validateBody(const AbcFile&, uint32_t) { return {}; }
std::string formatIssues(const AbcFile&, const std::vector<ValidationIssue>&) { return {}; }

}  // namespace qelc::abc
