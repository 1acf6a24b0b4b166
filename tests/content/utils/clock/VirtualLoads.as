// Loads from the loopback peer under the virtual clock: each event is traced
// with the frame it came in, which must be the same in every run however
// fast the peer answers. The peer's address comes from "peer.txt" beside
// the movie.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class VirtualLoads extends Sprite {
  private var frame:int = 0;
  private var open:int = 0;

  public function VirtualLoads() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frame++; });
    var peer:URLLoader = new URLLoader();
    peer.addEventListener(Event.COMPLETE, function(e:Event):void {
      var base:String = String(peer.data).split("\n").join("");
      trace(frame, "peer known");
      for each (var path:String in ["/slow?gap=0.02", "/bytes/300000", "/chunked", "/status/404"])
        load(base + path, path);
    });
    peer.load(new URLRequest("peer.txt"));
  }

  private function load(url:String, name:String):void {
    var l:URLLoader = new URLLoader();
    open++;
    l.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void { trace(frame, name, "status", e.status); });
    l.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void { trace(frame, name, "progress", e.bytesLoaded); });
    l.addEventListener(Event.COMPLETE, function(e:Event):void { trace(frame, name, "complete", l.bytesLoaded); end(); });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(frame, name, "ioError"); end(); });
    l.load(new URLRequest(url));
  }

  private function end():void {
    if (--open == 0) trace(frame, "done");
  }
}
}
