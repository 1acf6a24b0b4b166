/*
 * Turns the different ways script can write a variable's path into one canonical name, and keeps
 * the text fields bound under such names. canonicalVariablePath starts from the holder's level and
 * clips, cuts the path into parts and applies them in turn, so holder a/b on level 0 with
 * "_parent.v" gives "_level0/a:v". EditTextTable does not canonicalise: it folds the case of the
 * name it is given and uses that as its key. Its lists run through the fields themselves, so a
 * field can be in one list at a time and has to be unbound before it goes away.
 */
#include "avm1/VariableBindings.h"

namespace avm1 {

namespace {

// What goes beyond these limits is dropped without an error, so an overlong path is shortened, not
// refused.
constexpr size_t kMaxComponents = 256, kMaxComponentLength = 127;

// Folds only A to Z. Other letters are compared exactly.
char16_t foldUnit(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (caseSensitive ? a[i] != b[i] : foldUnit(a[i]) != foldUnit(b[i])) return false;
    return true;
}

// The level of "_level7" or "_tevix7" (0 without digits); false for other
// names and negative numbers.
bool levelOf(std::u16string_view c, bool caseSensitive, int32_t& level) {
    if (c.size() < 6 || !(sameName(c.substr(0, 6), u"_level", caseSensitive) || sameName(c.substr(0, 6), u"_tevix", caseSensitive)))
        return false;
    size_t i = 6;
    if (i < c.size() && c[i] == '-') return false;
    int64_t v = 0;
    // Reading stops at the first unit that is no digit, so "_level12x" gives 12. v stops growing
    // once it reaches INT32_MAX, which keeps the int64_t from overflowing before the clamp.
    for (; i < c.size() && c[i] >= '0' && c[i] <= '9'; ++i)
        if (v < INT32_MAX) v = v * 10 + (c[i] - '0');
    level = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v);
    return true;
}

} // namespace

std::u16string canonicalVariablePath(const VariableHolder* holder, std::u16string_view path, const PathSyntax& syntax) {
    int32_t level = holder ? holder->level : 0;
    std::vector<std::u16string> comps;
    if (holder)
        for (const std::u16string& n : holder->clipNames)
            if (comps.size() < kMaxComponents) comps.push_back(n);
    const bool dotSyntax = !(syntax.hasContext && syntax.slashSyntax);
    const bool knowsRootParent = dotSyntax;
    const bool knowsGlobal = !syntax.hasContext || syntax.swfVersion > 5;
    size_t i = 0;
    bool relative = true, dots = dotSyntax, firstNoDots = false;
    if (!path.empty() && path[0] == '/') {
        comps.clear();
        relative = false;
        // After a leading slash, dots belong to the first component: "/a.b:c" gives "a.b" and "c".
        firstNoDots = true;
        i = 1;
    }
    // Cut into components.
    std::vector<std::u16string> parts;
    std::u16string cur;
    auto endComponent = [&] {
        // Empty components are skipped, so "a//b" reads like "a/b".
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
        firstNoDots = false;
    };
    for (; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c == ':') {
            if (i + 1 < path.size() && path[i + 1] == '/') continue; // the '/' ends it
            if (!cur.empty()) endComponent();
        } else if (c == '/') {
            endComponent();
            // From the first slash on, dots are ordinary characters: "a/b.c" gives "a" and "b.c".
            dots = false;
        } else if (c == '.' && dots && !firstNoDots) {
            if (i + 1 < path.size() && path[i + 1] == '.') {
                // Two dots are kept as text, so that "../x" still yields a ".." part for the loop
                // below.
                if (cur.size() + 2 <= kMaxComponentLength) cur += u"..";
                ++i;
            } else {
                endComponent();
            }
        } else if (cur.size() < kMaxComponentLength) {
            cur.push_back(c);
        }
    }
    endComponent();
    const bool cs = syntax.caseSensitive;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::u16string& p = parts[k];
        int32_t l;
        // A level name counts only as the first part of a relative path. Elsewhere it is an
        // ordinary name.
        if (k == 0 && relative && levelOf(p, cs, l)) {
            level = l;
            comps.clear();
        } else if (knowsRootParent && sameName(p, u"_root", cs)) {
            comps.clear();
        } else if (knowsGlobal && sameName(p, u"_global", cs)) {
            level = kGlobalPseudoLevel;
            comps.clear();
        } else if (p == u".." || (knowsRootParent && sameName(p, u"_parent", cs))) {
            // Going up from the root stays at the root.
            if (!comps.empty()) comps.pop_back();
        } else if (comps.size() < kMaxComponents) {
            comps.push_back(p);
        }
    }
    std::u16string out = level == kGlobalPseudoLevel ? u"_global" : u"_level";
    if (level != kGlobalPseudoLevel)
        for (char c : std::to_string(level)) out.push_back(char16_t(c));
    for (size_t k = 0; k < comps.size(); ++k) {
        // The last component follows a colon and the others a slash. With no components the result
        // is just the level.
        out.push_back(k + 1 == comps.size() ? u':' : u'/');
        out += comps[k];
    }
    return out;
}

std::u16string EditTextTable::key(std::u16string_view name) {
    std::u16string k(name);
    for (char16_t& c : k) c = foldUnit(c);
    return k;
}

// The field must not be in a list already, because its nextBound link is overwritten here.
void EditTextTable::bind(std::u16string_view name, BoundField* field) {
    if (name.empty() || !field) return;
    // A new name starts with a null head, which ends the list behind its first field.
    BoundField*& head = table_[key(name)];
    field->nextBound = head;
    head = field;
}

void EditTextTable::unbind(std::u16string_view name, BoundField* field) {
    if (name.empty()) return;
    auto it = table_.find(key(name));
    if (it == table_.end()) return;
    if (it->second == field) {
        // The entry is erased with its last field, so size() counts only names that have one.
        if (field->nextBound) it->second = field->nextBound;
        else table_.erase(it);
        field->nextBound = nullptr;
        return;
    }
    for (BoundField* f = it->second; f; f = f->nextBound)
        if (f->nextBound == field) {
            f->nextBound = field->nextBound;
            field->nextBound = nullptr;
            return;
        }
}

BoundField* EditTextTable::find(std::u16string_view name) const {
    auto it = table_.find(key(name));
    return it == table_.end() ? nullptr : it->second;
}

} // namespace avm1
