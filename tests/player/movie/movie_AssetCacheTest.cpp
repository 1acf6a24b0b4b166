// The signed library cache on disk: its folder, use records, size
// accounting and eviction, oldest unshared libraries first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "player/movie/AssetCache.h"

using coreplayer::AssetCache;
using coreplayer::AssetCacheSettings;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/qel-assetcache-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

struct Library {
    uint8_t digest[32];
};

// Stores a library as the URL stream would, then looks it up once.
Library store(AssetCache& cache, int n, size_t size, const char* url) {
    std::string content(size, static_cast<char>('a' + n));
    content[0] = static_cast<char>(n);
    Library lib;
    AssetCache::sha256(reinterpret_cast<const uint8_t*>(content.data()), content.size(), lib.digest);
    std::ofstream(cache.directory() + "/" + AssetCache::entryName(lib.digest, ".swz"), std::ios::binary) << content;
    EXPECT_FALSE(cache.lookup(lib.digest, url).empty());
    return lib;
}

bool cached(const AssetCache& cache, const Library& lib) {
    return fs::exists(cache.directory() + "/" + AssetCache::entryName(lib.digest, ".swz"));
}

} // namespace

TEST(MovieAssetCache, DigestNamesFolderAndUseRecords) {
    uint8_t d[32];
    AssetCache::sha256(reinterpret_cast<const uint8_t*>("abc"), 3, d);
    EXPECT_EQ(AssetCache::hexDigest(d, 32), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    AssetCache::sha256(nullptr, 0, d);
    EXPECT_EQ(AssetCache::hexDigest(d, 32), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(AssetCache::entryName(d, ".swz"), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4.swz");

    TempDir root;
    double now = 1000;
    AssetCache cache(root.path, {}, [&] { return now; });
    ASSERT_TRUE(cache.usable());
    const std::string folder = fs::path(cache.directory()).filename().string();
    ASSERT_EQ(folder.size(), 8u);
    EXPECT_EQ(folder.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos);
    EXPECT_EQ(AssetCache(root.path, {}).directory(), cache.directory()); // found again

    uint8_t missing[32] = {1};
    EXPECT_TRUE(cache.lookup(missing, "http://a/").empty());
    Library lib = store(cache, 1, 100, "http://a.example/lib.swz");
    const std::string record = cache.directory() + "/" + AssetCache::entryName(lib.digest, ".heu");
    std::ifstream in(record, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 9), std::string("0\0" "1000\0" "1", 9));
    now = 2000;
    cache.lookup(lib.digest, "http://b.example/lib.swz"); // a second site: shared
    auto entries = cache.listEntries(true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].uses, 2);
    EXPECT_EQ(entries[0].time, 2000);
    EXPECT_TRUE(cache.listEntries(false).empty());
    // Size: the library's blocks and its record's block.
    EXPECT_EQ(cache.getSize(), 2 * AssetCache::kBlockSize);
    EXPECT_EQ(cache.addToSize(10), 2 * AssetCache::kBlockSize + 10);

    AssetCacheSettings noFiles;
    noFiles.localFileReadDisable = true;
    AssetCache closed(root.path, noFiles);
    EXPECT_TRUE(closed.lookup(lib.digest, "http://a/").empty());
}

TEST(MovieAssetCache, TrimEvictsOldestUnsharedFirstThenStrayFilesThenShared) {
    TempDir root;
    double now = 0;
    AssetCache cache(root.path, {}, [&] { return now; });
    std::vector<Library> libs;
    for (int i = 0; i < 10; ++i) {
        now = 100 + i;
        libs.push_back(store(cache, i, 3 * AssetCache::kBlockSize - 1, "http://one/"));
    }
    // The oldest library is shared: asked for from a second site.
    now = 50;
    cache.lookup(libs[0].digest, "http://two/");
    const int64_t perEntry = 4 * AssetCache::kBlockSize; // 3 blocks + the record
    EXPECT_EQ(cache.getSize(), 10 * perEntry);
    // Limit 100 KB: to free = 160 KB - 60 KB, oldest unshared first.
    cache.setLimitOverride(100 * 1024);
    const int64_t left = cache.trim();
    EXPECT_LE(left, 100 * 1024);
    EXPECT_TRUE(cached(cache, libs[0])); // shared: survives the first pass
    for (int i = 1; i <= 7; ++i) EXPECT_FALSE(cached(cache, libs[i])) << i;
    for (int i = 8; i < 10; ++i) EXPECT_TRUE(cached(cache, libs[i])) << i;
    EXPECT_EQ(left, 3 * perEntry);
    // Still above the limit after the unshared ones: unknown files go, then
    // the shared libraries too.
    std::ofstream(cache.directory() + "/stray.bin") << std::string(20000, 'x');
    cache.setLimitOverride(1);
    EXPECT_EQ(cache.trim(), 0);
    EXPECT_FALSE(fs::exists(cache.directory() + "/stray.bin"));
    EXPECT_FALSE(cached(cache, libs[0]));
    // A configured size of 0 empties the cache when it is made.
    AssetCacheSettings zero;
    zero.assetCacheSizeMB = 0;
    AssetCache emptied(root.path, zero);
    EXPECT_EQ(emptied.getSize(), 0);
}
