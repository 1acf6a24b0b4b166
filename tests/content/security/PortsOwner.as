package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie loads PortsKid over HTTP from 127.0.0.1.
public class PortsOwner extends Sprite {
  public function PortsOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var loader:Loader = new Loader();
      loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("owner: " + e.text); trace("done"); });
      addChild(loader);
      loader.load(new URLRequest("http://127.0.0.1:" + String(l.data) + "/PortsKid.swf"));
    });
    l.load(new URLRequest("http-port.txt"));
  }
}
}
