package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie loads EventPathKid from the HTTP server (remote code
// that allows this movie to script it, not the other way round) and hangs
// the kid's box under a sprite of its own. An event's path runs from the
// target up its parents while the code that made each parent and the code
// that made the target may script each other: an event of the kid's box
// stops at the box, an event of this movie's sprite inside the kid's box
// stops at that sprite, an event of this movie's sprite beside it bubbles
// to the holder; the kid's image content belongs with the kid's loader.
public class EventPathOwner extends Sprite {
  public function EventPathOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function listen(s:Sprite):void {
    s.addEventListener("ping", function(e:Event):void {
      trace("owner: " + s.name + " hears ping of " + e.target.name + " phase " + e.eventPhase);
    });
    s.addEventListener("ping", function(e:Event):void {
      trace("owner: " + s.name + " captures ping of " + e.target.name);
    }, true);
  }

  private function load(port:String):void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var kidBox:Sprite = Object(loader.content).box;
      var holder:Sprite = new Sprite();
      holder.name = "holder";
      addChild(holder);
      listen(holder);
      holder.addChild(kidBox);
      var mine:Sprite = new Sprite();
      mine.name = "mine";
      holder.addChild(mine);
      var inside:Sprite = new Sprite();
      inside.name = "inside";
      kidBox.addChild(inside);
      listen(inside);
      trace("owner: the kid's box");
      kidBox.dispatchEvent(new Event("ping", true));
      trace("owner: this movie's sprite in the kid's box");
      inside.dispatchEvent(new Event("ping", true));
      trace("owner: this movie's sprite beside it");
      mine.dispatchEvent(new Event("ping", true));
      trace("owner: the kid loads an image");
      loader.content.addEventListener("imageDone", function(e:Event):void { trace("done"); });
      Object(loader.content).loadImage();
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/EventPathKid.swf"));
  }
}
}
