// The sound family's movies: sound characters and the timeline tags that
// play them.
#include "tests/content/ContentMovie.h"
#include "tests/content/sound/Signals.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"EventSounds", [](Movie& m) {
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 2205, soundfamily::bytesOf(soundfamily::stereoSaw())));
             m.tag(movietags::kDefineSound, defineSoundBody(2, 0x34, 1000, soundfamily::narrowRamp()));
             m.script();
             // Three loops of the first, one play of the second.
             m.tag(movietags::kStartSound, startSoundBody(1, 0x04, 3));
             m.tag(movietags::kStartSound, startSoundBody(2));
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
    });
}
