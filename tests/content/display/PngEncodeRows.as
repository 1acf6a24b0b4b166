package {
import tevix.display.*;
import tevix.geom.*;
import tevix.utils.ByteArray;
// BitmapData.encode as PNG, read back chunk by chunk: the colour type (RGB
// for an opaque surface, and for a transparent one whose pixels are all
// opaque unless fastCompression asks, which always writes RGBA), each row's
// filter (smallest signed sum, earlier filter on a tie: a first row of equal
// non-zero pixels takes Sub, a zero row None, a repeated row Up), the
// colour unpremultiplied as min(255, c x 256 / a), the IDAT length against
// the chunk that follows, and the closing 12-byte IEND.
public class PngEncodeRows extends Sprite {
  private static function describe(name:String, b:BitmapData, fast:Boolean):void {
    var png:ByteArray = b.encode(b.rect, new PNGEncoderOptions(fast));
    png.position = 8;
    var ihdrLen:uint = png.readUnsignedInt(); var t:String = png.readUTFBytes(4);
    var w:uint = png.readUnsignedInt(), h:uint = png.readUnsignedInt();
    var depth:int = png.readUnsignedByte(), ctype:int = png.readUnsignedByte();
    png.position += 3 + 4;
    var idatLen:uint = png.readUnsignedInt(); var it:String = png.readUTFBytes(4);
    var data:ByteArray = new ByteArray();
    png.readBytes(data, 0, idatLen);
    png.position += 4;
    var rest:uint = png.length - png.position;
    png.readUnsignedInt(); var end:String = png.readUTFBytes(4);
    data.uncompress();
    var bpp:int = ctype == 6 ? 4 : 3;
    var filters:Array = [], firstRow:Array = [];
    for (var y:int = 0; y < h; y++) {
      data.position = y * (w * bpp + 1);
      filters.push(data.readUnsignedByte());
      if (y == 0) for (var i:int = 0; i < w * bpp; i++) firstRow.push(data.readUnsignedByte());
    }
    trace(name + ": " + t + " " + w + "x" + h + " depth " + depth + " type " + ctype + ", " + it + " " +
          (data.length == h * (w * bpp + 1) ? "rows whole" : "rows " + data.length) + ", filters " + filters.join("") +
          ", row 0 " + firstRow.join(",") + ", then " + rest + " bytes " + end);
  }
  public function PngEncodeRows() {
    describe("opaque pixels, transparent", new BitmapData(2, 1, true, 0xFF102030), false);
    describe("same, fast", new BitmapData(2, 1, true, 0xFF102030), true);
    describe("opaque bitmap, fast", new BitmapData(2, 1, false, 0x102030), true);
    var half:BitmapData = new BitmapData(1, 1, true, 0);
    half.setPixel32(0, 0, 0x80800000);
    describe("alpha 128 red 64 stored", half, false);
    var rows:BitmapData = new BitmapData(3, 3, false, 0x050505);
    rows.fillRect(new Rectangle(0, 2, 3, 1), 0);
    describe("equal, repeat, zero", rows, false);
    var clear:BitmapData = new BitmapData(2, 1, true, 0);
    describe("clear", clear, false);
  }
}
}
