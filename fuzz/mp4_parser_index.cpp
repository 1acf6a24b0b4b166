// MP4 boxes, the sample index, the script data and the packaging of every
// record, on arbitrary bytes behind a real file-type box, then the same
// file played by the stream engine: no crash, no hang, records only inside
// what the tables allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/Mp4Reader.h"
#include "media/NetStreamEngine.h"

using namespace qelmedia;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::vector<uint8_t> file = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
    file.insert(file.end(), data, data + size);
    // The XMP scanner over the file as it arrives, then whole.
    Mp4XmpScanner xmp;
    for (size_t have = 0; !xmp.done && have <= file.size(); have += 97)
        xmp.scan(file.data(), have, -1);
    xmp.scan(file.data(), file.size(), int64_t(file.size()));
    if (!xmp.done || xmp.xmp.size() > file.size()) std::abort();
    if (xmp.found && buildMp4XmpData(xmp.xmp).empty()) std::abort();
    Mp4Parser p;
    // Once as a download in progress, once as the whole file.
    for (int64_t known : {int64_t(-1), int64_t(file.size())}) {
        if (p.parse(file.data(), file.size(), known) != Mp4Parser::Result::kOk)
            continue;
        const std::vector<Mp4SampleRecord> records = buildMp4Index(p);
        if (records.size() > size_t(p.totalSamples) + 1) std::abort();
        const std::vector<uint8_t> meta = buildMp4MetaData(p, true);
        if (meta.empty()) std::abort();
        FlvTag tag;
        for (const Mp4SampleRecord& r : records) {
            if (r.size && (r.offset < 0 || uint64_t(r.offset) + r.size > file.size()))
                continue;
            packageMp4Record(p, r, file.data() + (r.size ? r.offset : 0), tag, true);
        }
        findMp4SeekRecord(records, records.empty() ? 0 : records.back().time / 2, true);
    }
    // The same file played by the stream engine in pieces, with seeks.
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.play(id, coreplayer::NetStreamService::kPlayFile);
    std::vector<coreplayer::NetStreamReport> out, now;
    double clock = 0;
    for (size_t at = 0; at < file.size();) {
        const size_t n = std::min<size_t>(file.size() - at, 1 + file[at] * 31);
        engine.feed(id, file.data() + at, n, double(file.size()));
        at += n;
        if (file[at % file.size()] % 5 == 0) engine.seek(id, double(file[at % file.size()]) * 20, now);
        engine.tick(id, clock += 33, out);
        out.clear();
    }
    engine.end(id, false);
    for (int i = 0; i < 20; i++) {
        engine.tick(id, clock += 100, out);
        out.clear();
    }
    engine.destroy(id);
    return 0;
}
