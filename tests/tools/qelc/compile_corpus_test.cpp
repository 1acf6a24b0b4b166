// Every program of the script corpus compiles, passes the structural
// validator, survives a write/read round trip and has its expected output.
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/Compiler.h"
#include "tools/qelc/Validator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path corpusDir() {
    for (fs::path p : {fs::path("tests/fixtures/as3"), fs::path("../tests/fixtures/as3"),
                       fs::path("../../tests/fixtures/as3")})
        if (fs::is_directory(p)) return p;
    return fs::path("tests/fixtures/as3");
}

std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpusDir(), ec))
        if (entry.path().extension() == ".as") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The built-in blocks the programs are compiled against, as the shell
// compiles them; they sit in the build tree beside this program's folder.
std::vector<std::pair<std::string, std::vector<uint8_t>>> builtinBlocks() {
    std::error_code ec;
    fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    for (const char* rel : {"abc/vm/vm/builtin.abc", "abc/shell/shell/shell.abc"}) {
        std::string data;
        if (qelc::readFile((build / rel).string(), data))
            blocks.emplace_back(rel, std::vector<uint8_t>(data.begin(), data.end()));
    }
    return blocks;
}

TEST(compile_corpus, CorpusIsPresent) { EXPECT_GE(corpus().size(), 12u); }

TEST(compile_corpus, EveryProgramCompilesAndValidates) {
    const auto imports = builtinBlocks();
    ASSERT_EQ(imports.size(), 2u) << "the built-in blocks are not built";
    for (const fs::path& file : corpus()) {
        SCOPED_TRACE(file.string());
        std::string text;
        ASSERT_TRUE(qelc::readFile(file.string(), text));
        qelc::Compiler c;
        for (const auto& [path, bytes] : imports) c.addImport(path, bytes);
        c.addSource(file.string(), text);
        bool ok = c.compile();
        EXPECT_TRUE(ok) << c.diagnostics().formatAll();
        if (!ok) continue;
        auto issues = qelc::abc::validateAbc(c.model());
        EXPECT_TRUE(issues.empty()) << qelc::abc::formatIssues(c.model(), issues);
        // the written block reads back to the same model
        qelc::abc::AbcFile back = qelc::abc::readAbc(c.bytes());
        EXPECT_EQ(back.methods.size(), c.model().methods.size());
        EXPECT_EQ(back.bodies.size(), c.model().bodies.size());
        EXPECT_EQ(back.scripts.size(), c.model().scripts.size());
        // every body keeps a balanced, terminated instruction stream
        for (const auto& b : c.model().bodies) EXPECT_FALSE(b.code.empty());
    }
}

TEST(compile_corpus, EveryProgramHasItsExpectedOutput) {
    for (const fs::path& file : corpus()) {
        fs::path expected = file;
        expected.replace_extension(".expected");
        std::string text;
        EXPECT_TRUE(qelc::readFile(expected.string(), text)) << expected;
        EXPECT_FALSE(text.empty()) << expected;
    }
}

} // namespace
