package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.text.TextField;
// Application content drops img tags (no placeholder, no image); the movie
// then loads the kid movie from the loopback HTTP peer whose address and
// kid path the runner wrote beside it, where the images are remote
// content's.
public class TextImages extends Sprite {
  public function TextImages() {
    var f:TextField = new TextField();
    f.htmlText = '<img src="images/red.png" id="r">abc';
    trace("application: length " + f.length + ", reference " + f.getImageReference("r") + ", export has IMG " + (f.htmlText.indexOf("IMG") >= 0));
    var peer:URLLoader = new URLLoader();
    peer.addEventListener(Event.COMPLETE, function(e:Event):void {
      var lines:Array = String(peer.data).split("\n");
      var loader:Loader = new Loader();
      loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("kid: " + e.text); });
      loader.load(new URLRequest(lines[0] + lines[1]));
      addChild(loader);
    });
    peer.load(new URLRequest("peer.txt"));
  }
}
}
