// qel: --frames 60
package {
import tevix.display.*;
import tevix.events.*;
import tevix.system.JPEGLoaderContext;
import tevix.system.LoaderContext;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A JPEG file loaded with a JPEGLoaderContext is decoded with its deblocking
// filter as an 8.8 factor (1.0 = 256), as the same data in a DefineBitsJPEG4
// tag with that deblocking value is; a filter of 0 (or a plain context)
// decodes it plainly, whose first row is PIL's decode of the file
// (jpeg_loader_deblocking.py writes the file and that row).
public class JpegLoaderDeblocking extends Sprite {
  private var jpeg:Array = [255,216,255,224,0,16,74,70,73,70,0,1,1,0,0,1,0,1,0,0,255,219,0,67,0,80,55,60,70,60,50,80,70,65,70,90,85,80,95,120,200,130,120,110,110,120,245,175,185,145,200,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,219,0,67,1,85,90,90,120,105,120,235,130,130,235,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,192,0,17,8,0,24,0,32,3,1,34,0,2,17,1,3,17,1,255,196,0,31,0,0,1,5,1,1,1,1,1,1,0,0,0,0,0,0,0,0,1,2,3,4,5,6,7,8,9,10,11,255,196,0,181,16,0,2,1,3,3,2,4,3,5,5,4,4,0,0,1,125,1,2,3,0,4,17,5,18,33,49,65,6,19,81,97,7,34,113,20,50,129,145,161,8,35,66,177,193,21,82,209,240,36,51,98,114,130,9,10,22,23,24,25,26,37,38,39,40,41,42,52,53,54,55,56,57,58,67,68,69,70,71,72,73,74,83,84,85,86,87,88,89,90,99,100,101,102,103,104,105,106,115,116,117,118,119,120,121,122,131,132,133,134,135,136,137,138,146,147,148,149,150,151,152,153,154,162,163,164,165,166,167,168,169,170,178,179,180,181,182,183,184,185,186,194,195,196,197,198,199,200,201,202,210,211,212,213,214,215,216,217,218,225,226,227,228,229,230,231,232,233,234,241,242,243,244,245,246,247,248,249,250,255,196,0,31,1,0,3,1,1,1,1,1,1,1,1,1,0,0,0,0,0,0,1,2,3,4,5,6,7,8,9,10,11,255,196,0,181,17,0,2,1,2,4,4,3,4,7,5,4,4,0,1,2,119,0,1,2,3,17,4,5,33,49,6,18,65,81,7,97,113,19,34,50,129,8,20,66,145,161,177,193,9,35,51,82,240,21,98,114,209,10,22,36,52,225,37,241,23,24,25,26,38,39,40,41,42,53,54,55,56,57,58,67,68,69,70,71,72,73,74,83,84,85,86,87,88,89,90,99,100,101,102,103,104,105,106,115,116,117,118,119,120,121,122,130,131,132,133,134,135,136,137,138,146,147,148,149,150,151,152,153,154,162,163,164,165,166,167,168,169,170,178,179,180,181,182,183,184,185,186,194,195,196,197,198,199,200,201,202,210,211,212,213,214,215,216,217,218,226,227,228,229,230,231,232,233,234,242,243,244,245,246,247,248,249,250,255,218,0,12,3,1,0,2,17,3,17,0,63,0,172,22,156,22,158,22,158,22,146,212,20,134,5,167,4,167,227,20,224,166,135,100,107,25,13,11,79,198,5,20,84,167,104,156,137,142,9,78,3,210,138,41,61,44,141,162,207,255,217];
  private var results:Object = {};
  private var steps:Array;
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function bytesOf(a:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    for each (var v:int in a) b.writeByte(v);
    return b;
  }
  // A movie placing bitmap 1, a DefineBitsJPEG4 of the file without alpha.
  private static function movieOf(file:Array, deblocking:int):ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeUTFBytes("FWS"); b.writeByte(10); b.writeUnsignedInt(0);
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(1);
    b.writeShort(69 << 6 | 4); b.writeUnsignedInt(8);
    b.writeShort(90 << 6 | 63); b.writeUnsignedInt(file.length + 8); b.writeShort(1);
    b.writeUnsignedInt(file.length); b.writeShort(deblocking);
    for each (var v:int in file) b.writeByte(v);
    b.writeShort(26 << 6 | 5); b.writeByte(2); b.writeShort(1); b.writeShort(1);
    b.writeShort(1 << 6); b.writeShort(0);
    b.position = 4; b.writeUnsignedInt(b.length);
    return b;
  }
  private static function words(d:BitmapData):Array {
    var a:Array = [];
    for (var y:int = 0; y < d.height; y++) for (var x:int = 0; x < d.width; x++) a.push(d.getPixel32(x, y));
    return a;
  }
  private static function differing(a:Array, b:Array):int {
    var n:int = 0;
    for (var i:int = 0; i < a.length; i++) if (a[i] != b[i]) n++;
    return a.length == b.length ? n : -1;
  }
  public function JpegLoaderDeblocking() {
    steps = [["plain", bytesOf(jpeg), new LoaderContext(), false], ["filter 0", bytesOf(jpeg), new JPEGLoaderContext(0), false],
             ["filter 1", bytesOf(jpeg), new JPEGLoaderContext(1), false], ["filter 2", bytesOf(jpeg), new JPEGLoaderContext(2), false],
             ["tag 256", movieOf(jpeg, 256), null, true], ["tag 512", movieOf(jpeg, 512), null, true]];
    next();
  }
  private function next():void {
    if (steps.length == 0) { report(); return; }
    var s:Array = steps.shift();
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var shown:Bitmap = s[3] ? Bitmap(MovieClip(l.content).getChildAt(0)) : Bitmap(l.content);
      results[s[0]] = words(shown.bitmapData);
      next();
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(s[0] + " error " + e.text); next(); });
    l.loadBytes(s[1], s[2]);
  }
  private function report():void {
    var row:Array = [];
    for (var x:int = 0; x < 32; x++) row.push(hex(results["plain"][x]));
    trace("plain first row: " + row.join(" "));
    trace("filter 0 differs from plain at " + differing(results["filter 0"], results["plain"]) + " pixels");
    trace("filter 1 differs from tag 256 at " + differing(results["filter 1"], results["tag 256"]) + " pixels");
    trace("filter 2 differs from tag 512 at " + differing(results["filter 2"], results["tag 512"]) + " pixels");
    trace("filter 1 deblocks: " + (differing(results["filter 1"], results["plain"]) > 0));
  }
}
}
