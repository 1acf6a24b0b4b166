// swf-version: 12
// qel: --frames 40
package {
import tevix.display.*;
import tevix.events.*;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// Content of version 12 and older gets the old gamma table of a PNG's gAMA:
// 255 x (i / 256)^P with P = 1 / (gamma x 2.2), whole part, even when P is
// within 5 % of 1. The 3 x 1 grey pixels 0, 100 and 255 under gAMA 45455
// become 0, 99 and 254 (not the identity of newer content), under gAMA
// 100000 0, 166 and 254. Checked for a PNG file given to Loader.loadBytes
// and for a PNG in the DefineBitsJPEG2 tag of a loaded movie (written here:
// the tag and a PlaceObject2 of it), whose placed Bitmap's data is read.
public class PngGammaOldContent extends Sprite {
  private var files:Array;
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function bytesOf(a:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    for each (var v:int in a) b.writeByte(v);
    return b;
  }
  // A movie of one frame placing bitmap 1, a DefineBitsJPEG2 of the file.
  private static function movieOf(file:ByteArray):ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeUTFBytes("FWS"); b.writeByte(10); b.writeUnsignedInt(0);
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(1);
    b.writeShort(69 << 6 | 4); b.writeUnsignedInt(8);
    b.writeShort(21 << 6 | 63); b.writeUnsignedInt(file.length + 2); b.writeShort(1);
    b.writeBytes(file);
    b.writeShort(26 << 6 | 5); b.writeByte(2); b.writeShort(1); b.writeShort(1);
    b.writeShort(1 << 6); b.writeShort(0);
    b.position = 4; b.writeUnsignedInt(b.length);
    return b;
  }
  private static function row(d:BitmapData):String {
    var a:Array = [];
    for (var x:int = 0; x < d.width; x++) a.push(hex(d.getPixel32(x, 0)));
    return d.width + "x" + d.height + ": " + a.join(" ");
  }
  public function PngGammaOldContent() {
    var gama:ByteArray = bytesOf([137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,0,0,0,3,0,0,0,1,8,2,0,0,0,148,130,131,227,0,0,0,4,103,65,77,65,0,0,177,143,11,252,97,5,0,0,0,18,73,68,65,84,120,156,99,96,96,96,72,73,73,249,255,255,63,0,11,224,4,42,184,57,236,78,0,0,0,0,73,69,78,68,174,66,96,130]);
    var gama1:ByteArray = bytesOf([137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,0,0,0,3,0,0,0,1,8,2,0,0,0,148,130,131,227,0,0,0,4,103,65,77,65,0,1,134,160,49,232,150,95,0,0,0,18,73,68,65,84,120,156,99,96,96,96,72,73,73,249,255,255,63,0,11,224,4,42,184,57,236,78,0,0,0,0,73,69,78,68,174,66,96,130]);
    files = [["gama file", gama, false], ["gama1 file", gama1, false], ["gama tag", movieOf(gama), true],
             ["gama1 tag", movieOf(gama1), true]];
    next();
  }
  private function next():void {
    if (files.length == 0) { trace("done"); return; }
    var f:Array = files.shift();
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var shown:Bitmap = f[2] ? Bitmap(MovieClip(l.content).getChildAt(0)) : Bitmap(l.content);
      trace(f[0] + " " + row(shown.bitmapData));
      next();
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(f[0] + " error " + e.text);
      next();
    });
    l.loadBytes(f[1]);
  }
}
}
