// The movie writers of the content families: a movie whose first frame
// holds the compiled block of the test (run at once) and the SymbolClass
// entries that bind its document class and library symbols, plus whatever
// timeline and definition tags the family's writer adds around it.
//   content_<family>_movies <Name> <block.abc> <out.swf> <swf-version>
#pragma once

#include "tests/support/ToolUsage.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace contentMovie {

using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<std::pair<uint16_t, std::string>>;

struct Movie {
    qeltest::SwfMovie swf;
    Bytes abc;
    std::string documentClass;

    Movie(int version, Bytes block, std::string document) : swf(version), abc(std::move(block)), documentClass(std::move(document)) {
        swf.tag(69, qeltest::fileAttributesBody(0x08));
    }
    Movie& tag(int code, const Bytes& body) {
        swf.tag(code, body);
        return *this;
    }
    // The block (its entry script runs when the frame is shown) and the
    // bindings: the document class on the root, then the given symbols.
    Movie& script(const Symbols& symbols = {}) {
        swf.tag(qeltest::movietags::kDoABC2, qeltest::doAbc2Body(0, "content", abc));
        Symbols all = symbols;
        all.insert(all.begin(), {0, documentClass});
        swf.tag(qeltest::movietags::kSymbolClass, qeltest::symbolClassBody(all));
        return *this;
    }
    Movie& showFrame() {
        swf.showFrame();
        return *this;
    }
    // A file the test loads by URL, written beside the movie.
    void writeBeside(const std::string& name, const Bytes& bytes) const {
        std::ofstream(folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string folder; // the movie's folder, with its closing '/'
};

// Timeline pieces the writers share: parts joined in order, and a
// PlaceObject2 tag of a character at a depth, with a name when given.
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes placeTag(uint16_t depth, int id, const std::string& name = "") {
    qeltest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    return qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
}

// A DefineShape3 body: a red square of 10 by 10 pixels at the origin.
inline Bytes redSquare(uint16_t id) {
    qeltest::ShapeWriter shape(3);
    int red = shape.addFill(qeltest::FillStyle::solid(0xFFFF0000));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(red).end();
    shape.lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200).endShape();
    return qeltest::defineShapeBody(id, {0, 200, 0, 200}, shape);
}

// A DefineBinaryData body: the bytes a test movie carries (another movie
// to load, a file) under a character id.
inline Bytes binaryData(uint16_t id, const Bytes& bytes) {
    qeltest::ByteWriter w;
    w.u16(id).u32(0);
    w.bytes(bytes.data(), bytes.size());
    return w.take();
}

using Writer = std::function<Bytes(Movie&)>;

inline int run(int argc, char** argv, const std::map<std::string, Writer>& writers) {
    const std::string usage = std::string(argv[0]) + " <Name> <block.abc> <out.swf> <swf-version>";
    if (int status = qeltest::checkToolArguments(argc, argv, argc == 5, usage.c_str()); status >= 0)
        return status;
    auto it = writers.find(argv[1]);
    if (it == writers.end()) {
        std::fprintf(stderr, "%s: no movie %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    Bytes abc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (abc.empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    Movie movie(std::atoi(argv[4]), std::move(abc), argv[1]);
    const std::string outPath = argv[3];
    movie.folder = outPath.substr(0, outPath.find_last_of('/') + 1);
    Bytes out = it->second(movie);
    std::ofstream o(argv[3], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return o ? 0 : 1;
}

} // namespace contentMovie
