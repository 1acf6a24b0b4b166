// The text engine's shaping beside the reference shaper on the same font
// files and texts (Latin, Arabic, Devanagari; 1,000 and 10,000 words), and
// font opening and character lookups of the engine.
#include <benchmark/benchmark.h>

#include "text/engine/Shaper.h"

#include <hb.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qel::textengine;

namespace {

// Shapes the same repeated words with the engine and with HarfBuzz, then times opening a font and
// looking up characters in the engine alone. A Sample ties a font file to its words and to the
// text direction in the form each shaper takes; sample() picks one by the first benchmark argument
// and text() repeats its words up to the second. Files are read and fonts for shaping and lookup
// are opened before the timed loops. Each engine font is destroyed before the stream it was opened
// on.
struct Sample {
    const char* font;
    std::vector<const char*> words;
    // The engine takes the direction as a bidi level, where odd means right to left, and HarfBuzz
    // takes the direction below. The two must agree: level 1 goes with HB_DIRECTION_RTL.
    uint8_t level;
    hb_direction_t direction;
};

// The index must be 0, 1 or 2, as nothing checks it. The table is static, so the returned
// reference stays valid.
const Sample& sample(int which) {
    static const Sample kSamples[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         {"office", "fluffy", "AVATAR", "Wave", "To.", "efficient", "lorem", "ipsum", "dolor", "sit"}, 0,
         HB_DIRECTION_LTR},
        {"/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
         {"السلام", "عليكم", "العربية", "لأنّ", "كتاب", "مدرسة", "بَبِ", "الله"}, 1, HB_DIRECTION_RTL},
        {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
         {"हिन्दी", "नमस्ते", "धर्म", "कार्य", "क्षि", "प्रेम", "स्त्री", "संस्कृत"}, 0, HB_DIRECTION_LTR},
    };
    return kSamples[which];
}

// The words repeat in order with one space between them: 1,000 Latin words are 100 rounds of the
// ten, 1,000 Arabic words 125 rounds of the eight.
std::string text(const Sample& s, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i) out += ' ';
        out += s.words[size_t(i) % s.words.size()];
    }
    return out;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void engineShape(benchmark::State& state) {
    const Sample& s = sample(int(state.range(0)));
    std::vector<uint8_t> data = readFile(s.font);
    EngineStatus st = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &st, data.data(), int64_t(data.size()), 0, nullptr);
    EngineFont* font = fs ? EngineFont::open(defaultEngineAllocator(), &st, fs, 0) : nullptr;
    if (!font) {
        state.SkipWithError("font");
        return;
    }
    ShapeRequest req;
    // Decoding to code points happens once, ahead of the loop, so the loop times shapeRun alone.
    req.text = decodeUtf8(text(s, int(state.range(1))));
    req.level = s.level;
    size_t glyphs = 0;
    for (auto _ : state) {
        ShapeResult r = shapeRun(font, req);
        glyphs = r.glyphs.size();
        benchmark::DoNotOptimize(r.glyphs.data());
    }
    state.counters["glyphs"] = double(glyphs);
    font->destroy();
    fs->destroy(fs);
}

void referenceShape(benchmark::State& state) {
    const Sample& s = sample(int(state.range(0)));
    hb_blob_t* blob = hb_blob_create_from_file(s.font);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    std::string t = text(s, int(state.range(1)));
    hb_buffer_t* buf = hb_buffer_create();
    for (auto _ : state) {
        // hb_shape replaces the buffer's characters with glyphs, so the text has to be put in
        // again for every pass. Clearing also drops the direction and script, which is why they
        // are set again below.
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, t.data(), int(t.size()), 0, int(t.size()));
        hb_buffer_set_direction(buf, s.direction);
        // This fills in only what is still unset, such as the script, and leaves the direction
        // given above.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buf));
    }
    // The buffer still holds the last pass's glyphs, so its length is a glyph count to set beside
    // the engine's counter.
    state.counters["glyphs"] = double(hb_buffer_get_length(buf));
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

// Script (0 Latin, 1 Arabic, 2 Devanagari) by words.
void shapeArgs(benchmark::internal::Benchmark* b) {
    // Six runs in all; {1, 10000} is the Arabic sample with 10,000 words.
    for (int script = 0; script < 3; ++script)
        for (int words : {1000, 10000}) b->Args({script, words});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(engineShape)->Apply(shapeArgs);
BENCHMARK(referenceShape)->Apply(shapeArgs);

// Opening a font reads only what it must: the tables stay unread until used.
void engineFontOpen(benchmark::State& state) {
    std::vector<uint8_t> data = readFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    for (auto _ : state) {
        EngineStatus st = 0;
        FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &st, data.data(), int64_t(data.size()), 0, nullptr);
        EngineFont* font = fs ? EngineFont::open(defaultEngineAllocator(), &st, fs, 0) : nullptr;
        if (font) font->destroy();
        if (fs) fs->destroy(fs);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(engineFontOpen);

void engineCharacterLookup(benchmark::State& state) {
    std::vector<uint8_t> data = readFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    EngineStatus st = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &st, data.data(), int64_t(data.size()), 0, nullptr);
    EngineFont* font = fs ? EngineFont::open(defaultEngineAllocator(), &st, fs, 0) : nullptr;
    if (!font) {
        state.SkipWithError("font");
        return;
    }
    // Walks the 20,992 code points from U+4E00 to U+9FFF and wraps around, so successive lookups
    // ask for different characters.
    uint32_t c = 0x4E00;
    for (auto _ : state) {
        benchmark::DoNotOptimize(font->glyphFor(&st, c));
        c = c == 0x9FFF ? 0x4E00 : c + 1;
    }
    state.SetItemsProcessed(state.iterations());
    font->destroy();
    fs->destroy(fs);
}
BENCHMARK(engineCharacterLookup);

} // namespace
