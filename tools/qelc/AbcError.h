// Error raised by the ABC and SWF back end of qelc: a malformed block read from
// disk, a defective model handed to the writer, or an emitter misuse.
#pragma once

#include <stdexcept>
#include <string>

namespace qelc {

class AbcError : public std::runtime_error {
public:
    // id is the loader's error number for defects of an ABC block (1107, 1032,
    // ...), 0 for errors that have no such number.
    AbcError(int id, const std::string& message)
        : std::runtime_error(message), id_(id) {}
    int id() const { return id_; }

private:
    int id_;
};

}  // namespace qelc
