/*
 * Reads the style arrays and edge records of a shape and gives them out in device space.
 * readStyles or readMorphStyles fills the fill and line arrays, with entry 0 meaning no style, and
 * prepareFill derives the device-to-fill mapping of gradients and bitmaps; nextRecord then returns
 * one record per call, moving the pen and the current style indexes. Failures gather in the
 * reader's error flag, which callers test after each step. Colours are linked into the list at
 * colourListHead as they are made, so they survive when a later record replaces the arrays that
 * named them.
 */
#include "player/movie/ShapeParser.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "player/movie/Scale9Mapping.h"
#include "render/raster/RRasterizer.h"

namespace coreplayer {

namespace {

const WideColor kOpaqueRed{0, 0, 255, 255};

// Rounds to nearest in 16.16: 10 to 20 at ratio 0x8000 gives 15. The plain 32-bit difference is
// enough because the callers pass bytes or 16-bit values.
int32_t interpolate16(int32_t start, int32_t end, int32_t ratio) {
    int64_t v = static_cast<int64_t>(ratio) * (end - start) + 0x8000;
    return start + static_cast<int32_t>(v >> 16);
}

// A multiplier of 256 leaves alpha as it is, so only a smaller one or a negative offset can make
// an opaque fill translucent and force blending.
bool alphaReducing(const ColorTransform& ct) { return ct.flags && (ct.aMul < 256 || ct.aAdd < 0); }

uint16_t clampWidth(int64_t w) { return static_cast<uint16_t>(w < 0 ? 0 : w > 0xFFFF ? 0xFFFF : w); }

// Plain double form of a matrix (any mode).
struct Affine {
    double a, b, c, d, tx, ty;
    static Affine of(const MATRIX& m) {
        return {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), double(m.tx), double(m.ty)};
    }
    // this first, then n.
    Affine then(const Affine& n) const {
        // Points are taken as x' = a*x + c*y + tx and y' = b*x + d*y + ty. This matrix's
        // translation therefore passes through n's scale elements before n's own is added.
        return {n.a * a + n.c * b,  n.b * a + n.d * b,  n.a * c + n.c * d,
                n.b * c + n.d * d,  n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
    }
    Affine scaled(double s) const { return {a * s, b * s, c * s, d * s, tx * s, ty * s}; }
    Affine translationScaled(double s) const { return {a, b, c, d, tx * s, ty * s}; }
    Affine singlePrecisionScale() const {
        auto f = [](double v) { return double(static_cast<float>(v)); };
        return {f(a), f(b), f(c), f(d), tx, ty};
    }
};

// The inverse of m as a fill mapping: 16.16 elements and a translation
// carrying translationScale; mode 2. A singular matrix has the identity.
void setFillMapping(MATRIX& out, const Affine& m, double translationScale) {
    // For a plain scale of 20 with tx 100 and translationScale 65536, a becomes 3277 (0.05 in
    // 16.16) and tx becomes -327680 (-5 in 16.16).
    double det = m.a * m.d - m.b * m.c;
    out.mode = 2;
    if (det == 0 || !std::isfinite(det)) {
        out.a = out.d = 65536;
        out.b = out.c = out.tx = out.ty = 0;
        return;
    }
    double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);
    out.a = roundToInt32(ia * 65536.0);
    out.b = roundToInt32(ib * 65536.0);
    out.c = roundToInt32(ic * 65536.0);
    out.d = roundToInt32(id * 65536.0);
    out.tx = roundToInt32(itx * translationScale);
    out.ty = roundToInt32(ity * translationScale);
}

void finishBitmapFill(RColor* colour, const Affine& bitmapToDevice);

// A fill's space to device pixels: the fill matrix, then the object's matrix
// divided by the anti-aliasing factor. A float object matrix gives a float
// product: the scale elements are rounded to single precision, as the
// matrix's own are. Kept in double, a scale like 20 x 0.2f (1 + 1.5e-8)
// moves the inverse's translation by whole 16.16 units on shapes some
// thousand pixels from their origin, and a sample that falls on a texel
// edge takes the texel beside the right one. The translations of the fill
// and of the object are first multiplied by fillScale and objectScale.
Affine fillToDevice(const Affine& fill, const MATRIX& objectToDevice, int32_t aaFactor, double fillScale = 1,
                    double objectScale = 1) {
    const Affine o = Affine::of(objectToDevice).translationScaled(objectScale);
    Affine m = fill.translationScaled(fillScale).then(o.scaled(1.0 / (aaFactor > 0 ? aaFactor : 1)));
    return objectToDevice.isFloat() ? m.singlePrecisionScale() : m;
}

// A gradient's mapping carries its translation in 1/256 gradient units. The
// fill's own translation is taken 255 times (not 256) when the gradient
// spreads, the object's always 256 times: the ramp moves with the object
// wherever it is drawn, whether the device origin is the stage's or a
// cached surface's.
Affine gradientToDevice(const Affine& fill, const MATRIX& objectToDevice, int32_t aaFactor, bool spreads) {
    return fillToDevice(fill, objectToDevice, aaFactor, spreads ? 255.0 : 256.0, 256.0);
}

} // namespace

ShapeParser::ShapeParser(ShapeParserHost* host, const uint8_t* data, int32_t start, int32_t length,
                         const MATRIX& m)
    : host(host), colourListHead(&ownColours), matrix(m), fillStyles(inlineFills_), lineStyles(inlineLines_) {
    ColorTransform::setIdentity(colorTransform);
    // Index 0 must read as no fill even before a style array is loaded, as for shapes whose
    // records come without one.
    inlineFills_[0] = nullptr;
    MATRIX::transformPoint(matrix, pen, devicePen);
    reader.attach(data, start, length);
    if (start < 0 || start > reader.available()) {
        reader.setError();
        if (host) host->markContentInvalid();
    }
}

ShapeParser::~ShapeParser() { RColor::destroyList(ownColours); }

void ShapeParser::setScale9(const Scale9Mapping* mapping) {
    scale9_ = mapping;
    // The constructor mapped the pen through the plain matrix. Without this, the first edge of a
    // shape with no opening move would start at a point the scale-9 mapping does not give.
    toDevice(pen, devicePen);
}

void ShapeParser::toDevice(const SPOINT& p, SPOINT& out) const {
    if (scale9_)
        scale9MapPoint(*scale9_, p, out);
    else
        MATRIX::transformPoint(matrix, p, out);
}

int32_t ShapeParser::deviceWidth(int32_t w) const {
    return scale9_ ? scale9MapLength(*scale9_, w) : MATRIX::transformDistance(matrix, w);
}

RColor* ShapeParser::newColour() {
    // The colour joins the list before its style is read, so one whose reading fails halfway is
    // still freed with the others.
    RColor* c = new RColor(rasterizer);
    c->shapeNext = *colourListHead;
    *colourListHead = c;
    return c;
}

bool ShapeParser::contentTooLate() const { return reader.position() > reader.available(); }

bool ShapeParser::allocFillArray(int32_t count, bool extended) {
    // Dropping the old array frees only the pointers. The colours stay in the colour list, where
    // edges already built still refer to them.
    heapFills_.reset();
    fillStyles = inlineFills_;
    if (!extended) return true;
    // The extra entry is for index 0, since the styles themselves count from 1.
    int32_t n = (count > 255 ? count : 255) + 1;
    heapFills_.reset(new (std::nothrow) RColor*[n]());
    if (!heapFills_) return false;
    fillStyles = heapFills_.get();
    return true;
}

bool ShapeParser::allocLineArray(int32_t byteCount, int32_t count, bool extended) {
    heapLines_.reset();
    lineStyles = inlineLines_;
    // The test is strict because entry 0 takes one inline place: kInlineLines entries serve at
    // most kInlineLines - 1 styles.
    if (!extended && byteCount < kInlineLines) return true;
    int32_t n = extended ? (count > kInlineLines ? count : kInlineLines) + 1 : byteCount + 1;
    heapLines_.reset(new (std::nothrow) LineStyleEntry[n]());
    if (!heapLines_) return false;
    lineStyles = heapLines_.get();
    return true;
}

void ShapeParser::colourRule(RColor* colour, WideColor c) {
    // The transform has to run before the alpha test, since it can turn an opaque colour
    // translucent or the reverse.
    if (colorTransform.flags) ColorTransform::applyToWideColors(colorTransform, &c, 1);
    colour->setKind(RColor::kSolid);
    if (c.alpha <= 254) {
        // Translucent colours are stored premultiplied: red 200 at alpha 127 becomes 200 * 128 >>
        // 8 = 100. Alpha 255 needs no scaling and is drawn without blending.
        c.red = static_cast<uint16_t>(c.red * (c.alpha + 1) >> 8);
        c.green = static_cast<uint16_t>(c.green * (c.alpha + 1) >> 8);
        c.blue = static_cast<uint16_t>(c.blue * (c.alpha + 1) >> 8);
        colour->blendMode = 1;
    } else {
        colour->blendMode = 0;
    }
    colour->colour = c;
}

uint32_t ShapeParser::readColor() { return reader.readRGBAsPixelChecked(rgba); }

void ShapeParser::setBitmapFill(RColor* colour, uint8_t type, uint16_t id, const MATRIX& m) {
    // The colour is made a valid solid one first, so the early return below leaves something that
    // can be drawn.
    colour->setKind(RColor::kSolid);
    colour->colour = kOpaqueRed;
    colour->blendMode = 0;
    RFillBitmap* bitmap = host ? host->findBitmap(id) : nullptr;
    if (!bitmap) return; // a missing or non-bitmap character draws solid red
    colour->setKind(RColor::kBitmap);
    RBitmapFill* f = colour->bitmapFill();
    f->bitmap = bitmap;
    f->matrix = m;
    f->fillType = static_cast<int16_t>(forceSmoothing ? type & ~0x02 : type);
    f->colorTransform = colorTransform;
    bitmap->prepareForDrawing();
    // A bitmap was found, so host is not null here. An abort is turned into a reader error, which
    // stops the style loops and the record loop alike.
    if (host->aborted()) reader.setError();
}

RGradientFill* ShapeParser::startGradient(RColor* colour, uint8_t type, const MATRIX& m) {
    colour->setKind(RColor::kGradient);
    colour->colour = kOpaqueRed;
    colour->blendMode = 0;
    RGradientFill* g = colour->gradientFill();
    g->matrix = m;
    g->type = type;
    uint8_t countByte = reader.readU8();
    // One byte carries both values: 0x42 gives flags 4 and 2 stops. The count cannot exceed 15.
    g->flags = static_cast<uint8_t>(countByte >> 4); // spread and interpolation
    g->gradient.stopCount = countByte & 0x0F;
    return g;
}

void ShapeParser::finishGradient(RColor* colour, int16_t focal) {
    RGradientFill* g = colour->gradientFill();
    if (colorTransform.flags) {
        ColorTransform::applyToGradient(colorTransform, g->gradient);
        // Blending is only ever switched on here, so the mark left by a translucent stop is kept
        // even if the transform does not lower alpha.
        if (alphaReducing(colorTransform)) colour->blendMode = 1;
    }
    g->focalPoint = focal;
    // A radial gradient that does not pad is drawn as a focal one.
    if (g->type == 0x12 && g->spreadMode() != 0) g->type = 0x13;
}

void ShapeParser::readFillStyle(RColor* colour) {
    uint8_t t = reader.readU8();
    // The order of the tests decides the kind: bit 0x10 means gradient, then 0x40 bitmap, then
    // zero solid. Any other type is an error, because the length of its data is unknown and the
    // styles after it could not be found.
    if (t & 0x10) {
        MATRIX m;
        reader.readMatrix(m);
        RGradientFill* g = startGradient(colour, t, m);
        int n = g->gradient.stopCount;
        for (int i = 0; i < n; ++i) {
            g->gradient.stopRatios[i] = reader.readU8();
            uint32_t argb = readColor();
            g->gradient.stopColours[i] = argb;
            if ((argb >> 24) != 0xFF) colour->blendMode = 1;
        }
        int16_t focal = t == 0x13 ? reader.readS16() : 0;
        finishGradient(colour, focal);
    } else if (t & 0x40) {
        uint16_t id = reader.readU16();
        MATRIX m;
        reader.readMatrix(m);
        setBitmapFill(colour, t, id, m);
    } else if (t != 0) {
        reader.setError();
    } else {
        WideColor c;
        reader.readRGBComponents(c, rgba);
        colourRule(colour, c);
    }
    if (contentTooLate()) reader.setError();
}

void ShapeParser::readMorphFillStyle(RColor* colour) {
    uint8_t t = reader.readU8();
    bool useFloat = host && host->useFloatMatrices();
    if (t & 0x10) {
        MATRIX m1, m2, m;
        reader.readMatrix(m1);
        // Start and end values lie in pairs in the data, so both are read before mixing. Morph
        // colours carry alpha whatever rgba says.
        reader.readMatrix(m2);
        MATRIX::interpolate(m1, m2, morphRatio, m, useFloat);
        RGradientFill* g = startGradient(colour, t, m);
        int n = g->gradient.stopCount;
        for (int i = 0; i < n; ++i) {
            int32_t r1 = reader.readU8();
            uint32_t c1 = reader.readRGBAsPixelChecked(true);
            int32_t r2 = reader.readU8();
            uint32_t c2 = reader.readRGBAsPixelChecked(true);
            g->gradient.stopRatios[i] = static_cast<uint8_t>(interpolate16(r1, r2, morphRatio));
            uint8_t b1[4] = {uint8_t(c1 >> 24), uint8_t(c1 >> 16), uint8_t(c1 >> 8), uint8_t(c1)};
            uint8_t b2[4] = {uint8_t(c2 >> 24), uint8_t(c2 >> 16), uint8_t(c2 >> 8), uint8_t(c2)};
            uint8_t o[4];
            interpolateRGBA(b1, b2, morphRatio, o);
            g->gradient.stopColours[i] = uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
            // Either end being translucent is enough to blend, since the mixed stop may be
            // translucent at some ratios; at a ratio that lands on an opaque end this merely
            // blends without need.
            if ((c1 >> 24) != 0xFF || (c2 >> 24) != 0xFF) colour->blendMode = 1;
        }
        int16_t focal = 0;
        if (t == 0x13) {
            int32_t f1 = reader.readS16();
            int32_t f2 = reader.readS16();
            focal = static_cast<int16_t>(interpolate16(f1, f2, morphRatio));
        }
        finishGradient(colour, focal);
    } else if (t & 0x40) {
        uint16_t id = reader.readU16();
        MATRIX m1, m2, m;
        reader.readMatrix(m1);
        reader.readMatrix(m2);
        // Before version 8, or without a host, the bitmap keeps its start matrix. The end matrix
        // is read all the same so that the reader stands at the next style.
        if (host && host->contentSwfVersion() >= 8) MATRIX::interpolate(m1, m2, morphRatio, m, useFloat);
        else m = m1;
        setBitmapFill(colour, t, id, m);
    } else if (t != 0) {
        reader.setError();
    } else {
        WideColor c1, c2, c;
        reader.readRGBComponents(c1, true);
        reader.readRGBComponents(c2, true);
        WideColor::interpolate(c1, c2, morphRatio, c);
        colourRule(colour, c);
    }
    if (contentTooLate()) reader.setError();
}

void ShapeParser::readLineFlags(LineStyleEntry& entry) {
    if (lineStyleMode == 1) {
        uint16_t b = reader.readU8();
        // The short form copies its two top bits to bits 8 and 9 of the wide flags: 0x40 becomes
        // 0x140.
        entry.flags = static_cast<uint16_t>(b | (b & 0xC0) << 2);
    } else {
        entry.flags = reader.readU16();
    }
    // The miter limit is in the data only for this join value, so reading it in any other case
    // would shift everything that follows.
    if ((entry.flags & 0x30) == 0x20) {
        uint16_t miter = reader.readU16();
        entry.miterLimit = miter < 0x100 ? 0x100 : miter;
    }
}

uint16_t ShapeParser::noScaleWidth(int32_t w, uint16_t flags, int divisor) const {
    SPOINT v{w, w}, p;
    MATRIX::deltaTransformPoint(matrix, v, p);
    int64_t r;
    switch (flags & 6) {
    case 4: r = std::llabs(p.y); break; // no horizontal scaling: follow the vertical
    case 2: r = std::llabs(p.x); break;
    // Reached with both bits set, when the object's matrix is to have no effect: only the
    // anti-aliasing factor counts. Width 40 with factor 4 and divisor 20 gives 8. The result is at
    // least 1, so a thin line does not vanish.
    default: r = static_cast<int64_t>(w) * objectAAFactor / divisor; break;
    }
    return clampWidth(r < 1 ? 1 : r);
}

int32_t ShapeParser::startFillStyles() {
    int32_t count = reader.readU8();
    bool extended = count == 0xFF;
    if (extended) count = reader.readU16();
    // Both counts go to zero before anything can fail, so no index passes the range check against
    // arrays that were not read.
    fillCount = lineCount = 0;
    if (reader.error()) return -1;
    if (!allocFillArray(count, extended)) {
        reader.setError();
        return -1;
    }
    for (int32_t i = 0; i <= count; ++i) fillStyles[i] = nullptr;
    fillCount = count;
    return count;
}

int32_t ShapeParser::startLineStyles() {
    int32_t byteCount = reader.readU8();
    bool extended = byteCount == 0xFF;
    int32_t count = extended ? reader.readU16() : byteCount;
    if (reader.error()) return -1;
    if (!allocLineArray(byteCount, count, extended)) {
        reader.setError();
        return -1;
    }
    for (int32_t i = 0; i <= count; ++i) lineStyles[i] = LineStyleEntry{};
    lineCount = count;
    return count;
}

bool ShapeParser::readStyles() {
    reader.alignToByte();
    int32_t count = startFillStyles();
    if (count < 0) return false;
    bool build = buildColours;
    for (int32_t i = 1; i <= count; ++i) {
        RColor* c = newColour();
        fillStyles[i] = c;
        // Fills come first, then lines, and colourBase carries on from earlier arrays. With 3
        // fills and 2 lines the orders are 1 to 3 and 4 to 5, and the next arrays start at 6.
        c->order = i + colourBase;
        readFillStyle(c);
        if (reader.error()) {
            fillCount = i;
            return false;
        }
        prepareFill(c, build);
    }

    count = startLineStyles();
    if (count < 0) return false;
    for (int32_t i = 1; i <= count; ++i) {
        RColor* c = newColour();
        LineStyleEntry& e = lineStyles[i];
        e.colour = c;
        uint16_t w = reader.readU16();
        c->order = i + colourBase + fillCount;
        e.flags = 0;
        e.miterLimit = 0x300;
        if (lineStyleMode == 0) {
            e.width = clampWidth(deviceWidth(w));
            WideColor col;
            reader.readRGBComponents(col, rgba);
            colourRule(c, col);
        } else {
            readLineFlags(e);
            e.width = (e.flags & 6) ? noScaleWidth(w, e.flags, 20) : clampWidth(deviceWidth(w));
            // A stroke may be painted with a full fill style. It then goes through the same reader
            // as fills, and prepareFill below gives it its mapping.
            if (e.flags & 0x08) {
                if (reader.error()) return false;
                readFillStyle(c);
            } else {
                WideColor col;
                reader.readRGBComponents(col, rgba);
                colourRule(c, col);
            }
        }
        if (reader.error() || contentTooLate()) {
            reader.setError();
            return false;
        }
        prepareFill(c, build);
    }
    // The style arrays are whole bytes, so the index widths start on a fresh byte; bits left over
    // from a matrix must not be taken for them.
    reader.resetBits();
    fillBits = static_cast<int32_t>(reader.readUBits(4));
    lineBits = static_cast<int32_t>(reader.readUBits(4));
    return true;
}

// Differs from readStyles in that each style is stored as a start and end pair, and the index
// widths after the arrays are left to the caller. Reading a style that would begin at or past
// limit is an error.
bool ShapeParser::readMorphStyles(int32_t limit) {
    reader.alignToByte();
    int32_t count = startFillStyles();
    if (count < 0) return false;
    bool build = buildColours;
    for (int32_t i = 1; i <= count; ++i) {
        if (reader.position() >= limit) {
            reader.setError();
            return false;
        }
        RColor* c = newColour();
        fillStyles[i] = c;
        c->order = i + colourBase;
        readMorphFillStyle(c);
        if (reader.error()) return false;
        prepareFill(c, build);
    }

    count = startLineStyles();
    if (count < 0) return false;
    for (int32_t i = 1; i <= count; ++i) {
        if (reader.position() >= limit) {
            reader.setError();
            return false;
        }
        RColor* c = newColour();
        LineStyleEntry& e = lineStyles[i];
        e.colour = c;
        c->order = i + colourBase + fillCount;
        int32_t w1 = reader.readU16();
        int32_t w2 = reader.readU16();
        // Widths are mixed in shape units before any scaling: 20 to 60 at ratio 0x8000 gives 40.
        uint16_t w = static_cast<uint16_t>(interpolate16(w1, w2, morphRatio));
        e.flags = 0;
        e.miterLimit = 0x300;
        bool readColours = true;
        if (lineStyleMode == 0) {
            e.width = clampWidth(deviceWidth(w));
        } else {
            readLineFlags(e);
            if (e.flags & 6) {
                e.width = noScaleWidth(w, e.flags, 16);
                SPOINT probe{100, 100}, mapped;
                MATRIX::deltaTransformPoint(matrix, probe, mapped);
                // noScaleWidth returns at least 1, so an object flattened along one axis is caught
                // here. ShapeEdgeWalk leaves out morph strokes of width 0.
                if (mapped.x == 0 || mapped.y == 0) e.width = 0;
            } else {
                e.width = clampWidth(deviceWidth(w));
            }
            if (e.flags & 0x08) {
                if (reader.error()) return false;
                readMorphFillStyle(c);
                readColours = false;
            }
        }
        if (readColours) {
            WideColor c1, c2, col;
            reader.readRGBComponents(c1, true);
            reader.readRGBComponents(c2, true);
            WideColor::interpolate(c1, c2, morphRatio, col);
            colourRule(c, col);
        }
        if (reader.error() || contentTooLate()) {
            reader.setError();
            return false;
        }
        prepareFill(c, build);
    }
    return true;
}

void ShapeParser::prepareFill(RColor* colour, bool buildNow, const MATRIX* extraMatrix, int extraMode) {
    (void)buildNow; // span caches are built by the paint pipeline
    // Without a rasterizer no mapping is derived, and a bitmap or gradient colour keeps just its
    // fill matrix.
    if (!rasterizer) return;
    if (colour->kind != RColor::kBitmap && colour->kind != RColor::kGradient) return;
    int aa = rasterizer->aaFactor > 0 ? rasterizer->aaFactor : 1;
    bool gradient = colour->kind == RColor::kGradient;
    Affine fill = Affine::of(gradient ? colour->gradientFill()->matrix : colour->bitmapFill()->matrix);
    // Mode 0 puts the extra matrix between the fill and the object; mode 1 applies it last, in
    // device pixels.
    if (extraMatrix && extraMode == 0) fill = fill.then(Affine::of(*extraMatrix));
    if (gradient) {
        RGradientFill* g = colour->gradientFill();
        Affine m = gradientToDevice(fill, matrix, aa, g->spreadMode() != 0);
        // The gradient's translation is already in 1/256 units, so the extra one is brought to the
        // same scale before they are added.
        if (extraMatrix && extraMode == 1) m = m.then(Affine::of(*extraMatrix).translationScaled(256.0));
        setFillMapping(g->deviceToGradient, m, 1.0);
        return;
    }
    Affine m = fillToDevice(fill, matrix, aa);
    if (extraMatrix && extraMode == 1) m = m.then(Affine::of(*extraMatrix));
    finishBitmapFill(colour, m);
}

namespace {

void finishBitmapFill(RColor* colour, const Affine& bitmapToDevice) {
    RBitmapFill* f = colour->bitmapFill();
    setFillMapping(f->deviceToBitmap, bitmapToDevice, 65536.0);
    // The bitmap's own alpha matters as much as the transform: an opaque transform over a bitmap
    // with alpha still needs blending.
    if (alphaReducing(f->colorTransform) || f->bitmap->hasAlpha())
        colour->blendMode = 1;
    if (!f->bitmap->canSupplyPixels()) {
        colour->setKind(RColor::kSolid);
        colour->colour = kOpaqueRed;
        colour->blendMode = 0;
    }
}

} // namespace

// Uses the same steps as prepareFill without an extra matrix, so gradients set up either way line
// up.
void shapeGradientMapping(MATRIX& deviceToGradient, const MATRIX& fill, const MATRIX& objectToDevice,
                          int32_t aaFactor, bool spreads) {
    setFillMapping(deviceToGradient, gradientToDevice(Affine::of(fill), objectToDevice, aaFactor, spreads), 1.0);
}

void prepareBitmapFillColour(RColor* colour, const MATRIX& objectToDevice, int32_t aaFactor) {
    if (colour->kind != RColor::kBitmap || !colour->bitmapFill()->bitmap) return;
    finishBitmapFill(colour, fillToDevice(Affine::of(colour->bitmapFill()->matrix), objectToDevice, aaFactor));
}

// Returns 0 for an edge, kEndOfShape at the end, or the style-change flags. Only an edge writes to
// curve.
int ShapeParser::nextRecord(SCURVE& curve) {
    if (reader.readUBits(1)) {
        // The edge starts at the stored device point where the last one ended, so neighbouring
        // edges share exactly the same point.
        curve.anchor1 = devicePen;
        uint32_t straight = reader.readUBits(1);
        // The four bits give delta widths from 2 to 17 bits.
        int n = static_cast<int>(reader.readUBits(4)) + 2;
        if (straight) {
            if (reader.readUBits(1)) {
                // Deltas add up in shape units and only the sum is mapped, so device rounding does
                // not build up along the outline.
                pen.x = wrapAdd(pen.x, reader.readSBits(n));
                pen.y = wrapAdd(pen.y, reader.readSBits(n));
            } else if (reader.readUBits(1)) {
                pen.y = wrapAdd(pen.y, reader.readSBits(n));
            } else {
                pen.x = wrapAdd(pen.x, reader.readSBits(n));
            }
            toDevice(pen, curve.anchor2);
            curve.control.x = static_cast<int32_t>((static_cast<int64_t>(curve.anchor1.x) + curve.anchor2.x) >> 1);
            curve.control.y = static_cast<int32_t>((static_cast<int64_t>(curve.anchor1.y) + curve.anchor2.y) >> 1);
        } else {
            pen.x = wrapAdd(pen.x, reader.readSBits(n));
            pen.y = wrapAdd(pen.y, reader.readSBits(n));
            toDevice(pen, curve.control);
            pen.x = wrapAdd(pen.x, reader.readSBits(n));
            pen.y = wrapAdd(pen.y, reader.readSBits(n));
            toDevice(pen, curve.anchor2);
        }
        curve.isLine = straight ? 1 : 0;
        devicePen = curve.anchor2;
        return 0;
    }
    int flags = static_cast<int>(reader.readUBits(5));
    if (flags == 0) return kEndOfShape;
    if (flags & kMoveTo) {
        int n = static_cast<int>(reader.readUBits(5));
        // Unlike edge deltas, a move gives an absolute position in shape units.
        pen.x = reader.readSBits(n);
        pen.y = reader.readSBits(n);
        toDevice(pen, devicePen);
    }
    // The indexes are read with the present bit widths, before a new style array in the same
    // record changes them.
    if (flags & kFill0) fillStyle0 = static_cast<int32_t>(reader.readUBits(fillBits));
    if (flags & kFill1) fillStyle1 = static_cast<int32_t>(reader.readUBits(fillBits));
    if (flags & kLine) lineStyle = static_cast<int32_t>(reader.readUBits(lineBits));
    if (flags & kNewStyles) {
        // The base must move on before readStyles, which resets both counts. Its result is not
        // needed here, since its failures also set the reader's error.
        colourBase += lineCount + fillCount;
        readStyles();
    }
    auto check = [this](int32_t& index, int32_t count) {
        if (index < 0 || index > count) {
            index = 0;
            if (!tolerant) reader.setError();
        }
    };
    // Checked after any new arrays are in, so indexes kept from earlier records are also held to
    // the new counts. In tolerant mode a bad index becomes 0, no style, without an error.
    check(fillStyle0, fillCount);
    check(fillStyle1, fillCount);
    check(lineStyle, lineCount);
    return flags;
}

void ShapeParser::useClipStyles(bool withClipColour) {
    if (withClipColour) {
        RColor* clip = newColour();
        clip->setKind(RColor::kClip);
        // All fills share one colour object, so any filled side of an edge belongs to the same
        // clip area whatever its style was.
        for (int32_t i = 1; i <= fillCount; ++i) fillStyles[i] = clip;
    }
    // A line without a colour starts no stroke, which is how strokes are switched off while their
    // indexes stay valid.
    for (int32_t i = 1; i <= lineCount; ++i) lineStyles[i].colour = nullptr;
}

} // namespace coreplayer
