// ID3 tags of MP3 sound data: the version 2 tag at the start (header and
// frames, text as UTF-8) and the version 1 tag in the last 128 bytes. The
// Sound objects of both script engines read their tags through it; what
// each frame becomes on their objects is theirs to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class Id3Reader {
public:
    // The whole tag's size, its 10-byte header included; 0 while the data
    // is shorter than that (wait for more); -1 when it is no usable tag.
    int64_t readHeader(const uint8_t* data, size_t length);
    // The whole tag's size its first 10 bytes give, -1 when they are no
    // usable header: how much to wait for before readHeader.
    static int64_t declaredSize(const uint8_t* data, size_t length);
    // The next frame that decodes to text (text, URL and comment frames):
    // true with its id and its value in UTF-8. False at the end, at padding
    // and at a damaged frame, which ends the reading.
    bool nextFrame(std::string& id, std::string& text);

    int majorVersion() const { return major_; }

    // A compressed frame inflates to at most this much; a larger one is
    // taken as damaged.
    static constexpr uint32_t kMaxFrame = 16u << 20;

private:
    bool more() const { return pos_ < end_; }
    uint8_t byte();
    uint32_t plain32();
    uint32_t synchsafe32();

    const uint8_t* data_ = nullptr;
    size_t pos_ = 0, end_ = 0;
    bool unsync_ = false;
    int major_ = 4;
    uint8_t last_ = 0;
};

// The version 1 tag's fields (Latin-1 made UTF-8, trailing blanks cut); the
// track is empty when the tag has none.
struct Id3V1 {
    std::string title, artist, album, year, comment, track, genre;
};
// When the data's last 128 bytes begin with "TAG": true with their fields.
bool readId3V1(const uint8_t* data, size_t length, Id3V1& out);

// The text of an encoded string (0 Latin-1, 1 UTF-16 with a byte order
// mark, 2 UTF-16 big-endian, 3 UTF-8) up to its terminator; `used` gets
// the bytes taken, the terminator included.
std::string id3Text(int encoding, const uint8_t* p, size_t n, size_t& used);

} // namespace coreplayer
