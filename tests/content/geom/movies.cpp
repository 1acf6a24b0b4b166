// The movies of the geom family that carry other movies: the test's own
// block again as child movies of older and newer versions.
#include "tests/content/ContentMovie.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// A movie of the given version whose document class is `document`, with the
// block given.
Bytes childMovie(int version, const Bytes& abc, const std::string& document) {
    Movie child(version, abc, document);
    child.script();
    child.showFrame();
    return child.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"Geom3DVersions", [](Movie& m) {
             // Binary 20: the block as a SWF 10 movie, 21: as a SWF 15 one,
             // both with the child class as their document.
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(20, childMovie(10, m.abc, "Geom3DChild")));
             m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(21, childMovie(15, m.abc, "Geom3DChild")));
             m.script({{20, "Child10"}, {21, "Child15"}});
             m.showFrame();
             return m.swf.build();
         }},
    });
}
