#pragma once
// The movies of the shared third-party corpus as raw bytes, for feeding fast
// paths data no generator of ours made. The corpus lies beside the checkout
// (worktrees sit a level deeper); without it, the few third-party movies of
// tests/fixtures/thirdparty stand in (QEL_THIRDPARTY_FIXTURES).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace rastertest {

inline std::filesystem::path thirdPartyCorpus() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::path start : {fs::current_path(ec), fs::read_symlink("/proc/self/exe", ec).parent_path()}) {
        for (fs::path p = start; !p.empty(); p = p.parent_path()) {
            fs::path c = p / "shared" / "corpus" / "thirdparty";
            if (fs::is_directory(c, ec)) return c;
            if (p == p.parent_path()) break;
        }
    }
#ifdef QEL_THIRDPARTY_FIXTURES
    if (fs::is_directory(QEL_THIRDPARTY_FIXTURES, ec)) return QEL_THIRDPARTY_FIXTURES;
#endif
    return {};
}

// Every movie's bytes, in name order.
inline std::vector<std::vector<uint8_t>> thirdPartyMovies() {
    namespace fs = std::filesystem;
    std::vector<std::vector<uint8_t>> out;
    fs::path dir = thirdPartyCorpus();
    if (dir.empty()) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".swf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Words of w x h pixels from the bytes, repeated as needed.
inline std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes, int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (size_t i = 0; i < px.size() && !bytes.empty(); ++i) {
        size_t at = (i * 4) % bytes.size();
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= uint32_t(bytes[(at + size_t(b)) % bytes.size()]) << (8 * b);
        px[i] = v;
    }
    return px;
}

} // namespace rastertest
