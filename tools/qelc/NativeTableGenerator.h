// Generates the native binding tables of a built-in ABC block from the
// `native` metadata of its classes and methods: a header with the slot
// structs of the native classes, and a source with one plain thunk and one
// frame-pushing twin per native method, the native method table, the native
// class table, the URI list and the embedded block, plus compile-time checks
// that every native method is implemented and every slot struct is laid out
// as the VM lays out slots.
//
// Metadata read: on a class trait `[native(cls="XClass", instance="XObject",
// methods="auto", construct="...")]`; on a method trait `[native("name")]`
// renames the implementation (required for package-level functions, which
// are called as free functions `name(env, args...)`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qelc/AbcModel.h"

namespace qelc {

struct NativeGenOptions {
    std::string name = "builtin";          // prefix of the generated symbols
    std::vector<std::string> includes;     // headers declaring the native classes
    std::vector<std::string> usings;       // namespaces opened for the native class names
    std::vector<std::string> uris;         // versioned package URIs of the block
    std::string headerInclude;             // how the source includes the generated header
};

struct NativeGenOutput {
    std::string header;
    std::string source;
};

// Throws AbcError naming the method or class when the metadata cannot be
// bound (a native package function without a name, an unknown construct value).
NativeGenOutput generateNativeTables(const abc::AbcFile& abc, const std::vector<uint8_t>& abcBytes,
                                     const NativeGenOptions& options);

}  // namespace qelc
