#pragma once
// A system library opened when first needed instead of linked, so that the
// dynamic loader does not map and relocate it at every start of the program,
// and the entries bound from it.

#include <string>

namespace coreplayer {

class LibraryBinder {
public:
    // Opens `file`; `consequence` ends the line said on standard error when
    // it cannot be opened or lacks an entry ("HTTP loads fail").
    LibraryBinder(const char* file, const char* consequence);
    LibraryBinder(const LibraryBinder&) = delete;
    LibraryBinder& operator=(const LibraryBinder&) = delete;

    // Binds a function or data pointer to `symbol`; null when not found.
    template <class P>
    void bind(P& entry, const char* symbol) {
        entry = reinterpret_cast<P>(find(symbol));
        complete_ = complete_ && entry != nullptr;
    }
    // True when the library opened and every entry was found; otherwise
    // says which on standard error.
    bool ready() const;

private:
    void* find(const char* symbol) const;

    std::string file_;
    std::string consequence_;
    std::string openError_;
    void* handle_ = nullptr;
    bool complete_ = true;
};

} // namespace coreplayer
