// The imports family's movies: the test movie itself is the script-VM
// document; the legacy libraries and the movies that import from them lie
// beside it as files, loaded by URL.
//
// Every importer is a 100 x 100 stage whose frame imports a name and places
// the imported id at the origin, then places a marker of its own, a 4 x 4
// green square at (60, 0), after the import tag: a movie whose import was
// resolved shows both (64 x 20), one that went on without the assets shows
// the marker alone (4 x 4), one still waiting shows nothing.
#include "tests/content/ContentMovie.h"

#include <string>

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

using Names = std::vector<std::pair<uint16_t, std::string>>;

Bytes square(uint16_t id, uint32_t argb, int32_t sizeTwips) {
    ShapeWriter shape(1);
    const int fill = shape.addFill(FillStyle::solid(argb));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(sizeTwips, 0).lineTo(0, sizeTwips).lineTo(-sizeTwips, 0).lineTo(0, -sizeTwips).endShape();
    return defineShapeBody(id, {0, sizeTwips, 0, sizeTwips}, shape);
}

Bytes placeAt(uint16_t depth, uint16_t id, int32_t x) {
    static thread_local Matrix m;
    m = Matrix::translate(x, 0);
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = &m;
    return tag(tags::kPlaceObject2, placeObject2Body(p));
}

// The library: a red 20 x 20 square exported as "box", a blue one as "dot".
Bytes library() {
    SwfMovie m(8, 2000, 2000, 12 << 8);
    m.tag(2, square(1, 0xFFFF0000u, 400));
    m.tag(2, square(2, 0xFF0000FFu, 200));
    m.tag(movietags::kExportAssets, exportAssetsBody({{1, "box"}, {2, "dot"}}));
    m.showFrame();
    return m.build();
}

// An importer of `version`: the import tag (ImportAssets2 with its first
// reserved byte, or ImportAssets when reserved < 0), then the placements.
// `attributes` >= 0 adds a FileAttributes tag (0x08: a script-VM movie).
// `ownFirst` non-zero defines a 20 x 20 square of that colour as id 1
// before the import tag.
Bytes importer(int version, const std::string& url, const Names& names, int reserved, int attributes = -1,
               uint32_t ownFirst = 0) {
    SwfMovie m(version, 2000, 2000, 12 << 8);
    if (attributes >= 0)
        m.tag(69, fileAttributesBody(uint32_t(attributes)));
    if (ownFirst)
        m.tag(2, square(1, ownFirst, 400));
    m.tag(reserved < 0 ? movietags::kImportAssets : movietags::kImportAssets2, importAssetsBody(url, names, reserved));
    m.tag(2, square(9, 0xFF00FF00u, 80));
    for (const auto& [id, name] : names)
        m.raw(placeAt(uint16_t(id), id, 0));
    m.raw(placeAt(50, 9, 1200));
    m.showFrame();
    return m.build();
}

// A library that re-exports what it imports: a movie importing from it
// finds the names of the movie it imported from.
// It imports from a copy of the library no other movie loads (so it waits
// for it), and exports a blue 10 x 10 square of its own as "own", defined
// after its import tag.
Bytes middle() {
    SwfMovie m(8, 2000, 2000, 12 << 8);
    m.tag(movietags::kImportAssets2, importAssetsBody("lib-of-middle.swf", {{7, "box"}}, 1));
    m.tag(2, square(8, 0xFF0000FFu, 200));
    m.tag(movietags::kExportAssets, exportAssetsBody({{8, "own"}}));
    m.showFrame();
    return m.build();
}

// A library whose name "a" is exported twice: first for a red 20 x 20
// square (id 3), then, in a second tag, for a blue 10 x 10 one (id 4); and
// "ghost" names an id it never defines.
Bytes reExportingLibrary() {
    SwfMovie m(8, 2000, 2000, 12 << 8);
    m.tag(2, square(3, 0xFFFF0000u, 400));
    m.tag(2, square(4, 0xFF0000FFu, 200));
    m.tag(movietags::kExportAssets, exportAssetsBody({{3, "a"}, {5, "ghost"}}));
    m.tag(movietags::kExportAssets, exportAssetsBody({{4, "a"}}));
    m.showFrame();
    return m.build();
}

// A SWF 5 movie that imports "box" from the library: its imported names
// are not its own exports, and its lookups do not search its sources.
Bytes middleOfVersion5() {
    SwfMovie m(5, 2000, 2000, 12 << 8);
    m.tag(movietags::kImportAssets, importAssetsBody("lib.swf", {{7, "box"}}, -1));
    m.showFrame();
    return m.build();
}

// Two import tags in one frame, from two libraries: "box" as id 1 from the
// library, "a" (the blue 10 x 10 square) as id 2 from the one exporting it
// twice, placed above it.
Bytes twoImports() {
    SwfMovie m(8, 2000, 2000, 12 << 8);
    m.tag(movietags::kImportAssets2, importAssetsBody("lib.swf", {{1, "box"}}, 1));
    m.tag(movietags::kImportAssets2, importAssetsBody("lib-exports-twice.swf", {{2, "a"}}, 1));
    m.tag(2, square(9, 0xFF00FF00u, 80));
    m.raw(placeAt(1, 1, 0));
    m.raw(placeAt(2, 2, 0));
    m.raw(placeAt(50, 9, 1200));
    m.showFrame();
    return m.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"ScriptImportsLegacy", [](Movie& m) {
             m.script();
             m.showFrame();
             m.tag(movietags::kImportAssets2, importAssetsBody("legacy-lib.swf", {{1, "box"}}, 1));
             m.showFrame();
             m.showFrame();
             m.writeBeside("legacy-lib.swf", library());
             return m.swf.build();
         }},
        {"LegacyTimeline", [](Movie& m) {
             m.script();
             m.showFrame();
             // Three frames: each adds a 4 x 4 square 20 pixels further right.
             SwfMovie legacy(8, 2000, 2000, 12 << 8);
             legacy.tag(2, square(1, 0xFF00FF00u, 80));
             for (uint16_t f = 0; f < 3; ++f) {
                 legacy.raw(placeAt(uint16_t(f + 1), 1, f * 400));
                 legacy.showFrame();
             }
             m.writeBeside("three-frames.swf", legacy.build());
             return m.swf.build();
         }},
        {"ScriptImports", [](Movie& m) {
             m.tag(movietags::kImportAssets2, importAssetsBody("script-lib.swf", {{1, "box"}}, 1));
             m.script();
             m.showFrame();
             // The library: the same block, its document class another.
             SwfMovie lib(13);
             lib.tag(69, fileAttributesBody(0x08));
             lib.tag(movietags::kDoABC2, doAbc2Body(0, "library", m.abc));
             lib.tag(movietags::kSymbolClass, symbolClassBody({{0, "ScriptLibrary"}}));
             lib.tag(2, square(1, 0xFFFF0000u, 400));
             lib.showFrame();
             m.writeBeside("script-lib.swf", lib.build());
             return m.swf.build();
         }},
        {"LegacyImports", [](Movie& m) {
             m.script();
             m.showFrame();
             m.writeBeside("lib.swf", library());
             m.writeBeside("lib-unloaded.swf", library());
             m.writeBeside("lib-of-middle.swf", library());
             m.writeBeside("middle.swf", middle());
             m.writeBeside("imports-box.swf", importer(8, "lib.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-two.swf", importer(8, "lib.swf", {{1, "BOX"}, {2, "nothing"}}, 1));
             m.writeBeside("imports-dot-loaded.swf", importer(8, "LIB.swf", {{1, "dot"}}, 0));
             m.writeBeside("imports-unloaded.swf", importer(8, "lib-unloaded.swf", {{1, "box"}}, 0));
             m.writeBeside("imports-missing-file.swf", importer(8, "no-such-lib.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-refused-scheme.swf", importer(8, "mhtml:lib.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-old-tag-7.swf", importer(7, "lib.swf", {{1, "box"}}, -1));
             m.writeBeside("imports-old-tag-8.swf", importer(8, "lib.swf", {{1, "box"}}, -1));
             m.writeBeside("imports-through-middle.swf", importer(8, "middle.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-middle-own.swf", importer(8, "middle.swf", {{1, "own"}}, 1));
             m.writeBeside("imports-into-script-movie.swf", importer(10, "lib.swf", {{1, "box"}}, 1, 0x08));
             m.writeBeside("lib-exports-twice.swf", reExportingLibrary());
             m.writeBeside("middle-5.swf", middleOfVersion5());
             m.writeBeside("imports-export-replaced.swf",
                           importer(8, "lib-exports-twice.swf", {{1, "a"}, {2, "ghost"}}, 1));
             m.writeBeside("imports-assets2-swf7.swf", importer(7, "lib.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-swf5.swf", importer(5, "lib.swf", {{1, "box"}}, -1));
             m.writeBeside("imports-through-middle-5.swf", importer(8, "middle-5.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-own-id.swf", importer(8, "lib.swf", {{1, "box"}}, 1, -1, 0xFF00FF00u));
             m.writeBeside("imports-two-libraries.swf", twoImports());
             m.writeBeside("imports-self.swf", importer(8, "imports-self.swf", {{1, "box"}}, 1));
             // Served over HTTP (ServedImports): the port of the library on
             // another domain is put in when the test runs.
             m.writeBeside("imports-other-domain-template.swf",
                           importer(8, "http://localhost:PPPPP/lib.swf", {{1, "box"}}, 1));
             m.writeBeside("imports-blocked-port.swf", importer(8, "http://127.0.0.1:21/lib.swf", {{1, "box"}}, 1));
             return m.swf.build();
         }},
    });
}
