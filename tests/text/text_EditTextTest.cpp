// Placed DefineEditText fields: the model loaded from the tag, and the
// drawer the render pass calls.
#include <gtest/gtest.h>

#include "player/movie/EditText.h"
#include "player/movie/RenderNode.h"
#include "player/movie/SObject.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using namespace coreplayer;

namespace {

// Builds a DefineFont3 body with zero glyphs, enough to give a field a font name and style. 0x04
// marks wide character codes; callers add style bits such as 0x01 for bold. The code table offset
// counts from the start of the offset table, which holds just that two-byte entry, hence 2.
std::vector<uint8_t> font3(uint16_t id, const std::string& name, uint8_t flags)
{
    ByteWriter b;
    // The name's length goes into one byte, so names must stay under 256 bytes.
    b.u16(id).u8(flags | 0x04).u8(1).u8(uint32_t(name.size()));
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    b.u16(0).u16(2);  // no glyphs: the code table offset only
    return b.take();
}

struct EditTextTag {
    uint16_t id = 2;
    uint16_t flags = 0;
    uint16_t font = 0;
    uint16_t height = 0;
    // Red is in the top byte and alpha in the lowest, the order in which build() writes them.
    uint32_t rgba = 0;
    uint16_t maxChars = 0;
    std::string variable;
    std::string text;
    int32_t width = 2080, height2 = 600;
    // Optional fields must follow the tag's fixed order, and each is written only if its flag is
    // set: a font or maxChars given without its flag is dropped. The variable name has no flag, so
    // it is written even when empty.
    std::vector<uint8_t> build() const
    {
        ByteWriter b;
        b.u16(id).rect(0, width, 0, height2).u16(flags);
        if (flags & RichEdit::kHasFont)
            b.u16(font).u16(height);
        if (flags & RichEdit::kHasColor)
            b.u8(rgba >> 24).u8(rgba >> 16 & 0xff).u8(rgba >> 8 & 0xff).u8(rgba & 0xff);
        if (flags & RichEdit::kHasMaxChars)
            b.u16(maxChars);
        if (flags & RichEdit::kHasLayout)
            b.u8(2).u16(20).u16(40).s16(60).s16(-20);
        b.string(variable);
        if (flags & RichEdit::kHasText)
            b.string(text);
        return b.take();
    }
};

// Feeds a one-frame movie to a player and points a hand-made node at the field's definition. The
// player holds a pointer to host, so host is declared first and outlives it.
struct Loaded {
    RecordingMovieHost host;
    std::unique_ptr<ScriptPlayer> movie;
    SObject node;
    Loaded(const EditTextTag& tag, int version = 10) : Loaded(tag.build(), tag.id, version) {}
    Loaded(const std::vector<uint8_t>& body, uint16_t id, int version = 10)
    {
        SwfMovie m(version);
        // Defined ahead of the field, so a tag with font 1 finds it.
        m.tag(75, font3(1, "DejaVu Sans", 0x01));
        m.tag(37, body);
        m.showFrame();
        movie = std::make_unique<ScriptPlayer>(&host);
        feed(*movie, m.build(), 0);
        node.characterKind = SObject::kEditText;
        // Null when the tag did not load, so tests check it before asking for the field.
        node.character = movie->findCharacter(id);
    }
};

}  // namespace

TEST(TextEditTextTag, LoadsFlagsFontColourLayoutAndText)
{
    EditTextTag tag;
    tag.flags = RichEdit::kHasText | RichEdit::kHasFont | RichEdit::kHasColor | RichEdit::kHasMaxChars |
                RichEdit::kReadOnly | RichEdit::kMultiline | RichEdit::kHasLayout | RichEdit::kBorder;
    tag.font = 1;
    tag.height = 400;
    tag.rgba = 0xff000080;
    tag.maxChars = 7;
    tag.variable = "score";
    tag.text = "abc\rdef";
    Loaded l(tag);
    ASSERT_NE(l.node.character, nullptr);
    EditTextField* f = editTextField(l.node);
    ASSERT_NE(f, nullptr);
    RichEdit& e = f->edit;
    EXPECT_EQ(e.getText(), "abc\rdef");
    EXPECT_EQ(e.lineCount(), 2);
    EXPECT_EQ(e.maxChars(), 7);
    EXPECT_EQ(f->variableName, "score");
    EXPECT_TRUE(e.hasFlag(RichEdit::kReadOnly));
    EXPECT_TRUE(e.hasFlag(RichEdit::kBackground));  // a border brings the background
    EXPECT_EQ(e.bounds().xmax, 2080);
    // Characters carry format references, so the first one leads to the format the tag set.
    const ECharFormat* format = e.getCharFormat(e.line(0).chars[0].charFormat);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->font.nameFor(10), "DejaVu Sans");
    // The tag's height in twips, stored negated.
    EXPECT_EQ(format->size, -400);
    // Formats keep alpha on top: the tag's ff 00 00 80 becomes 80 ff 00 00.
    EXPECT_EQ(format->color, 0x80ff0000u);
    EXPECT_TRUE(format->flags & ECharFormat::kBold);  // the font's bold bit
    const EParaFormat* para = e.getParaFormat(e.line(0).chars[0].paraFormat);
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->align, 2);
    EXPECT_EQ(para->leftMargin, 20);
    EXPECT_EQ(para->rightMargin, 40);
    EXPECT_EQ(para->indent, 60);
    EXPECT_EQ(para->leading, -20);
    // The field is made once and kept by the node.
    EXPECT_EQ(editTextField(l.node), f);
}

TEST(TextEditTextTag, HtmlTextAndCutTagsLoad)
{
    EditTextTag tag;
    tag.flags = RichEdit::kHasText | RichEdit::kHtml | RichEdit::kMultiline;
    tag.text = "<p>a<b>b</b></p>";
    Loaded l(tag);
    EditTextField* f = editTextField(l.node);
    ASSERT_NE(f, nullptr);
    // The closing paragraph tag yields the trailing \r.
    EXPECT_EQ(f->edit.getText(), "ab\r");
    // A tag cut inside its strings leaves a field with what was read.
    std::vector<uint8_t> body = tag.build();
    body.resize(body.size() - 6);
    for (size_t cut = 10; cut < body.size(); ++cut) {
        Loaded short_(std::vector<uint8_t>(body.begin(), body.begin() + long(cut)), tag.id);
        // A cut may leave no definition at all, which is accepted; one that does load must give a
        // usable field.
        if (!short_.node.character)
            continue;
        EditTextField* g = editTextField(short_.node);
        ASSERT_NE(g, nullptr);
        EXPECT_GE(g->edit.lineCount(), 1);
    }
}

TEST(TextEditTextTag, DrawerPaintsThePictureAtTheViewScale)
{
    EditTextTag tag;
    tag.flags = RichEdit::kHasText | RichEdit::kHasFont | RichEdit::kHasColor | RichEdit::kBorder;
    tag.font = 1;
    tag.height = 400;
    tag.rgba = 0x0000ffff;
    tag.text = "Wi";
    Loaded l(tag);
    registerTextDrawers();
    RenderNodeDrawer* drawer = renderDrawer(SObject::kEditText);
    ASSERT_NE(drawer, nullptr);
    for (double scale : {1.0, 2.0}) {
        RenderNodeContext ctx;
        // 0.05 is one pixel per 20 twips, so the 2080 by 600 field covers 104 by 30 pixels at
        // scale 1.
        MATRIX::setValues(ctx.matrix, 0.05 * scale, 0, 0, 0.05 * scale, 0, 0);
        drawer->draw(l.node, ctx);
        EditTextField* f = editTextField(l.node);
        // One extra pixel each way: 105 by 31 at scale 1, 209 by 61 at scale 2.
        int w = int(104 * scale) + 1;
        ASSERT_EQ(f->pixels.size(), size_t(w) * size_t(30 * scale + 1));
        EXPECT_EQ(f->pixels[0], 0xff000000u);  // the black border
        int blue = 0;
        for (uint32_t p : f->pixels)
            blue += p == 0xff0000ffu;
        // Only fully opaque blue counts, and the threshold grows with area: 20 pixels, then 80.
        EXPECT_GT(blue, int(20 * scale * scale)) << scale;
    }
    SRECT b;
    drawer->bounds(l.node, b);
    EXPECT_EQ(b.xmax, 2080);
    // What the field draws changes its content version; reading it does not.
    uint64_t v0 = drawer->contentVersion(l.node);
    EXPECT_EQ(drawer->contentVersion(l.node), v0);
    EditTextField* f = editTextField(l.node);
    f->edit.setText("Wj", false);
    uint64_t v1 = drawer->contentVersion(l.node);
    EXPECT_NE(v1, v0);
    f->edit.setTextColor(0xff00ff00u);
    // Compared with v1, so the colour alone must change the version.
    EXPECT_NE(drawer->contentVersion(l.node), v1);
}
