#include "net/ByteBufferChain.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

static std::atomic<uint64_t> gNodeBytes{0};

uint64_t ByteBufferChain::totalNodeBytes() { return gNodeBytes.load(std::memory_order_relaxed); }

ByteBufferChain::~ByteBufferChain() { freeNodes(); }

void ByteBufferChain::freeNodes() {
    for (Node* n = head_; n;) {
        Node* next = n->next;
        gNodeBytes.fetch_sub(uint64_t(n->size), std::memory_order_relaxed);
        std::free(n);
        n = next;
    }
    head_ = tail_ = nullptr;
    capacity_ = 0;
}

size_t ByteBufferChain::nodeCount() const {
    size_t count = 0;
    for (Node* n = head_; n; n = n->next)
        count++;
    return count;
}

void ByteBufferChain::setLimit(uint64_t expectedSize) {
    limit_ = expectedSize ? int32_t(uint32_t(expectedSize)) : -1;
}

bool ByteBufferChain::grow(uint32_t length) {
    uint64_t needed = uint64_t(writePos_) + length;
    uint64_t wanted = std::max<uint64_t>({uint64_t(capacity_) + length, needed, kKeepBelow});
    if (uint64_t(capacity_) * 2 > wanted) {
        wanted = uint64_t(capacity_) * 2;
        // An announced size caps the doubling (a stream of known length
        // does not reserve twice what it will hold).
        if (limit_ >= 0)
            wanted = std::min(wanted, std::max<uint64_t>(uint64_t(uint32_t(limit_)), needed));
    }
    if (wanted > 0xFFFFFFFFull - kNodeBlock)
        return false; // positions are 32-bit
    while (capacity_ < wanted) {
        uint64_t missing = wanted - capacity_;
        uint64_t block = (missing + kNodeHeader + kNodeBlock - 1) / kNodeBlock * kNodeBlock;
        uint32_t usable = uint32_t(block - kNodeHeader);
        Node* n = static_cast<Node*>(std::malloc(sizeof(Node) + usable));
        if (!n)
            return false;
        n->next = nullptr;
        n->size = int32_t(usable);
        if (tail_)
            tail_->next = n;
        else
            head_ = n;
        tail_ = n;
        capacity_ += usable;
        gNodeBytes.fetch_add(usable, std::memory_order_relaxed);
    }
    return true;
}

bool ByteBufferChain::write(const void* bytes, uint32_t length) {
    if (length == 0)
        return true;
    if (uint64_t(writePos_) + length >= capacity_ && !grow(length))
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    uint32_t offset = writePos_;
    Node* n = head_;
    while (offset >= uint32_t(n->size)) {
        offset -= uint32_t(n->size);
        n = n->next;
    }
    uint32_t left = length;
    while (left) {
        uint32_t part = std::min<uint32_t>(left, uint32_t(n->size) - offset);
        std::memcpy(n->bytes() + offset, src, part);
        src += part;
        left -= part;
        offset = 0;
        n = n->next;
    }
    writePos_ += length;
    return true;
}

void ByteBufferChain::recycle() {
    // Every node wholly behind the read position moves to the tail.
    while (head_ && head_ != tail_ && readPos_ >= uint32_t(head_->size) && writePos_ >= uint32_t(head_->size)) {
        Node* n = head_;
        head_ = n->next;
        n->next = nullptr;
        tail_->next = n;
        tail_ = n;
        readPos_ -= uint32_t(n->size);
        writePos_ -= uint32_t(n->size);
    }
}

void ByteBufferChain::read(void* destination, uint32_t count, bool peek) {
    count = std::min(count, available());
    if (count == 0)
        return;
    // A read that ended exactly at a node end left the node in place: pass it now.
    if (!peek)
        recycle();
    uint8_t* dst = static_cast<uint8_t*>(destination);
    uint32_t offset = readPos_;
    Node* n = head_;
    while (offset >= uint32_t(n->size)) {
        offset -= uint32_t(n->size);
        n = n->next;
    }
    uint32_t left = count;
    while (left) {
        uint32_t part = std::min<uint32_t>(left, uint32_t(n->size) - offset);
        std::memcpy(dst, n->bytes() + offset, part);
        dst += part;
        left -= part;
        offset = 0;
        n = n->next;
    }
    if (peek)
        return;
    readPos_ += count;
    // Nodes the read passed, except the one it ended exactly at the end of.
    while (head_ && head_ != tail_ && readPos_ > uint32_t(head_->size)) {
        Node* h = head_;
        head_ = h->next;
        h->next = nullptr;
        tail_->next = h;
        tail_ = h;
        readPos_ -= uint32_t(h->size);
        writePos_ -= uint32_t(h->size);
    }
}

const uint8_t* ByteBufferChain::contiguousRead(uint32_t& length) const {
    length = 0;
    if (isDrained())
        return nullptr;
    uint32_t offset = readPos_;
    Node* n = head_;
    while (offset >= uint32_t(n->size)) {
        offset -= uint32_t(n->size);
        n = n->next;
    }
    length = std::min<uint32_t>(available(), uint32_t(n->size) - offset);
    return n->bytes() + offset;
}

bool ByteBufferChain::skip(uint32_t count) {
    if (count > available())
        return false;
    if (count == available()) {
        reset();
        return true;
    }
    readPos_ += count;
    recycle();
    return true;
}

void ByteBufferChain::reset() {
    readPos_ = writePos_ = 0;
    if (capacity_ > kKeepBelow)
        freeNodes();
}

// --- file-backed ------------------------------------------------------------

FileByteBuffer::FileByteBuffer() : file_(createTemporaryFile()) {}

FileByteBuffer::~FileByteBuffer() = default;

bool FileByteBuffer::write(const void* bytes, uint32_t length) {
    if (!file_ || !file_->seek(int64_t(writePos_), FileObject::kFromStart, nullptr))
        return false;
    const bool ok = file_->write(bytes, length);
    int64_t at = 0;
    file_->tell(at);
    writePos_ = uint64_t(at);
    return ok;
}

bool FileByteBuffer::skip(uint32_t count) {
    readPos_ = std::min(readPos_ + count, writePos_);
    return true;
}

void FileByteBuffer::read(void* destination, uint32_t count, bool peek) {
    if (!file_ || !file_->seek(int64_t(readPos_), FileObject::kFromStart, nullptr))
        return;
    int64_t n = 0;
    file_->read(destination, count, &n);
    if (!peek)
        readPos_ += uint64_t(n);
}

void FileByteBuffer::reset() {
    readPos_ = writePos_ = 0;
    file_ = createTemporaryFile();
}

void FileByteBuffer::seekRead(uint64_t position) {
    if (position <= writePos_)
        readPos_ = position;
}

} // namespace coreplayer
