// Wraps ABC blocks into a SWF movie (and reads such a movie back): header in
// FWS or CWS form, FileAttributes with the script-VM flag, one DoABC2 per
// block, SymbolClass naming the document class, ShowFrame, End.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelc::swf {

enum TagCode : uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagFileAttributes = 69,
    kTagDoABC = 72,
    kTagSymbolClass = 76,
    kTagDoABC2 = 82,
};

enum FileAttribute : uint32_t {
    kUseNetwork = 0x01,
    kFileAttributeAbc = 0x08,
};

enum DoAbcFlag : uint32_t {
    kLazyInitialize = 0x01,
};

struct AbcBlock {
    std::string name;            // DoABC2 name
    std::vector<uint8_t> bytes;  // the ABC block
    uint32_t flags = kLazyInitialize;
};

struct SwfOptions {
    uint8_t version = 30;
    bool compress = false;         // CWS (zlib) instead of FWS
    uint32_t widthPx = 550;
    uint32_t heightPx = 400;
    uint16_t frameRate88 = 24 << 8;  // 8.8 fixed point
    uint32_t fileAttributes = kFileAttributeAbc;
    std::string documentClass;     // bound to character id 0; empty = no SymbolClass
};

std::vector<uint8_t> wrapSwf(const std::vector<AbcBlock>& blocks, const SwfOptions& options);

struct SwfTag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

struct SwfRect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // twips
};

struct SwfMovie {
    char signature = 'F';  // 'F' or 'C'
    uint8_t version = 0;
    uint32_t fileLength = 0;
    SwfRect frame;
    uint16_t frameRate88 = 0;
    uint16_t frameCount = 0;
    std::vector<SwfTag> tags;
};

// Parses an FWS or CWS movie; throws qelc::AbcError (id 0) on a bad header,
// failed decompression or a truncated tag.
SwfMovie readSwf(const uint8_t* data, size_t length);
inline SwfMovie readSwf(const std::vector<uint8_t>& bytes) { return readSwf(bytes.data(), bytes.size()); }
bool isSwf(const uint8_t* data, size_t length);

// The ABC blocks of the DoABC and DoABC2 tags, in file order (names and
// flags filled for DoABC2).
std::vector<AbcBlock> abcBlocks(const SwfMovie& movie);

struct SymbolClassEntry {
    uint16_t id = 0;
    std::string name;
};
std::vector<SymbolClassEntry> symbolClasses(const SwfMovie& movie);

}  // namespace qelc::swf
