// The byte stores of a file play and the loader a download goes into: the
// same bytes and the same tags whether the download is held in memory, in a
// temporary cache file or read from the file itself, whatever the pieces it
// arrives in; a cache file that cannot be made falls back to memory, and a
// write that fails stops the store.
#include "media/ByteSource.h"
#include "media/FlvReader.h"
#include "media/MediaFileLoader.h"
#include "media/Mp4Reader.h"
#include "media/NetStreamEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qelmedia;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes load(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            b.insert(b.end(), buf, buf + n);
        std::fclose(f);
    }
    return b;
}

struct ScratchDir {
    std::string path;
    ScratchDir() {
        char name[] = "/tmp/qel-loader-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchDir() {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    size_t entries() const {
        size_t n = 0;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            closedir(d);
        }
        return n;
    }
};

// FLV files made by ffmpeg (skipped without it): sound and pictures, sound
// only.
const std::vector<Bytes>& ffmpegFlvs() {
    static std::vector<Bytes> files = [] {
        std::vector<Bytes> out;
        ScratchDir dir;
        const char* commands[] = {
            "-f lavfi -i sine=f=440:d=3 -f lavfi -i testsrc=s=160x120:r=15:d=3 -c:a libmp3lame -ar 44100 -c:v flv "
            "-g 15",
            "-f lavfi -i sine=f=300:d=2 -ac 2 -c:a libmp3lame -ar 22050",
        };
        int i = 0;
        for (const char* args : commands) {
            const std::string file = dir.path + "/" + std::to_string(i++) + ".flv";
            const std::string cmd = "ffmpeg -v error -y " + std::string(args) + " " + file + " 2>/dev/null";
            if (std::system(cmd.c_str()) == 0)
                out.push_back(load(file));
        }
        return out;
    }();
    return files;
}

// The tags of an FLV file as a reader of the loader sees them while the
// file arrives in pieces: (type, time, body) of each whole tag in order.
struct TagLog {
    std::vector<std::string> tags;
    size_t pos = 0;
    bool header = false;
    void take(MediaFileLoader& l) {
        const int64_t have = l.available();
        Bytes b;
        if (!header) {
            if (have < 9)
                return;
            b.resize(9);
            ASSERT_TRUE(l.readAt(0, b.data(), 9));
            FlvHeader h;
            ASSERT_EQ(readFlvHeader(b.data(), 9, h), FlvRead::kOk);
            pos = h.dataOffset + 4;
            header = true;
        }
        for (;;) {
            if (int64_t(pos + 11) > have)
                return;
            b.resize(11);
            ASSERT_TRUE(l.readAt(int64_t(pos), b.data(), 11));
            const size_t body = size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
            if (int64_t(pos + 11 + body) > have)
                return;
            b.resize(11 + body);
            ASSERT_TRUE(l.readAt(int64_t(pos), b.data(), b.size()));
            FlvTag t;
            size_t size = 0;
            ASSERT_EQ(readFlvTag(b.data(), b.size(), t, size), FlvRead::kOk);
            tags.push_back(std::to_string(t.type) + "@" + std::to_string(t.timestamp) + ":" +
                           std::string(t.data.begin(), t.data.end()));
            pos += size;
        }
    }
};

// Feeds f in pieces of random sizes (up to `most`), reading tags after each.
std::vector<std::string> feedAndRead(MediaFileLoader& l, const Bytes& f, unsigned seed, size_t most) {
    std::mt19937 rng(seed);
    TagLog log;
    for (size_t at = 0; at < f.size();) {
        const size_t n = std::min(f.size() - at, size_t(rng() % most) + 1);
        EXPECT_TRUE(l.onStreamData(f.data() + at, n, rng() % 2 ? int64_t(f.size()) : -1));
        at += n;
        log.take(l);
    }
    EXPECT_TRUE(l.onStreamEnd());
    log.take(l);
    return log.tags;
}

} // namespace

TEST(ByteSource, MemoryChunksSeekReadWrite) {
    MemoryByteSource m;
    ASSERT_FALSE(m.isOpen());
    ASSERT_TRUE(m.open());
    // Across chunk boundaries.
    Bytes data(MemoryByteSource::kChunkSize * 2 + 1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7 + (i >> 11));
    ASSERT_TRUE(m.write(data.data(), int64_t(data.size())));
    int64_t size = 0, at = 0;
    ASSERT_TRUE(m.size(size));
    EXPECT_EQ(size, int64_t(data.size()));
    struct {
        int64_t offset;
        int whence;
        int64_t want;
    } seeks[] = {
        {10, ByteSource::kFromStart, 10},
        {5, ByteSource::kFromCurrent, 15},
        {-100, ByteSource::kFromEnd, size - 100},
        {100, ByteSource::kFromEnd, size},        // not past the end
        {1 << 30, ByteSource::kFromStart, size},  // limited to the size
        {7, 9, size},                             // another whence keeps the place
        {MemoryByteSource::kChunkSize - 3, ByteSource::kFromStart, MemoryByteSource::kChunkSize - 3},
    };
    for (const auto& s : seeks) {
        ASSERT_TRUE(m.seek(s.offset, s.whence, &at));
        EXPECT_EQ(at, s.want) << s.offset << " " << s.whence;
    }
    Bytes got(10);
    int64_t n = 0;
    ASSERT_TRUE(m.read(got.data(), 10, &n));
    EXPECT_EQ(n, 10);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + MemoryByteSource::kChunkSize - 3));
    // Reads stop at the end; a read of nothing succeeds.
    m.seek(-4, ByteSource::kFromEnd);
    ASSERT_TRUE(m.read(got.data(), 10, &n));
    EXPECT_EQ(n, 4);
    ASSERT_TRUE(m.read(got.data(), 0, &n));
    EXPECT_EQ(n, 0);
    // A write in the middle ends the source there.
    m.seek(100, ByteSource::kFromStart);
    ASSERT_TRUE(m.write("ab", 2));
    ASSERT_TRUE(m.size(size));
    EXPECT_EQ(size, 102);
}

// The reader keeps its place while the writer appends at the end.
TEST(ByteSource, ReaderPositionSurvivesAppends) {
    MemoryByteSource m;
    m.open();
    m.write("0123456789", 10);
    m.seek(0, ByteSource::kFromStart);
    char c[3] = {};
    m.lock(true);
    m.read(c, 3, nullptr);
    m.unlock(true);
    EXPECT_EQ(m.savedPosition(), 3);
    m.lock(false);
    m.seek(0, ByteSource::kFromEnd);
    m.write("abc", 3);
    m.unlock(false);
    m.lock(true);
    m.read(c, 3, nullptr);
    m.unlock(true);
    EXPECT_EQ(std::string(c, 3), "345");
}

TEST(ByteSource, CacheFiles) {
    ScratchDir dir;
    CacheFileByteSource cache([&] { return createTemporaryFile(dir.path); });
    ASSERT_TRUE(cache.open());
    // The scratch file has no name in the folder.
    EXPECT_EQ(dir.entries(), 0u);
    ASSERT_TRUE(cache.write("hello world", 11));
    int64_t size = 0, n = 0;
    ASSERT_TRUE(cache.size(size));
    EXPECT_EQ(size, 11);
    char got[5] = {};
    ASSERT_TRUE(cache.seek(6, ByteSource::kFromStart));
    ASSERT_TRUE(cache.read(got, 5, &n));
    EXPECT_EQ(std::string(got, 5), "world");
    // reopen starts an empty file.
    ASSERT_TRUE(cache.reopen());
    ASSERT_TRUE(cache.size(size));
    EXPECT_EQ(size, 0);
    // No scratch file: the source does not open, and every operation fails.
    CacheFileByteSource none([] { return std::unique_ptr<FileObject>(); });
    EXPECT_FALSE(none.open());
    EXPECT_FALSE(none.isOpen());
    EXPECT_FALSE(none.write("x", 1));
    EXPECT_FALSE(none.seek(0, ByteSource::kFromEnd));
    EXPECT_TRUE(none.reopen());
    // A folder that cannot be written gives none.
    chmod(dir.path.c_str(), 0500);
    if (geteuid() != 0) {
        EXPECT_EQ(createTemporaryFile(dir.path), nullptr);
    }
    chmod(dir.path.c_str(), 0700);
}

// Differential: the tags of each file are the same through memory and
// through the cache file (while it is written and once it is), whatever
// pieces it arrives in; the cache file holds the file's bytes.
TEST(MediaFileLoader, SameTagsFromEveryStore) {
    const auto& files = ffmpegFlvs();
    if (files.empty())
        GTEST_SKIP() << "ffmpeg is needed";
    ScratchDir dir;
    for (const Bytes& f : files) {
        MediaFileLoader whole(false);
        const std::vector<std::string> reference = feedAndRead(whole, f, 1, f.size());
        ASSERT_GT(reference.size(), 20u);
        for (unsigned seed = 1; seed <= 3; seed++) {
            MediaFileLoader memory(false);
            EXPECT_EQ(feedAndRead(memory, f, seed, 5000), reference);
            EXPECT_FALSE(memory.queuedWrites());
            MediaFileLoader cache(true, [&] { return createTemporaryFile(dir.path); });
            EXPECT_EQ(feedAndRead(cache, f, seed, 5000), reference);
            EXPECT_TRUE(cache.queuedWrites());
            // Once written, the same again from the file.
            cache.drain();
            EXPECT_EQ(cache.pendingBytes(), 0);
            TagLog again;
            again.take(cache);
            EXPECT_EQ(again.tags, reference);
        }
        // The cache file holds the file as it was.
        MediaFileLoader stored(true, [&] { return createTemporaryFile(dir.path); });
        ASSERT_TRUE(stored.onStreamData(f.data(), f.size(), int64_t(f.size())));
        stored.drain();
        Bytes back(f.size());
        ASSERT_TRUE(stored.readAt(0, back.data(), back.size()));
        EXPECT_EQ(back, f);
    }
}

// Without a scratch file the download is kept in memory and reads the same.
TEST(MediaFileLoader, NoScratchFileKeepsMemory) {
    const auto& files = ffmpegFlvs();
    if (files.empty())
        GTEST_SKIP() << "ffmpeg is needed";
    ScratchDir dir;
    // A folder that is not there (one that cannot be written does the same
    // for anyone but root).
    const std::string missing = dir.path + "/missing";
    EXPECT_EQ(createTemporaryFile(missing), nullptr);
    MediaFileLoader reference(false), fallback(true, [&] { return createTemporaryFile(missing); });
    EXPECT_EQ(feedAndRead(fallback, files[0], 7, 3000), feedAndRead(reference, files[0], 7, 3000));
    EXPECT_FALSE(fallback.queuedWrites());
    EXPECT_EQ(fallback.fileSize(), int64_t(files[0].size()));
}

// What waits for the cache file is bounded: a piece that big, or one coming
// while that much waits, goes straight to the file after the queue.
TEST(MediaFileLoader, PendingBytesAreBounded) {
    ScratchDir dir;
    MediaFileLoader l(true, [&] { return createTemporaryFile(dir.path); });
    EXPECT_EQ(l.pendingBytes(), 0);
    EXPECT_EQ(l.fileSize(), -1);
    Bytes piece(1 << 20);
    for (size_t i = 0; i < piece.size(); i++)
        piece[i] = uint8_t(i ^ (i >> 9));
    Bytes big(size_t(MediaFileLoader::kMaxPending));
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = uint8_t(i >> 12);
    int64_t total = 0;
    for (int i = 0; i < 8; i++) {
        ASSERT_TRUE(l.onStreamData(piece.data(), piece.size(), -1));
        total += int64_t(piece.size());
        EXPECT_LE(l.pendingBytes(), MediaFileLoader::kMaxPending);
    }
    ASSERT_TRUE(l.onStreamData(big.data(), big.size(), -1));
    // The big piece was written at once, after the queue.
    EXPECT_EQ(l.pendingBytes(), 0);
    total += int64_t(big.size());
    ASSERT_TRUE(l.onStreamData(piece.data(), 100, -1));
    total += 100;
    EXPECT_EQ(l.available(), total);
    Bytes got(4096);
    ASSERT_TRUE(l.readAt(8 << 20, got.data(), got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin()));
    ASSERT_TRUE(l.readAt(total - 100, got.data(), 100));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, piece.begin()));
    // Not yet arrived.
    EXPECT_FALSE(l.readAt(total - 10, got.data(), 11));
    EXPECT_FALSE(l.downloadComplete());
    ASSERT_TRUE(l.onStreamEnd());
    EXPECT_TRUE(l.downloadComplete());
    EXPECT_EQ(l.fileSize(), total);
}

// A download that ends before any data has no store; one whose writes fail
// stops taking data and reads nothing more.
TEST(MediaFileLoader, EmptyDownloadAndFailedWrites) {
    MediaFileLoader empty;
    EXPECT_FALSE(empty.onStreamEnd());
    EXPECT_FALSE(empty.hasSource());

    ScratchDir dir;
    const std::string path = dir.path + "/readonly";
    close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    MediaFileLoader broken(true, [&] { return std::make_unique<FileObject>(open(path.c_str(), O_RDONLY)); });
    const Bytes piece(1000, 7);
    EXPECT_TRUE(broken.onStreamData(piece.data(), piece.size(), -1));
    broken.drain();
    EXPECT_TRUE(broken.failed());
    EXPECT_FALSE(broken.onStreamData(piece.data(), piece.size(), -1));
    uint8_t b = 0;
    EXPECT_FALSE(broken.readAt(0, &b, 1));
}

// MP4 files of another writer: the parse through a reader of the loader
// gives the same tracks, index and samples as the parse of the whole file.
TEST(MediaFileLoader, Mp4ThroughTheLoader) {
    ScratchDir dir;
    for (const char* name : {"seed.mov", "seed.mp4", "seedavc.mp4"}) {
        const Bytes f = load(std::string(QEL_SOURCE_DIR "/tests/media/mp4/") + name);
        ASSERT_FALSE(f.empty()) << name;
        Mp4Parser whole;
        ASSERT_EQ(whole.parse(f.data(), f.size(), int64_t(f.size())), Mp4Parser::Result::kOk) << name;
        const std::vector<Mp4SampleRecord> want = buildMp4Index(whole);
        MediaFileLoader l(true, [&] { return createTemporaryFile(dir.path); });
        const Mp4ReadAt read = [&](int64_t pos, uint8_t* out, size_t n) { return l.readAt(pos, out, n); };
        Mp4Parser p;
        // Part of the file: the same answer as for the same bytes in memory.
        for (size_t at = 0; at < f.size(); at += 4000) {
            const size_t n = std::min<size_t>(4000, f.size() - at);
            l.onStreamData(f.data() + at, n, -1);
            Mp4Parser part;
            EXPECT_EQ(p.parse(read, l.available(), -1), part.parse(f.data(), size_t(l.available()), -1)) << name;
        }
        ASSERT_EQ(p.parse(read, l.available(), int64_t(f.size())), Mp4Parser::Result::kOk);
        const std::vector<Mp4SampleRecord> got = buildMp4Index(p);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].offset, want[i].offset);
            EXPECT_EQ(got[i].time, want[i].time);
            EXPECT_EQ(got[i].size, want[i].size);
            EXPECT_EQ(got[i].type, want[i].type);
            Bytes bytes(got[i].size);
            ASSERT_TRUE(l.readAt(got[i].offset, bytes.data(), bytes.size()));
            FlvTag a, b;
            const bool pa = packageMp4Record(p, got[i], bytes.data(), a, true);
            const bool pb = packageMp4Record(whole, want[i], f.data() + want[i].offset, b, true);
            EXPECT_EQ(pa, pb);
            EXPECT_EQ(a.data, b.data) << name << " record " << i;
        }
        EXPECT_EQ(buildMp4MetaData(p, true), buildMp4MetaData(whole, true)) << name;
        Mp4XmpScanner x, y;
        x.scan(read, l.available(), int64_t(f.size()));
        y.scan(f.data(), f.size(), int64_t(f.size()));
        EXPECT_EQ(x.done, y.done);
        EXPECT_EQ(x.xmp, y.xmp);
    }
}

// The streams' network memory: what their buffers hold (and what waits for
// a cache file); nothing once they close.
TEST(MediaFileLoader, NetworkMemoryOfTheStreams) {
    const auto& files = ffmpegFlvs();
    if (files.empty())
        GTEST_SKIP() << "ffmpeg is needed";
    const Bytes& f = files[0];
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    EXPECT_EQ(engine.networkMemoryBytes(), 0u);
    engine.play(id, coreplayer::NetStreamService::kPlayFile);
    engine.feed(id, f.data(), f.size(), double(f.size()));
    engine.end(id, false);
    std::vector<coreplayer::NetStreamReport> out;
    for (int i = 0; i < 3; i++)
        engine.tick(id, i * 40.0, out);
    const uint64_t held = engine.networkMemoryBytes();
    EXPECT_GT(held, 1000u);
    // The buffered tags, and at most the whole file still waiting.
    EXPECT_LE(held, 2 * f.size());
    EXPECT_EQ(engine.figures(id).bytesLoaded, double(f.size()));
    engine.close(id);
    EXPECT_EQ(engine.networkMemoryBytes(), 0u);
    engine.destroy(id);
}
