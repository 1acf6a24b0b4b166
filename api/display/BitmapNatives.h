// The native halves of BitmapData (and, as they come, Bitmap): a script
// object owning one counted BitmapDataImpl.
#pragma once

#include "player/PlayerNatives.h"
#include "player/TelemetrySpan.h"
#include "render/raster/Geometry.h"

#include "api/display/DisplayObjects.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <cstdint>
#include <string>

namespace QzGC {
class GC;
}

namespace coreplayer {

class BitmapDataImpl;
struct CharacterDef;
class SObject;

// The bitmap character a SymbolClass entry bound to the object's class (a
// library subclass of BitmapData or Bitmap made by script); null for any
// other class. InvalidSWFError 2136 when the bound character is no bitmap.
CharacterDef* libraryBitmapOfClass(skarvel::ScriptObject* object);
// A new container (count 1) holding the character's pixels; null when they
// cannot be had.
BitmapDataImpl* bitmapDataOfCharacter(CharacterDef& def);
// Lets the display list's render passes draw bitmap nodes and the movie's
// bitmap fills (its library's pixels). Done when the program starts wherever
// the script layer's natives are linked; a program that draws movies without
// them (a player with no script bridge) calls it before drawing.
void installBitmapDrawing();
// The URL of the loaded image whose pixels a Bitmap's node shows, empty for
// any other node, and its loader's data permission (1 for other nodes).
std::string pixelOriginOfNode(const SObject* node, int32_t* permission = nullptr);
// Whether the running code may read the pixels of an image loaded from
// `url` under the loader's data permission: 1, else the refusal's verdict
// (3: no policy file was asked for, 4: the policy files refused).
int32_t pixelAccessVerdict(skarvel::AvmCore* core, const std::string& url, int32_t permission);
// The content's SWF version (its root movie's), which the rules of the root
// movie's code follow (bitmap sizes and colours, geometry checks); the
// core's setting without a player.
int contentSwfVersion(skarvel::AvmCore* core);
// The SWF version of the running code's movie (the content's own for the
// root movie's code).
int runningSwfVersion(skarvel::AvmCore* core);

class BitmapDataClass : public skarvel::ClassClosure {
public:
    explicit BitmapDataClass(skarvel::VTable* cvtable);
};

class BitmapDataObject : public skarvel::ScriptObject {
public:
    BitmapDataObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~BitmapDataObject() override;
    uint64_t bytesUsed() const override;

    // The pixel container; null only before construction ends. An object
    // disposed keeps an empty one.
    BitmapDataImpl* impl() const { return impl_; }
    // Releases the previous container and takes a counted `impl`.
    void setImpl(BitmapDataImpl* impl);
    // ArgumentError 2015 unless the container has pixels; convert turns a
    // shared library image into a surface of its own first.
    BitmapDataImpl& checkValid(bool convert);

    // ---- Natives -----------------------------------------------------------
    void ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    int32_t get_width();
    int32_t get_height();
    bool get_transparent();
    BitmapDataObject* clone();
    uint32_t getPixel(int32_t x, int32_t y);
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    void fillRect(skarvel::ScriptObject* rect, uint32_t color);
    void floodFill(int32_t x, int32_t y, uint32_t color);
    void scroll(int32_t x, int32_t y);
    void lock();
    void unlock(skarvel::ScriptObject* changeRect);
    void dispose();
    void copyPixelsToByteArray(skarvel::ScriptObject* rect, skarvel::ScriptObject* data);
    void setPixels(skarvel::ScriptObject* rect, skarvel::ScriptObject* input);
    int32_t clippedArea(skarvel::ScriptObject* rect);
    void copyPixelsImpl(BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                        BitmapDataObject* alpha, double ax, double ay, bool mergeAlpha);
    void channelOp(int32_t op, BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                   uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void paletteMapImpl(BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                        skarvel::ScriptObject* red, skarvel::ScriptObject* green, skarvel::ScriptObject* blue,
                        skarvel::ScriptObject* alpha);
    uint32_t thresholdImpl(BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                           int32_t op, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource);
    int32_t pixelDissolveImpl(BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                              int32_t seed, int32_t numPixels, uint32_t color);
    skarvel::Atom compare(BitmapDataObject* other);
    void colorTransformImpl(skarvel::ScriptObject* rect, double rm, double gm, double bm, double am, double ro,
                            double go, double bo, double ao);
    void noiseImpl(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale);
    void perlinNoiseImpl(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch, bool fractal,
                         uint32_t channels, bool grayScale, skarvel::ScriptObject* xs, skarvel::ScriptObject* ys);
    skarvel::ScriptObject* histogramCounts(skarvel::ScriptObject* rect);
    skarvel::ScriptObject* getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor);
    bool hitTestImpl(int32_t kind, double x, double y, uint32_t threshold, skarvel::Atom other, double ox, double oy,
                     uint32_t otherThreshold);
    void drawImpl(skarvel::Atom source, skarvel::ScriptObject* m, skarvel::ScriptObject* c, int32_t blend,
                  skarvel::ScriptObject* clipRect, bool smoothing, int32_t factor);
    // 0 done, 1 the output is too large for a bitmap (2015), 2 the filter
    // cannot run (2077).
    int32_t applyFilterImpl(BitmapDataObject* source, skarvel::ScriptObject* sourceRect, double px, double py,
                            skarvel::Atom filter);
    skarvel::ScriptObject* generateFilterRectImpl(skarvel::ScriptObject* sourceRect, skarvel::Atom filter);
    bool sharedBytes(skarvel::ScriptObject* bytes);
    void checkValid();
    bool encodeImpl(skarvel::ScriptObject* rect, int32_t codec, uint32_t option, skarvel::ScriptObject* out);
    // The URL of the loaded image these pixels were decoded from (its
    // Loader marks it; empty: none), whose read rights draw checks.
    void markLoadedFrom(skarvel::String* url, int32_t permission);
    std::string loadedFrom() const;
    int32_t loadedPermission() const;

    // The player's telemetry connection (null: none) and this bitmap's
    // identifier on it (0 without one).
    TelemetryConnection* telemetry() const;
    uint32_t telemetryId() const { return telemetryId_; }

private:
    void updateAccounting();
    // Numbers the new bitmap and reports its region (".player.bitmapdata").
    void noteMade();

    QzGC::GC* gc_;
    BitmapDataImpl* impl_ = nullptr;
    uint64_t reported_ = 0;
    uint32_t telemetryId_ = 0;
};

// A bitmap operation timed for the profiler's "displayobjects" category: a
// span with the region of the bitmap it wrote (`region`, in its pixels),
// written when the scope ends. Costs one test while the category is off.
class BitmapDataSpan {
public:
    BitmapDataSpan(BitmapDataObject& bitmap, const char* name);
    ~BitmapDataSpan();
    BitmapDataSpan(const BitmapDataSpan&) = delete;
    BitmapDataSpan& operator=(const BitmapDataSpan&) = delete;
    SRECT region{0, 0, 0, 0};

private:
    TelemetryConnection* telemetry_;
    BitmapDataObject& bitmap_;
    const char* name_;
    int64_t start_ = 0;
};

class BitmapClass : public skarvel::ClassClosure {
public:
    explicit BitmapClass(skarvel::VTable* cvtable);
};

// The per-object state (pixels shown, snapping, smoothing) hangs on the
// node; the script class's slot keeps the BitmapData object itself.
class BitmapObject : public DisplayObjectObject {
public:
    BitmapObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    BitmapObjectSlots m_slots_BitmapObject;

    // ---- Natives -----------------------------------------------------------
    void showData(BitmapDataObject* value);
    // The data a new Bitmap shows when given none. For a bitmap a timeline
    // placed: an instance of the BitmapData class bound to the bitmap, made
    // with (1, 1), or else the bitmap's pixels (TypeError 2079 when the
    // placed character is no bitmap). Otherwise the pixels of the library
    // bitmap this object's class is bound to; null when it is bound to none.
    BitmapDataObject* libraryData();
    skarvel::String* get_pixelSnapping();
    void setSnapping(int32_t code);
    bool get_smoothing();
    void set_smoothing(bool value);

private:
    BitmapDataObject* newData(BitmapDataImpl* impl);
};

} // namespace coreplayer
