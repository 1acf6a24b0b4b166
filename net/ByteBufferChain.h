#pragma once
// FIFO byte buffers for streams and sockets. The memory chain grows in 64 KiB
// nodes and recycles the nodes a read has passed by moving them to the tail,
// so a steady stream reuses the same memory and data is never moved.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/ScratchFile.h"

namespace coreplayer {

class ByteBuffer {
public:
    virtual ~ByteBuffer() = default;
    virtual bool write(const void* bytes, uint32_t length) = 0;
    virtual bool skip(uint32_t count) = 0;
    virtual bool isDrained() const = 0;
    virtual uint32_t available() const = 0;
    virtual void setLimit(uint64_t expectedSize) = 0; // 0: none
    virtual uint64_t writePosition() const = 0;
    // Copies `count` bytes (the caller has checked available()); without
    // peek the read position advances.
    virtual void read(void* destination, uint32_t count, bool peek = false) = 0;
    virtual void reset() = 0;
    virtual void seekRead(uint64_t position) = 0;
    virtual uint64_t readPosition() const = 0;
};

class ByteBufferChain final : public ByteBuffer {
public:
    static constexpr uint32_t kNodeBlock = 65536;
    static constexpr uint32_t kNodeHeader = 8;
    static constexpr uint32_t kKeepBelow = 8192; // reset() keeps nodes of small chains

    ByteBufferChain() = default;
    ~ByteBufferChain() override;
    ByteBufferChain(const ByteBufferChain&) = delete;
    ByteBufferChain& operator=(const ByteBufferChain&) = delete;

    bool write(const void* bytes, uint32_t length) override;
    bool skip(uint32_t count) override;
    bool isDrained() const override { return readPos_ == writePos_; }
    uint32_t available() const override { return writePos_ - readPos_; }
    void setLimit(uint64_t expectedSize) override;
    uint64_t writePosition() const override { return 0; }
    void read(void* destination, uint32_t count, bool peek = false) override;
    void reset() override;
    void seekRead(uint64_t) override {}
    uint64_t readPosition() const override { return 0; }

    uint32_t capacity() const { return capacity_; }
    size_t nodeCount() const;
    // Usable bytes of every node of every chain of the process.
    static uint64_t totalNodeBytes();

    // For senders: the bytes of the node holding the read position, at most
    // `available()` of them, without consuming them.
    const uint8_t* contiguousRead(uint32_t& length) const;

private:
    // Node sizes are counted with an 8-byte header, so a node holds 65528
    // bytes or a multiple of 65536 less 8, whatever the pointer size.
    struct Node {
        Node* next;
        int32_t size;
        uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    bool grow(uint32_t needed);
    void recycle();
    void freeNodes();

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t capacity_ = 0;
    int32_t limit_ = -1;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
};

// The same interface over a scratch file (the one store of downloads kept
// in files, net/ScratchFile.h), for buffers too large to keep in memory.
class FileByteBuffer final : public ByteBuffer {
public:
    FileByteBuffer();
    ~FileByteBuffer() override;
    FileByteBuffer(const FileByteBuffer&) = delete;
    FileByteBuffer& operator=(const FileByteBuffer&) = delete;

    bool ok() const { return file_ != nullptr; }
    bool write(const void* bytes, uint32_t length) override;
    bool skip(uint32_t count) override;
    bool isDrained() const override { return readPos_ > writePos_; }
    uint32_t available() const override { return uint32_t(writePos_ - readPos_); }
    void setLimit(uint64_t expectedSize) override { limit_ = expectedSize ? int64_t(expectedSize) : -1; }
    uint64_t writePosition() const override { return writePos_; }
    void read(void* destination, uint32_t count, bool peek = false) override;
    void reset() override;
    void seekRead(uint64_t position) override;
    uint64_t readPosition() const override { return readPos_; }

private:
    std::unique_ptr<FileObject> file_;
    uint64_t readPos_ = 0;
    uint64_t writePos_ = 0;
    int64_t limit_ = -1;
};

} // namespace coreplayer
