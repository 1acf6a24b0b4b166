#include "diagnostics/telemetry/TelemetryMetricFilter.h"

namespace qeldiag {

TelemetryMetricFilter::TelemetryMetricFilter() {
    auto root = std::make_unique<Node>();
    root->segment.push_back('*'); // (an assignment from a literal trips a false g++ 12 overlap warning)
    roots_.push_back(std::move(root));
    cache_.reserve(64);
}

std::string_view TelemetryMetricFilter::trim(std::string_view t) {
    if (!t.empty() && t.back() == '*') t.remove_suffix(1);
    if (!t.empty() && t.back() == '.') t.remove_suffix(1);
    return t;
}

TelemetryMetricFilter::Match TelemetryMetricFilter::match(const Node& node, std::string_view text,
                                                           std::string_view& rest, bool isRoot) {
    if (!node.segment.empty() && node.segment[0] == '*') {
        // The root also stands for the pattern "*" itself (trimmed to nothing).
        if ((!text.empty() && text[0] == '*') || (isRoot && text.empty()))
            return Match::Exact;
        rest = text;
        return Match::Prefix;
    }
    const size_t L = node.segment.size();
    if (text.size() < L || text.compare(0, L, node.segment) != 0)
        return Match::None;
    if (text.size() == L)
        return Match::Exact;
    if (text[L] == '.') {
        rest = text.substr(L + 1);
        return Match::Prefix;
    }
    return Match::None;
}

// Patterns and names come from the profiler and may have any number of
// segments: every walk down the tree is a loop, not a recursion.
TelemetryMetricFilter::Node::~Node() {
    std::vector<std::unique_ptr<Node>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children) pending.push_back(std::move(c));
        n->children.clear();
    }
}

// The first sibling that matches the text, with how it matched.
TelemetryMetricFilter::Node* TelemetryMetricFilter::findMatch(const std::vector<std::unique_ptr<Node>>& list,
                                                              std::string_view text, bool rootLevel, Match& m,
                                                              std::string_view& rest) {
    for (const auto& n : list) {
        m = match(*n, text, rest, rootLevel);
        if (m != Match::None) return n.get();
    }
    return nullptr;
}

// 1 enabled, 0 disabled, -1 no sibling matched: the flag of the deepest
// node along the text's segments.
int TelemetryMetricFilter::walkList(const std::vector<std::unique_ptr<Node>>& list, std::string_view text, bool rootLevel) {
    const std::vector<std::unique_ptr<Node>>* level = &list;
    int answer = -1;
    for (;;) {
        Match m;
        std::string_view rest;
        const Node* n = findMatch(*level, text, rootLevel, m, rest);
        if (!n) return answer;
        answer = n->enabled ? 1 : 0;
        if (m != Match::Prefix || n->children.empty()) return answer;
        level = &n->children;
        text = rest;
        rootLevel = false;
    }
}

bool TelemetryMetricFilter::walk(std::string_view name) const { return walkList(roots_, trim(name), true) != 0; }

bool TelemetryMetricFilter::check(std::string_view name) {
    auto it = cache_.find(std::string(name));
    if (it != cache_.end() && it->second.generation == generation_)
        return it->second.answer;
    const bool answer = walk(name);
    if (it != cache_.end())
        it->second = {answer, generation_};
    else
        cache_.emplace(std::string(name), CacheEntry{answer, generation_});
    return answer;
}

std::unique_ptr<TelemetryMetricFilter::Node> TelemetryMetricFilter::buildChain(std::string_view text, bool parentFlag, bool enabled) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            segments.push_back(text.substr(start));
            break;
        }
        segments.push_back(text.substr(start, dot - start));
        // A trailing "." or ".*" makes no segment; "a.*.b" stands for "a".
        if (dot + 1 >= text.size() || text[dot + 1] == '*')
            break;
        start = dot + 1;
    }
    std::unique_ptr<Node> head;
    Node* tail = nullptr;
    for (size_t i = 0; i < segments.size(); ++i) {
        auto n = std::make_unique<Node>();
        n->segment = std::string(segments[i]);
        n->enabled = i + 1 == segments.size() ? enabled : parentFlag;
        Node* raw = n.get();
        if (!head) head = std::move(n);
        else tail->children.push_back(std::move(n));
        tail = raw;
    }
    return head;
}

bool TelemetryMetricFilter::prune(Node& n) {
    if (n.children.empty()) return false;
    for (const auto& c : n.children)
        if (!c->children.empty() || c->enabled != n.enabled) return false;
    n.children.clear();
    return true;
}

bool TelemetryMetricFilter::setRule(std::string_view pattern, bool e) {
    // Down the tree along the pattern's segments: `path` holds the nodes
    // matched by prefix whose children were searched further.
    std::vector<Node*> path;
    std::vector<std::unique_ptr<Node>>* level = &roots_;
    std::string_view text = trim(pattern);
    bool rootLevel = true;
    bool changed = false, prune = false;
    for (;;) {
        Match m;
        std::string_view rest;
        Node* n = findMatch(*level, text, rootLevel, m, rest);
        if (!n) {
            // No child of the last prefix match fits: the rest becomes a new
            // chain under it, as its first child.
            if (path.empty()) return false;
            Node* parent = path.back();
            path.pop_back();
            if (auto chain = buildChain(text, parent->enabled, e)) {
                parent->children.insert(parent->children.begin(), std::move(chain));
                changed = true;
            }
            break;
        }
        if (m == Match::Exact) {
            changed = n->enabled != e || !n->children.empty();
            n->children.clear();
            n->enabled = e;
            prune = changed;
            break;
        }
        if (n->children.empty()) {
            if (auto chain = buildChain(rest, n->enabled, e)) {
                n->children.insert(n->children.begin(), std::move(chain));
                changed = true;
            }
            break;
        }
        path.push_back(n);
        level = &n->children;
        text = rest;
        rootLevel = false;
    }
    // Back up: a level that asked for pruning prunes its parent, which asks
    // its own parent when it was pruned.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        prune = prune && this->prune(**it);
    if (changed) ++generation_;
    return changed;
}

uint32_t TelemetryMetricFilter::treeSize(const Node& root) {
    uint32_t s = 0;
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node* n = pending.back();
        pending.pop_back();
        s += uint32_t(n->segment.size()) + 16;
        for (const auto& c : n->children) pending.push_back(c.get());
    }
    return s;
}

uint32_t TelemetryMetricFilter::memoryEstimate() {
    if (sizeGeneration_ != generation_) {
        treeSize_ = treeSize(*roots_[0]);
        sizeGeneration_ = generation_;
    }
    return treeSize_ + 8 * uint32_t(cache_.size()) + 48;
}

} // namespace qeldiag
