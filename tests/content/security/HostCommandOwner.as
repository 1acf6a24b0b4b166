package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;
import tevix.system.svcommand;

// An application movie may send every host command; HostCommandKid, loaded
// from the HTTP server, is remote code without script access to the
// container and may send only the five commands every content may.
public class HostCommandOwner extends Sprite {
  public function HostCommandOwner() {
    trace("owner: sandbox " + Security.sandboxType);
    for each (var c:String in ["showmenu", "noSuchCommand"]) {
      try {
        svcommand(c, "false");
        trace("owner: " + c + " sent");
      } catch (e:Error) {
        trace("owner: " + c + " " + e.name + " " + e.errorID);
      }
    }
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("done"); });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/HostCommandKid.swf"));
  }
}
}
