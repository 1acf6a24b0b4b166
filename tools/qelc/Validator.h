// Structural validation of an ABC block as produced by the compiler: every
// body's operand stack and scope stack balance on every path (abstract
// interpretation over the opcodes' stack effects), branch and lookupswitch
// targets lie on instruction boundaries inside the code, pool indexes are
// valid, exception ranges and handler targets are valid, and the declared
// max_stack, local_count and scope depths are respected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qelc/AbcModel.h"

namespace qelc::abc {

struct ValidationIssue {
    int64_t body = -1;    // body index, -1 for block-level issues
    int64_t offset = -1;  // code offset, -1 when not about one instruction
    std::string message;
};

std::vector<ValidationIssue> validateAbc(const AbcFile& abc);
std::vector<ValidationIssue> validateBody(const AbcFile& abc, uint32_t bodyIndex);

// One line per issue: "body N (method M) @offset: message".
std::string formatIssues(const AbcFile& abc, const std::vector<ValidationIssue>& issues);

}  // namespace qelc::abc
