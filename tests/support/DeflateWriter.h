#pragma once
// zlib streams for the tests that write compressed pictures: a whole zlib
// stream, or raw deflate whose window starts out holding a dictionary (what
// a stream continued after that data would refer back to).
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace qeltest {

inline std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& data,
                                         const std::vector<uint8_t>* dictionary = nullptr) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, dictionary ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    if (dictionary) deflateSetDictionary(&z, dictionary->data(), uInt(dictionary->size()));
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

} // namespace qeltest
