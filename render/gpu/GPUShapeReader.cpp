#include "render/gpu/GPUShapeReader.h"

namespace coreplayer {

namespace {

// Bytes and most-significant-first bit fields of a definition; reads past
// the end give 0 and set the error flag.
class DefinitionStream {
public:
    DefinitionStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool error() const { return error_; }
    void align()
    {
        if (bit_)
            bit_ = 0, ++pos_;
    }
    uint32_t u8()
    {
        align();
        if (pos_ >= size_) {
            error_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    uint32_t u16()
    {
        const uint32_t lo = u8();
        return lo | u8() << 8;
    }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos_ >= size_) {
                error_ = true;
                return 0;
            }
            v = v << 1 | ((data_[pos_] >> (7 - bit_)) & 1);
            if (++bit_ == 8)
                bit_ = 0, ++pos_;
        }
        return v;
    }
    int32_t sbits(int n)
    {
        if (n <= 0)
            return 0;
        const uint32_t v = bits(n);
        return n < 32 && (v >> (n - 1)) ? int32_t(v | ~((1u << n) - 1)) : int32_t(v);
    }
    uint32_t colour(bool rgba)
    {
        const uint32_t r = u8(), g = u8(), b = u8();
        const uint32_t a = rgba ? u8() : 0xff;
        return a << 24 | r << 16 | g << 8 | b;
    }
    MATRIX matrix()
    {
        MATRIX m{0x10000, 0, 0, 0x10000, 0, 0, 0};
        align();
        if (bits(1)) {
            const int n = int(bits(5));
            m.a = sbits(n);
            m.d = sbits(n);
        }
        if (bits(1)) {
            const int n = int(bits(5));
            m.b = sbits(n);
            m.c = sbits(n);
        }
        const int n = int(bits(5));
        m.tx = sbits(n);
        m.ty = sbits(n);
        align();
        return m;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int bit_ = 0;
    bool error_ = false;
};

uint32_t styleCount(DefinitionStream& s)
{
    const uint32_t n = s.u8();
    return n == 0xff ? s.u16() : n;
}

std::unique_ptr<GPUFill> readFill(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    const bool rgba = o.version >= 3;
    const uint32_t type = s.u8();
    if (type == 0x00) {
        auto fill = std::make_unique<GPUColorFill>();
        fill->setColor(s.colour(rgba));
        return s.error() ? nullptr : std::move(fill);
    }
    if (type == 0x10 || type == 0x12 || type == 0x13) {
        auto fill = std::make_unique<GPUGradientFill>(type == 0x10 ? GPUGradientFill::kLinear
                                                      : type == 0x12 ? GPUGradientFill::kRadial
                                                                     : GPUGradientFill::kFocal);
        fill->setMatrix(s.matrix());
        const uint32_t head = s.u8();
        const uint32_t spread = head >> 6;
        const int count = int(head & 15);
        uint32_t colours[16];
        uint8_t ratios[16];
        for (int i = 0; i < count; ++i) {
            ratios[i] = uint8_t(s.u8());
            colours[i] = s.colour(rgba);
        }
        fill->setStops(count, colours, ratios);
        fill->setSpread(spread == 1 ? 2 : spread == 2 ? 1 : 0);
        fill->setInterpolation(((head >> 4) & 3) == 1 ? 1 : 0);
        if (type == 0x13)
            fill->setFocal(float(double(int16_t(s.u16())) * 256.0 / 65535.0));
        return s.error() ? nullptr : std::move(fill);
    }
    if (type >= 0x40 && type <= 0x43) {
        const uint16_t id = uint16_t(s.u16());
        const MATRIX m = s.matrix();
        if (s.error())
            return nullptr;
        bool hasAlpha = false;
        GPUTextureSource* texture = o.bitmap ? o.bitmap(id, hasAlpha) : nullptr;
        if (!texture) {
            auto red = std::make_unique<GPUColorFill>();
            red->setColor(0xffff0000u);
            return red;
        }
        auto fill = std::make_unique<GPUBitmapFill>();
        fill->texture = texture;
        fill->translucent = hasAlpha;
        fill->setMatrix(m);
        fill->repeat = (type & 1) ? 0 : 1;
        fill->smooth = (!(type & 2) || o.forceSmoothing) ? 1 : 0;
        return fill;
    }
    return nullptr;
}

std::unique_ptr<GPULineStyle> readLine(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    auto line = std::make_unique<GPULineStyle>();
    line->setWidth(s.u16());
    if (o.version >= 4) {
        const uint32_t flags = s.u8(), second = s.u8();
        line->startCap = int32_t(flags >> 6);
        line->join = int32_t((flags >> 4) & 3);
        line->scaleFlags = int32_t(flags & 6);
        line->endCap = int32_t(second & 3);
        if (line->join == GPULineStyle::kMiterJoin)
            line->setMiterLimit(s.u16());
        if (flags & 8) {
            line->setFill(readFill(s, o));
            if (!line->fill)
                return nullptr;
            return line;
        }
    }
    auto solid = std::make_unique<GPUColorFill>();
    solid->setColor(s.colour(o.version >= 3));
    line->setFill(std::move(solid));
    return s.error() ? nullptr : std::move(line);
}

// One piece's records into the builder, up to the end record, a new-styles
// record or the end of the data (finished then set).
std::unique_ptr<GPUShape> readRecords(DefinitionStream& s, GPUShapeBuilder& builder, int fillCount, int lineCount, bool wide,
                                      bool evenOdd, bool& finished)
{
    builder.setWide(wide);
    s.align();
    const uint32_t indexBits = s.u8();
    const int fillBits = int(indexBits >> 4), lineBits = int(indexBits & 15);
    builder.begin(fillCount, lineCount);
    builder.moveTo(0, 0);
    int32_t x = 0, y = 0;
    finished = false;
    while (!s.error()) {
        const uint32_t head = s.bits(6);
        if (s.error())
            break;
        if (head < 32) {
            if (head == 0) {
                s.align();
                finished = true;
                return builder.end();
            }
            const bool move = head & 1;
            if (move) {
                const int n = int(s.bits(5));
                x = s.sbits(n);
                y = s.sbits(n);
            }
            const int32_t f0 = (head & 2) ? int32_t(s.bits(fillBits)) : -1;
            const int32_t f1 = (head & 4) ? int32_t(s.bits(fillBits)) : -1;
            const int32_t ln = (head & 8) ? int32_t(s.bits(lineBits)) : -1;
            if (head & 16)
                break;
            if (f0 >= 0)
                builder.setFill0(f0, evenOdd);
            if (f1 >= 0)
                builder.setFill1(f1, evenOdd);
            if (ln >= 0)
                builder.setLineStyle(ln);
            if (move)
                builder.moveTo(x, y);
            continue;
        }
        const int n = int(head & 15) + 2;
        if (!(head & 16)) {
            const int32_t cx = x + s.sbits(n), cy = y + s.sbits(n);
            const int32_t ax = cx + s.sbits(n), ay = cy + s.sbits(n);
            if (s.error())
                break;
            if (indexBits)
                builder.curveTo(cx, cy, ax, ay);
            x = ax, y = ay;
        } else {
            int32_t dx = 0, dy = 0;
            if (s.bits(1)) {
                dx = s.sbits(n);
                dy = s.sbits(n);
            } else if (s.bits(1)) {
                dy = s.sbits(n);
            } else {
                dx = s.sbits(n);
            }
            if (s.error())
                break;
            x += dx, y += dy;
            if (indexBits)
                builder.lineTo(x, y);
        }
    }
    s.align();
    finished = s.error();
    return builder.end();
}

} // namespace

std::unique_ptr<GPUShapeGroup> readGPUShape(const uint8_t* data, size_t size, const GPUShapeReadOptions& options)
{
    DefinitionStream s(data, size);
    GPUShapeBuilder builder;
    builder.setBandSweep(options.bandSweep, options.hideUnderOpaque);
    const bool evenOdd = !options.fillWinding;
    auto group = std::make_unique<GPUShapeGroup>();
    for (;;) {
        std::vector<std::unique_ptr<GPUFill>> fills(styleCount(s));
        for (auto& fill : fills)
            if (!(fill = readFill(s, options)))
                return nullptr;
        std::vector<std::unique_ptr<GPULineStyle>> lines(styleCount(s));
        for (auto& line : lines)
            if (!(line = readLine(s, options)))
                return nullptr;
        if (s.error())
            return nullptr;
        bool finished = false;
        std::unique_ptr<GPUShape> shape = readRecords(s, builder, int(fills.size()), int(lines.size()), options.wide, evenOdd, finished);
        if (!shape)
            return nullptr;
        for (size_t i = 0; i < fills.size(); ++i)
            shape->setFillStyle(int(i) + 1, std::move(fills[i]));
        for (size_t i = 0; i < lines.size(); ++i)
            shape->setLineStyle(int(i) + 1, std::move(lines[i]));
        group->pieces.push_back(std::move(shape));
        if (finished)
            return group;
    }
}

std::unique_ptr<GPUShape> readGPUGlyph(const uint8_t* data, size_t size, bool wide)
{
    DefinitionStream s(data, size);
    GPUShapeBuilder builder;
    bool finished = false;
    return readRecords(s, builder, 1, 0, wide, false, finished);
}

} // namespace coreplayer
