/*
 * Manages libraries kept on disk under names cut from their SHA-256 digest, each with a use record
 * beside it, and brings their total back under a limit. The constructor settles the folder;
 * without one, usable() is false and the size, lookup and trim calls do nothing. lookup rewrites
 * the use record, whose time and shared flag later steer listEntries and evict. The running total
 * lives in a size file, and deleting that file makes getSize count the folder again.
 */
#include "player/movie/AssetCache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/base/Entropy.h"

namespace coreplayer {

namespace fs = std::filesystem;

namespace {

// A use record with its URL digest runs to about 150 bytes: a 130-byte read
// would cut that digest and no library would ever count as shared.
constexpr size_t kRecordRead = 256;

// 32 symbols, so masking a random byte with 31 picks each one equally often.
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// An exact multiple is charged one block more: 5000 bytes cost 8192, 4096 bytes also cost 8192,
// and an empty file costs 4096.
int64_t entryCost(uintmax_t size) { return AssetCache::kBlockSize * (static_cast<int64_t>(size) / AssetCache::kBlockSize + 1); }

std::string readPrefix(const std::string& file, size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    // A missing or short file gives just the bytes that were read, down to an empty string.
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// NUL-terminated fields of a use record.
std::vector<std::string> fields(const std::string& record) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < record.size()) {
        // A last field without its NUL still counts. The padding to five fields lets callers index
        // up to 4 even for an empty record.
        size_t end = record.find('\0', at);
        if (end == std::string::npos) end = record.size();
        out.push_back(record.substr(at, end - at));
        at = end + 1;
    }
    while (out.size() < 5) out.emplace_back();
    return out;
}

// n must lie in 1 to 31, since a shift by 32 is undefined.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

void AssetCache::sha256(const uint8_t* data, size_t length, uint8_t (&out)[32]) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
        0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
        0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
        0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
        0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
        0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
        0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> m(data, data + length);
    // Padding is a 0x80 byte, zeros up to 56 modulo 64, then the bit count as eight big-endian
    // bytes. Three input bytes give 3 + 1 + 52 + 8 = 64, one block; 56 input bytes already need
    // two.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(m[block + 4 * i]) << 24 | static_cast<uint32_t>(m[block + 4 * i + 1]) << 16 |
                   static_cast<uint32_t>(m[block + 4 * i + 2]) << 8 | m[block + 4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}

std::string AssetCache::hexDigest(const uint8_t* bytes, size_t n) {
    // Upper case matters because lookup compares digests as text.
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 15];
    }
    return s;
}

std::string AssetCache::entryName(const uint8_t (&digest)[32], const char* extension) {
    // 20 bytes make 40 characters, and a four-character extension brings the name to 44, the
    // length getSize and removeStrayFiles test for.
    return hexDigest(digest, 20) + extension;
}

AssetCache::AssetCache(const std::string& root, AssetCacheSettings settings, std::function<double()> nowMs)
    : settings_(settings), nowMs_(std::move(nowMs)) {
    if (!nowMs_)
        nowMs_ = [] {
            // Wall-clock time, because the values are stored in use records and compared across
            // runs.
            return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
        };
    std::error_code ec;
    if (root.empty()) return;
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) return;
    std::string found;
    // An existing folder with an eight-character name is reused; a random name is drawn when there
    // is none.
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.is_directory(ec) && e.path().filename().string().size() == 8) {
            found = e.path().string();
            break;
        }
    if (found.empty()) {
        uint8_t bytes[8];
        if (!collectEntropyBytes(bytes, sizeof bytes)) return;
        std::string name;
        for (uint8_t b : bytes) name += kAlphabet[b & 31];
        found = root + "/" + name;
        if (!fs::create_directory(found, ec) && !fs::is_directory(found, ec)) return;
    }
    directory_ = found;
    sizeFile_ = path("cacheSize.txt");
    // A configured size of 0 makes the limit 0, so evict aims to free the whole recorded size,
    // shared libraries included.
    if (settings_.assetCacheSizeMB == 0) {
        auto entries = listEntries(true);
        if (!entries.empty()) evict(entries, getSize());
        fs::remove(sizeFile_, ec);
    }
}

int64_t AssetCache::getLimit() const {
    // The first match wins, and disabled reads beat even the override. A configured 5 gives 5 <<
    // 20 = 5242880 bytes; 0 is a real limit, while a negative value means not set.
    if (settings_.localFileReadDisable) return 0;
    if (limitOverride_ >= 0) return limitOverride_;
    if (settings_.assetCacheSizeMB >= 0) return static_cast<int64_t>(settings_.assetCacheSizeMB) << 20;
    if (settings_.userLimitKB >= 0) return static_cast<int64_t>(settings_.userLimitKB) * 1024;
    return kDefaultLimit;
}

int64_t AssetCache::readNumber(const std::string& file, size_t maxBytes, bool* present) {
    std::error_code ec;
    *present = fs::exists(file, ec);
    if (!*present) return 0;
    std::string s = readPrefix(file, maxBytes);
    // Text without leading digits gives 0, which callers tell apart from a missing file through
    // present.
    return std::strtoll(s.c_str(), nullptr, 10);
}

int64_t AssetCache::addToSize(int64_t n) {
    if (!usable()) return 0;
    bool present;
    const int64_t value = readNumber(sizeFile_, 20, &present) + n;
    std::ofstream out(sizeFile_, std::ios::binary | std::ios::trunc);
    std::string text = std::to_string(value);
    // The terminating NUL is written too. A missing size file counts as 0, so the first call
    // creates it holding n.
    out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
    return value;
}

int64_t AssetCache::getSize() {
    if (!usable()) return 0;
    bool present;
    int64_t value = readNumber(sizeFile_, 10, &present);
    if (present) return value;
    // Without a size file the folder is counted, and addToSize stores the sum as the new running
    // total.
    int64_t sum = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(directory_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() != 44 || name.back() != 'z' || !e.is_regular_file(ec)) continue;
        // A library and its use record.
        sum += entryCost(e.file_size(ec)) + kBlockSize;
    }
    return addToSize(sum);
}

std::string AssetCache::lookup(const uint8_t (&digest)[32], const char* url) {
    if (!usable() || getLimit() == 0) return {};
    const std::string library = path(entryName(digest, ".swz"));
    std::error_code ec;
    if (!fs::exists(library, ec)) return {};
    const std::string recordFile = path(entryName(digest, ".heu"));
    std::vector<std::string> old = fields(readPrefix(recordFile, kRecordRead));
    std::string urlDigest;
    if (url) {
        uint8_t d[32];
        sha256(reinterpret_cast<const uint8_t*>(url), std::strlen(url), d);
        urlDigest = hexDigest(d, 32);
    }
    // Flag 1 marks a library asked for under differing URLs, and it carries over into later
    // records. A null URL or a record without a URL digest cannot raise it.
    std::string flag = old[0] == "1" ? "1" : "0";
    if (flag == "0" && old[4].size() == 64 && urlDigest.size() == 64 && old[4] != urlDigest) flag = "1";
    const int64_t uses = std::strtoll(old[2].c_str(), nullptr, 10) + 1;
    std::string record;
    auto add = [&](const std::string& f) {
        record += f;
        record += '\0';
    };
    add(flag);
    add(std::to_string(static_cast<int64_t>(nowMs_())));
    add(std::to_string(uses));
    add(hexDigest(digest, 32));
    if (urlDigest.size() == 64) add(urlDigest);
    std::ofstream out(recordFile, std::ios::binary | std::ios::trunc);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    return library;
}

std::vector<AssetCache::Entry> AssetCache::listEntries(bool all) {
    std::vector<Entry> entries;
    std::error_code ec;
    if (!usable()) return entries;
    for (const auto& e : fs::directory_iterator(directory_, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory(ec) || name.empty() || name.back() != 'u') continue;
        std::vector<std::string> f = fields(readPrefix(e.path().string(), kRecordRead));
        // Unless all is set, only records flagged exactly 0 pass, so shared libraries and empty
        // records are left out.
        if (!all && f[0] != "0") continue;
        // The record holds the digest as 64 characters; the first 40 are the file name stem evict
        // needs.
        entries.push_back({std::strtod(f[1].c_str(), nullptr), static_cast<int32_t>(std::strtol(f[2].c_str(), nullptr, 10)),
                           f[3].substr(0, 40)});
    }
    return entries;
}

int64_t AssetCache::evict(std::vector<Entry>& entries, int64_t currentSize) {
    // The target is 60% of the limit, which leaves room before the next eviction. With the default
    // limit of 20971520 the target is 12582912, so a size of 22000000 asks for 9417088 bytes.
    int64_t toFree = currentSize - static_cast<int64_t>(static_cast<double>(getLimit()) * 0.6);
    // The oldest use goes first; the use count plays no part.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    int64_t freed = 0;
    std::error_code ec;
    for (const Entry& e : entries) {
        if (toFree <= 0) break;
        // A damaged record can yield a shorter name, which fits no library file.
        if (e.name.size() != 40) continue;
        const std::string library = path(e.name + ".swz");
        // The size has to be read before the file is removed. If the library is missing, its
        // record is still deleted and frees one block.
        const uintmax_t size = fs::file_size(library, ec);
        if (!ec && fs::remove(library, ec)) {
            toFree -= entryCost(size);
            freed += entryCost(size);
        }
        if (fs::remove(path(e.name + ".heu"), ec)) {
            toFree -= kBlockSize;
            freed += kBlockSize;
        }
    }
    return freed > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : freed;
}

int64_t AssetCache::evictPass(bool all, int64_t currentSize) {
    std::vector<Entry> entries = listEntries(all);
    if (!entries.empty()) evict(entries, currentSize);
    std::error_code ec;
    // The stored total is stale after the deletions, so it is dropped and getSize counts afresh.
    fs::remove(sizeFile_, ec);
    return getSize();
}

int64_t AssetCache::removeStrayFiles() {
    std::error_code ec;
    // Paths are gathered first so that nothing is deleted while the iterator walks the folder. The
    // size file's own name is not 44 characters long, so it goes as well.
    std::vector<fs::path> stray;
    for (const auto& e : fs::directory_iterator(directory_, ec))
        if (e.path().filename().string().size() != 44) stray.push_back(e.path());
    for (const auto& p : stray) fs::remove_all(p, ec);
    fs::remove(sizeFile_, ec);
    return getSize();
}

int64_t AssetCache::trim() {
    if (!usable()) return 0;
    const int64_t limit = getLimit();
    int64_t size = getSize();
    if (size <= limit) return size;
    // The steps grow harsher: unshared libraries, then entries with foreign names, then shared
    // libraries too. Each runs only while the size is still above the limit.
    size = evictPass(false, size);
    if (size <= limit) return size;
    size = removeStrayFiles();
    if (size <= limit) return size;
    return evictPass(true, size);
}

} // namespace coreplayer
