// Setting and laying out a 100 KB text field (plain and HTML), and drawing a
// screen of text per frame, with DejaVu Sans as the device font.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/DeviceFonts.h"
#include "text/RichEdit.h"
#include "text/TextPainter.h"

namespace {

using namespace coreplayer;

std::string words(size_t bytes)
{
    static const char* const list[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) {
        out += list[i % 8];
        out += (i % 23 == 22) ? "\r" : " ";
    }
    return out;
}

void makeField(RichEdit& e, double widthPx, double heightPx)
{
    ECharFormat f;
    f.reset("DejaVu Sans", -240, 0, 0xff000000u, 10);
    e.setDefaultFormat(f);
    e.setFlag(RichEdit::kMultiline, true);
    e.setFlag(RichEdit::kWordWrap, true);
    e.setBounds(SRECT{0, int32_t(widthPx * 20), 0, int32_t(heightPx * 20)});
}

void BM_SetText100K(benchmark::State& state)
{
    DeviceFontDevice device;
    std::string text = words(100 * 1024);
    for (auto _ : state) {
        RichEdit e(device, 10);
        makeField(e, 400, 300);
        e.setText(text, false);
        benchmark::DoNotOptimize(e.lineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SetText100K)->Unit(benchmark::kMillisecond);

void BM_SetHtml100K(benchmark::State& state)
{
    DeviceFontDevice device;
    std::string text;
    while (text.size() < 100 * 1024)
        text += "<p>lorem <b>ipsum</b> <font color=\"#ff0000\">dolor</font> sit amet consectetur</p>";
    for (auto _ : state) {
        RichEdit e(device, 10);
        makeField(e, 400, 300);
        e.setFlag(RichEdit::kHtml, true);
        e.setText(text, true);
        benchmark::DoNotOptimize(e.lineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SetHtml100K)->Unit(benchmark::kMillisecond);

void BM_TypeInto100K(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 400, 300);
    e.setText(words(100 * 1024), false);
    for (auto _ : state) {
        e.setSelection(50000, 50000);
        e.insertTypedChar(u'x');
    }
}
BENCHMARK(BM_TypeInto100K)->Unit(benchmark::kMicrosecond);

void BM_DrawScreenOfText(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 1024, 768);
    e.setText(words(100 * 1024), false);
    std::vector<uint32_t> pixels(1024 * 768);
    SurfacePixels target{pixels.data(), 1024, 768, 1024 * 4};
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        paintRichEdit(e, device, target, TextPaintOptions{});
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DrawScreenOfText)->Unit(benchmark::kMillisecond);

}  // namespace
