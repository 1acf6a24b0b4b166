/*
 * Keeps a sequence of children in a binary tree whose in-order walk is the sequence. Entries sit
 * in one vector and link by index, with -1 for none, and a child holds its entry's index in
 * childOrderSlot, so indexOf climbs from there instead of searching. Priorities keep parents at or
 * above their children, an order that insert and erase hold by rotateUp. Subtree sizes turn an
 * index into a path down, so a change of links must also correct the sizes above it.
 */
#include "player/movie/ChildOrder.h"

#include "player/movie/SObject.h"

namespace coreplayer {

uint32_t ChildOrder::nextPriority()
{
    // xorshift32: any spread of values keeps the tree balanced on average.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    // A non-zero seed never turns into zero, which would repeat for ever.
    return seed_;
}

// Right only when both children's sizes already are, so callers work from the bottom up.
void ChildOrder::pull(int32_t x)
{
    Entry& e = entries_[size_t(x)];
    e.size = 1 + sizeOf(e.left) + sizeOf(e.right);
}

// Swaps x with its parent without changing the in-order sequence: x's inner subtree moves across
// to p. x must have a parent, since p is used as an index unchecked.
void ChildOrder::rotateUp(int32_t x)
{
    const int32_t p = entries_[size_t(x)].up;
    const int32_t g = entries_[size_t(p)].up;
    Entry& ex = entries_[size_t(x)];
    Entry& ep = entries_[size_t(p)];
    if (ep.left == x) {
        ep.left = ex.right;
        if (ex.right >= 0)
            entries_[size_t(ex.right)].up = p;
        ex.right = p;
    } else {
        ep.right = ex.left;
        if (ex.left >= 0)
            entries_[size_t(ex.left)].up = p;
        ex.left = p;
    }
    ep.up = x;
    ex.up = g;
    if (g < 0)
        root_ = x;
    else if (entries_[size_t(g)].left == p)
        entries_[size_t(g)].left = x;
    else
        entries_[size_t(g)].right = x;
    // p now hangs below x, so its size comes first. Entries above g's link need no update, as the
    // subtree holds the same entries as before.
    pull(p);
    pull(x);
}

int32_t ChildOrder::newEntry(SObject* o)
{
    int32_t x;
    // Erased slots are reused and live entries never move to another index, so the childOrderSlot
    // of other children stays valid.
    if (!free_.empty()) {
        x = free_.back();
        free_.pop_back();
    } else {
        x = static_cast<int32_t>(entries_.size());
        entries_.push_back({});
    }
    entries_[size_t(x)] = Entry{o, -1, -1, -1, 1, nextPriority()};
    o->childOrderSlot = x;
    return x;
}

int32_t ChildOrder::entryAt(size_t i) const
{
    int32_t x = root_;
    while (x >= 0) {
        const Entry& e = entries_[size_t(x)];
        const size_t left = sizeOf(e.left);
        if (i < left) {
            x = e.left;
        } else if (i == left) {
            return x;
        } else {
            // Skips the left subtree and this entry: with 3 entries on the left, index 5 becomes
            // index 1 on the right.
            i -= left + 1;
            x = e.right;
        }
    }
    return -1;
}

SObject* ChildOrder::at(size_t i) const
{
    const int32_t x = entryAt(i);
    // An index past the end gives null; so does back() on an empty sequence, where size() - 1
    // wraps to the largest size_t.
    return x < 0 ? nullptr : entries_[size_t(x)].object;
}

size_t ChildOrder::indexOf(const SObject* o) const
{
    // The slot number alone proves nothing, as clear() leaves it set in the children; the entry
    // must also point back at o.
    const int32_t x = o ? o->childOrderSlot : -1;
    if (x < 0 || size_t(x) >= entries_.size() || entries_[size_t(x)].object != o)
        return npos;
    size_t i = sizeOf(entries_[size_t(x)].left);
    for (int32_t c = x, p = entries_[size_t(x)].up; p >= 0; c = p, p = entries_[size_t(p)].up) {
        // Coming up from a right child, the parent and its whole left subtree precede o; coming up
        // from a left child adds nothing.
        if (entries_[size_t(p)].right == c)
            i += sizeOf(entries_[size_t(p)].left) + 1;
    }
    return i;
}

void ChildOrder::insert(size_t i, SObject* o)
{
    const size_t n = size();
    // An index beyond the end appends.
    if (i > n)
        i = n;
    const int32_t x = newEntry(o);
    if (root_ < 0) {
        root_ = x;
        return;
    }
    // As a leaf: the right child of the last entry, or of the rightmost
    // entry left of the one now at i.
    int32_t at = -1;
    bool asRight = true;
    if (i == n) {
        at = root_;
        while (entries_[size_t(at)].right >= 0)
            at = entries_[size_t(at)].right;
    } else {
        at = entryAt(i);
        if (entries_[size_t(at)].left < 0) {
            asRight = false;
        } else {
            at = entries_[size_t(at)].left;
            while (entries_[size_t(at)].right >= 0)
                at = entries_[size_t(at)].right;
        }
    }
    (asRight ? entries_[size_t(at)].right : entries_[size_t(at)].left) = x;
    entries_[size_t(x)].up = at;
    // Sizes are raised along the whole path before rotating, because rotateUp recomputes only the
    // two entries it swaps.
    for (int32_t p = at; p >= 0; p = entries_[size_t(p)].up)
        entries_[size_t(p)].size++;
    while (entries_[size_t(x)].up >= 0 &&
           entries_[size_t(entries_[size_t(x)].up)].priority < entries_[size_t(x)].priority)
        rotateUp(x);
}

void ChildOrder::erase(size_t i)
{
    const int32_t x = entryAt(i);
    if (x < 0)
        return;
    // Down to at most one child, then spliced out.
    for (;;) {
        const Entry& e = entries_[size_t(x)];
        if (e.left < 0 || e.right < 0)
            break;
        // Lifting the child with the higher priority keeps the order between the two children
        // right while x sinks.
        const int32_t c = entries_[size_t(e.left)].priority > entries_[size_t(e.right)].priority ? e.left : e.right;
        rotateUp(c);
    }
    Entry& e = entries_[size_t(x)];
    const int32_t child = e.left >= 0 ? e.left : e.right;
    const int32_t p = e.up;
    if (child >= 0)
        entries_[size_t(child)].up = p;
    if (p < 0)
        root_ = child;
    else if (entries_[size_t(p)].left == x)
        entries_[size_t(p)].left = child;
    else
        entries_[size_t(p)].right = child;
    // Only the entries above x lose one; the child moved into its place keeps its own subtree and
    // size.
    for (int32_t q = p; q >= 0; q = entries_[size_t(q)].up)
        entries_[size_t(q)].size--;
    if (e.object->childOrderSlot == x)
        e.object->childOrderSlot = -1;
    // A null object makes indexOf reject the slot until it is reused.
    e.object = nullptr;
    free_.push_back(x);
}

void ChildOrder::clear()
{
    entries_.clear();
    free_.clear();
    root_ = -1;
}

void ChildOrder::assign(const std::vector<SObject*>& children)
{
    clear();
    entries_.reserve(children.size());
    // A Cartesian tree over the positions, built with one stack: the right
    // spine of what is built so far.
    std::vector<int32_t> spine;
    for (SObject* o : children) {
        const int32_t x = newEntry(o);
        int32_t last = -1;
        // Lower priorities on the spine come earlier in the sequence, so they end up in the new
        // entry's left subtree. For priorities 5, 3, 4, the 4 pops 3, takes it as left child and
        // replaces it as right child of 5.
        while (!spine.empty() && entries_[size_t(spine.back())].priority < entries_[size_t(x)].priority) {
            last = spine.back();
            spine.pop_back();
        }
        entries_[size_t(x)].left = last;
        if (last >= 0)
            entries_[size_t(last)].up = x;
        if (!spine.empty()) {
            entries_[size_t(spine.back())].right = x;
            entries_[size_t(x)].up = spine.back();
        }
        spine.push_back(x);
    }
    if (spine.empty())
        return;
    // The bottom of the stack was never outranked, so it is the root.
    root_ = spine.front();
    // Sizes, children before parents: an entry's subtree is what follows it
    // in a pre-order, so the reverse of one pre-order walk will do.
    std::vector<int32_t> order, todo{root_};
    order.reserve(children.size());
    while (!todo.empty()) {
        const int32_t x = todo.back();
        todo.pop_back();
        order.push_back(x);
        if (entries_[size_t(x)].left >= 0)
            todo.push_back(entries_[size_t(x)].left);
        if (entries_[size_t(x)].right >= 0)
            todo.push_back(entries_[size_t(x)].right);
    }
    for (size_t k = order.size(); k-- > 0;)
        pull(order[k]);
}

// Walks down once, keeping the best index so far. For depths 1, 3, 3, 7, asking for 3 gives 1, and
// asking for 8 gives size(), here 4.
size_t ChildOrder::lowerBoundDepth(int32_t d) const
{
    size_t below = 0, found = size();
    int32_t x = root_;
    while (x >= 0) {
        const Entry& e = entries_[size_t(x)];
        if (e.object->depth < d) {
            below += sizeOf(e.left) + 1;
            x = e.right;
        } else {
            found = below + sizeOf(e.left);
            x = e.left;
        }
    }
    return found;
}

std::vector<SObject*> ChildOrder::toVector() const
{
    std::vector<SObject*> out;
    out.reserve(size());
    std::vector<int32_t> todo;
    // An in-order walk with its own stack: it visits each entry once, where calling at() for each
    // index would descend from the root every time.
    for (int32_t x = root_; x >= 0 || !todo.empty();) {
        while (x >= 0) {
            todo.push_back(x);
            x = entries_[size_t(x)].left;
        }
        x = todo.back();
        todo.pop_back();
        out.push_back(entries_[size_t(x)].object);
        x = entries_[size_t(x)].right;
    }
    return out;
}

} // namespace coreplayer
