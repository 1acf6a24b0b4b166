/*
 * Supplies JPEG XR test input together with the pixels a decoder should give back. makeJxrCases
 * fills a scratch folder by running kJxrScript, and has to succeed before the files named by
 * jxrCases exist. A test can then walk that list, decode each .jxr and compare it with its .rgba,
 * passing the reference bytes through premultipliedWord first. The list and the script are tied
 * only by the case names and sizes written in both, so a case is added or changed in the two
 * places together.
 */
#pragma once
// JPEG XR files for tests, made at test time: PIL writes generated pictures,
// Debian's JxrEncApp (libjxr-tools) encodes them, and the reference pixels are
// the source picture for lossless files or JxrDecApp's decode of lossy ones,
// each as straight (not premultiplied) RGBA bytes read back by PIL.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/bitmap/PilReference.h"

namespace qeltest {

// An .rgba file has no header, so the size here is the only way to interpret it: width * height *
// 4 bytes, rows from the top with no padding. For bgr24 that is 37 * 21 * 4 = 3108 bytes.
struct JxrCase {
    std::string name;
    int width, height;
    // True for the cases encoded from a source with an alpha channel. In the others the script
    // makes each fourth reference byte 255.
    bool alpha;
    // True for the two cases encoded with -q 0.6. Their reference has been through JxrDecApp, so
    // it carries that decoder's rounding, while the other references are computed from the source
    // without the codec.
    bool lossy;
};

// The cases the script below makes, each as <name>.jxr and <name>.rgba.
inline const std::vector<JxrCase>& jxrCases() {
    // Sizes matter because JPEG XR codes macroblocks of 16 x 16 pixels: 37 x 21 and 19 x 13 leave
    // partly filled ones at the right and bottom, 16 x 16 is exactly one, and 4000 x 16 is a
    // single row of 250.
    static const std::vector<JxrCase> cases = {
        {"bgr24", 37, 21, false, false},      {"rgb24", 19, 13, false, false},
        {"gray8", 37, 21, false, false},
        {"gray16", 19, 13, false, false},     {"rgb48", 19, 13, false, false},
        {"bgra_planar", 37, 21, true, false}, {"bgra_interleaved", 37, 21, true, false},
        {"bgr24_lossy", 37, 21, false, true}, {"bgra_planar_lossy", 37, 21, true, true},
        {"bgr24_16x16", 16, 16, false, false}, {"bgr24_wide", 300, 40, false, false},
        {"bgr24_4000", 4000, 16, false, false},
        // Raw Y, Cb, Cr planes: the tool reads them at 176 x 144 only.
        {"ycc420", 176, 144, false, false},   {"ycc420_tiles", 176, 144, false, false},
        {"ycc422", 176, 144, false, false},   {"ycc444", 176, 144, false, false},
        // Cyan, magenta, yellow, black and alpha, from a TIFF written below.
        {"cmyka_planar", 19, 13, true, false}, {"cmyka_interleaved", 19, 13, true, false},
    };
    return cases;
}

// A raw string, so that \n and \xff reach Python unexpanded; the text must not contain the closing
// delimiter. A tool that exits with an error raises through check=True, which ends the script and
// makes runPil return false. In cmyka the TIFF offsets count 11 tags: the sample sizes start at 8
// + 2 + 132 + 4 = 146 and the pixels at 156, so another tag moves both. Its pixel at x = 1, y = 1
// has inks 13, 19, 3, black 12 and alpha 255, giving the reference 230, 224, 240, 255.
inline const char* kJxrScript = R"PY(
import struct, subprocess, sys
from PIL import Image
d = sys.argv[1]
def enc(src, out, fmt, *extra):
    subprocess.run(['JxrEncApp', '-i', src, '-o', out, '-c', str(fmt)] + list(extra), check=True, stdout=subprocess.DEVNULL)
def dec(src, out, fmt):
    subprocess.run(['JxrDecApp', '-i', src, '-o', out, '-c', str(fmt)], check=True, stdout=subprocess.DEVNULL)
def rgb(w, h):
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 7) % 256, (y * 11 + x) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
    return im
def rgba(w, h):
    im = Image.new('RGBA', (w, h))
    im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256, 255 if x < 3 else (x * 13 + y * 5) % 256) for y in range(h) for x in range(w)])
    return im
def pnm16(path, magic, w, h, ch, f):
    vals = [f(x, y, c) for y in range(h) for x in range(w) for c in range(ch)]
    # The tools read and write 16-bit samples in the machine's (little-endian) order.
    open(path, 'wb').write(b'%s\n%d %d\n65535\n' % (magic, w, h) + struct.pack('<%dH' % len(vals), *vals))
    # The reference: the top 8 bits of each sample.
    return [v >> 8 for v in vals]
def ref(name, im):
    open(d + '/' + name + '.rgba', 'wb').write(im.convert('RGBA').tobytes())
def raw(name, w, h, ch, vals):
    out = bytearray()
    for i in range(w * h):
        px = vals[i * ch:(i + 1) * ch]
        out += bytes(px * 3 if ch == 1 else px) + b'\xff'
    open(d + '/' + name + '.rgba', 'wb').write(out)

a = rgb(37, 21); a.save(d + '/a.bmp'); a.save(d + '/a.ppm')
b = rgb(19, 13); b.save(d + '/b.ppm')
enc(d + '/a.bmp', d + '/bgr24.jxr', 0); ref('bgr24', a)
enc(d + '/b.ppm', d + '/rgb24.jxr', 9); ref('rgb24', b)
g = a.convert('L'); g.save(d + '/g.pgm')
enc(d + '/g.pgm', d + '/gray8.jxr', 2); ref('gray8', g)
v = pnm16(d + '/g16.pgm', b'P5', 19, 13, 1, lambda x, y, c: (x * 3000 + y * 500) % 65536)
enc(d + '/g16.pgm', d + '/gray16.jxr', 3); raw('gray16', 19, 13, 1, v)
v = pnm16(d + '/c48.ppm', b'P6', 19, 13, 3, lambda x, y, c: (x * 3000 + y * 500 + c * 9000) % 65536)
enc(d + '/c48.ppm', d + '/rgb48.jxr', 10); raw('rgb48', 19, 13, 3, v)
t = rgba(37, 21); t.save(d + '/t.bmp')
enc(d + '/t.bmp', d + '/bgra_planar.jxr', 22, '-a', '2'); ref('bgra_planar', t)
enc(d + '/t.bmp', d + '/bgra_interleaved.jxr', 22, '-a', '3'); ref('bgra_interleaved', t)
enc(d + '/a.bmp', d + '/bgr24_lossy.jxr', 0, '-q', '0.6')
dec(d + '/bgr24_lossy.jxr', d + '/bgr24_lossy.bmp', 0); ref('bgr24_lossy', Image.open(d + '/bgr24_lossy.bmp'))
enc(d + '/t.bmp', d + '/bgra_planar_lossy.jxr', 22, '-a', '2', '-q', '0.6')
dec(d + '/bgra_planar_lossy.jxr', d + '/bgra_planar_lossy.tif', 22); ref('bgra_planar_lossy', Image.open(d + '/bgra_planar_lossy.tif'))
s = rgb(16, 16); s.save(d + '/s.bmp'); enc(d + '/s.bmp', d + '/bgr24_16x16.jxr', 0); ref('bgr24_16x16', s)
w = rgb(300, 40); w.save(d + '/w.bmp'); enc(d + '/w.bmp', d + '/bgr24_wide.jxr', 0); ref('bgr24_wide', w)
w = rgb(4000, 16); w.save(d + '/x.bmp'); enc(d + '/x.bmp', d + '/bgr24_4000.jxr', 0); ref('bgr24_4000', w)
# Y, Cb, Cr with subsampled chroma. The reference is the integer transform
# of the format (chroma about 128; green from Y less half of 128 - Cb,
# floored; red from green, Cb and half of Cr - 128, ceiled; blue from
# unclamped red), each clamped, one chroma pair per 2 x 2 pixels (4:2:0) or
# per two pixels of a row (4:2:2), or per pixel (4:4:4).
def ycc(name, ext, rows_per_chroma, *extra, cols_per_chroma=2):
    w, h = 176, 144
    cw, ch = w // cols_per_chroma, h // rows_per_chroma
    Y = [(x * 7 + y * 3 + x * y) % 256 for y in range(h) for x in range(w)]
    U = [(x * 41 + y * 9) % 256 for y in range(ch) for x in range(cw)]
    V = [(x * 5 + y * 67 + 100) % 256 for y in range(ch) for x in range(cw)]
    src = d + '/' + name + ext
    open(src, 'wb').write(bytes(Y + U + V))
    subprocess.run(['JxrEncApp', '-i', src, '-o', d + '/' + name + '.jxr'] + list(extra), check=True, stdout=subprocess.DEVNULL)
    cl = lambda z: max(0, min(255, z))
    out = bytearray()
    for y in range(h):
        for x in range(w):
            k = (y // rows_per_chroma) * cw + x // cols_per_chroma
            u, v = 128 - U[k], V[k] - 128
            g = Y[y * w + x] - u // 2
            r = g + u - -(-v // 2)
            b = r + v
            out += bytes((cl(r), cl(g), cl(b), 255))
    open(d + '/' + name + '.rgba', 'wb').write(out)
# An uncompressed TIFF of one strip (the tool reads CMYK with an extra alpha
# sample so): 8-bit C, M, Y, K, A samples; the reference colour is each of
# 255 less its ink and the black, at least 0.
def cmyka(name, *extra):
    w, h = 19, 13
    px = [((x * 13) % 256, (y * 19) % 256, (x * y * 3) % 256, (x * 5 + y * 7) % 256, 255 if x < 2 else (x * 29 + y * 17) % 256)
          for y in range(h) for x in range(w)]
    data = bytes(v for p in px for v in p)
    tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 5, 8 + 2 + 11 * 12 + 4), (259, 3, 1, 1), (262, 3, 1, 5),
            (273, 4, 1, 8 + 2 + 11 * 12 + 4 + 10), (277, 3, 1, 5), (278, 4, 1, h), (279, 4, 1, len(data)), (284, 3, 1, 1),
            (338, 3, 1, 2)]
    out = b'II*\x00' + struct.pack('<IH', 8, len(tags))
    for tag, kind, count, value in tags:
        out += struct.pack('<HHIHH', tag, kind, count, value, 0) if kind == 3 and count == 1 else struct.pack('<HHII', tag, kind, count, value)
    out += struct.pack('<I', 0) + struct.pack('<5H', 8, 8, 8, 8, 8) + data
    open(d + '/cmyka.tif', 'wb').write(out)
    enc(d + '/cmyka.tif', d + '/' + name + '.jxr', 32, *extra)
    open(d + '/' + name + '.rgba', 'wb').write(bytes(v for c, m, y, k, a in px for v in
                                                     (max(0, 255 - c - k), max(0, 255 - m - k), max(0, 255 - y - k), a)))
cmyka('cmyka_planar', '-a', '2')
cmyka('cmyka_interleaved', '-a', '3')
ycc('ycc420', '.iyuv', 2)
ycc('ycc420_tiles', '.iyuv', 2, '-U', '2', '3')
ycc('ycc422', '.yuv422', 1)
ycc('ycc444', '.yuv444', 1, cols_per_chroma=1)
)PY";

// The folder holding every case, or empty with the reason in problem.
inline std::string makeJxrCases(std::string& problem) {
    // Checked before any folder is made. The shell's && gives status 0 only when both tools are on
    // the PATH.
    if (std::system("command -v JxrEncApp >/dev/null 2>&1 && command -v JxrDecApp >/dev/null 2>&1") != 0) {
        problem = "these tests encode with JxrEncApp and decode with JxrDecApp: install the Debian package "
                  "libjxr-tools (scripts/install-deps does)";
        return {};
    }
    // PIL itself is checked in here, and problem is already filled when the result is empty.
    std::string dir = pilScratch(problem);
    // The order of the test matters: with an empty dir runPil would write its script to the root
    // folder and replace the reason pilScratch gave.
    if (dir.empty() || !runPil(dir, kJxrScript, problem)) return {};
    // The folder lasts until the process ends. Each call makes a new one and encodes every case
    // again, so a caller with several tests gains by keeping the result.
    return dir;
}

// Straight RGBA bytes to the premultiplied ARGB words the decoders make.
inline uint32_t premultipliedWord(const uint8_t* rgba) {
    const uint32_t a = rgba[3];
    // Adding 127 rounds to the nearest value: c = 100 with a = 129 is 12900 / 255 = 50.6 and gives
    // 51. Alpha 255 returns c unchanged, alpha 0 gives 0, and the result never exceeds a, as a
    // premultiplied channel requires.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    // The bytes come as R, G, B, A but the word holds alpha on top and blue lowest: 100, 0, 255,
    // 129 becomes 0x81330081. As a is unsigned, shifting an alpha of 128 or more into the top bit
    // is well defined.
    return a << 24 | mul(rgba[0]) << 16 | mul(rgba[1]) << 8 | mul(rgba[2]);
}

} // namespace qeltest
