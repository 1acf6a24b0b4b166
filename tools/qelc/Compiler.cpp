/*
 * Turns the added sources and imported ABC blocks into one serialized block by parsing, declaring,
 * generating and writing in that order. Sources and imports have to be added before compile(),
 * which walks both lists in the order of adding. The stages share one diagnostics list that is not
 * cleared between calls, so an error from any stage, or from an earlier import, makes compile()
 * return false.
 */
#include "tools/qelc/Compiler.h"

#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/CodeGen.h"
#include "tools/qelc/Parser.h"
#include "tools/qelc/SwfWrapper.h"

#include <fstream>
#include <sstream>

namespace qelc {

Compiler::Compiler() = default;
Compiler::~Compiler() = default;

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

void Compiler::addSource(std::string path, std::string text) { sources_.push_back({std::move(path), std::move(text)}); }

void Compiler::addImport(const std::string& path, const std::vector<uint8_t>& bytes) {
    try {
        if (swf::isSwf(bytes.data(), bytes.size())) {
            swf::SwfMovie movie = swf::readSwf(bytes);
            // Blocks are appended one by one, so those read ahead of a defective block stay in
            // imports_.
            for (const swf::AbcBlock& b : swf::abcBlocks(movie)) imports_.push_back(abc::readAbc(b.bytes));
        } else {
            imports_.push_back(abc::readAbc(bytes));
        }
    } catch (const AbcError& e) {
        diags_.error(path, {1, 1}, std::string("Cannot import the block: ") + e.what());
    } catch (const std::exception& e) {
        diags_.error(path, {1, 1}, std::string("Cannot import the block: ") + e.what());
    }
}

bool Compiler::compile() {
    AstArena arena;
    std::vector<SourceFile> files;
    files.reserve(sources_.size());
    for (const Source& s : sources_) {
        Parser parser(arena, s.text, s.path, diags_);
        files.push_back(parser.parseFile());
    }
    if (diags_.hasErrors()) return false;
    SemaModel sema;
    for (const abc::AbcFile& imp : imports_) sema.importBlock(imp);
    // Starting from an empty model keeps a repeated call from building on earlier output. bytes_
    // is replaced only once generation ends without errors.
    model_ = abc::AbcFile();
    CodeGenOptions options;
    options.strictNames = !imports_.empty();
    options.classIds = classIds_;
    options.debugInfo = debugInfo_;
    try {
        CodeGen gen(sema, model_, diags_, options);
        gen.declare(files);
        if (!diags_.hasErrors()) gen.generate();
        if (diags_.hasErrors()) return false;
        bytes_ = abc::writeAbc(model_);
    } catch (const AbcError& e) {
        // The exception is not tied to a source position here, so the last source added is named
        // instead.
        diags_.error(sources_.empty() ? std::string("<none>") : sources_.back().path, {1, 1},
                     std::string("Internal error: ") + e.what());
        return false;
    }
    return !diags_.hasErrors();
}

} // namespace qelc
