/*
 * Indexes a movie's bitmap tags once in the constructor, then hands out decoded fills by character
 * id. The scan records only byte ranges of the caller's buffer; find() passes a range to the
 * decoder that fits the tag code and keeps the result in the index. The buffer is held by
 * reference, so it must outlive this object and stay unchanged.
 */
#pragma once
// The bitmap characters of a movie as swfrender's bitmap fills see them:
// lossless bitmaps (tags 20 and 36) and JPEG bitmaps (tags 6, 21, 35 and 90,
// with the movie's JPEGTables) are decoded on first use; fills of bitmaps that
// do not decode draw solid red.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/SWFStream.h"
#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/LosslessBitmap.h"

namespace swfrender {

class MovieBitmaps {
public:
    // swf: a whole movie with an uncompressed body.
    explicit MovieBitmaps(const std::vector<uint8_t>& swf) : swf_(swf) {
        // Too short for the fixed header: the index stays empty and find() returns null for every
        // id.
        if (swf.size() < 8) return;
        coreplayer::SWFStream s;
        s.attach(swf.data(), 8, static_cast<int32_t>(swf.size()));
        coreplayer::SRECT frame;
        s.readRect(frame);
        s.skipBytes(4);
        for (;;) {
            int32_t length = 0;
            int code = s.readTagHeader(static_cast<int32_t>(swf.size()), &length);
            if (code <= 0 || s.error()) break;
            int32_t end = s.position() + length;
            if (length < 0 || end > static_cast<int32_t>(swf.size())) break;
            // The first tables tag wins; an end of 0 means that none has been seen.
            if (code == coreplayer::JpegBitmap::kJpegTables && tablesEnd_ == 0) {
                tablesStart_ = s.position();
                tablesEnd_ = end;
            }
            if ((code == 20 || code == 36 || code == 6 || code == 21 || code == 35 || code == 90) && length >= 2) {
                uint16_t id = s.readU16();
                // A repeated id overwrites the earlier entry, so the last tag counts. The id takes
                // 2 bytes of the tag: a length of 10 leaves 8 bytes from start to end.
                Tag& t = tags_[id];
                t.code = code;
                t.start = s.position();
                t.end = end;
            }
            s.setPosition(end);
        }
    }

    coreplayer::RFillBitmap* find(uint16_t id) {
        auto it = tags_.find(id);
        if (it == tags_.end()) return nullptr;
        Tag& t = it->second;
        if (!t.tried) {
            // Set before decoding so that a failure is remembered: later calls return null without
            // another attempt or a second warning.
            t.tried = true;
            std::string error;
            if (t.code == 20 || t.code == 36)
                t.bitmap = coreplayer::LosslessBitmap::decode(t.code, swf_.data() + t.start, size_t(t.end - t.start), error);
            else
                t.bitmap = coreplayer::JpegBitmap::decode(t.code, swf_.data() + t.start, size_t(t.end - t.start),
                                                          swf_.data() + tablesStart_, size_t(tablesEnd_ - tablesStart_),
                                                          error);
            if (!t.bitmap) warnings.push_back("bitmap " + std::to_string(id) + ": " + error + "; drawn solid red");
        }
        // The index entry keeps ownership; the pointer is valid while this object lives.
        return t.bitmap.get();
    }

    std::vector<std::string> warnings;

private:
    struct Tag {
        int code = 0;
        int32_t start = 0, end = 0;
        bool tried = false;
        std::unique_ptr<coreplayer::RFillBitmap> bitmap;
    };
    const std::vector<uint8_t>& swf_;
    std::map<uint16_t, Tag> tags_;
    int32_t tablesStart_ = 0, tablesEnd_ = 0;
};

} // namespace swfrender
