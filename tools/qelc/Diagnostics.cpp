/*
 * Collects errors in order of arrival, without repeats, and renders them as text with one error
 * per line.
 */
#include "tools/qelc/Diagnostics.h"

namespace qelc {

std::string Diagnostic::format() const {
    return file + ":" + std::to_string(loc.line) + ":" + std::to_string(loc.col) + ": " + message;
}

void Diagnostics::error(const std::string& file, SourceLoc loc, std::string message) {
    // Once the limit is reached further errors are dropped silently, while hasErrors() stays true
    // because the list keeps its entries.
    if (full()) return;
    for (const Diagnostic& d : list_)   // one report per place and message
        if (d.loc.line == loc.line && d.loc.col == loc.col && d.message == message && d.file == file) return;
    list_.push_back(Diagnostic{file, loc, std::move(message)});
}

std::string Diagnostics::formatAll() const {
    std::string out;
    for (const auto& d : list_) {
        out += d.format();
        out += '\n';
    }
    return out;
}

} // namespace qelc
