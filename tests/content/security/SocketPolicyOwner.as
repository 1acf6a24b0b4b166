package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Loads SocketPolicyKid from the server, so that it is remote content.
public class SocketPolicyOwner extends Sprite {
  public function SocketPolicyOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var loader:Loader = new Loader();
      loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
        trace("owner: " + e.text);
        trace("done");
      });
      loader.load(new URLRequest("http://127.0.0.1:" + l.data + "/SocketPolicyKid.swf"));
    });
    l.load(new URLRequest("http-port.txt"));
  }
}
}
