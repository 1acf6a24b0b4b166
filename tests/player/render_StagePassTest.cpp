// The stage render pass against a float reference: shapes under nested
// matrices and colour transforms, clip layers and blend layers, drawn from a
// real movie through the player.
#include <gtest/gtest.h>

#include "player/StageLayout.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::CxForm;
using qeltest::Matrix;

namespace {

// A shape of the reference scene: polygon in stage pixels and its colour
// after every colour transform, painted in order.
struct RefItem {
    Poly poly;
    Rgba colour;
};

std::vector<uint32_t> referencePicture(int w, int h, uint32_t bg, const std::vector<RefItem>& items)
{
    std::vector<uint32_t> out(size_t(w) * h);
    Rgba b = fromArgb(0xff000000u | bg);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px p{b.r, b.g, b.b, 1};
            for (const RefItem& it : items) {
                double a = it.colour.a * coverage(it.poly, x, y);
                p.r = it.colour.r * a + p.r * (1 - a);
                p.g = it.colour.g * a + p.g * (1 - a);
                p.b = it.colour.b * a + p.b * (1 - a);
                p.a = a + p.a * (1 - a);
            }
            out[size_t(y) * w + x] = toWord(p);
        }
    return out;
}

// x' = a x + c y + tx in pixels, a..d as doubles.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine then(const Affine& o) const // this first, then o
    {
        return Affine{o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d,
                      o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
    }
    Poly map(const Poly& p) const
    {
        Poly q;
        for (const Pt& v : p) q.push_back({a * v.x + c * v.y + tx, b * v.x + d * v.y + ty});
        return q;
    }
};

Affine affineOf(const Matrix& m) // twips to twips
{
    return Affine{m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, double(m.tx), double(m.ty)};
}

const Affine kTwipsToPixels{1 / 20.0, 0, 0, 1 / 20.0, 0, 0};

Rgba transformed(uint32_t argb, const CxForm& cx)
{
    auto ch = [](int v, int mul, int add) { return std::clamp((v * mul >> 8) + add, 0, 255) / 255.0; };
    return Rgba{ch((argb >> 16) & 255, cx.rMul, cx.rAdd), ch((argb >> 8) & 255, cx.gMul, cx.gAdd), ch(argb & 255, cx.bMul, cx.bAdd),
                ch(argb >> 24, cx.aMul, cx.aAdd)};
}

class RenderStagePass : public qelplayertest::PlayerFixture {
protected:
    // Loads the movie; the stage is laid out at its own size.
    std::unique_ptr<CorePlayer> load(const std::vector<uint8_t>& bytes, int w, int h)
    {
        auto player = std::make_unique<CorePlayer>(settings());
        LoadResult r = player->loadRootMovie(writeFile("scene.swf", bytes));
        EXPECT_TRUE(r.ok) << r.error;
        player->layoutStageView(w, h);
        return player;
    }
};

TEST_F(RenderStagePass, NestedMatricesAndColourTransformsMatchTheReference)
{
    const int W = 96, H = 72;
    Poly tri{{0, 0}, {600, 100}, {150, 500}};
    Poly box = rect(-200, -100, 400, 300);
    Matrix rootBox = Matrix::translate(300, 200);
    // The sprite: scaled and rotated, with a colour transform that its
    // children multiply with their own.
    Matrix spriteM = Matrix::general(int32_t(0.9 * 65536), int32_t(0.35 * 65536), int32_t(-0.3 * 65536),
                                     int32_t(1.1 * 65536), 700, 300);
    CxForm spriteCx;
    spriteCx.hasMult = spriteCx.hasAdd = true;
    spriteCx.rMul = 200, spriteCx.gMul = 256, spriteCx.bMul = 128, spriteCx.aMul = 230;
    spriteCx.gAdd = 40;
    Matrix childM = Matrix::general(int32_t(0.8 * 65536), 0, 0, int32_t(0.7 * 65536), 100, 40);
    CxForm childCx;
    childCx.hasMult = true;
    childCx.aMul = 180;
    Matrix second = Matrix::translate(900, 400);

    Place inSprite1;
    inSprite1.depth = 1, inSprite1.character = 2, inSprite1.matrix = &childM, inSprite1.cxform = &childCx;
    Place inSprite2;
    inSprite2.depth = 2, inSprite2.character = 1, inSprite2.matrix = &second;
    Place boxAtRoot;
    boxAtRoot.depth = 1, boxAtRoot.character = 1, boxAtRoot.matrix = &rootBox;
    Place spriteAtRoot;
    spriteAtRoot.depth = 2, spriteAtRoot.character = 3, spriteAtRoot.matrix = &spriteM, spriteAtRoot.cxform = &spriteCx;

    auto bytes = movie(W, H,
                       {background(0x3366cc), polygonShape(1, box, 0xffe04020), polygonShape(2, tri, 0xc020c060),
                        sprite(3, {place3(inSprite1), place3(inSprite2)}), place3(boxAtRoot), place3(spriteAtRoot)});
    auto player = load(bytes, W, H);
    DisplayList& list = *player->mainDisplayList();

    Affine sprite = affineOf(spriteM);
    CxForm both = childCx; // child then sprite: multipliers multiply, offsets scale
    both.rMul = spriteCx.rMul, both.gMul = spriteCx.gMul, both.bMul = spriteCx.bMul;
    both.aMul = int16_t(childCx.aMul * spriteCx.aMul / 256);
    both.gAdd = spriteCx.gAdd;
    std::vector<RefItem> items = {
        {affineOf(rootBox).then(kTwipsToPixels).map(box), fromArgb(0xffe04020)},
        {affineOf(childM).then(sprite).then(kTwipsToPixels).map(tri), transformed(0xc020c060, both)},
        {affineOf(second).then(sprite).then(kTwipsToPixels).map(box), transformed(0xffe04020, spriteCx)},
    };
    std::vector<uint32_t> ref = referencePicture(W, H, 0x3366cc, items);

    for (int aa : {2, 4}) {
        Picture p;
        p.width = W, p.height = H, p.pixels.assign(size_t(W) * H, 0);
        StageRenderOptions o;
        o.aaFactor = aa;
        renderStage(list, p.surface(), o);
        // Edges lie on the 1 / aa pixel grid of device units and are sampled
        // aa x aa times a pixel, so an edge pixel's coverage can be off by up
        // to 1 / aa of the contrast; everywhere else only rounding differs.
        Difference d = compare(p.pixels, ref, W, 255 / aa + 3);
        if (d.over && getenv("RENDER_DUMP"))
            for (int y = std::max(0, d.firstY - 3); y < std::min(H, d.firstY + 4); ++y) {
                for (int x = std::max(0, d.firstX - 3); x < std::min(W, d.firstX + 4); ++x)
                    printf("%08x/%08x ", p.at(x, y), ref[size_t(y) * W + x]);
                printf("\n");
            }
        EXPECT_EQ(d.over, 0) << "aa " << aa << ": first at " << d.firstX << "," << d.firstY << " largest "
                             << d.largest;
        // Interior pixels agree closely: away from every edge.
        EXPECT_EQ(p.at(12, 12), ref[12 * W + 12]) << "aa " << aa;
    }
}

} // namespace

namespace {

// A 100 x 50 movie shown in a 160 x 120 stage: each scale mode and
// alignment places the movie's corner squares where the view matrix says.
TEST_F(RenderStagePass, ScaleModesAndAlignmentPlaceTheMovieInALargerStage)
{
    const int MW = 100, MH = 50, SW = 160, SH = 120;
    const Poly cornerTL = rect(0, 0, 400, 400), cornerBR = rect(1600, 600, 2000, 1000);
    auto bytes = movie(MW, MH,
                       {background(0x000000), polygonShape(1, cornerTL, 0xffff0000), polygonShape(2, cornerBR, 0xff00ff00),
                        [] { Place p; p.depth = 1, p.character = 1; return place3(p); }(),
                        [] { Place p; p.depth = 2, p.character = 2; return place3(p); }()});
    auto player = std::make_unique<CorePlayer>(settings());
    LoadResult r = player->loadRootMovie(writeFile("layout.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    namespace L = StageLayoutFlags;
    struct Case {
        const char* what;
        int32_t flags;
        double scaleX, scaleY, offsetX, offsetY; // movie pixels to stage pixels
    } cases[] = {
        {"showAll", L::kShowAll, 1.6, 1.6, 0, 20},
        {"showAll top", L::kShowAll | L::kAlignTop, 1.6, 1.6, 0, 0},
        {"showAll bottom", L::kShowAll | L::kAlignBottom, 1.6, 1.6, 0, 40},
        {"noBorder", L::kNoBorder, 2.4, 2.4, -40, 0},
        {"noBorder left", L::kNoBorder | L::kAlignLeft, 2.4, 2.4, 0, 0},
        {"exactFit", L::kExactFit, 1.6, 2.4, 0, 0},
        {"noScale", L::kNoScale, 1, 1, 30, 35},
        {"noScale top-left", L::kNoScale | L::kAlignLeft | L::kAlignTop, 1, 1, 0, 0},
        {"noScale bottom-right", L::kNoScale | L::kAlignRight | L::kAlignBottom, 1, 1, 60, 70},
    };
    for (const Case& c : cases) {
        player->setStageLayoutFlags(c.flags);
        player->layoutStageView(SW, SH);
        Picture p{SW, SH, std::vector<uint32_t>(size_t(SW) * SH, 0)};
        StageRenderOptions o;
        o.aaFactor = 4;
        renderStage(*player->mainDisplayList(), p.surface(), o);
        std::vector<RefItem> items;
        Affine m{c.scaleX / 20, 0, 0, c.scaleY / 20, c.offsetX, c.offsetY};
        items.push_back({m.map(cornerTL), fromArgb(0xffff0000)});
        items.push_back({m.map(cornerBR), fromArgb(0xff00ff00)});
        // The stage outside the movie shows the background colour too.
        std::vector<uint32_t> ref = referencePicture(SW, SH, 0x000000, items);
        Difference d = compare(p.pixels, ref, SW, 255 / 4 + 3);
        EXPECT_EQ(d.over, 0) << c.what << ": first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
    }
}

} // namespace

namespace {

TEST_F(RenderStagePass, TheFocusRectangleIsThreeYellowPixelsInsideItsBounds)
{
    Place p;
    p.depth = 1, p.character = 1;
    auto player = load(movie(40, 30, {background(0x000080), polygonShape(1, rect(500, 300, 700, 500), 0xffff0000), place3(p)}),
                       40, 30);
    DisplayList& list = *player->mainDisplayList();
    Picture before = drawStage(list, 40, 30);
    EXPECT_EQ(before.at(5, 5), 0xff000080u);
    list.trackers[0].object = list.getRoot()->firstChild->firstChild;
    int32_t f = list.getAntialiasFactor();
    list.focusRect = SRECT{4 * f, 20 * f, 2 * f, 12 * f}; // device units
    Picture p2 = drawStage(list, 40, 30);
    struct Case {
        int x, y;
        uint32_t colour;
    } cases[] = {{4, 2, 0xffffff00}, {6, 6, 0xffffff00}, {19, 11, 0xffffff00}, {17, 9, 0xffffff00}, {10, 9, 0xffffff00},
                 {7, 5, 0xff000080}, {3, 2, 0xff000080}, {20, 12, 0xff000080}, {12, 6, 0xff000080}};
    for (const Case& c : cases) EXPECT_EQ(p2.at(c.x, c.y), c.colour) << c.x << "," << c.y;
    list.trackers[0].object = nullptr;
    Picture after = drawStage(list, 40, 30);
    EXPECT_EQ(after.pixels, before.pixels) << "no focus object, no rectangle";
}

} // namespace
