#pragma once
// Target paths of old content: the slash and dot paths of a timeline over
// the display objects the player gives (through TargetNode), level names,
// and the integer parser the legacy built-ins share.

#include <cstdint>
#include <string>
#include <string_view>

namespace avm1 {

// A display object as the path code sees it.
class TargetNode {
public:
    virtual ~TargetNode() = default;
    virtual const TargetNode* parent() const = 0; // null above the display list's root object
    virtual bool isDisplayListRoot() const = 0;   // the display list's own root object
    virtual bool hasCharacter() const = 0;
    virtual int characterKind() const = 0;        // 98: a movie's root timeline
    virtual int32_t depth() const = 0;
    virtual bool locksRoot() const { return false; }
    // The instance name; false when it is not a string.
    virtual bool instanceName(std::u16string& out) const = 0;
};

constexpr int kRootTimelineKind = 98;
constexpr int32_t kGlobalLevel = 15999;

// "_global" for 15999, else "_level" and the number.
void appendLevelName(std::u16string& out, int32_t level);

// The path of the timeline whose root object is node, with '/' or '.'.
// contextRoot is the object "_root" means for it (may be null). Empty for
// a null node.
std::u16string getTargetPath(const TargetNode* node, char16_t separator, bool lockRootAware,
                             const TargetNode* contextRoot);
// The level path of a level movie that has no root object yet.
std::u16string levelTargetPath(int32_t level, char16_t separator);

// The number of "_levelN" or "_tevixN", or -1; strict unless lenient (the
// rest: an optional '-', digits with at most one '.', at most a '/' after).
int32_t parseLevelName(std::u16string_view name, bool lenient, bool caseSensitive);

// Blanks, a sign, then digits of the radix in 32-bit arithmetic; strict
// refuses any other character. False for a radix outside 2..36 or no digit.
bool parseIntegerRadix(std::u16string_view text, int32_t& out, int radix, bool strict);

} // namespace avm1
