#pragma once
// The player's shared objects, linked in the order they were made, and the
// iterator its sweeps walk them with (flushing at unload, purging the ones
// no script reaches). The script class's native side implements the object.
#include <string>

namespace coreplayer {

class PlayerSharedObject {
public:
    virtual ~PlayerSharedObject() = default;
    // The object's name; null while it has none.
    virtual const std::string* name() const = 0;
    // The script data object it stores; null without one.
    virtual const void* dataObject() const = 0;
    PlayerSharedObject* nextShared = nullptr;
};

class SharedObjectList {
public:
    // Appends the object (once).
    void add(PlayerSharedObject* object);
    // Takes the object out; one not listed changes nothing.
    void remove(PlayerSharedObject* object);
    PlayerSharedObject* first() const { return first_; }
    bool contains(const PlayerSharedObject* object) const;

    // Walks a list; the first step answers the object it began on. A caller
    // that destroys the object it was given steps on first.
    class Iterator {
    public:
        explicit Iterator(const SharedObjectList* list) { begin(list); }
        void begin(const SharedObjectList* list);
        PlayerSharedObject* next();
        // What the sweeps test of the object the iterator stands on (null
        // without one).
        const std::string* name() const { return name_; }
        const void* dataObject() const { return dataObject_; }

    private:
        void cache();
        PlayerSharedObject* current_ = nullptr;
        const std::string* name_ = nullptr;
        const void* dataObject_ = nullptr;
        bool first_ = true;
    };

private:
    PlayerSharedObject* first_ = nullptr;
};

} // namespace coreplayer
