// qelc: compiles script sources to an ABC block or a SWF movie, or dumps one.
#include "tools/qelc/Compiler.h"
#include "tools/qelc/Disassembler.h"
#include "tools/qelc/SwfWrapper.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The usage on standard error, or on standard output for --help.
void usage(FILE* out = stderr) {
    std::fprintf(out,
                 "Usage: qelc [-o out.abc] [-import file.abc]... [--swf out.swf [--swf-version N (17)] [--cws]\n"
                 "            [--document-class Name]] [--class-ids ids.txt] [-g] files.as... [ids.txt]\n"
                 "       qelc --dump file.abc|file.swf\n"
                 "A class-id table (lines \"<id> <qualified name>\"; an input ending in .txt is one)\n"
                 "places each named class at its index and fills the other ids with reserved classes.\n");
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> toBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    std::string outPath, swfPath, documentClass, dumpPath, classIdsPath;
    // The newest descriptor namespace (3.4) allows root content up to SWF
    // 17 (its API version, 23, is that of SWF 17 and above), so a movie
    // written with the default runs as an application's root content.
    int swfVersion = 17;
    bool cws = false;
    bool debugInfo = false;
    std::vector<std::string> imports, sources;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qelc: %s needs a value\n", a.c_str());
                std::exit(1);
            }
            into = argv[++i];
        };
        if (a == "-o") value(outPath);
        else if (a == "-import") {
            std::string p;
            value(p);
            imports.push_back(p);
        } else if (a == "--swf") value(swfPath);
        else if (a == "--swf-version") {
            std::string v;
            value(v);
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 255) {
                std::fprintf(stderr, "qelc: bad SWF version %s\n", v.c_str());
                return 1;
            }
            swfVersion = int(n);
        } else if (a == "--cws") cws = true;
        else if (a == "--document-class") value(documentClass);
        else if (a == "--dump") value(dumpPath);
        else if (a == "--class-ids") value(classIdsPath);
        else if (a == "-g") debugInfo = true;
        else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "qelc: unknown option %s\n", a.c_str());
            usage();
            return 1;
        } else if (a.size() > 4 && a.compare(a.size() - 4, 4, ".txt") == 0) {
            // a class-id table given among the inputs, as build rules list it
            if (!classIdsPath.empty() && classIdsPath != a) {
                std::fprintf(stderr, "qelc: more than one class-id table\n");
                return 1;
            }
            classIdsPath = a;
        } else {
            sources.push_back(a);
        }
    }
    if (!dumpPath.empty()) {
        std::string data;
        if (!qelc::readFile(dumpPath, data)) {
            std::fprintf(stderr, "qelc: cannot read %s\n", dumpPath.c_str());
            return 1;
        }
        return qelc::disassemble(toBytes(data), std::cout) ? 0 : 1;
    }
    if (sources.empty()) {
        usage();
        return 1;
    }
    qelc::Compiler compiler;
    compiler.setDebugInfo(debugInfo);
    if (!classIdsPath.empty()) {
        std::string text, error;
        qelc::ClassIdTable ids;
        if (!qelc::readFile(classIdsPath, text)) {
            std::fprintf(stderr, "qelc: cannot read %s\n", classIdsPath.c_str());
            return 1;
        }
        if (!qelc::parseClassIds(text, ids, error)) {
            std::fprintf(stderr, "%s: %s\n", classIdsPath.c_str(), error.c_str());
            return 1;
        }
        compiler.setClassIds(std::move(ids));
    }
    for (const std::string& p : imports) {
        std::string data;
        if (!qelc::readFile(p, data)) {
            std::fprintf(stderr, "qelc: cannot read %s\n", p.c_str());
            return 1;
        }
        compiler.addImport(p, toBytes(data));
    }
    for (const std::string& p : sources) {
        std::string text;
        if (!qelc::readFile(p, text)) {
            std::fprintf(stderr, "qelc: cannot read %s\n", p.c_str());
            return 1;
        }
        compiler.addSource(p, std::move(text));
    }
    if (!compiler.compile()) {
        std::cerr << compiler.diagnostics().formatAll();
        return 1;
    }
    if (outPath.empty() && swfPath.empty()) {
        outPath = sources.back();
        size_t dot = outPath.rfind('.');
        size_t slash = outPath.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) outPath.erase(dot);
        outPath += ".abc";
    }
    if (!outPath.empty() && !writeBytes(outPath, compiler.bytes())) {
        std::fprintf(stderr, "qelc: cannot write %s\n", outPath.c_str());
        return 1;
    }
    if (!swfPath.empty()) {
        qelc::swf::SwfOptions opts;
        opts.version = uint8_t(swfVersion);
        opts.compress = cws;
        opts.documentClass = documentClass;
        qelc::swf::AbcBlock block;
        block.name = "qelc";
        block.bytes = compiler.bytes();
        std::vector<uint8_t> movie;
        try {
            movie = qelc::swf::wrapSwf({block}, opts);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qelc: %s\n", e.what());
            return 1;
        }
        if (!writeBytes(swfPath, movie)) {
            std::fprintf(stderr, "qelc: cannot write %s\n", swfPath.c_str());
            return 1;
        }
    }
    return 0;
}
