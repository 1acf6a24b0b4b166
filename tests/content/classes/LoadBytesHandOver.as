package {
import tevix.display.*;
import tevix.events.*;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
// Loader.loadBytes hands all its bytes over in the call: a progress
// listener added before it hears the total and then every byte at once, one
// added after it hears no progress; the counters are full when the call
// returns, while the content comes (init, complete) on a later pass.
public class LoadBytesHandOver extends Sprite {
  public function LoadBytesHandOver() {
    var bd:BitmapData = new BitmapData(2, 2, false, 0xFF0000);
    var png:ByteArray = bd.encode(new Rectangle(0, 0, 2, 2), new PNGEncoderOptions());
    var l:Loader = new Loader();
    var info:LoaderInfo = l.contentLoaderInfo;
    var events:Array = [];
    function counted(n:Number):String { return n == png.length ? "all" : String(n); }
    info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void { events.push("before " + counted(e.bytesLoaded) + " of " + counted(e.bytesTotal)); });
    l.loadBytes(png);
    info.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void { events.push("after " + counted(e.bytesLoaded) + " of " + counted(e.bytesTotal)); });
    info.addEventListener(Event.INIT, function(e:Event):void { events.push("init"); });
    info.addEventListener(Event.COMPLETE, function(e:Event):void {
      events.push("complete, content a Bitmap " + (l.content is Bitmap));
      trace("later: " + events.join(", "));
    });
    trace("in the call: " + events.join(", ") + "; bytesLoaded " + counted(info.bytesLoaded) + ", bytesTotal " + counted(info.bytesTotal) + ", content " + l.content);
    events = [];
  }
}
}
