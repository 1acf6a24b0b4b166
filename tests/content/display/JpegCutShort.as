// qel: --frames 40
package {
import tevix.display.*;
import tevix.events.*;
import tevix.geom.*;
import tevix.utils.ByteArray;
// A JPEG file cut short inside its scan data still loads (the decoder's
// source supplies an end-of-image marker; the blocks never reached have no
// coefficients, mid grey 128), and APPn segments after the end of the image
// are skipped. Loaded JPEGs are never transparent.
public class JpegCutShort extends Sprite {
  private var cases:Array = [];
  public function JpegCutShort() {
    var b:BitmapData = new BitmapData(64, 64, false, 0x808080);
    b.noise(7, 0, 255, 7, false);
    b.fillRect(new Rectangle(0, 0, 64, 16), 0x808080);
    b.fillRect(new Rectangle(0, 48, 64, 16), 0x202020);
    var full:ByteArray = b.encode(b.rect, new JPEGEncoderOptions(90));
    var half:ByteArray = new ByteArray(); half.writeBytes(full, 0, int(int(full.length * 0.6)));
    var tail:ByteArray = new ByteArray(); tail.writeBytes(full); tail.writeByte(0xFF); tail.writeByte(0xE1); tail.writeByte(0); tail.writeByte(4); tail.writeByte(1); tail.writeByte(2);
    cases = [["full", full], ["cut", half], ["app after end", tail]];
    next();
  }
  private function next():void {
    if (cases.length == 0) return;
    var c:Array = cases.shift();
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var bd:BitmapData = Bitmap(l.content).bitmapData;
      trace(c[0] + " " + bd.width + "x" + bd.height + " " + bd.transparent + " top " + (bd.getPixel(5, 5) >> 16) + " bottom " + (bd.getPixel(5, 60) >> 16));
      next();
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(c[0] + " error " + e.text); next(); });
    l.loadBytes(c[1]);
  }
}
}
