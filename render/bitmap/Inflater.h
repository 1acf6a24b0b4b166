#pragma once
// zlib data of the bitmap tags read in pieces of known size.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// Inflates exactly n bytes when the stream holds them; a stream
// that ends early leaves the rest as it is. False on corrupt data, with
// what came before it written (and counted in got, when given).
class BitmapInflater {
public:
    BitmapInflater(const uint8_t* data, size_t length) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(length);
        ok_ = inflateInit(&z_) == Z_OK;
    }
    ~BitmapInflater() {
        if (ok_) inflateEnd(&z_);
    }
    bool read(uint8_t* out, size_t n, size_t* got = nullptr) {
        if (got) *got = 0;
        if (!ok_) return false;
        while (n > 0 && !ended_) {
            uInt chunk = static_cast<uInt>(n > (1u << 30) ? (1u << 30) : n);
            z_.next_out = out;
            z_.avail_out = chunk;
            int rc = inflate(&z_, Z_NO_FLUSH);
            size_t made = chunk - z_.avail_out;
            out += made;
            n -= made;
            if (got) *got += made;
            if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && z_.avail_in == 0))
                ended_ = true; // data ran out: the rest stays as it is
            else if (rc != Z_OK)
                return false;
        }
        return true;
    }

private:
    z_stream z_{};
    bool ok_ = false;
    bool ended_ = false;
};


} // namespace coreplayer
