// Hostile ".sol" data sections through the walk that tells their layout
// apart (one coder for the section, or one per property): every input, AMF0
// and AMF3, ends with an answer, without a crash or a hang.
#include "FuzzSplice.h"
#include "api/media/SharedObjectSection.h"

#include <cstdint>
#include <vector>

namespace {

// AMF3 properties written with a coder each: an array with a repeated
// string, two objects of one shape and an object that refers to itself.
const uint8_t kSample[] = {0x03, 'a',  0x09, 0x05, 0x01, 0x06, 0x03, 'x',  0x06, 0x00, 0x00, 0x03, 'b',
                           0x09, 0x05, 0x01, 0x0a, 0x0b, 0x01, 0x03, 'n',  0x04, 0x01, 0x01, 0x0a, 0x01,
                           0x00, 0x04, 0x02, 0x01, 0x00, 0x03, 'c',  0x0a, 0x0b, 0x01, 0x05, 'm',  'e',
                           0x0a, 0x00, 0x01, 0x00, 0x11, 0x00, 0x01, 0x0d, 0x05, 0x00, 0, 0, 0, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> spliced;
    qelfuzz::spliceSample(data, size, kSample, sizeof kSample, spliced);
    for (bool amf3 : {true, false}) {
        coreplayer::SectionLayout layout = coreplayer::sharedObjectSectionLayout(data, size, amf3);
        qelfuzz::checkAt(layout == coreplayer::SectionLayout::kOneCoder ||
                             layout == coreplayer::SectionLayout::kPerProperty,
                         __LINE__);
    }
    return 0;
}
