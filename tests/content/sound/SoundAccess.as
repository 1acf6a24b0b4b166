package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

// Loads SoundAccessChild from the test's server, so that it runs in the
// remote sandbox of 127.0.0.1 (this movie is the application's own).
public class SoundAccess extends Sprite {
  public function SoundAccess() {
    trace("root sandbox " + Security.sandboxType);
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function (e:Event):void {
      var child:Loader = new Loader();
      child.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { trace("child " + e.text); });
      child.load(new URLRequest("http://127.0.0.1:" + String(l.data) + "/SoundAccessChild.swf"));
      addChild(child);
    });
    l.load(new URLRequest("http-port.txt"));
  }
}
}
