#pragma once
// The DefineShape tags of a SWF file (plain or zlib) and the rasteriser's
// edges built from one of them: what the tessellator's benchmark and its
// tests with other people's shapes read.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "player/movie/ShapeEdges.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"

namespace gputest {

struct ShapeData {
    std::vector<uint8_t> records; // styles and records
    int version = 1;              // 1..4 (DefineShape .. DefineShape4)
};

// The SWF files of these folders, sorted (a folder that is not there gives
// none).
inline std::vector<std::string> moviesIn(const std::vector<std::filesystem::path>& dirs)
{
    std::vector<std::string> movies;
    for (const std::filesystem::path& dir : dirs) {
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(dir, error))
            if (e.path().extension() == ".swf")
                movies.push_back(e.path().string());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

inline std::vector<ShapeData> shapesOfMovie(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ShapeData> out;
    if (file.size() < 8 || (file[0] != 'F' && file[0] != 'C') || file[1] != 'W' || file[2] != 'S')
        return out;
    uLongf length = file[4] | file[5] << 8 | file[6] << 16 | uLongf(file[7]) << 24;
    std::vector<uint8_t> body;
    if (file[0] == 'C') {
        body.resize(length > 8 ? length - 8 : 0);
        if (uncompress(body.data(), &length, file.data() + 8, uLong(file.size() - 8)) != Z_OK && length == 0)
            return out;
        body.resize(length);
    } else {
        body.assign(file.begin() + 8, file.end());
    }
    if (body.empty())
        return out;
    size_t pos = (5 + (body[0] >> 3) * 4 + 7) / 8 + 4; // frame rectangle, rate and count
    while (pos + 2 <= body.size()) {
        const uint16_t code = uint16_t(body[pos] | body[pos + 1] << 8);
        pos += 2;
        uint32_t len = code & 0x3f;
        if (len == 0x3f) {
            if (pos + 4 > body.size())
                break;
            std::memcpy(&len, &body[pos], 4);
            pos += 4;
        }
        const uint16_t type = code >> 6;
        if (pos + len > body.size() || type == 0)
            break;
        const int version = type == 2 ? 1 : type == 22 ? 2 : type == 32 ? 3 : type == 83 ? 4 : 0;
        if (version) {
            size_t p = pos + 2; // the id
            auto skipRect = [&] { p += (5 + (body[p] >> 3) * 4 + 7) / 8; };
            skipRect();
            if (version == 4) {
                skipRect();
                p += 1; // flags
            }
            if (p < pos + len)
                out.push_back(ShapeData{std::vector<uint8_t>(body.begin() + long(p), body.begin() + long(pos + len)), version});
        }
        pos += len;
    }
    return out;
}

// The shape's edges as the rasteriser builds them, its twips scaled by
// scale (16.16) and moved by (tx, ty) units.
inline void buildShapeEdges(const ShapeData& s, coreplayer::REdgeAllocator& allocator, coreplayer::RRasterizer& rasterizer,
                            coreplayer::ShapeDrawing& drawing, int32_t scale = 0x3333, int32_t tx = 4000, int32_t ty = 4000)
{
    static qeltest::TestShapeHost host;
    const coreplayer::MATRIX m = qeltest::fixedMatrix(scale, scale, tx, ty);
    coreplayer::ShapeParser parser(&host, s.records.data(), 0, int32_t(s.records.size()), m);
    parser.rgba = s.version >= 3;
    parser.lineStyleMode = s.version >= 4 ? 2 : 0;
    parser.rasterizer = &rasterizer;
    coreplayer::ShapeEdgeOptions options;
    options.allocator = &allocator;
    coreplayer::buildShapeEdges(parser, drawing, options, true, true);
}

} // namespace gputest
