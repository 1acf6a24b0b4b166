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

// 1 enabled, 0 disabled, -1 no sibling matched.
int TelemetryMetricFilter::walkList(const std::vector<std::unique_ptr<Node>>& list, std::string_view text, bool rootLevel) {
    for (const auto& n : list) {
        std::string_view rest;
        const Match m = match(*n, text, rest, rootLevel);
        if (m == Match::None) continue;
        if (m == Match::Prefix && !n->children.empty()) {
            const int r = walkList(n->children, rest, false);
            if (r >= 0) return r;
        }
        return n->enabled ? 1 : 0;
    }
    return -1;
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

TelemetryMetricFilter::Outcome TelemetryMetricFilter::applyRule(std::vector<std::unique_ptr<Node>>& list,
                                                               std::string_view text, bool e, bool rootLevel) {
    for (auto& np : list) {
        Node& n = *np;
        std::string_view rest;
        const Match m = match(n, text, rest, rootLevel);
        if (m == Match::None) continue;
        Outcome out;
        out.matched = true;
        if (m == Match::Exact) {
            out.changed = n.enabled != e || !n.children.empty();
            n.children.clear();
            n.enabled = e;
            out.prune = out.changed;
            return out;
        }
        Outcome below;
        if (!n.children.empty()) below = applyRule(n.children, rest, e, false);
        if (!below.matched) {
            if (auto chain = buildChain(rest, n.enabled, e)) {
                n.children.insert(n.children.begin(), std::move(chain));
                out.changed = true;
            }
        } else {
            out.changed = below.changed;
        }
        if (below.prune) out.prune = prune(n);
        return out;
    }
    return {};
}

bool TelemetryMetricFilter::setRule(std::string_view pattern, bool enabled) {
    const Outcome o = applyRule(roots_, trim(pattern), enabled, true);
    if (o.changed) ++generation_;
    return o.changed;
}

uint32_t TelemetryMetricFilter::treeSize(const Node& n) {
    uint32_t s = uint32_t(n.segment.size()) + 16;
    for (const auto& c : n.children) s += treeSize(*c);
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
