// A small bounded cache that keeps its entries alive through a link in each
// entry. When full, adding evicts a pseudo-random entry. Bindings, metadata
// and method signatures are cached this way so that they can be rebuilt on
// demand instead of living as long as their types.
#pragma once

#include "gc/GCObject.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// Base of every cacheable object: the link comes ahead of the subclass's
// fields, and the subclass's tracer calls QCachedItem::gcTrace.
class QCachedItem : public QzGC::GCFinalizedObject {
public:
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    QCachedItem* next = nullptr;
};

class QCache : public QzGC::GCTraceableObject {
public:
    static QCache* create(QzGC::GC* gc, uint32_t max);
    ~QCache() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Flushes and sets the maximum (0 means unlimited).
    void resize(uint32_t max);
    void flush();
    // The new item becomes the head; returns the item evicted to make room.
    QCachedItem* add(QCachedItem* item);
    QCachedItem* first() const { return head_; }
    static QCachedItem* next(QCachedItem* item) { return item->next; }
    uint32_t count() const { return count_; }
    uint32_t maxCount() const { return max_; }

private:
    QCache(QzGC::GC* gc, uint32_t max);
    void setLink(QCachedItem* owner, QCachedItem* value);
    void setHead(QCachedItem* value);
    uint32_t nextRandom();

    QzGC::GC* gc_;
    QCachedItem* head_ = nullptr;
    uint32_t count_ = 0;
    uint32_t max_ = 0;
    uint32_t seed_ = 0;
};

} // namespace skarvel
