#pragma once
// Glyphs drawn from 8-bit coverage bitmaps (device text) are packed into
// shared 512 x 512 atlas pages and drawn as one textured, vertex-coloured
// quad each. Quads are queued while the frame files glyphs; a flush places
// the glyphs that have no page yet (tallest first), uploads the new ones and
// draws every page's batch with one indexed draw call (where quads of
// different pages overlap, one a page for each layer of overlap, so that
// the quad filed last is on top). A page drawn in a
// frame takes no new glyphs until the frame ends (its texture covers only
// what was used when it was made); pages whose used areas fit in one page
// together are merged at the end of a frame in which a page was added.
// A glyph drawn stretched is filtered as the software renderer filters a
// stretched picture (nearest, bilinear or its pixel's footprint, once a
// stage pixel at its centre), reading only its own texels of the page.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace coreplayer {

struct GLApi;
class RenderGlyphBitmap;

// The rectangle packer of one page: free rectangles largest first, each
// request taken from the smallest that fits and split so that it becomes
// exactly the size asked for (strips of 7 pixels or less are given up).
class AtlasPacker {
public:
    struct Rect {
        int32_t x = 0, y = 0, w = 0, h = 0;
    };
    explicit AtlasPacker(int32_t size = 512) { reset(size, size); }
    void reset(int32_t w, int32_t h);
    // The place of a w x h rectangle, or false when none fits.
    bool allocate(int32_t w, int32_t h, Rect& out);
    // Drops the free rectangles that reach the used bounds' right or bottom
    // edge (the page's texture covers only the used bounds).
    void prune();
    const std::vector<Rect>& freeRects() const { return free_; }
    // The union of everything allocated (x0, y0, x1, y1).
    const int32_t* used() const { return used_; }
    int32_t usedWidth() const { return used_[2] - used_[0]; }
    int32_t usedHeight() const { return used_[3] - used_[1]; }

private:
    void insertFree(const Rect& r);
    std::vector<Rect> free_;
    int32_t used_[4] = {};
    int32_t width_ = 512;
};

class GPUGlyphAtlas {
public:
    static constexpr int32_t kPageSize = 512;
    // Pages kept at most: past this the atlas starts again empty at the end
    // of a frame (a movie that shows ever more glyphs keeps a bounded
    // texture memory, 256 KB a page).
    static constexpr size_t kMaxPages = 16;

    struct Vertex {
        float x, y;   // stage pixels
        float u, v;   // atlas pixels
        uint8_t rgba[4]; // premultiplied
        // A stretched glyph: atlas pixels a stage pixel (0 otherwise), its
        // filter (a Filter), and its place in the page (x0, y0, x1, y1).
        float du = 0, dv = 0, filter = 0;
        float place[4] = {};
    };
    enum Filter { kNearest = 0, kBilinear = 1, kFootprint = 2 };
    // The least stage pixels a texel a stretched glyph may take on each
    // axis (a pixel's footprint then meets at most three texels).
    static constexpr double kLeastStretch = 0.5;
    // Draws one page: its texture (bound on unit 0), the texture's size, and
    // the batch, four vertices a quad (top left, top right, bottom left,
    // bottom right).
    using DrawPage = std::function<bool(uint32_t texture, int32_t width, int32_t height, const std::vector<Vertex>&)>;

    explicit GPUGlyphAtlas(const GLApi& gl);
    ~GPUGlyphAtlas();
    GPUGlyphAtlas(const GPUGlyphAtlas&) = delete;
    GPUGlyphAtlas& operator=(const GPUGlyphAtlas&) = delete;

    // Queues the glyph's quad (x0, y0, x1, y1 stage pixels) in the
    // premultiplied colour; false (nothing queued) for a glyph of no size or
    // larger than a page, which the caller draws another way. filter: a
    // Filter for a glyph whose quad is not its size (stretched), else -1.
    bool addGlyphQuad(RenderGlyphBitmap* glyph, const float quad[4], const uint8_t rgba[4], int filter = -1);
    bool hasPending() const { return hasPending_; }
    // Places, uploads and draws what was queued. False when a page could not
    // be drawn (its quads are dropped).
    bool flush(const DrawPage& draw);
    // Opens the pages drawn this frame again and merges the nearly empty.
    void endFrame();
    // Every page and glyph goes; deleteTextures false when the context that
    // made them is gone.
    void release(bool deleteTextures);

    // For the tests: the pages in list order (used widths and heights), the
    // queued glyphs' sizes in their placing order, uploads made.
    std::vector<std::pair<int32_t, int32_t>> pageUse() const;
    std::vector<std::pair<int32_t, int32_t>> pendingSizes() const;
    size_t glyphCount() const { return entries_.size(); }
    int64_t uploads() const { return uploads_; }
    int64_t pageDraws() const { return pageDraws_; } // calls of the page drawer
    // The page the glyph lies in (index in list order), or -1.
    int32_t pageOf(const RenderGlyphBitmap* glyph) const;

private:
    struct Page;
    struct Entry {
        RenderGlyphBitmap* glyph = nullptr;
        Page* page = nullptr;
        AtlasPacker::Rect rect;
        bool dirty = true;
    };
    struct Pending {
        Entry* entry = nullptr;
        float quad[4] = {};
        uint8_t rgba[4] = {};
        int filter = -1;
    };
    struct Page {
        AtlasPacker packer{kPageSize};
        std::vector<Entry*> entries;
        uint32_t texture = 0;
        int32_t textureWidth = 0, textureHeight = 0;
        bool sealed = false;
        std::vector<Vertex> vertices;
    };
    // The layers the quads of one flush are drawn in: cells of a grid over
    // the quads list the quads placed so far that reach them.
    class DrawLayers {
    public:
        void start(const std::vector<Pending>& queued);
        // The layer of the next quad in filing order (r, of page).
        uint32_t place(const float r[4], const Page* page);

    private:
        static constexpr int32_t kCells = 256;
        // A quad over more cells than this is wide: it is placed above every
        // quad of other pages, and each later quad is compared with it.
        static constexpr int64_t kMostCellsAQuad = 256;
        // Quads compared one by one in a cell (and among the wide ones).
        static constexpr size_t kExactItems = 32;
        // The highest layer of each page among quads taken together.
        using Summary = std::vector<std::pair<const Page*, uint32_t>>;
        struct Cell {
            uint32_t group = 0; // the flush its items belong to
            std::vector<uint32_t> items;
            Summary rest; // the cell's quads past kExactItems
        };
        static void note(Summary& s, const Page* page, uint32_t layer);
        // The least layer above (or, for its own page, level with) them all.
        static uint32_t above(const Summary& s, const Page* page);
        struct Placed {
            float r[4];
            const Page* page;
            uint32_t layer;
        };
        bool span(const float r[4], int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const;
        std::vector<Cell> cells_;
        std::vector<Placed> placed_;
        std::vector<uint32_t> wide_;
        Summary wideRest_, all_;
        uint32_t group_ = 0;
        float originX_ = 0, originY_ = 0, cellSize_ = 32;
        int32_t columns_ = 1, rows_ = 1;
    };
    // What a stretched glyph's quad reaches past its box, and its texels a
    // stage pixel (all 0 for a glyph drawn at its size).
    static void reach(const Pending& q, float& du, float& dv, float& rx, float& ry);
    // The stage pixels a queued quad draws (x0, y0, x1, y1).
    static void drawnQuad(const Pending& q, float out[4]);
    static bool meets(const float a[4], const float b[4]);
    bool place(Entry& e);
    bool placeIn(Page& p, Entry& e);
    static void append(Page& p, const Entry& e, const Pending& q);
    bool drawPage(Page& p, const DrawPage& draw);
    void compact();
    void removeEntry(Entry* e);
    void deleteTexture(Page& p);
    static bool tallerFirst(const Entry* a, const Entry* b);

    const GLApi& gl_;
    std::vector<std::unique_ptr<Page>> pages_; // newest first until compaction reorders them
    std::vector<Pending> pending_; // glyphs without a page, in placing order
    std::vector<Pending> queued_;  // every quad since the last flush, in filing order
    DrawLayers layers_;
    std::unordered_map<const RenderGlyphBitmap*, std::unique_ptr<Entry>> entries_;
    bool hasPending_ = false, pagesSealed_ = false, pagesAdded_ = false;
    bool deleteTextures_ = true;
    int64_t uploads_ = 0;
    int64_t pageDraws_ = 0;
};

} // namespace coreplayer
