/*
 * Reads a class-id table line by line into a vector indexed by id, and builds the names that go
 * with such a table. parseClassIds() strips each line with trim(), checks the name with
 * validName() and stores it under its id; a gap in the ids leaves an empty entry. It stops at the
 * first bad line with a message, and out then holds what the earlier lines gave.
 */
#include "tools/qelc/ClassIds.h"

#include <cctype>
#include <set>

namespace qelc {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool validName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    for (char c : name)
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    return name.find("..") == std::string_view::npos;
}

}  // namespace

std::string qualifiedClassName(const std::string& pkg, const std::string& name) {
    return pkg.empty() ? name : pkg + "." + name;
}

std::string reservedClassName(size_t id) { return "reserved$" + std::to_string(id); }

bool parseClassIds(std::string_view text, ClassIdTable& out, std::string& error) {
    out.clear();
    std::set<std::string> names;
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // A last line without a newline leaves text empty, which ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        size_t digits = 0;
        size_t id = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
            id = id * 10 + size_t(line[digits] - '0');
            // Tested after each digit, so id is at most 65535 before the next multiplication and a
            // long run of digits cannot overflow. 65535 is the highest id accepted.
            if (id >= kMaxClassIds) return bad("class id too large");
            ++digits;
        }
        if (digits == 0) return bad("expected \"<id> <qualified name>\"");
        if (digits == line.size() || !std::isspace(static_cast<unsigned char>(line[digits])))
            return bad("expected a qualified name after the id");
        std::string_view name = trim(line.substr(digits));
        if (!validName(name)) return bad("bad qualified name \"" + std::string(name) + "\"");
        if (id >= out.size()) out.resize(id + 1);
        // An empty entry means a free id, which holds because validName() refuses empty names.
        if (!out[id].empty()) return bad("class id " + std::to_string(id) + " given twice");
        if (!names.insert(std::string(name)).second) return bad("class " + std::string(name) + " given twice");
        out[id] = std::string(name);
    }
    return true;
}

}  // namespace qelc
