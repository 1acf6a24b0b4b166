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
        {"ScriptSounds", [](Movie& m) {
             // A tenth of a second of the sawtooth, bound to LibSaw.
             std::vector<int16_t> saw = soundfamily::stereoSaw();
             saw.resize(4410 * 2);
             for (size_t i = 2205 * 2; i < saw.size(); ++i) saw[i] = saw[i - 2205 * 2];
             m.tag(movietags::kDefineSound, defineSoundBody(1, 0x3F, 4410, soundfamily::bytesOf(saw)));
             m.script({{1, "LibSaw"}});
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
    });
}
