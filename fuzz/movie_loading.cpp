// The whole loading road over arbitrary bytes: chunked intake, the header,
// zlib and LZMA bodies, frame counting, then the timeline runs every tag
// (main and sprite timelines, gotos both ways, stream sound feeding). No
// crash, hang or read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/movie/movie_TestMovies.h"
#include "tests/support/MovieWriter.h"

using namespace coreplayer;

namespace {

// Accepts each stream sound start without playing anything, so the code that feeds stream sound
// can go on past its start.
class Mixer : public MovieSoundMixer {
public:
    bool startStreamSound(ScriptThread*, const StreamSoundStart&) override { return true; }
};

// Stands in for the player around the movies. It also acts as its own script host, and owns the
// mixer it hands out.
class Host : public MovieHost, public MovieScriptHost {
public:
    SObject* placeObject(SObject*, const PlaceRecord&) override { return token(); }
    SObject* modifyObject(SObject*, const PlaceRecord&) override { return nullptr; }
    MovieScriptHost* scriptHost() override { return this; }
    MovieSoundMixer* soundMixer() override { return &mixer; }
    // Each import is told level 1, and findLevel ignores the number it is given, so an import
    // resolves to the exporter whatever URL the movie names.
    int importLevel(ScriptPlayer*, const char*, bool) override { return 1; }
    ScriptPlayer* findLevel(int) override { return exporter; }
    Mixer mixer;
    ScriptPlayer* exporter = nullptr;

private:
    // Counting up before multiplying gives 16, 32, 48 and so on: distinct, aligned and not null.
    // No object lies behind these addresses, so they may be compared or stored but not
    // dereferenced.
    SObject* token() { return reinterpret_cast<SObject*>(static_cast<uintptr_t>(++n_) * 16); }
    int n_ = 0;
};

// A movie header of the fuzz input's choosing around tag bytes.
std::vector<uint8_t> wrap(const uint8_t* data, size_t size, uint8_t version) {
    // The four zeros hold the place of the length, which is known only once the tags are appended.
    std::vector<uint8_t> out = {'F', 'W', 'S', version, 0, 0, 0, 0};
    out.insert(out.end(), {0x00, 0x00, 0x18, 0x01, 0x00}); // empty RECT, rate, count 1
    out.insert(out.end(), data, data + size);
    // The length counts the header too: 10 tag bytes give 8 + 5 + 10 = 23, stored low byte first
    // as 17 00 00 00 in hex.
    const uint32_t n = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    return out;
}

// A well-formed movie (shapes, a sprite, labels, placements) whose bytes the
// input overwrites at chosen places: structured inputs from random ones.
std::vector<uint8_t> patchedSample(const uint8_t* data, size_t size) {
    // Built on the first call only; each call edits its own copy, so one input's changes do not
    // reach the next.
    static const std::vector<uint8_t> sample = [] {
        qeltest::SwfMovie m = qeltest::sampleMovie(10);
        m.tag(qeltest::movietags::kDefineSceneAndFrameLabelData, qeltest::sceneAndLabelBody({{0, "a"}, {1, "b"}}, {{2, "c"}}));
        m.tag(qeltest::movietags::kExportAssets, qeltest::exportAssetsBody({{1, "a"}}));
        m.tag(qeltest::movietags::kImportAssets, qeltest::importAssetsBody("x", {{9, "a"}}));
        m.tag(qeltest::movietags::kDefineSound, qeltest::defineSoundBody(7, 0x3A, 8, {1, 2, 3, 4}));
        m.tag(qeltest::movietags::kSoundStreamHead, qeltest::soundStreamHeadBody(0x0A, 0x36, 256));
        m.tag(qeltest::movietags::kSoundStreamBlock, {1, 2, 3});
        m.tag(qeltest::movietags::kStartSound, qeltest::startSoundBody(7));
        m.showFrame();
        return m.build();
    }();
    std::vector<uint8_t> out = sample;
    // Three bytes make one edit: a 16-bit position, low byte first, then the new value. 05 01 FF
    // writes FF at 261 modulo the size. Leftover bytes are ignored, and the file header can be hit
    // as well.
    for (size_t i = 0; i + 2 < size; i += 3) {
        const size_t at = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % out.size();
        out[at] = data[i + 2];
    }
    return out;
}

// The chunk size must not be zero, or the loop would never move on; the caller passes 1 to 64.
void feed(ScriptPlayer& movie, const std::vector<uint8_t>& bytes, size_t chunk) {
    movie.setBytesTotal(static_cast<int32_t>(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        // A heap block of exactly n bytes lets a memory checker see a read past the piece. It is
        // freed after each round, so a pointer kept into it would dangle.
        std::unique_ptr<uint8_t[]> piece(new uint8_t[n]);
        for (size_t i = 0; i < n; ++i) piece[i] = bytes[at + i];
        movie.dataReceived(piece.get(), static_cast<int32_t>(n));
        // Frames advance after pieces 1, 4, 7 and so on, counting from 0, so the timeline also
        // runs while tags are still incomplete.
        if ((at / chunk) % 3 == 1) movie.advanceFrame();
    }
    movie.streamEnded();
    movie.loadCompleted(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 16)) return 0;
    // Bits 0 and 1 pick the container, bit 2 loads the exporter too, and bit 3 picks the patched
    // sample, except in case 1.
    const uint8_t mode = data[0];
    const size_t chunk = 1 + data[1] % 64;
    const uint8_t version = static_cast<uint8_t>(data[2] % 20 + 1);
    data += 3;
    size -= 3;
    std::vector<uint8_t> bytes;
    switch (mode & 3) {
    case 0: bytes = (mode & 8) ? patchedSample(data, size) : std::vector<uint8_t>(data, data + size); break;
    case 1: bytes = wrap(data, size, version); break;
    case 2: bytes = qeltest::toZlibMovie((mode & 8) ? patchedSample(data, size) : wrap(data, size, version)); break;
    default:
        bytes = (mode & 8) ? patchedSample(data, size) : wrap(data, size, static_cast<uint8_t>(version < 13 ? version + 12 : version));
        // LZMA bodies belong to version 13 and up. The wrapped form is already there (5 became
        // 17), but a patched sample can carry any version byte.
        bytes[3] = static_cast<uint8_t>(bytes[3] < 13 ? 13 : bytes[3]);
        bytes = qeltest::toLzmaMovie(bytes);
        break;
    }
    // Declared before both players, so it is destroyed after them and their host pointer stays
    // valid.
    Host host;
    ScriptPlayer exporter(&host);
    exporter.setLevelMovie(true);
    host.exporter = &exporter;
    // Without this bit the exporter stays empty, so imports meet a level that has loaded nothing.
    if (mode & 4) feed(exporter, bytes, chunk);
    ScriptPlayer movie(&host);
    feed(movie, bytes, chunk);
    for (int i = 0; i < 12; ++i) {
        movie.advanceFrame();
        movie.feedStreamSound();
    }
    movie.gotoFrame(3);
    movie.gotoFrame(0);
    // The look-up result goes in unchecked, so gotoFrame also gets whatever a missing label
    // returns.
    movie.gotoFrame(movie.findLabeledFrame("a", 0, false));
    movie.getFrameLabel(1);
    movie.findEmbeddedFont("a", 0, false, true);
    movie.findExport("a");
    // Sprites are gathered first and run afterwards, so no timeline runs during the walk over the
    // characters; the cap of 8 bounds the time spent.
    std::vector<CharacterDef*> sprites;
    movie.forEachCharacter([&](CharacterDef* c) {
        if (c->kind == kCharSprite && sprites.size() < 8) sprites.push_back(c);
    });
    for (CharacterDef* sprite : sprites) {
        ScriptThread timeline(&host, &movie);
        // The clip is a made-up address that is not null, like the host's tokens.
        timeline.bindSprite(sprite, reinterpret_cast<SObject*>(16));
        timeline.seekFrame(2, true);
        timeline.seekFrame(0, true);
        for (int i = 0; i < 4; ++i) timeline.advanceFrame();
    }
    return 0;
}
