// qel: --frames 30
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
      ["argb", 36, [5,2,0,3,0,120,218,250,127,34,197,168,193,65,65,0,0,0,0,255,255,255,255,255,255,255,255,255,255,255]],
      ["mapped", 20, [3,3,0,3,0,1,120,218,226,18,145,59,49,45,133,145,129,145,1,0,0,0,255,255,255,255,255,255,255,255,255,255,255]],
      ["rgb555", 36, [4,2,0,2,0,120,218,170,157,195,192,0,0,0,0,255,255,255,255,255,255,255,255,255,255,255,255]]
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
