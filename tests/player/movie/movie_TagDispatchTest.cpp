// Every tag code of the dispatch table, one row each: the tag runs in frame 1
// after the row's set-up tags in frame 0, and the movie's state and the
// requests that reached the host must show its effect.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;
using coreplayer::ScriptThread;

namespace {

using Bytes = std::vector<uint8_t>;

// The rows fill this struct by position, so a new field belongs at the end, with a default. Rows
// that stop after expect get version 10 and a movie without the script flag.
struct Row {
    int code;
    Bytes body;
    std::vector<std::pair<int, Bytes>> setup; // frame 0 tags
    std::vector<std::string> expect;          // substrings; "!" prefix: must not appear
    int version = 10;
    // Sets the 0x08 bit in the movie's file attributes. Tags 12, 56 and 59 have a row for each
    // value, because their effect must vanish in a script movie.
    bool as3 = false;
};

// Takes ints so that a row can list plain numbers and characters without casts. The cast keeps the
// low byte, so 300 would become 44; wider values go through id16.
Bytes w(std::initializer_list<int> bytes) {
    Bytes b;
    for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
    return b;
}
// The first argument is taken by value and extended, so nested calls append from the inside out:
// cat(cat(a, b), c) gives a, b, c.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes id16(uint16_t id) { return ByteWriter().u16(id).take(); }
// 100 needs 8 signed bits, so the record takes 5 + 4 * 8 = 37 bits, padded to 5 bytes. The tag 78
// row relies on this with "grid=5".
Bytes rect() { return ByteWriter().rect(0, 100, 0, 100).take(); }
// The writer's version 4 has to match the shape 4 body. The edges are steps from the last point:
// (0,0), (100,0), (100,100), (0,100). The row looks just at the id and kind of the result.
Bytes shape4(uint16_t id) {
    ShapeWriter s(4);
    int fill = s.addFill(FillStyle::solid(0xFF000000));
    s.startRecords();
    s.styleChange().moveTo(0, 0).fill1(fill).end();
    s.lineTo(100, 0).lineTo(0, 100).lineTo(-100, 0).endShape();
    return defineShape4Body(id, {0, 100, 0, 100}, {0, 100, 0, 100}, 0x04, s);
}
// DefineFont2/3 head with one glyph and a layout-less code table.
Bytes font2(uint16_t id, const std::string& name, uint8_t flags = 0) {
    ByteWriter b;
    b.u16(id).u8(flags).u8(1).u8(static_cast<uint32_t>(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    b.u16(1);         // glyphs
    // Offsets count from the start of this table. Its two 16-bit entries fill bytes 0 to 3, so the
    // glyph is at 4, and the one glyph byte puts the code table at 5. A longer glyph or a second
    // one would shift these numbers.
    b.u16(4).u16(5);  // offset table (glyph at 4), code table offset 5
    b.u8(0);          // glyph: end record
    b.u8('A');        // code table
    return b.take();
}
// The single table entry is 2 bytes long, so the first glyph starts at offset 2. The same number
// gives the glyph count, 2 / 2 = 1, which is why fontInfo writes one code.
Bytes defineFont1(uint16_t id) { return ByteWriter().u16(id).u16(2).u8(0).take(); }
// Names a font defined earlier, so its rows need defineFont1 with the same id in their set-up. The
// single code 'A' stands for that font's single glyph.
Bytes fontInfo(uint16_t id, const std::string& name, uint8_t flags, bool v2) {
    ByteWriter b;
    b.u16(id).u8(static_cast<uint32_t>(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    b.u8(flags);
    // The second form of the tag has a language byte between the flags and the codes. Without it
    // the reader would take 'A' for the language and find no code.
    if (v2) b.u8(7);
    b.u8('A');
    return b.take();
}
// The four payload bytes come back as the data length in the tag 14 row: "5:5:4:" is id 5, kind 5,
// 4 bytes.
Bytes sound(uint16_t id) { return defineSoundBody(id, 0x3A, 4, {1, 2, 3, 4}); }
Bytes place2(uint16_t depth, int id) { return placeAt(depth, id); }

// Puts the player's state and the host's log into one text, so that a row can check either by
// substring. Optional entries are written just when the state exists, which lets a "!" row such as
// "!export=" prove that a tag had no effect.
std::string fingerprint(ScriptPlayer& movie, RecordingMovieHost& host) {
    std::string out = "dict[" + dictionaryText(movie) + "]\n" + joined(host.log);
    auto add = [&](const std::string& s) { out += s + "\n"; };
    add("frame=" + std::to_string(movie.currentFrame()));
    if (movie.flags() & ScriptThread::kEndReached) add("end");
    if (movie.jpegTables()) add("jpeg=" + std::to_string(movie.jpegTablesLength()));
    char hex[8];
    // Shows the first byte of the id alone. The tag 63 row fills its 16 bytes with 0xAB, so the
    // entry reads "debug=ab".
    std::snprintf(hex, sizeof hex, "%02x", movie.debugId()[0]);
    add(std::string("debug=") + hex);
    if (movie.currentLabel()) add(std::string("label=") + movie.currentLabel());
    if (movie.sceneData()) add("scenes=" + std::to_string(movie.sceneData()->scenes.size()));
    add("invalid=" + std::to_string(host.invalidCount));
    if (auto* f = movie.findEmbeddedFont("Abc", 0, false, false)) add("fontAbc=" + std::to_string(f->id));
    // The true argument sets this lookup apart from the one above; it is the one the tag 91 row
    // needs to find its font.
    if (auto* f = movie.findEmbeddedFont("F4", 0, true, false)) add("font4=" + std::to_string(f->id));
    if (auto* e = movie.findExport("exp")) add("export=" + std::to_string(e->id));
    if (auto* s = movie.soundState()) add("streamfmt=" + std::to_string(s->streamFormat));
    // The set-up tags define their character as 4, and a row's own definition mostly uses 5, so
    // these two ids cover the per-character details. An id that is not in the dictionary is
    // skipped.
    for (uint16_t id : {4, 5}) {
        auto* c = movie.findCharacter(id);
        if (!c) continue;
        // Test the kind before reading kindData, because the part of it that holds meaning depends
        // on the kind.
        if (c->kind == coreplayer::kCharButton && c->kindData.button.soundData)
            add("btnsound=" + std::to_string(c->kindData.button.soundLength));
        if (c->kind == coreplayer::kCharButton && c->kindData.button.cxformData)
            add("btncx=" + std::to_string(c->kindData.button.cxformLength));
        // The count test has to come before the index. The tag 61 row sends 3 bytes as frame 7 of
        // a video with 5 frames and expects them in slot 2, so the frame number wraps round the
        // slots.
        if (c->kind == coreplayer::kCharVideo && c->kindData.video.frameCount > 2 && c->kindData.video.frames[2])
            add("video slot 2=" + std::to_string(c->kindData.video.frameLengths[2]));
        if (c->kind == coreplayer::kCharFont && c->kindData.font.tables && c->kindData.font.tables->hasZones)
            add("zones=" + std::to_string(c->kindData.font.tables->alignZones.size()));
        if ((c->kind == coreplayer::kCharText || c->kind == coreplayer::kCharEditText) && c->kindData.text.renderSettings)
            add("csm=" + std::to_string(c->kindData.text.renderSettingsLength));
        // Grid data sits on the character itself and not in kindData, so no kind test is needed.
        if (c->gridData) add("grid=" + std::to_string(c->gridLength));
    }
    return out;
}

} // namespace

// Each row gets its own movie, host and player, so no state passes from one row to the next and
// rows may be added in any order.
TEST(MovieTagDispatch, EveryTagCodeOfTheTable) {
    // squareShape writes a version 3 shape unless told otherwise, so the set-ups that use this
    // body pair it with tag 32.
    const Bytes shape = squareShape(4, 0xFF000000);
    const Bytes bits = cat(id16(5), Bytes(10, 0xFF));
    // Strings like "5:1:18:" are the start of a dictionaryText entry: id, kind, data length.
    // Leaving off the end leaves that part unchecked. Tag 3 must move the shape from id 4 to
    // 65523, so its row checks for both ids.
    const Row rows[] = {
        // Definition tags.
        {0, {}, {}, {"end", "frame=0"}},
        {2, squareShape(5, 0xFF000000, 100, 1), {}, {"5:0:"}},
        {22, squareShape(5, 0xFF000000, 100, 2), {}, {"5:0:"}},
        {32, squareShape(5, 0xFF000000), {}, {"5:0:"}},
        {83, shape4(5), {}, {"5:0:"}},
        {3, id16(4), {{32, shape}}, {"65523:0:", "!4:0:", "invalid=0"}},
        {6, bits, {}, {"5:1:18:"}},
        {20, bits, {}, {"5:1:"}},
        {21, bits, {}, {"5:1:"}},
        {35, bits, {}, {"5:1:"}},
        {36, bits, {}, {"5:1:"}},
        {90, bits, {}, {"5:1:"}},
        {7, cat(id16(5), w({0})), {}, {"5:2:"}},
        {34, cat(id16(5), w({1, 0, 0})), {}, {"5:2:2:"}},
        {8, w({1, 2, 3, 4}), {}, {"jpeg=4"}},
        {10, defineFont1(5), {}, {"5:3:"}},
        {11, cat(cat(id16(5), rect()), w({0, 0, 0})), {}, {"5:4:"}},
        {33, cat(cat(id16(5), rect()), w({0, 0, 0})), {}, {"5:4:"}},
        {13, fontInfo(4, "Abc", 0, false), {{10, defineFont1(4)}}, {"fontAbc=4"}},
        {62, fontInfo(4, "Abc", 0, true), {{10, defineFont1(4)}}, {"fontAbc=4"}},
        {14, sound(5), {}, {"5:5:4:"}},
        {1022, sound(5), {}, {"5:5:"}},
        {17, cat(id16(4), w({1, 2, 3})), {{7, cat(id16(4), w({0}))}}, {"btnsound=3"}},
        {23, cat(id16(4), w({1, 2})), {{7, cat(id16(4), w({0}))}}, {"btncx=2"}},
        {37, cat(cat(id16(5), rect()), w({0, 0})), {}, {"5:9:"}},
        {39, defineSpriteBody(5, 1, tag(1, {})), {}, {"5:6:"}},
        {46, cat(cat(cat(id16(5), rect()), rect()), w({0, 0, 0, 0})), {}, {"5:7:"}},
        {84, cat(cat(cat(cat(cat(id16(5), rect()), rect()), rect()), rect()), w({0, 0, 0, 0, 0})), {}, {"5:7:"}},
        {48, font2(5, "Abc"), {}, {"5:3:", "fontAbc=5"}},
        {75, font2(5, "Abc"), {}, {"5:3:", "fontAbc=5"}},
        {91, cat(cat(id16(5), w({0x04, 'F', '4', 0})), w({9, 9})), {}, {"5:3:", "font4=5"}},
        {56, exportAssetsBody({{4, "exp"}}), {{32, shape}}, {"export=4"}},
        {56, exportAssetsBody({{4, "exp"}}), {{32, shape}}, {"!export="}, 10, true},
        {57, importAssetsBody("lib.swf", {{7, "a"}}), {}, {"invalid=0"}, 7},
        {60, cat(id16(5), w({5, 0, 16, 0, 16, 0, 0, 2})), {}, {"5:10:"}},
        {61, cat(cat(id16(4), id16(7)), w({1, 2, 3})), {{60, cat(id16(4), w({5, 0, 16, 0, 16, 0, 0, 2}))}},
         {"video slot 2=3"}},
        {63, Bytes(16, 0xAB), {}, {"debug=ab"}},
        {64, cat(id16(0), w({'x', 0})), {}, {"frame=1", "invalid=0"}},
        {65, cat(id16(300), id16(20)), {}, {"limits r300 t20000"}},
        {71, importAssetsBody("lib.swf", {{7, "a"}}, 1), {}, {"invalid=0"}},
        {73, cat(id16(4), w({0x40, 2, 1, 0, 2, 0, 3, 0, 4, 0, 3})), {{75, font2(4, "Z")}}, {"zones=1"}},
        {74, cat(id16(4), Bytes(10, 0)), {{11, cat(cat(id16(4), rect()), w({0, 0, 0}))}}, {"csm=10"}},
        {78, cat(id16(4), rect()), {{32, shape}}, {"grid=5"}},
        {85, cat(cat(id16(4), id16(7)), rect()), {{6, cat(id16(4), Bytes(10, 0xFF))}}, {"place p1 d7 c65524"}},
        {86, sceneAndLabelBody({{0, "A"}, {1, "B"}}, {}), {}, {"scenes=2"}},
        {87, cat(cat(id16(5), w({0, 0, 0, 0})), w({7, 7, 7})), {}, {"5:13:3:"}},
        {93, id16(0), {}, {"frame=1", "invalid=0"}},
        // Control tags.
        {1, {}, {}, {"frame=1"}},
        {4, placeObjectBody(4, 3, Matrix::translate(40, 0)), {{32, shape}}, {"place p1 d3 c4 at40,0"}},
        {5, cat(id16(4), id16(3)), {{32, shape}, {26, place2(3, 4)}}, {"remove p1 d3"}},
        {28, id16(3), {{32, shape}, {26, place2(3, 4)}}, {"remove p1 d3"}},
        {9, ByteWriter().rgb(0xFF123456).take(), {}, {"background 0xff123456"}},
        {12, w({0x07, 0x07, 0}), {}, {"actions l2 n3"}},
        {12, w({0x07, 0x07, 0}), {}, {"!actions"}, 10, true},
        {15, startSoundBody(4, 0x04, 3), {{14, sound(4)}}, {"sound event 4 loops3"}},
        {89, cat(w({'S', 0}), w({0})), {{14, sound(4)}}, {"sound event 4"}, 10, true},
        {18, soundStreamHeadBody(0x0A, 0x3A, 512), {}, {"streamfmt=58"}},
        {45, soundStreamHeadBody(0x0A, 0x36, 512), {}, {"streamfmt=54"}},
        {19, w({1, 2, 3}), {{18, soundStreamHeadBody(0x0A, 0x36, 512)}}, {"stream start fmt54 at0"}},
        {26, place2(3, 4), {{32, shape}}, {"place p1 d3 c4"}},
        {70, cat(cat(ByteWriter().u16(0x0202).u16(3).u16(4).take(), w({})), w({5})), {{32, shape}}, {"place p1 d3 c4"}},
        {43, frameLabelBody("here"), {}, {"label=here"}},
        {59, cat(id16(4), w({0x07, 0})), {{39, defineSpriteBody(4, 1, tag(1, {}))}}, {"actions l0 n2"}},
        {59, cat(id16(4), w({0x07, 0})), {{39, defineSpriteBody(4, 1, tag(1, {}))}}, {"!actions"}, 10, true},
        {66, cat(id16(3), id16(9)), {}, {"tab p1 d3 i9"}},
        {72, w({1, 2, 3}), {}, {"abc  f0 n3", "frame 1"}, 10, true},
        {82, doAbc2Body(1, "lazy", {1, 2}), {}, {"abc lazy f1 n2"}, 10, true},
        {76, symbolClassBody({{0, "Main"}, {4, "Box"}}), {{32, shape}}, {"symbol 0 Main", "symbol 4 Box"}, 10, true},
        // Codes the dispatcher skips.
        {67, w({1}), {}, {"frame=1", "invalid=0"}},
        {68, w({1}), {}, {"frame=1", "invalid=0"}},
        {69, w({0, 0, 0, 0}), {}, {"frame=1", "invalid=0"}},
        {80, w({1}), {}, {"frame=1", "invalid=0"}},
        {81, w({1}), {}, {"frame=1", "invalid=0"}},
        {92, w({1}), {}, {"frame=1", "invalid=0"}},
        {254, w({1}), {}, {"frame=1", "invalid=0"}},
        {1023, w({1, 2, 3}), {}, {"frame=1", "invalid=0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("tag " + std::to_string(row.code) + (row.as3 ? " (script movie)" : ""));
        SwfMovie m(row.version);
        // The file attributes go ahead of the set-up tags, so the player knows the kind of movie
        // before it meets them.
        m.tag(tags::kFileAttributes, fileAttributesBody(row.as3 ? 0x08 : 0));
        for (const auto& [code, body] : row.setup) m.tag(code, body);
        m.showFrame();
        m.tag(row.code, row.body);
        m.showFrame();
        RecordingMovieHost host;
        // The tag 89 row names its sound by the class "S" and not by an id; this entry leads the
        // name to sound 4.
        host.classes["S"] = 4;
        ScriptPlayer movie(&host);
        feed(movie, m.build(), 0);
        // Loading has already run frame 0. Clearing the log keeps its requests, such as a set-up's
        // placement, from satisfying a row. The count of invalid reports is separate and still
        // covers the load.
        host.log.clear();
        // Runs frame 1, which holds the row's tag. For tag 0 the movie ends before that frame is
        // complete, so its row expects "frame=0" together with "end".
        movie.advanceFrame();
        const std::string print = fingerprint(movie, host);
        for (const std::string& e : row.expect) {
            // The mark is cut off before the search. EXPECT lets the remaining strings and rows
            // run after a failure, and the message prints the whole text.
            if (e[0] == '!')
                EXPECT_EQ(print.find(e.substr(1)), std::string::npos) << e << "\n" << print;
            else
                EXPECT_NE(print.find(e), std::string::npos) << e << "\n" << print;
        }
    }
}
