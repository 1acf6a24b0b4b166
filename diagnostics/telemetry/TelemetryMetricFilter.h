#pragma once
// Which metric names the session writes. A rule for a dotted pattern holds
// for the name itself and every name that continues it with a full stop;
// the deepest rule along a name's segments wins. Answers are cached per
// name and go stale when the rule generation moves.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qeldiag {

class TelemetryMetricFilter {
public:
    TelemetryMetricFilter();
    // Applies one rule; true when the tree changed (the generation moves).
    bool setRule(std::string_view pattern, bool enabled);
    bool check(std::string_view name);       // cached
    bool walk(std::string_view name) const;  // from the tree
    // 0 until a rule changed the tree: every name passes then.
    uint32_t generation() const { return generation_; }
    uint32_t memoryEstimate();

private:
    struct Node {
        std::string segment;
        bool enabled = true;
        std::vector<std::unique_ptr<Node>> children; // in order, first child first
        ~Node();                                      // frees a chain of any depth without recursing
    };
    struct CacheEntry {
        bool answer;
        uint32_t generation;
    };
    enum class Match { None, Prefix, Exact };
    static std::string_view trim(std::string_view text);
    static Match match(const Node& node, std::string_view text, std::string_view& rest, bool isRoot);
    static int walkList(const std::vector<std::unique_ptr<Node>>& list, std::string_view text, bool rootLevel);
    static Node* findMatch(const std::vector<std::unique_ptr<Node>>& list, std::string_view text, bool rootLevel,
                           Match& m, std::string_view& rest);
    static std::unique_ptr<Node> buildChain(std::string_view text, bool parentFlag, bool enabled);
    static bool prune(Node& node);
    static uint32_t treeSize(const Node& node);

    std::vector<std::unique_ptr<Node>> roots_; // the root alone
    uint32_t generation_ = 0;
    uint32_t sizeGeneration_ = UINT32_MAX;
    uint32_t treeSize_ = 0;
    std::unordered_map<std::string, CacheEntry> cache_;
};

} // namespace qeldiag
