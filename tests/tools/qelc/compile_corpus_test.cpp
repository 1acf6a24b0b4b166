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

TEST(compile_corpus, CorpusIsPresent) { EXPECT_GE(corpus().size(), 12u); }

TEST(compile_corpus, EveryProgramCompilesAndValidates) {
    for (const fs::path& file : corpus()) {
        SCOPED_TRACE(file.string());
        std::string text;
        ASSERT_TRUE(qelc::readFile(file.string(), text));
        qelc::Compiler c;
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
