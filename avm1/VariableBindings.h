#pragma once
// Text fields bound to script variables: the canonical name of a variable
// ("_level0/a/b:v": the level, the clips from it down, ":" and the name)
// and the table from canonical names (compared without case) to the fields
// bound under them, newest first.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace avm1 {

// The timeline a path is read from: its level and the names of the clips
// from the level's root down to it.
struct VariableHolder {
    int32_t level = 0;
    std::vector<std::u16string> clipNames;
};

// How the running code writes paths; without a context (host calls) dots
// separate and every special name is known.
struct PathSyntax {
    bool hasContext = false;
    bool slashSyntax = false; // dots are no separators, _root and _parent plain names
    int swfVersion = 10;      // _global is known above SWF 5
    bool caseSensitive = true;
};

constexpr int32_t kGlobalPseudoLevel = 15999;

std::u16string canonicalVariablePath(const VariableHolder* holder, std::u16string_view path, const PathSyntax& syntax);

// A field that can be bound; the table links the fields of one name.
struct BoundField {
    BoundField* nextBound = nullptr;
};

class EditTextTable {
public:
    void bind(std::u16string_view name, BoundField* field);
    void unbind(std::u16string_view name, BoundField* field);
    // The newest field bound under the name, or null; follow nextBound for the rest.
    BoundField* find(std::u16string_view name) const;
    size_t size() const { return table_.size(); }

private:
    static std::u16string key(std::u16string_view name);
    std::unordered_map<std::u16string, BoundField*> table_;
};

} // namespace avm1
