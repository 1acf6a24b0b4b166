// What an application bundle hands the runtime at start, damaged: the
// application descriptor (as the packer reads it), an extension's
// descriptor and an extension's library movie (plain, zlib- or LZMA-packed).
// Byte 0 picks the reader and whether the rest replaces a seed or edits it
// (pairs of position and value); each either reads or reports why not,
// never crashing, hanging or growing without bound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/BundlePacker.h"
#include "platform/host/Extensions.h"
#include "platform/host/InfoPlist.h"
#include "platform/qel/app/QELRuntime.h"

namespace {

const char kApplication[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"http://ns.vexli.com/qel/application/3.4\">"
    "<id>a.b</id><versionNumber>1.0</versionNumber><initialWindow><content>m.swf</content><renderMode>gpu</renderMode>"
    "</initialWindow><extensions><extensionID>x.y</extensionID></extensions><supportedProfiles>mobileDevice"
    "</supportedProfiles><iPhone><InfoAdditions><![CDATA[<key>UIStatusBarHidden</key><true/>]]></InfoAdditions>"
    "</iPhone></application>";
const char kExtension[] =
    "<extension xmlns=\"http://ns.vexli.com/qel/extension/3.4\"><id>x.y</id><versionNumber>1</versionNumber>"
    "<platforms><platform name=\"iPhone-ARM\"><applicationDeployment><nativeLibrary>libx.so</nativeLibrary>"
    "<initializer>I</initializer><finalizer>F</finalizer></applicationDeployment></platform>"
    "<platform name=\"default\"><deviceDeployment/></platform></platforms></extension>";

// A plain movie: an empty frame rectangle, rate and count, a DoABC2 block
// named "lib" and a DoABC block, then the end tag.
std::vector<uint8_t> movieSeed() {
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    auto tag = [&](uint16_t code, const std::vector<uint8_t>& data) {
        uint16_t head = uint16_t(code << 6 | 0x3f);
        body.push_back(uint8_t(head));
        body.push_back(uint8_t(head >> 8));
        uint32_t n = uint32_t(data.size());
        for (int i = 0; i < 4; i++) body.push_back(uint8_t(n >> (8 * i)));
        body.insert(body.end(), data.begin(), data.end());
    };
    tag(82, {1, 0, 0, 0, 'l', 'i', 'b', 0, 0x10, 0x00, 0x2e, 0x00});
    tag(72, {0x10, 0x00, 0x2e, 0x00});
    body.push_back(0);
    body.push_back(0);
    std::vector<uint8_t> file = {'F', 'W', 'S', 13};
    uint32_t length = uint32_t(body.size() + 8);
    for (int i = 0; i < 4; i++) file.push_back(uint8_t(length >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> input;
    const int reader = mode % 3;
    if (mode & 0x80) {
        input.assign(data + 1, data + size);
    } else {
        if (reader == 0) input.assign(kApplication, kApplication + sizeof kApplication - 1);
        else if (reader == 1) input.assign(kExtension, kExtension + sizeof kExtension - 1);
        else input = movieSeed();
        // Pairs of (position, value) edit the seed; a position past the end
        // cuts it there.
        for (size_t i = 1; i + 1 < size; i += 2) {
            size_t at = data[i] * input.size() / 256;
            if (data[i + 1] == 0xff && (mode & 0x40)) input.resize(at);
            else if (at < input.size()) input[at] = data[i + 1];
        }
    }
    if (reader == 0) {
        qelhost::InfoPlist info;
        std::string content, error;
        qelhost::infoForDescriptor(std::string(input.begin(), input.end()), info, content, error);
    } else if (reader == 1) {
        if (auto d = qelhost::CTExtensionDescriptor::parse(std::string(input.begin(), input.end())))
            for (const auto& p : d->platformInfoArray) (void)p.nativeLibrary.size();
    } else {
        std::vector<qelapp::LibraryScriptBlock> blocks;
        std::string why;
        qelapp::libraryScriptBlocks(input, blocks, why);
    }
    return 0;
}
