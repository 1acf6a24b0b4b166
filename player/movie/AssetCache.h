#pragma once
// The signed library cache: libraries loaded with a known SHA-256 digest are
// kept on disk under the runtime's storage folder and served from there to
// any site that asks for the same digest. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {

struct AssetCacheSettings {
    bool localFileReadDisable = false; // configuration "LocalFileReadDisable"
    int32_t assetCacheSizeMB = -1;     // configuration "AssetCacheSize", -1 not set
    int32_t userLimitKB = -1;          // user setting "secureCrossDomainCacheSize", -1 absent
};

class AssetCache {
public:
    static constexpr int32_t kBlockSize = 4096;
    static constexpr int64_t kDefaultLimit = 0x1400000; // 20 MB

    // Finds or makes the cache's 8-character folder under root; an unusable
    // root leaves the cache unusable (lookups find nothing).
    AssetCache(const std::string& root, AssetCacheSettings settings,
               std::function<double()> nowMs = nullptr);

    bool usable() const { return !directory_.empty(); }
    const std::string& directory() const { return directory_; }
    void setLimitOverride(int64_t bytes) { limitOverride_ = bytes; }

    int64_t getLimit() const;
    int64_t getSize();
    int64_t addToSize(int64_t n);
    // The ".swz" path of a cached library (its use recorded), or empty.
    std::string lookup(const uint8_t (&digest)[32], const char* url);
    // Evicts until the cache is within its limit; returns the size left.
    int64_t trim();
    int64_t removeStrayFiles();

    // Names of an entry's files: the digest's first 20 bytes in hex.
    static std::string entryName(const uint8_t (&digest)[32], const char* extension);
    static std::string hexDigest(const uint8_t* bytes, size_t n);
    static void sha256(const uint8_t* data, size_t length, uint8_t (&out)[32]);

    struct Entry {
        double time;
        int32_t uses;
        std::string name; // 40 hex characters
    };
    std::vector<Entry> listEntries(bool all);

private:
    int64_t evict(std::vector<Entry>& entries, int64_t currentSize);
    int64_t evictPass(bool all, int64_t currentSize);
    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    static int64_t readNumber(const std::string& file, size_t maxBytes, bool* present);

    std::string directory_;
    std::string sizeFile_;
    AssetCacheSettings settings_;
    std::function<double()> nowMs_;
    int64_t limitOverride_ = -1;
};

} // namespace coreplayer
