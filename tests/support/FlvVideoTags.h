#pragma once
// The video tags of an FLV file read whole (header, then tags each followed
// by the previous tag's size): each tag's frame type (the high nibble of its
// first byte: 1 key, 2 inter, ...) and the payload after that byte. A tag
// running past the end stops the list.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qeltest {

struct FlvVideoTag {
    int frameType;
    std::vector<uint8_t> payload;
};

inline std::vector<FlvVideoTag> flvVideoTags(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FlvVideoTag> tags;
    if (d.size() < 9) return tags;
    size_t at = (size_t(d[5]) << 24 | size_t(d[6]) << 16 | size_t(d[7]) << 8 | d[8]) + 4;
    while (at + 11 <= d.size()) {
        const size_t size = size_t(d[at + 1]) << 16 | size_t(d[at + 2]) << 8 | d[at + 3];
        if (at + 11 + size > d.size()) break;
        if (d[at] == 9 && size > 1)
            tags.push_back({d[at + 11] >> 4, std::vector<uint8_t>(d.begin() + long(at) + 12, d.begin() + long(at + 11 + size))});
        at += 11 + size + 4;
    }
    return tags;
}

} // namespace qeltest
