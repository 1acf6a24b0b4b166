#include "platform/host/LivePlayerList.h"

#include <algorithm>

namespace qelhost {

size_t LivePlayerList::used() const {
    // Without holes the live entries are the first `count`; with holes any
    // slot may hold one.
    return dirty_ ? entries_.size() : static_cast<size_t>(count_);
}

void LivePlayerList::compact() {
    if (!dirty_ || depth_ > 0) return;
    size_t to = 0;
    size_t cursor = 0;
    for (size_t from = 0; from < entries_.size(); ++from) {
        if (!entries_[from]) continue;
        if (from == cursor_) cursor = to;
        entries_[to++] = entries_[from];
    }
    std::fill(entries_.begin() + static_cast<long>(to), entries_.end(), nullptr);
    cursor_ = cursor;
    dirty_ = false;
}

bool LivePlayerList::add(void* player) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    compact();
    // The first hole after the live entries, or a new slot.
    auto hole = std::find(entries_.begin(), entries_.end(), nullptr);
    if (hole == entries_.end()) {
        if (entries_.size() >= (size_t(1) << 30)) return false;
        entries_.resize(entries_.size() + 4, nullptr);
        hole = std::find(entries_.begin(), entries_.end(), nullptr);
    }
    *hole = player;
    ++count_;
    return true;
}

void LivePlayerList::remove(void* player) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    compact();
    const size_t n = used();
    auto it = std::find(entries_.begin(), entries_.begin() + static_cast<long>(std::min(n, entries_.size())), player);
    if (it == entries_.begin() + static_cast<long>(std::min(n, entries_.size()))) return;
    size_t index = static_cast<size_t>(it - entries_.begin());
    if (index == cursor_) {
        // The cursor moves to the next occupied slot, or to 0 past the end.
        size_t next = index + 1;
        while (next < entries_.size() && !entries_[next]) ++next;
        cursor_ = next < entries_.size() ? next : 0;
    }
    *it = nullptr;
    --count_;
    // A hole below used slots marks the list for compaction.
    bool last = std::none_of(entries_.begin() + static_cast<long>(index) + 1, entries_.end(), [](void* p) { return p; });
    if (!last) dirty_ = true;
}

LivePlayerList::Iterator::Iterator(LivePlayerList& list) : list_(list) {
    std::lock_guard<std::recursive_mutex> g(list_.lock_);
    ++list_.depth_;
    // Indices stay put while a walk runs (no compaction), so the walk's
    // start does too, whatever happens to the cursor meanwhile.
    index_ = start_ = list_.cursor_;
}

LivePlayerList::Iterator::~Iterator() {
    std::lock_guard<std::recursive_mutex> g(list_.lock_);
    if (--list_.depth_ == 0) list_.compact();
}

void* LivePlayerList::Iterator::next() {
    std::lock_guard<std::recursive_mutex> g(list_.lock_);
    if (done_) return nullptr;
    const size_t start = start_;
    for (;;) {
        const size_t end = wrapped_ ? start : list_.entries_.size();
        if (index_ >= end) {
            // From the cursor to the end, then from 0 up to the cursor.
            if (wrapped_ || start == 0) {
                done_ = true;
                return nullptr;
            }
            wrapped_ = true;
            index_ = 0;
            continue;
        }
        void* p = list_.entries_[index_++];
        if (p) return p;
    }
}

bool SharedServicesCount::setUp() {
    std::lock_guard<std::mutex> g(lock_);
    return count_++ == 0;
}

bool SharedServicesCount::tearDown() {
    std::lock_guard<std::mutex> g(lock_);
    if (count_ == 0) return false;
    return --count_ == 0;
}

int32_t localTrustSandbox(const std::vector<std::string>& trustedPaths, const std::string& path) {
    for (const std::string& p : trustedPaths) {
        if (p.empty()) continue;
        if (path == p) return 3;
        // Below it only across a separator: "/a/bc" is not under "/a/b".
        if (path.size() > p.size() && path.compare(0, p.size(), p) == 0 && (p.back() == '/' || path[p.size()] == '/'))
            return 3;
    }
    return 0;
}

} // namespace qelhost
