// Hostile HTML through a text field's import: unbalanced and unknown tags,
// damaged attributes, huge sizes and margins, entities, images and style
// sheet classes, in single-line and wrapping multiline fields of several
// versions. Checks that the text length matches the lines, that export and
// re-import run, and that queries over every line stay in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "text/DeviceFonts.h"
#include "text/RichEdit.h"
#include "text/TextStyleSheet.h"

namespace {

using namespace coreplayer;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "text_html_import: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    static DeviceFontDevice device;
    static auto sheet = [] {
        auto s = std::make_shared<TextStyleSheet>();
        s->parseCSS("p{color:#ff0000} .c{display:inline;font-size:30} .n{display:none} h{display:block}");
        return s;
    }();
    const uint8_t mode = data[0];
    static const int versions[] = {5, 6, 7, 8, 9, 10, 11, 17};
    int version = versions[mode & 7];
    std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
    RichEdit edit(device, version);
    ECharFormat f;
    f.reset("DejaVu Sans", -240, 0, 0xff000000u, version);
    edit.setDefaultFormat(f);
    edit.setBounds(SRECT{0, 2000 + (mode & 0x30) * 40, 0, 1000});
    edit.setFlag(RichEdit::kHtml, true);
    edit.setFlag(RichEdit::kMultiline, mode & 0x08);
    edit.setFlag(RichEdit::kWordWrap, mode & 0x40);
    edit.setCondenseWhite(mode & 0x80);
    if (mode & 0x10)
        edit.setStyleSheet(sheet);
    edit.setText(html, true);
    int32_t total = 0;
    for (int32_t i = 0; i < edit.lineCount(); ++i) {
        total += edit.getLineLength(i);
        edit.getLineMetrics(i);
        double end = 0;
        edit.getCharX(i, edit.getLineLength(i), &end, false);
    }
    check(total == edit.length(), "line lengths do not add up to the text length");
    check(edit.lineCount() >= 1, "no line");
    edit.getMaxScrollV();
    edit.getMaxScrollH();
    edit.getTextWidth();
    edit.getTextHeight();
    edit.setAutoSize(RichEdit::kAutoCenter);
    std::string exported = edit.exportHtml(0, edit.length());
    RichEdit again(device, version);
    again.setDefaultFormat(f);
    again.setFlag(RichEdit::kHtml, true);
    again.setFlag(RichEdit::kMultiline, mode & 0x08);
    again.setText(exported, true);
    if (edit.length() > 2) {
        edit.setSelection(1, edit.length() - 1);
        edit.replaceSel(u"x\ny", true);
        edit.deleteRange(0, 1);
    }
    return 0;
}
