/*
 * Builds small SWF movies in memory, feeds them to a ScriptPlayer and turns the outcome into text
 * that tests can compare. squareShape and placeAt make tag bodies, sampleMovie joins such bodies
 * into frames, and encode picks the file form. The bytes then go through feed, which must run
 * before dictionaryText has characters to list.
 */
#pragma once
// Movies and loading helpers shared by the loading and timeline tests.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/RecordingMovieHost.h"
#include "tests/support/SwfWriter.h"

namespace qeltest {

inline std::vector<uint8_t> squareShape(uint16_t id, uint32_t argb, int32_t size = 200, int version = 3) {
    ShapeWriter shape(version);
    int fill = shape.addFill(FillStyle::solid(argb));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(size, 0).lineTo(0, size).lineTo(-size, 0).lineTo(0, -size).endShape();
    return defineShapeBody(id, {0, size, 0, size}, shape);
}

inline std::vector<uint8_t> placeAt(uint16_t depth, int id, int32_t x = 0, bool move = false, const std::string& name = "") {
    // The record holds a pointer to the matrix, so the matrix must outlive the call that writes
    // the body. Each call overwrites it, which is harmless once the bytes are returned.
    static thread_local Matrix m;
    m = Matrix::translate(x, 0);
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.move = move;
    p.matrix = &m;
    p.name = name;
    return placeObject2Body(p);
}

// Three frames with labels, shapes placed, moved and removed, a sprite.
inline SwfMovie sampleMovie(int version = 13) {
    SwfMovie m(version);
    m.tag(tags::kFileAttributes, fileAttributesBody(0));
    m.tag(tags::kSetBackgroundColor, ByteWriter().rgb(0xFF336699).take());
    m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
    m.tag(tags::kPlaceObject2, placeAt(1, 1, 20));
    m.tag(movietags::kFrameLabel, frameLabelBody("first"));
    m.showFrame();
    m.tag(tags::kDefineShape3, squareShape(2, 0xFF00FF00, 400));
    // The sprite places shape 2, so that shape is defined first. The frame count 1 passed below
    // must match the single ShowFrame added here.
    std::vector<uint8_t> spriteTags = tag(tags::kPlaceObject2, placeAt(1, 2));
    auto frame = tag(tags::kShowFrame, {});
    spriteTags.insert(spriteTags.end(), frame.begin(), frame.end());
    m.tag(movietags::kDefineSprite, defineSpriteBody(3, 1, spriteTags));
    m.tag(tags::kPlaceObject2, placeAt(2, 3, 40));
    // Moves what is already at depth 1 from x 20 to x 60; the id -1 names no new character.
    m.tag(tags::kPlaceObject2, placeAt(1, -1, 60, true));
    m.tag(movietags::kFrameLabel, frameLabelBody("second"));
    m.showFrame();
    m.tag(movietags::kRemoveObject2, removeObject2Body(1));
    m.tag(movietags::kFrameLabel, frameLabelBody("Third"));
    m.showFrame();
    return m;
}

enum class Form { Fws, Cws, Zws };

inline std::vector<uint8_t> encode(const SwfMovie& m, Form form) {
    std::vector<uint8_t> fws = m.build();
    if (form == Form::Cws) return toZlibMovie(fws);
    if (form == Form::Zws) return toLzmaMovie(fws);
    return fws;
}

// Feeds bytes in chunks of `chunk` (0: one chunk), each chunk an exact heap
// copy so that a read past it is caught by the sanitizers.
inline void feed(coreplayer::ScriptPlayer& movie, const std::vector<uint8_t>& bytes, size_t chunk, bool complete = true) {
    // With empty input the chunk stays 0, but the loop below is then not entered.
    if (chunk == 0) chunk = bytes.size();
    movie.setBytesTotal(static_cast<int32_t>(bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        // The last piece may be short: 10 bytes in chunks of 4 arrive as 4, 4 and 2.
        size_t n = std::min(chunk, bytes.size() - at);
        std::unique_ptr<uint8_t[]> piece(new uint8_t[n]);
        std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n), piece.get());
        movie.dataReceived(piece.get(), static_cast<int32_t>(n));
    }
    // Passing false leaves the load open, so a test can deliver more data itself.
    if (complete) {
        movie.streamEnded();
        movie.loadCompleted(true);
    }
}

// The dictionary as text: "id:kind:dataLength:bounds" sorted by id.
inline std::string dictionaryText(coreplayer::ScriptPlayer& movie) {
    std::vector<std::string> entries;
    movie.forEachCharacter([&](coreplayer::CharacterDef* c) {
        std::ostringstream s;
        s << c->id << ":" << c->kind << ":" << c->dataLength << ":" << c->bounds.xmin << "," << c->bounds.xmax << ","
          << c->bounds.ymin << "," << c->bounds.ymax;
        entries.push_back(s.str());
    });
    // This is text order, so "10:" sorts before "2:". It makes the result independent of the order
    // in which the player visits its characters.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (auto& e : entries) out += e + " ";
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

} // namespace qeltest
