// Compile diagnostics: every error names its file, line and column.
#pragma once

#include <string>
#include <vector>

namespace qelc {

struct SourceLoc {
    int line = 0;
    int col = 0;
};

struct Diagnostic {
    std::string file;
    SourceLoc loc;
    std::string message;

    // "file:line:col: message"
    std::string format() const;
};

class Diagnostics {
public:
    // Stop collecting after this many errors so hostile input cannot
    // produce unbounded output.
    static constexpr size_t kMaxErrors = 100;

    void error(const std::string& file, SourceLoc loc, std::string message);
    bool hasErrors() const { return !list_.empty(); }
    size_t count() const { return list_.size(); }
    bool full() const { return list_.size() >= kMaxErrors; }
    const std::vector<Diagnostic>& list() const { return list_; }
    std::string formatAll() const;

private:
    std::vector<Diagnostic> list_;
};

} // namespace qelc
