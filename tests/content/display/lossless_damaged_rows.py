# Writes LosslessDamagedRows.as and LosslessDamagedRows.expected
# (run from this folder). Each case is one lossless bitmap tag whose zlib data
# goes bad after its first row: the whole rows inflated before the damage
# are kept as the tag defines them, the rows after it hold zero bytes (a
# 32-bit word 0 is transparent black, index 0 the table's first colour, a
# 15-bit 0 opaque black). getPixel32 gives the stored words unpremultiplied:
# (c x floor(65280 / a) + 127) >> 8.
import zlib

def unprem(c, a):
    return c if a in (0, 255) else (c * (65280 // a) + 127) >> 8

def word(a, r, g, b):
    return '%08x' % (a << 24 | unprem(r, a) << 16 | unprem(g, a) << 8 | unprem(b, a)) if a else '00000000'

def damaged(first, rest):
    # The first row ends a flushed block; every byte after that is 0xFF
    # (a block of the reserved type 3).
    z = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
    good = z.compress(first) + z.flush(zlib.Z_FULL_FLUSH)
    tail = z.compress(rest) + z.flush()
    return good + b'\xff' * len(tail)

MOVIE = """// qel: --frames 30
package {
import tevix.display.*;
import tevix.events.*;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// Lossless bitmap tags whose zlib data goes bad after the first row
// (lossless_damaged_rows.py writes this file and the expected words): the
// rows before the damage show as the tag defines them, the rest hold zeros.
// Each movie's one frame places bitmap 1; the placed Bitmap's data is read.
public class LosslessDamagedRows extends Sprite {
  private var cases:Array;
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function movieOf(code:int, body:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeUTFBytes("FWS"); b.writeByte(10); b.writeUnsignedInt(0);
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(1);
    b.writeShort(69 << 6 | 4); b.writeUnsignedInt(8);
    b.writeShort(code << 6 | 63); b.writeUnsignedInt(body.length + 2); b.writeShort(1);
    for each (var v:int in body) b.writeByte(v);
    b.writeShort(26 << 6 | 5); b.writeByte(2); b.writeShort(1); b.writeShort(1);
    b.writeShort(1 << 6); b.writeShort(0);
    b.position = 4; b.writeUnsignedInt(b.length);
    return b;
  }
  public function LosslessDamagedRows() {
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
      var s:String = c[0];
      try {
        var d:BitmapData = Bitmap(DisplayObjectContainer(l.content).getChildAt(0)).bitmapData;
        s += " " + d.width + "x" + d.height + " " + d.transparent + ":";
        for (var y:int = 0; y < d.height; y++) for (var x:int = 0; x < d.width; x++) s += " " + hex(d.getPixel32(x, y));
      } catch (err:Error) { s += " " + err.name + " " + err.errorID; }
      trace(s);
      next();
    });
    l.loadBytes(movieOf(c[1], c[2]));
  }
}
}
"""

cases = []
# Tag 36, 32-bit: alpha, red, green, blue bytes; 2 x 3.
row0 = bytes([255, 200, 100, 50, 128, 64, 32, 16])
cases.append(('argb', 36, bytes([5, 2, 0, 3, 0]) + damaged(row0, bytes(16)),
              (2, 3, True, [word(255, 200, 100, 50), word(128, 64, 32, 16)] + ['00000000'] * 4)))
# Tag 20, colour-mapped: two RGB entries, rows of 4 index bytes; 3 x 3.
table = bytes([10, 20, 30, 200, 150, 100])
cases.append(('mapped', 20, bytes([3, 3, 0, 3, 0, 1]) + damaged(table + bytes([1, 0, 1, 0]), bytes(8)),
              (3, 3, False, ['ffc89664', 'ff0a141e', 'ffc89664'] + ['ff0a141e'] * 6)))
# Tag 36, 15-bit colour: big-endian 5-5-5 values, always opaque; 2 x 2.
v = 31 << 10 | 12 << 5 | 28
cases.append(('rgb555', 36, bytes([4, 2, 0, 2, 0]) + damaged(bytes([v >> 8, v & 255, 0, 0]), bytes(4)),
              (2, 2, True, ['ffff5fdf', 'ff000000', 'ff000000', 'ff000000'])))

rows = ',\n'.join('      ["%s", %d, [%s]]' % (n, c, ','.join(str(b) for b in body)) for n, c, body, _ in cases)
with open('LosslessDamagedRows.as', 'w') as f:
    f.write(MOVIE.replace('@CASES@', rows))
with open('LosslessDamagedRows.expected', 'w') as f:
    for name, _, _, (w, h, t, words) in cases:
        f.write('%s %dx%d %s: %s\n' % (name, w, h, 'true' if t else 'false', ' '.join(words)))
    f.write('done\n')
