// The events of loads of plain text, a missing local file and JPEGs over
// the largest bitmap, which LoadKinds9 and LoadKinds11 report.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

public class LoadKinds {
  public static function report(name:String):void {
    watch("text", function(l:Loader):void { var b:ByteArray = new ByteArray(); b.writeUTFBytes("just some plain text\n"); l.loadBytes(b); });
    // The movie's compiled block, beside it: a local file of no known type.
    watch("local block", function(l:Loader):void { l.load(new URLRequest(name + ".abc")); });
    watch("missing", function(l:Loader):void { l.load(new URLRequest("nothere.txt")); });
    watch("jpeg", function(l:Loader):void { l.loadBytes(grayJpeg(4000, 4000)); });
    watch("jpeg-wide", function(l:Loader):void { l.loadBytes(grayJpeg(3000, 16)); });
    watch("jpeg-small", function(l:Loader):void { l.loadBytes(grayJpeg(2000, 16)); });
  }

  private static function watch(name:String, start:Function):void {
    var l:Loader = new Loader();
    var i:LoaderInfo = l.contentLoaderInfo;
    i.addEventListener(Event.OPEN, function(e:Event):void { trace(name + ": open"); });
    i.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void { trace(name + ": httpStatus " + e.status); });
    i.addEventListener(Event.INIT, function(e:Event):void { trace(name + ": init " + i.width + "x" + i.height + " content " + (l.content ? l.content.width + "x" + l.content.height : null)); });
    i.addEventListener(Event.COMPLETE, function(e:Event):void { trace(name + ": complete"); });
    i.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(name + ": ioError " + e.errorID); });
    start(l);
  }

  // A baseline grey JPEG: one component, every block DC 0 and an end of
  // block, each a one-bit code.
  private static function grayJpeg(w:int, h:int):ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeShort(0xFFD8);
    b.writeShort(0xFFDB); b.writeShort(67); b.writeByte(0);
    for (var q:int = 0; q < 64; q++) b.writeByte(1);
    b.writeShort(0xFFC0); b.writeShort(11); b.writeByte(8); b.writeShort(h); b.writeShort(w);
    b.writeByte(1); b.writeByte(1); b.writeByte(0x11); b.writeByte(0);
    for (var t:int = 0; t < 2; t++) {
      b.writeShort(0xFFC4); b.writeShort(3 + 16 + 1); b.writeByte(t == 0 ? 0x00 : 0x10);
      b.writeByte(1); for (var k:int = 1; k < 16; k++) b.writeByte(0);
      b.writeByte(0);
    }
    b.writeShort(0xFFDA); b.writeShort(8); b.writeByte(1); b.writeByte(1); b.writeByte(0x00);
    b.writeByte(0); b.writeByte(63); b.writeByte(0);
    var blocks:int = ((w + 7) >> 3) * ((h + 7) >> 3);
    var bytes:int = (blocks * 2 + 7) >> 3;
    for (var i:int = 0; i < bytes; i++) b.writeByte(0);
    b.writeShort(0xFFD9);
    return b;
  }
}
}
