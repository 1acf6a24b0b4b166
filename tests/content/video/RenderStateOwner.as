package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.TimerEvent;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Run with --camera pattern, its HTTP loads through a proxy that answers
// any host. The application movie loads RenderStateKid "from" a host of
// the maker's domain, then from another site: the kid's Video hears its
// "renderState" without a codec line in both, since the root movie (this
// one, of the application) decides, not the movie that shows the video.
public class RenderStateOwner extends Sprite {
  private var hosts:Array = ["media.vexli.com", "media.example.org"];

  public function RenderStateOwner() {
    next();
  }

  private function next():void {
    if (hosts.length == 0) {
      trace("done");
      return;
    }
    var loader:Loader = new Loader();
    // The kid's first picture comes within a few frames.
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var t:Timer = new Timer(500, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        removeChild(loader);
        next();
      });
      t.start();
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      next();
    });
    addChild(loader);
    loader.load(new URLRequest("http://" + hosts.shift() + "/RenderStateKid.swf"));
  }
}
}
