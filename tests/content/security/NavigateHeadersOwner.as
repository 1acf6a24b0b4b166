package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie that loads NavigateHeadersKid from the HTTP server
// and hangs it on the stage, where the input clicks it.
public class NavigateHeadersOwner extends Sprite {
  public function NavigateHeadersOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("owner: kid loaded"); });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    addChild(loader);
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/NavigateHeadersKid.swf"));
  }
}
}
