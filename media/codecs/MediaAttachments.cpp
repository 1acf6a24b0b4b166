/*
 * Keeps two kinds of attachment list and the counted handles that let display nodes outlive the
 * object they name. Display nodes reach their object through a shared handle, so one release makes
 * it read as null in every list holding that handle, while stream nodes compare a bare key.
 * Nothing here locks, so callers must serialize access to lists and shared handles.
 */
#include "media/codecs/MediaAttachments.h"

namespace coreplayer {

namespace {

void dropReference(DisplayHandle* handle) {
    if (handle && --handle->count <= 0) delete handle;
}

} // namespace

void releaseDisplayHandle(DisplayHandle*& slot) {
    if (!slot) return;
    // Cleared before the drop, which may delete the handle. With two nodes attached the count goes
    // from 3 to 2, and both nodes then read null.
    slot->object = nullptr;
    dropReference(slot);
    slot = nullptr;
}

void DisplayAttachmentList::setHandle(Node* node, DisplayHandle*& handleSlot, void* object) {
    if (node->handle && node->handle == handleSlot) return;
    dropReference(node->handle);
    node->handle = nullptr;
    // Starts at 1 for the object's own slot; the increment below adds this node, so a first
    // attachment ends at 2.
    if (!handleSlot) handleSlot = new DisplayHandle{object, 1};
    node->handle = handleSlot;
    ++handleSlot->count;
}

void DisplayAttachmentList::add(void* object, DisplayHandle*& handleSlot, void** backSlot) {
    for (Node* n = first_; n; n = n->next)
        if (firstObject(n) == object) return;
    Node* node = new Node();
    setHandle(node, handleSlot, object);
    node->backSlot = backSlot;
    node->next = first_;
    first_ = node;
}

void DisplayAttachmentList::destroyNode(Node* node) {
    if (node->backSlot) *node->backSlot = nullptr;
    dropReference(node->handle);
    delete node;
}

void DisplayAttachmentList::remove(void* object) {
    for (Node** at = &first_; *at; at = &(*at)->next) {
        // A node whose handle was released reads as null and no longer matches its old object;
        // clear() still frees it.
        if (firstObject(*at) != object) continue;
        Node* gone = *at;
        *at = gone->next;
        destroyNode(gone);
        return;
    }
}

void DisplayAttachmentList::clear() {
    while (Node* n = first_) {
        first_ = n->next;
        destroyNode(n);
    }
}

StreamAttachmentList::Node* StreamAttachmentList::findOrAdd(void* key, void** backSlot) {
    for (Node* n = first_; n; n = n->next)
        if (n->key == key) return n;
    Node* node = new Node();
    node->key = key;
    node->backSlot = backSlot;
    node->next = first_;
    first_ = node;
    return node;
}

void StreamAttachmentList::remove(void* key) {
    for (Node** at = &first_; *at; at = &(*at)->next) {
        if ((*at)->key != key) continue;
        Node* gone = *at;
        *at = gone->next;
        if (gone->backSlot) *gone->backSlot = nullptr;
        delete gone;
        return;
    }
}

void StreamAttachmentList::clear() {
    while (Node* n = first_) {
        // Advance first: the next pointer dies with the node.
        first_ = n->next;
        if (n->backSlot) *n->backSlot = nullptr;
        delete n;
    }
}

} // namespace coreplayer
