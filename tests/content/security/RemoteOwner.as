package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

// An application movie loads RemoteKid from the HTTP server whose port the
// runner wrote beside it: the kid's code is remote and may not script this
// movie, so its attempt at disableAVM1Loading is refused with 2110 and the
// flag stays as it was; this movie may still set it.
public class RemoteOwner extends Sprite {
  public function RemoteOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    trace("owner: sandbox " + Security.sandboxType);
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: kid loaded, disableAVM1Loading " + Security.disableAVM1Loading);
      Security.disableAVM1Loading = true;
      trace("owner: set it, disableAVM1Loading " + Security.disableAVM1Loading);
      trace("done");
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/RemoteKid.swf"));
  }
}
}
