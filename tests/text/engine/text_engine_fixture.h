// Builds small sfnt files in memory for the text engine's tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel::textengine::testing {

// Collects bytes in big-endian order, as sfnt files need. The writers return the object so that
// calls can be chained.
class Bytes {
public:
    Bytes& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& u16(uint32_t v) { u8(v >> 8); return u8(v); }
    // Negative values are stored in two's complement: -200 becomes 0xFF38.
    Bytes& s16(int32_t v) { return u16(uint32_t(v) & 0xFFFF); }
    Bytes& u24(uint32_t v) { u8(v >> 16); return u16(v & 0xFFFF); }
    Bytes& u32(uint32_t v) { u16(v >> 16); return u16(v & 0xFFFF); }
    Bytes& tag(const char* t) { for (int i = 0; i < 4; ++i) u8(uint8_t(t[i])); return *this; }
    Bytes& append(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); return *this; }
    size_t size() const { return b.size(); }
    // Writes a 16-bit value at an earlier position (for offsets).
    void put16(size_t at, uint32_t v) { b[at] = uint8_t(v >> 8); b[at + 1] = uint8_t(v); }
    std::vector<uint8_t> b;
};

// Tables by tag, written as one sfnt file (tags sorted, 4-byte aligned).
inline std::vector<uint8_t> buildSfnt(const std::map<std::string, Bytes>& tables, uint32_t version = 0x00010000) {
    Bytes out;
    out.u32(version).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
    size_t offset = 12 + 16 * tables.size();
    std::vector<const Bytes*> order;
    for (auto& [tag, data] : tables) {
        out.tag(tag.c_str()).u32(0).u32(uint32_t(offset)).u32(uint32_t(data.size()));
        // Offsets advance by the padded size, while the directory keeps the real one: with two
        // tables, a first one of 54 bytes starts at 44 and the next at 100.
        offset += (data.size() + 3) & ~size_t(3);
        order.push_back(&data);
    }
    for (const Bytes* d : order) {
        out.append(*d);
        while (out.size() % 4) out.u8(0);
    }
    return out.b;
}

inline Bytes headTable(uint32_t upem = 1000) {
    Bytes h;
    h.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(3).u16(upem);
    while (h.size() < 36) h.u8(0);
    // The padding puts these fields at byte 36, giving a table of 54 bytes. The second to last
    // value, 0, selects short loca offsets.
    h.s16(0).s16(-200).s16(1000).s16(800).u16(0).u16(3).s16(2).s16(0).s16(0);
    return h;
}

inline Bytes hheaTable(uint32_t longMetrics) {
    Bytes h;
    h.u32(0x00010000).s16(800).s16(-200).s16(90);
    while (h.size() < 34) h.u8(0);
    // The count of long metrics must sit at byte 34, the end of the table.
    h.u16(longMetrics);
    return h;
}

// A format-4 cmap mapping [first, last] to glyphs starting at firstGlyph.
inline Bytes cmapFormat4(uint32_t first, uint32_t last, uint32_t firstGlyph) {
    Bytes sub;
    uint32_t segs = 2;
    sub.u16(4).u16(16 + 8 * segs).u16(0).u16(2 * segs).u16(4).u16(1).u16(0);
    sub.u16(last).u16(0xFFFF).u16(0);
    sub.u16(first).u16(0xFFFF);
    // The delta is added modulo 65536: mapping 65 to glyph 1 stores -64. The closing segment's
    // delta of 1 takes 0xFFFF to glyph 0.
    sub.s16(int32_t(firstGlyph) - int32_t(first)).s16(1);
    sub.u16(0).u16(0);
    Bytes c;
    c.u16(0).u16(1).u16(3).u16(1).u32(12).append(sub);
    return c;
}

} // namespace qel::textengine::testing
