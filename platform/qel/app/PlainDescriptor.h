// The application descriptor read at start without the script XML classes:
// for a descriptor of the plain kind the start meets (one root element
// <application> in the descriptor namespace, unprefixed names, no DTD, no
// CDATA in the elements whose text it takes), the texts the start keeps,
// taken from the same tokens XML's parse reads. Anything else is left to the
// script's XML parse, which gives the errors.
#pragma once

#include <string>

namespace skarvel {
class AvmCore;
class String;
} // namespace skarvel

namespace qelapp {

struct PlainDescriptor {
    // The texts of the root's first child element of each name, as XML's
    // text() gives them as a String (default settings).
    std::u16string id;
    std::u16string versionNumber;
    std::u16string version;
};

// True when `text` is a plain descriptor: `new XML(text)` under XML's
// default settings then succeeds with a root <application> whose namespace
// starts with the descriptor namespace, and `out` holds its texts.
bool readPlainDescriptor(skarvel::AvmCore* core, skarvel::String* text, PlainDescriptor& out);

} // namespace qelapp
