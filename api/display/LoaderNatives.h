// Natives of Loader: what loaded bytes are (a movie, an image or neither)
// and, for a movie, its code run in a child domain of its own.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

// The header facts and code of loaded bytes.
struct LoadedContent {
    std::string contentType; // empty: not a movie or image we know
    int swfVersion = 0;
    double frameRate = 0;
    double width = 0, height = 0;
    struct Block {
        std::vector<uint8_t> bytes;
        bool lazy = false;
    };
    std::vector<Block> blocks;
    std::string documentClass;
};

// Reads a movie (plain, zlib or LZMA packed) or the size of a JPEG, PNG or
// GIF image; anything else, or a movie cut short, has no content type.
LoadedContent inspectLoadedBytes(const uint8_t* data, size_t length);

} // namespace coreplayer

// [contentType, swfVersion, frameRate, width, height, domain, documentClass]
// for loaded bytes, null when they are of no known type. A movie's code
// blocks run in a new child domain of `parentDomain` (-1: the movie's own)
// whose index is `domain`; images have domain -1.
skarvel::Atom loader_open(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes, int32_t parentDomain);
// A definition of a loaded movie's domain (-1: the running movie's).
skarvel::Atom loader_domainLookup(skarvel::MethodEnv* env, int32_t domain, skarvel::String* name, bool mustExist);
