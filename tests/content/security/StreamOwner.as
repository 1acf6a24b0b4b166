package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getQualifiedClassName;

// An application movie loads its kid (StreamKid, or the kid named after an
// owner that extends this one) from the HTTP server whose port the runner
// wrote beside it, so the kid runs as remote content.
public class StreamOwner extends Sprite {
  public function StreamOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var kid:String = getQualifiedClassName(this).replace("Owner", "Kid");
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/" + kid + ".swf"));
  }
}
}
