#pragma once
// An intrusive list of listener nodes with three broadcasts: tell every
// node, ask every node to agree, and add up every node's count. Owners of
// device-side resources link themselves into their device's list so that
// the device can release (or restore, or measure) all of them at once. The
// list does not own its nodes: a node unlinks itself when it goes, and a
// list that goes unlinks every node it still holds.
#include <cstdint>

namespace coreplayer {

class ListenerList;

class LinkedListener {
public:
    // With a list, the node is linked at its head.
    explicit LinkedListener(ListenerList* list = nullptr);
    virtual ~LinkedListener();
    LinkedListener(const LinkedListener&) = delete;
    LinkedListener& operator=(const LinkedListener&) = delete;

    // The release notification; the node may unlink or delete itself here.
    virtual void notify() = 0;
    // The restore notification: false when the node could not restore.
    virtual bool agree() = 0;
    // What the node holds (bytes of its resources); 0 unless replaced.
    virtual int32_t count() { return 0; }

    ListenerList* owner() const { return owner_; }
    LinkedListener* next() const { return next_; }
    LinkedListener* prev() const { return prev_; }

private:
    friend class ListenerList;
    LinkedListener* next_ = nullptr;
    LinkedListener* prev_ = nullptr;
    ListenerList* owner_ = nullptr;
};

class ListenerList {
public:
    ListenerList() = default;
    // Unlinks every node (the nodes stay).
    virtual ~ListenerList();
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Links the node at the head, taking it out of any other list first; a
    // node already in this list stays where it is.
    void add(LinkedListener* node);
    // Nothing when the node is not in this list.
    void remove(LinkedListener* node);

    // Each walk goes from the head (the newest node) and reads a node's
    // successor before calling it, so a node may leave during its call.
    virtual void notifyAll();
    // Stops at the first node that answers false; true for an empty list.
    virtual bool allAgree();
    virtual int32_t sum();

    LinkedListener* head() const { return head_; }
    LinkedListener* tail() const { return tail_; }
    bool empty() const { return head_ == nullptr; }

private:
    LinkedListener* head_ = nullptr;
    LinkedListener* tail_ = nullptr;
};

} // namespace coreplayer
