/*
 * Builds test movie bytes in memory: small functions chain `ByteWriter` calls into a tag's body,
 * and others turn a finished uncompressed movie into a compressed one or write it to disk. The
 * body functions return the payload alone, so a caller wraps it with `tag()` before joining it to
 * a movie, as `oneCharacterSpriteTags` does. The compressors work on the whole file: they keep the
 * first eight bytes readable and code what follows. Coding failures and inputs shorter than that
 * header throw `std::runtime_error`.
 */
#include "tests/support/MovieWriter.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <stdexcept>

#include <zlib.h>

extern "C" {
#include "LzmaEnc.h"
}

namespace qeltest {

namespace {
// Shared by the export, symbol class and import bodies: a 16-bit count, then each id with its
// name, in the order given. Duplicates are kept.
std::vector<uint8_t> entryList(const std::vector<std::pair<uint16_t, std::string>>& entries) {
    ByteWriter w;
    w.u16(static_cast<uint32_t>(entries.size()));
    for (const auto& [id, name] : entries) w.u16(id).string(name);
    return w.take();
}

// Allocator callbacks for the LZMA encoder; the first argument, the allocator itself, is ignored
// because malloc and free need no state.
void* allocBlock(void*, size_t size) { return std::malloc(size); }
void freeBlock(void*, void* address) { std::free(address); }
} // namespace

std::vector<uint8_t> fileAttributesBody(uint32_t flags) { return ByteWriter().u32(flags).take(); }
std::vector<uint8_t> frameLabelBody(const std::string& label) { return ByteWriter().string(label).take(); }
std::vector<uint8_t> removeObject2Body(uint16_t depth) { return ByteWriter().u16(depth).take(); }
std::vector<uint8_t> exportAssetsBody(const std::vector<std::pair<uint16_t, std::string>>& entries) {
    return entryList(entries);
}
std::vector<uint8_t> symbolClassBody(const std::vector<std::pair<uint16_t, std::string>>& entries) {
    return entryList(entries);
}

std::vector<uint8_t> importAssetsBody(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& entries,
                                      int reservedFirst) {
    ByteWriter w;
    w.string(url);
    // The two extra bytes sit between the URL and the count. With `reservedFirst` 1 they are 1, 0;
    // with -1 the count follows the URL directly.
    if (reservedFirst >= 0) w.u8(static_cast<uint32_t>(reservedFirst)).u8(0);
    w.bytes(entryList(entries));
    return w.take();
}

std::vector<uint8_t> doAbc2Body(uint32_t flags, const std::string& name, const std::vector<uint8_t>& abc) {
    return ByteWriter().u32(flags).string(name).bytes(abc).take();
}

std::vector<uint8_t> squareShapeBody(uint16_t id, int32_t side, uint32_t argb) {
    ShapeWriter shape(3);
    const int fill = shape.addFill(FillStyle::solid(argb));
    shape.startRecords();
    // The four edges are relative steps right, down, left and up, ending back at the origin. With
    // y pointing down the inside lies to the right of each edge, hence `fill1`.
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(side, 0).lineTo(0, side).lineTo(-side, 0).lineTo(0, -side).endShape();
    return defineShapeBody(id, {0, side, 0, side}, shape);
}

std::vector<uint8_t> oneCharacterSpriteTags(uint16_t id) {
    PlaceObject2 p;
    p.depth = 1;
    p.characterId = id;
    std::vector<uint8_t> tags = tag(qeltest::tags::kPlaceObject2, placeObject2Body(p));
    const std::vector<uint8_t> show = tag(qeltest::tags::kShowFrame, {});
    tags.insert(tags.end(), show.begin(), show.end());
    return tags;
}

std::vector<uint8_t> defineSpriteBody(uint16_t id, uint16_t frames, const std::vector<uint8_t>& tags) {
    ByteWriter w;
    // The frame count is written as passed, not counted from `tags`, so the caller keeps it in
    // step with the ShowFrame tags inside.
    w.u16(id).u16(frames).bytes(tags).bytes(tag(0, {}));
    return w.take();
}

std::vector<uint8_t> defineSoundBody(uint16_t id, uint8_t format, uint32_t samples, const std::vector<uint8_t>& data) {
    return ByteWriter().u16(id).u8(format).u32(samples).bytes(data).take();
}

std::vector<uint8_t> startSoundBody(uint16_t id, uint8_t infoFlags, uint16_t loops) {
    ByteWriter w;
    w.u16(id).u8(infoFlags);
    // The loop count is present only when bit 4 is set: flags 4 give a five-byte body, while flags
    // 0 give three bytes and `loops` is ignored.
    if (infoFlags & 4) w.u16(loops);
    return w.take();
}

std::vector<uint8_t> soundStreamHeadBody(uint8_t playback, uint8_t stream, uint16_t samplesPerBlock) {
    ByteWriter w;
    w.u8(playback).u8(stream).u16(samplesPerBlock);
    // The high four bits are the stream's sound format; 2 is MP3, whose header carries one more
    // 16-bit field, so a stream byte of 0x2A gives six bytes instead of four.
    if ((stream >> 4) == 2) w.u16(0);
    return w.take();
}

std::vector<uint8_t> sceneAndLabelBody(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                                       const std::vector<std::pair<uint32_t, std::string>>& labels) {
    ByteWriter w;
    w.encodedU32(static_cast<uint32_t>(scenes.size()));
    for (const auto& [frame, name] : scenes) w.encodedU32(frame).string(name);
    w.encodedU32(static_cast<uint32_t>(labels.size()));
    for (const auto& [frame, name] : labels) w.encodedU32(frame).string(name);
    return w.take();
}

std::vector<uint8_t> toLzmaMovie(const std::vector<uint8_t>& fws, bool endMark) {
    if (fws.size() < 8) throw std::runtime_error("not a movie");
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = 1 << 16;
    const size_t bodyLength = fws.size() - 8;
    // Room for data that grows when coded: a 1000-byte body gets 2524 bytes. `LzmaEncode` reads
    // this as the capacity and replaces it with the length written.
    SizeT packedLength = bodyLength + bodyLength / 2 + 1024;
    std::vector<uint8_t> packed(packedLength);
    uint8_t encodedProps[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    ISzAlloc alloc{allocBlock, freeBlock};
    if (LzmaEncode(packed.data(), &packedLength, fws.data() + 8, bodyLength, &props, encodedProps, &propsSize, endMark ? 1 : 0,
                   nullptr, &alloc, &alloc) != SZ_OK)
        throw std::runtime_error("LZMA coding failed");
    ByteWriter w;
    w.u8('Z').u8('W').u8('S').u8(fws[3]);
    w.bytes(fws.data() + 4, 4);
    // The packed length counts the LZMA data only, without the properties that follow it. The
    // length copied just before stays that of the uncompressed file.
    w.u32(static_cast<uint32_t>(packedLength));
    w.bytes(encodedProps, LZMA_PROPS_SIZE);
    w.bytes(packed.data(), packedLength);
    return w.take();
}

std::vector<uint8_t> toZlibMovie(const std::vector<uint8_t>& fws) {
    if (fws.size() < 8) throw std::runtime_error("not a movie");
    // zlib's upper bound for this input, so the output cannot run out of room; `compress2` then
    // sets the real size and the vector is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(fws.size() - 8));
    std::vector<uint8_t> out(8 + packedSize);
    if (compress2(out.data() + 8, &packedSize, fws.data() + 8, static_cast<uLong>(fws.size() - 8), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(8 + packedSize);
    for (int i = 0; i < 8; ++i) out[i] = fws[i];
    out[0] = 'C';
    return out;
}

size_t frameCountOffset(const std::vector<uint8_t>& fws) {
    // The frame rectangle starts at byte 8 with a 5-bit field width, then four fields of that
    // width, padded to a whole byte; two bytes of frame rate follow. A width of 15 takes 65 bits,
    // so 9 bytes, and the offset is 8 + 9 + 2 = 19.
    const int nbits = fws.at(8) >> 3;
    return 8 + (5 + 4 * nbits + 7) / 8 + 2;
}

std::string writeTempMovie(const std::vector<uint8_t>& bytes, const std::string& stem)
{
    // A second call with the same stem in one process overwrites the first file.
    std::string path = "/tmp/" + stem + "-" + std::to_string(getpid()) + ".swf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace qeltest
