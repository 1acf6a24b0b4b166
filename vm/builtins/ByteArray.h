// The byte buffer behind tevix.utils.ByteArray and the player's byte streams:
// a growable block of non-collected memory with a read/write position. It can
// borrow another object's bytes until its first write, serve as domain memory
// (subscribers hear of every move or resize), share its block with other
// workers through a counted holder, and compress itself in place.
#pragma once

#include "gc/GCMember.h"
#include "vm/List.h"
#include "vm/ScriptObject.h"
#include "vm/builtins/DataIO.h"

#include <atomic>
#include <cstdint>

namespace skarvel {

class ByteArray : public DataInput, public DataOutput {
public:
    // Sizes at or above this are refused with MemoryError 1000.
    static constexpr uint32_t kMaxSize = 0xFFFFE000u;
    static constexpr uint32_t kMinCapacity = 4096;
    // The script length setter grows large arrays in steps of this many bytes.
    static constexpr uint32_t kLargeStep = 0x1800000u;
    // Domain memory needs at least this many bytes.
    static constexpr uint32_t kMinDomainMemory = 1024;

    enum Algorithm : int32_t { kZlib = 0, kDeflate = 1, kLzma = 2 };

    // The bytes, shared between the ByteArrays of several workers. Changes made
    // while it is shared happen with every other worker stopped.
    class Buffer {
    public:
        Buffer() = default;
        virtual ~Buffer();
        static Buffer* create();
        void incrementRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
        void decrementRef();
        int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }

        uint8_t* array = nullptr;
        uint32_t capacity = 0;
        uint32_t length = 0;

    private:
        std::atomic<int32_t> refCount_{1};
    };

    explicit ByteArray(Toplevel* toplevel);
    virtual ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    // The owner's tracer calls this (the borrowed-from object, the subscribers).
    void gcTrace(QzGC::GC* gc);

    // ---- DataInput / DataOutput ---------------------------------------------------
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return bytesAvailable(); }
    void read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;

    // ---- Size and position --------------------------------------------------------
    uint32_t getLength() const { return buffer_->length; }
    void setLength(uint32_t length, bool fromScriptSetter = false);
    uint32_t bytesAvailable() const {
        uint32_t len = buffer_->length;
        return position_ < len ? len - position_ : 0;
    }
    uint32_t capacity() const { return isBorrowed() ? 0 : buffer_->capacity; }
    uint32_t getPosition() const { return position_; }
    void setPosition(uint32_t p) { position_ = p; }
    // The bytes (read-only use; writers go through getWritableBuffer).
    uint8_t* getArray() const { return buffer_->array; }
    bool isBorrowed() const { return borrowedFrom_.value() != nullptr; }

    void ensureCapacity(uint32_t size);
    // The address of byte `index`, owned and lengthened to index + 1 when needed.
    uint8_t* getWritableBuffer(uint32_t index);
    // Lengthens to position + count when that is past the end.
    void ensureLength(uint32_t position, uint32_t count);
    // Makes a borrowed array its own before the first write.
    void makeOwned();

    // Points the array at `count` bytes owned by `owner` (a collected object
    // that keeps them alive) until the first write copies them.
    void setBorrowedBytes(ScriptObject* owner, const uint8_t* bytes, uint32_t count);
    void clear();

    // ---- Domain memory ----------------------------------------------------------------
    bool addSubscriber(DomainEnv* env);
    bool removeSubscriber(DomainEnv* env);
    bool hasSubscribers() const;

    // ---- Compression ---------------------------------------------------------------
    void compress(int32_t algorithm);
    void uncompress(int32_t algorithm);

    // ---- Atomics ----------------------------------------------------------------------
    int32_t compareAndSwapIntAt(uint32_t index, int32_t expected, int32_t replacement);
    int32_t compareAndSwapLength(uint32_t expected, uint32_t newLength);

    // ---- Sharing ----------------------------------------------------------------------
    bool isShareable() const { return !notShareable_; }
    void setShareable(bool on) { notShareable_ = !on; }
    bool isShared() const { return !notShareable_ && buffer_->refCount() >= 2; }

protected:
    class Grower;
    friend class Grower;

    // Reallocates to `newCapacity` bytes (kept at least as large as the
    // length); `zeroFill` false leaves the bytes past the copied ones to the
    // caller, who fills them.
    void reallocate(uint32_t newCapacity, bool zeroFill = true);
    void setLengthImpl(uint32_t length, bool fromScriptSetter);
    // Tells every subscriber the current array and length; drops collected ones.
    void notifySubscribers();
    WeakRefList<DomainEnv>* subscribers() const {
        return hasSubscriberList_ ? reinterpret_cast<WeakRefList<DomainEnv>*>(const_cast<unsigned char*>(subscriberStorage_))
                                  : nullptr;
    }
    void freeOwnedArray(uint8_t* array, uint32_t capacity);
    // Frees the current array, inside a grower, unless the grower frees it.
    void dropArray();

    // What a codec run replaces, kept to put back on failure.
    struct Saved {
        uint8_t* array;
        uint32_t length;
        uint32_t capacity;
        uint32_t position;
        // Counted, so borrowed source bytes stay alive through the run.
        QzGC::RCPtr<ScriptObject> borrowedFrom;
    };
    // Empties the buffer for a codec run, keeping what it held in `saved`.
    void detachForCodec(Saved& saved);
    // Frees what a failed codec run made and puts `saved` back.
    void restoreAfterCodec(const Saved& saved);
    // Runs `run` on the detached bytes inside a try frame. A script error, or
    // a non-zero error id returned by `run` (raised as MemoryError 1000 or
    // IOError 2058), restores them first; a failed compression leaves the
    // position at the end.
    template <class Run>
    void runCodec(bool compressing, Run run);
    // Each returns 0 or the id of the error to raise.
    int32_t deflateFrom(const Saved& src, bool raw);
    int32_t lzmaCompressFrom(const Saved& src);
    int32_t inflateFrom(const Saved& src, bool raw);
    int32_t lzmaUncompressFrom(const Saved& src, uint32_t outLength);

    Toplevel* toplevel_;
    QzGC::GC* gc_;
    QzGC::GCMember<ScriptObject> borrowedFrom_;
    uint32_t position_ = 0;
    Buffer* buffer_;
    Grower* grower_ = nullptr; // the outermost one running
    bool notShareable_ = true;
    bool hasSubscriberList_ = false;
    // The subscriber list, made on first use in place (so its block pointer
    // lives inside the collected owner and is barriered).
    alignas(WeakRefList<DomainEnv>) unsigned char subscriberStorage_[sizeof(WeakRefList<DomainEnv>)];
};

} // namespace skarvel
