#pragma once
// The lists through which display objects and streams attach to a media
// source (a camera, a microphone, a stream). Each attached party gives a
// back slot: a word it keeps pointing at the source, into which the list
// writes null when the attachment ends, so that the party sees it is
// detached. Both lists are singly linked, newest first.
#include <cstdint>

namespace coreplayer {

// What a display object owns once anything attaches to it: its pointer
// (null once the object has gone) and the number of holders, the object
// counting as one.
struct DisplayHandle {
    void* object = nullptr;
    int32_t count = 0;
};

// The display object's end: its handle no longer names it, and goes when
// the last list node holding it goes. `slot` becomes null.
void releaseDisplayHandle(DisplayHandle*& slot);

class DisplayAttachmentList {
public:
    struct Node {
        Node* next = nullptr;
        DisplayHandle* handle = nullptr;
        void** backSlot = nullptr;
    };

    DisplayAttachmentList() = default;
    ~DisplayAttachmentList() { clear(); }
    DisplayAttachmentList(const DisplayAttachmentList&) = delete;
    DisplayAttachmentList& operator=(const DisplayAttachmentList&) = delete;

    // Attaches the object (once: a second add changes nothing). `handleSlot`
    // is where the object keeps its handle, made here on first use.
    void add(void* object, DisplayHandle*& handleSlot, void** backSlot);
    // Detaches the object; nothing when it is not attached.
    void remove(void* object);
    // Detaches everything, writing null into every back slot.
    void clear();
    Node* first() const { return first_; }
    static void* firstObject(const Node* node) { return node && node->handle ? node->handle->object : nullptr; }
    bool empty() const { return !first_; }

private:
    static void setHandle(Node* node, DisplayHandle*& handleSlot, void* object);
    static void destroyNode(Node* node);
    Node* first_ = nullptr;
};

class StreamAttachmentList {
public:
    struct Node {
        Node* next = nullptr;
        void* key = nullptr; // the stream, by identity
        void** backSlot = nullptr;
    };

    StreamAttachmentList() = default;
    ~StreamAttachmentList() { clear(); }
    StreamAttachmentList(const StreamAttachmentList&) = delete;
    StreamAttachmentList& operator=(const StreamAttachmentList&) = delete;

    // The key's node, made first when missing (an existing node keeps its
    // back slot).
    Node* findOrAdd(void* key, void** backSlot);
    void remove(void* key);
    void clear();
    Node* first() const { return first_; }
    bool empty() const { return !first_; }

private:
    Node* first_ = nullptr;
};

} // namespace coreplayer
