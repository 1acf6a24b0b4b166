# Writes BitmapTagPixels.as and BitmapTagPixels.expected (run with Debian's
# /usr/bin/python3 and its python3-pil, from this folder). Each case is the
# tag list of a small movie the movie writes and loads with Loader.loadBytes;
# the expected words are worked out here: lossless rows and colour tables as
# the tags define them (words used as premultiplied as they stand, the 5-bit
# expansion table of 15-bit colour, zero rows after damaged zlib data), JPEG
# pixels from PIL's decode of the same file, a JPEG's alpha plane lowering
# each channel to its alpha, then getPixel32's unpremultiply:
# (c x floor(65280 / a) + 127) >> 8.
import io, json, random, struct, zlib
from PIL import Image

T5 = [0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 95, 111, 119, 127, 135, 143, 151, 159, 167, 175, 183, 191, 199,
      207, 215, 223, 223, 239, 247, 255]
def unprem(c, a):
    return c if a in (0, 255) else (c * (65280 // a) + 127) >> 8
def word(a, r, g, b):
    return '00000000' if a == 0 else '%08x' % (a << 24 | unprem(r, a) << 16 | unprem(g, a) << 8 | unprem(b, a))
def pad(b): return b + b'\0' * (-len(b) % 4)
def line(w, h, transparent, words): return '%dx%d %s: %s' % (w, h, 'true' if transparent else 'false', ' '.join(words))
cases = []
# Colour-mapped rows of 1, 2, 4 and 8 bits (formats 0 to 3), tag 36: RGBA
# entries; indices past the table are transparent black.
pal = [(200, 10, 30, 255), (40, 50, 60, 128), (0, 0, 0, 0), (90, 9, 18, 100)]
for fmt, bits in ((0, 1), (1, 2), (2, 4), (3, 8)):
    w, h, n = 7, 2, 2 if bits == 1 else 4
    idx = [[(x * 3 + y * 5 + fmt) % (n + (1 if bits >= 4 else 0)) for x in range(w)] for y in range(h)]
    rows = b''
    for r in idx:
        s = ''.join(format(i, '0%db' % bits) for i in r)
        s += '0' * (-len(s) % 8)
        rows += pad(bytes(int(s[i:i + 8], 2) for i in range(0, len(s), 8)))
    body = bytes([fmt]) + struct.pack('<HH', w, h) + bytes([n - 1]) + zlib.compress(b''.join(bytes(p) for p in pal[:n]) + rows)
    cases.append(('lossless2 %d-bit' % bits, [(36, body)],
                  line(w, h, True, [word(pal[i][3], *pal[i][:3]) if i < n else word(0, 0, 0, 0) for r in idx for i in r])))
# Tag 20, 8-bit with RGB entries, 3 wide (rows padded to 4 bytes)
idx = [[0, 1, 2], [2, 2, 0]]
tp = [(10, 20, 30), (40, 50, 60), (250, 128, 1)]
body = bytes([3]) + struct.pack('<HH', 3, 2) + bytes([2]) + zlib.compress(bytes(v for p in tp for v in p) + b''.join(pad(bytes(r)) for r in idx))
cases.append(('lossless 8-bit', [(20, body)], line(3, 2, False, [word(255, *tp[i]) for r in idx for i in r])))
# 15-bit colour, 3 wide (6 bytes padded to 8), big-endian values; 5 bits
# 12 and 28 expand to 95 and 223
vals = [[r << 10 | g << 5 | b for (r, g, b) in ((12, 28, 1), (31, 0, 13), (28, 12, 30))], [0x7FFF, 0, 1 << 10 | 2 << 5 | 3]]
body = bytes([4]) + struct.pack('<HH', 3, 2) + zlib.compress(b''.join(pad(b''.join(struct.pack('>H', v) for v in r)) for r in vals))
cases.append(('lossless 15-bit', [(20, body)], line(3, 2, False, [word(255, T5[v >> 10 & 31], T5[v >> 5 & 31], T5[v & 31]) for r in vals for v in r])))
# 32-bit: tag 20's reserved byte 0 still draws opaque; tag 36 words premultiplied
px = [(0, 1, 2, 3), (0, 200, 100, 50)]
body = bytes([5]) + struct.pack('<HH', 2, 1) + zlib.compress(b''.join(bytes(p) for p in px))
cases.append(('lossless 32-bit', [(20, body)], line(2, 1, False, [word(255, *p[1:]) for p in px])))
px = [(128, 64, 32, 128), (255, 1, 2, 3), (0, 0, 0, 0), (51, 50, 0, 51)]
body = bytes([5]) + struct.pack('<HH', 4, 1) + zlib.compress(b''.join(bytes(p) for p in px))
cases.append(('lossless2 32-bit', [(36, body)], line(4, 1, True, [word(*p) for p in px])))
# zlib data that goes bad after the first row (the row ends a flushed block,
# every byte after it is 0xFF: a block of the reserved type 3): the rows
# before the damage stay as the tag defines them, the rest hold zero bytes
# (a 32-bit 0 is transparent black, index 0 the table's first colour, a
# 15-bit 0 opaque black).
def damaged(first, rest):
    z = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    good = z.compress(first) + z.flush(zlib.Z_FULL_FLUSH)
    return good + b'\xff' * len(z.compress(rest) + z.flush())
body = bytes([5]) + struct.pack('<HH', 2, 3) + damaged(bytes([255, 200, 100, 50, 128, 64, 32, 16]), bytes(16))
cases.append(('lossless2 32-bit damaged', [(36, body)], line(2, 3, True, [word(255, 200, 100, 50), word(128, 64, 32, 16)] + [word(0, 0, 0, 0)] * 4)))
body = bytes([3]) + struct.pack('<HH', 3, 3) + bytes([1]) + damaged(bytes([10, 20, 30, 200, 150, 100, 1, 0, 1, 0]), bytes(8))
cases.append(('lossless 8-bit damaged', [(20, body)], line(3, 3, False, [word(255, 200, 150, 100), word(255, 10, 20, 30), word(255, 200, 150, 100)] + [word(255, 10, 20, 30)] * 6)))
v = 31 << 10 | 12 << 5 | 28
body = bytes([4]) + struct.pack('<HH', 2, 2) + damaged(struct.pack('>HH', v, 0), bytes(4))
cases.append(('lossless2 15-bit damaged', [(36, body)], line(2, 2, True, [word(255, 255, 95, 223)] + [word(255, 0, 0, 0)] * 3)))
# JPEG: DefineBits through the movie's JPEGTables (also after a leading
# end-of-image marker, as old tools wrote), tables and image in one tag, DefineBitsJPEG3 and 4 with an
# alpha plane, and without one: JPEG3 stays transparent, JPEG4 does not.
rnd = random.Random(3)
w, h = 9, 5
im = Image.new('RGB', (w, h))
im.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(w * h)])
b = io.BytesIO()
im.save(b, 'JPEG', quality=92, subsampling=0)
jpg = b.getvalue()
ref = list(Image.open(io.BytesIO(jpg)).convert('RGB').getdata())
at, tables, image = 2, b'\xff\xd8', b'\xff\xd8'
while at < len(jpg):
    m, n = jpg[at + 1], struct.unpack('>H', jpg[at + 2:at + 4])[0]
    if m == 0xDA:
        image += jpg[at:]
        break
    if m in (0xDB, 0xC4): tables += jpg[at:at + 2 + n]
    else: image += jpg[at:at + 2 + n]
    at += 2 + n
tables += b'\xff\xd9'
alpha = bytes(rnd.choice([0, 1, 77, 128, 254, 255]) for _ in range(w * h))
opaque = [word(255, *p) for p in ref]
lowered = [word(a, min(p[0], a), min(p[1], a), min(p[2], a)) for p, a in zip(ref, alpha)]
z = zlib.compress(alpha)
cases += [
    ('DefineBits', [(8, tables), (6, image)], line(w, h, False, opaque)),
    ('DefineBits after an end marker', [(8, tables), (6, b'\xff\xd9' + image)], line(w, h, False, opaque)),
    # tables and image as two streams in one tag, as old tools wrote them
    ('DefineBitsJPEG2 of two streams', [(21, tables + image)], line(w, h, False, opaque)),
    ('DefineBitsJPEG3 of two streams', [(35, struct.pack('<I', len(tables + image)) + tables + image + z)], line(w, h, True, lowered)),
    ('DefineBitsJPEG3', [(35, struct.pack('<I', len(jpg)) + jpg + z)], line(w, h, True, lowered)),
    ('DefineBitsJPEG4', [(90, struct.pack('<IH', len(jpg), 0) + jpg + z)], line(w, h, True, lowered)),
    ('DefineBitsJPEG3 without a plane', [(35, struct.pack('<I', len(jpg)) + jpg)], line(w, h, True, opaque)),
    ('DefineBitsJPEG4 without a plane', [(90, struct.pack('<IH', len(jpg), 0) + jpg)], line(w, h, False, opaque)),
]
TEMPLATE = r'''// qel: --frames 60
// with: BitmapTagMovie.as
package {
import tevix.display.*;
import tevix.events.*;
// Bitmap tags of movies written here (bitmap_tag_pixels.py makes this file
// and the expected words): lossless colour tables of every depth, 15-bit and
// 32-bit rows, zlib data damaged after a row (the rows before it kept, the
// rest zero), DefineBits through JPEGTables, JPEG with alpha planes. Each
// movie's one frame places bitmap 1; the placed Bitmap's data is read back.
public class BitmapTagPixels extends Sprite {
  private var cases:Array;
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  public function BitmapTagPixels() {
    cases = [
      @CASES@
    ];
    next();
  }
  private function next():void {
    if (cases.length == 0) { trace("done"); return; }
    var c:Array = cases.shift();
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var d:BitmapData = Bitmap(MovieClip(l.content).getChildAt(0)).bitmapData;
      var a:Array = [];
      for (var y:int = 0; y < d.height; y++) for (var x:int = 0; x < d.width; x++) a.push(hex(d.getPixel32(x, y)));
      trace(c[0] + " " + d.width + "x" + d.height + " " + d.transparent + ": " + a.join(" "));
      next();
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(c[0] + " error " + e.text); next(); });
    l.loadBytes(BitmapTagMovie.of(c[1]));
  }
}
}
'''
def tagList(tags): return '[' + ', '.join('[%d, [%s]]' % (c, ','.join(str(x) for x in body)) for c, body in tags) + ']'
src = TEMPLATE.replace('@CASES@', ',\n      '.join('["%s", %s]' % (c[0], tagList(c[1])) for c in cases))
open('BitmapTagPixels.as', 'w').write(src)
open('BitmapTagPixels.expected', 'w').write(''.join('%s %s\n' % (c[0], c[2]) for c in cases) + 'done\n')
