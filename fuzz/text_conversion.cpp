// Malformed text through the player kit's conversions: UTF-8 and UTF-16
// decoding and encoding with every buffer size, the encodings of
// convertToUTF8, the double-byte code-page walks, URL escaping and the
// character-set lookup, and ropes of UTF-16 texts. Besides memory safety it checks that counting and
// decoding agree and that encoded output decodes to the same units.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "platform/base/CodePages.h"
#include "player/kit/CStringLibrary.h"
#include "player/kit/CharsetTable.h"
#include "player/kit/NumberToString.h"
#include "player/kit/StringRep16.h"
#include "player/kit/TevixString.h"
#include "player/kit/TevixString16.h"
#include "player/kit/TextConversion.h"

using namespace coreplayer;

namespace {

// A failed property names its line before aborting.
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

void utf8Paths(const char* bytes, int32_t n) {
    // A null buffer with capacity 0 asks only for the number of units. That can't exceed the byte
    // count, since even a four-byte sequence gives just two units.
    int32_t count = utf8ToUTF16Buffer(bytes, n, nullptr, 0);
    check(count >= 0 && count <= n);
    std::vector<char16_t> out(static_cast<size_t>(n) + 2);
    int32_t decoded = utf8ToUTF16Buffer(bytes, n, out.data(), n + 1);
    if (count > 0) check(decoded == count);
    // Every capacity from 0 up: the result never exceeds it.
    for (int32_t cap = 0; cap <= (count < 8 ? count + 1 : 8); ++cap) {
        // The extra unit at index cap is a guard: a decoder that writes one unit too many changes
        // 0xAAAA. With a count of 3 the capacities run from 0 to 4, with 20 from 0 to 8.
        std::vector<char16_t> small(static_cast<size_t>(cap) + 1, 0xAAAA);
        int32_t r = utf8ToUTF16Buffer(bytes, n, small.data(), cap);
        check(r >= 0 && r <= cap);
        check(small[static_cast<size_t>(cap)] == 0xAAAA);
    }
    if (count > 0) {
        // Re-encoding what was decoded and decoding again gives the same
        // units, except that lone surrogates are U+FFFD after one round.
        int32_t bound = utf16ToUTF8Buffer(out.data(), count, nullptr, 0);
        std::vector<char> back(static_cast<size_t>(bound) + 1);
        int32_t written = utf16ToUTF8Buffer(out.data(), count, back.data(), bound);
        check(written > 0 && written <= bound);
        std::vector<char16_t> again(static_cast<size_t>(written) + 1);
        // Each byte decodes to at most one unit, so this capacity can't cut the result short.
        int32_t m = utf8ToUTF16Buffer(back.data(), written, again.data(), written + 1);
        // The count is compared first because the memcmp below reads m units from both buffers.
        check(m == count);
        check(std::memcmp(again.data(), out.data(), sizeof(char16_t) * static_cast<size_t>(m)) == 0);
    }
}

// Pairs the bytes as little-endian units and drops an odd last byte. The vector has one more unit,
// left at zero as the terminator: five bytes give two units and the zero.
void utf16Paths(const uint8_t* data, size_t size) {
    std::vector<char16_t> units(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const int32_t n = static_cast<int32_t>(size / 2);
    int32_t bound = utf16ToUTF8Buffer(units.data(), n, nullptr, 0);
    for (int32_t cap : {0, 1, 3, bound / 2, bound}) {
        std::vector<char> out(static_cast<size_t>(cap) + 1, 'Z');
        int32_t r = utf16ToUTF8Buffer(units.data(), n, out.data(), cap);
        check(r >= 0 && r <= cap);
        check(out[static_cast<size_t>(cap)] == 'Z');
    }
    // These calls get no length and depend on the terminating zero, so a zero pair inside the
    // input ends the text early for them, unlike the calls above that take n.
    QzGC::systemFree(utf16ToUTF8(units.data(), false));
    QzGC::systemFree(utf16ToUTF8(units.data(), true));
    QzGC::systemFree(copyUTF16ForCodePage(units.data(), 1201));
    QzGC::systemFree(codePageUnitsToBytes(units.data(), 0, utf16Length(units.data())));
}

// Ropes of the input's pieces (split at 0xFF) against one flat decoding.
void ropePaths(const char* bytes, int32_t n) {
    // The collector is built on the first call and kept for all later inputs; the heap is set up
    // only if the process has none yet.
    static QzGC::GC* gc = [] {
        QzGC::GCHeap::initGlobalLock();
        if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
        return new QzGC::GC(QzGC::GCHeap::getHeap());
    }();
    static StringRep16Space* space = nullptr;
    static uint32_t calls = 0;
    QzGC::GCEnterFrame frame;
    QzGC::GCScopedEnter enter(gc);
    if (!space) space = new StringRep16Space(gc);

    // The parity of the length picks the version, so both ways of decoding a piece get used.
    const int version = (n & 1) ? 5 : 10;
    TevixString16 rope;
    rope.initEmpty(space);
    std::vector<char16_t> flat;
    int32_t start = 0;
    // The extra pass at i == n closes the last piece. For "ab", 0xFF, "cd" the pieces are bytes
    // 0-1 and 3-4; two 0xFF in a row give an empty piece. Valid UTF-8 has no 0xFF byte, so a split
    // never cuts a valid sequence.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && static_cast<uint8_t>(bytes[i]) != 0xFF) continue;
        std::vector<char> piece(bytes + start, bytes + i);
        piece.push_back(0);
        TevixString16 part;
        part.initFromCString(space, piece.data(), version);
        // The flat copy takes the units the part decoded to, so a zero byte that ends a piece
        // early shortens both sides alike and the comparison tests only the joining.
        flat.insert(flat.end(), part.chars(), part.chars() + part.length());
        rope.append(part);
        start = i + 1;
    }
    // The lengths must match before the next check, which reads flat.size() units from the rope
    // without knowing its end.
    check(rope.length() == static_cast<int32_t>(flat.size()));
    check(std::equal(flat.begin(), flat.end(), rope.chars()));
    const int32_t len = rope.length();
    // Both positions fall in -1 to len, so one before the start and one past the last unit are
    // tried too. With len 3, a first byte of 9 gives 9 % 5 - 1 = 3.
    const int32_t a = n > 0 ? static_cast<uint8_t>(bytes[0]) % (len + 2) - 1 : 0;
    const int32_t b = n > 1 ? static_cast<uint8_t>(bytes[1]) % (len + 2) - 1 : -1;
    TevixString16 sub = rope.substring(a, b);
    check(sub.length() <= len);
    (void)rope.regionEquals(a, b, sub);
    (void)rope.indexOfUnit(u':', a);
    (void)rope.startsWithAscii("xmlns");
    (void)rope.charCodeAt(b);
    (void)rope.compare(sub);
    rope.toUpperCase().rep()->ensureLowerCaseRep();
    QzGC::systemFree(rope.rep()->duplicateUTF8());
    QzGC::systemFree(rope.rep()->duplicateNative());
    // Collecting on every 256th call reclaims the strings of earlier inputs without paying for a
    // full collection each time.
    if (++calls % 256 == 0) gc->Collect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int32_t n = static_cast<int32_t>(size);
    // The input has no terminator of its own. Functions that take a length get the raw bytes;
    // those that expect a C string get this copy and stop at its first zero.
    std::vector<char> terminated(bytes, bytes + size);
    terminated.push_back(0);
    const char* text = terminated.data();

    utf8Paths(bytes, n);
    utf16Paths(data, size);
    ropePaths(bytes, n);

    QzGC::systemFree(utf8ToUTF16(text));
    check(detectByteOrderMark(text) >= 0);
    // The flag follows the parity of enc, so each encoding is tried with one value of it.
    for (int enc = 0; enc <= 7; ++enc) QzGC::systemFree(convertToUTF8(bytes, enc, enc & 1, n));
    QzGC::systemFree(normaliseVariableText(text, 6, 1));
    QzGC::systemFree(textToNativeForVersion(text, 5, size & 1));

    for (int32_t e : {kSystemEncodingRoman, kSystemEncodingJapanese, kSystemEncodingChineseTraditional,
                      kSystemEncodingKorean, kSystemEncodingChineseSimplified}) {
        char16_t* legacy = codePageBytesToUnitsForEncoding(bytes, 0, n, e);
        // No code page here may give more units than it was given bytes.
        check(utf16Length(legacy) <= n);
        QzGC::systemFree(legacy);
    }

    TevixString record(text);
    QzGC::systemFree(urlEncodeMultiByte(record, 0));
    QzGC::systemFree(urlEncodeMultiByte(record, 1));
    TevixString escaped;
    escaped.appendEscaped(text, 6, 1, 1);
    TevixString formatted;
    // The input is passed as an argument, never as the format. The format itself ends in a "%2"
    // without a conversion letter.
    formatted.format("%s|%d|%x|%2", text, parseDecimalInt(text), n, n);

    if (size >= 8) {
        double d;
        // Copying the raw bits lets the input reach NaN, infinities and denormals, and needs no
        // alignment of data.
        std::memcpy(&d, data, sizeof d);
        char* s = numberToString(d);
        check(s && std::strlen(s) < 32);
        QzGC::systemFree(s);
    }
    (void)CharsetTable::codePageForName(text);
    return 0;
}
