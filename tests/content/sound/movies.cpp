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
        {"StreamSound", [](Movie& m) {
             // 25 frames a second, so that a block is a whole number of frames.
             m.swf = SwfMovie(13, 11000, 8000, 25 << 8);
             m.swf.tag(69, fileAttributesBody(0x08));
             m.script();
             m.tag(movietags::kSoundStreamHead2, soundStreamHeadBody(0x3F, 0x3F, soundfamily::kStreamBlockFrames));
             const std::vector<int16_t> saw = soundfamily::streamSaw();
             for (int b = 0; b < soundfamily::kStreamBlocks; ++b) {
                 std::vector<int16_t> block(saw.begin() + long(b) * soundfamily::kStreamBlockFrames * 2,
                                            saw.begin() + long(b + 1) * soundfamily::kStreamBlockFrames * 2);
                 m.tag(movietags::kSoundStreamBlock, soundfamily::bytesOf(block));
                 m.showFrame();
             }
             // Frames without blocks, so that the last block is heard whole
             // before the timeline stops.
             for (int f = 0; f < 5; ++f) m.showFrame();
             return m.swf.build();
         }},
        {"StreamPacing", [](Movie& m) {
             // 30 frames a second, but a block of sound lasts 40 ms: the
             // stream's pace (25 a second) holds the frames back.
             m.swf = SwfMovie(13, 11000, 8000, 30 << 8);
             m.swf.tag(69, fileAttributesBody(0x08));
             m.script();
             m.tag(movietags::kSoundStreamHead2, soundStreamHeadBody(0x34, 0x34, soundfamily::kPacedBlockFrames));
             for (int b = 0; b < soundfamily::kPacedBlocks; ++b) {
                 m.tag(movietags::kSoundStreamBlock,
                       std::vector<uint8_t>(soundfamily::kPacedBlockFrames, soundfamily::pacedMark(b)));
                 m.showFrame();
             }
             return m.swf.build();
         }},
    });
}
