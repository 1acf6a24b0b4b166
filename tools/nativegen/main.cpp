// nativegen: writes the native binding tables of a built-in ABC block.
//
//   nativegen --abc block.abc --name vm --header out.h --source out.cpp
//             [--header-include path/of/out.h] [--include native/header.h]...
//             [--using namespace]... [--uri versioned.package.uri]...
//
// Outputs are rewritten only when their text changes, so dependants are not
// rebuilt needlessly.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/NativeTableGenerator.h"

namespace {

// A file that cannot be opened gives false and leaves out as it was, while an empty file gives
// true with no bytes.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The comparison is byte for byte in binary mode, so a difference in line endings alone counts as
// a change. A missing old file fails the read and falls through to the write. When the text is
// equal the file is not opened for writing, which keeps its timestamp.
bool writeIfChanged(const std::string& path, const std::string& text) {
    std::vector<uint8_t> old;
    if (readFile(path, old) && std::string(old.begin(), old.end()) == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The usage on standard error (bad arguments: status 1), or on standard
// output for --help.
int usage(std::ostream& out = std::cerr) {
    out << "Usage: nativegen --abc FILE --name NAME --header OUT.h --source OUT.cpp\n"
           "                 [--header-include PATH] [--include HEADER]... [--using NS]... [--uri URI]...\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    qelc::NativeGenOptions options;
    std::string abcPath, headerPath, sourcePath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            // The status 1 that usage() returns is dropped here, so asking for help exits with 0.
            usage(std::cout);
            return 0;
        }
        // The remaining options take a value, so one that ends the command line is an error. Help
        // is tested earlier because it takes none.
        if (i + 1 >= argc) return usage();
        // The next argument is taken as the value whatever it looks like: "--name --using" sets
        // the name to "--using".
        std::string v = argv[++i];
        if (a == "--abc") abcPath = v;
        else if (a == "--name") options.name = v;
        else if (a == "--header") headerPath = v;
        else if (a == "--source") sourcePath = v;
        else if (a == "--header-include") options.headerInclude = v;
        else if (a == "--include") options.includes.push_back(v);
        else if (a == "--using") options.usings.push_back(v);
        else if (a == "--uri") options.uris.push_back(v);
        else return usage();
    }
    if (abcPath.empty() || headerPath.empty() || sourcePath.empty()) return usage();
    if (options.headerInclude.empty()) options.headerInclude = headerPath;
    std::vector<uint8_t> bytes;
    if (!readFile(abcPath, bytes)) {
        std::cerr << "nativegen: cannot read " << abcPath << "\n";
        return 1;
    }
    try {
        qelc::abc::AbcFile abc = qelc::abc::readAbc(bytes);
        // Both texts are complete in memory before an output is touched, so an AbcError leaves the
        // earlier files as they were.
        qelc::NativeGenOutput out = qelc::generateNativeTables(abc, bytes, options);
        // The header goes first, and if it fails the source is not attempted.
        if (!writeIfChanged(headerPath, out.header) || !writeIfChanged(sourcePath, out.source)) {
            std::cerr << "nativegen: cannot write the outputs\n";
            return 1;
        }
    } catch (const qelc::AbcError& e) {
        std::cerr << abcPath << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
