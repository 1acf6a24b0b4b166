package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.MouseEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie loads RelatedKid from the HTTP server (remote code
// that allows this movie to script it, not the other way round) and puts
// the kid's box beside two sprites of its own; the pointer then moves from
// the box to the first sprite and on to the second. A mouse event whose
// related object was made by code that may not script the target's maker
// both ways carries no related object and says so; between this movie's
// own sprites the related object is there.
public class RelatedOwner extends Sprite {
  public function RelatedOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function square(name:String, x:Number):Sprite {
    var s:Sprite = new Sprite();
    s.name = name;
    s.graphics.beginFill(0xff0000);
    s.graphics.drawRect(0, 0, 50, 50);
    s.graphics.endFill();
    s.x = x;
    addChild(s);
    s.addEventListener(MouseEvent.ROLL_OVER, function(e:MouseEvent):void {
      trace("owner: " + name + " rollOver related " + (e.relatedObject == null ? "null" : e.relatedObject.name) +
            " inaccessible " + e.isRelatedObjectInaccessible);
      if (name == "other") trace("done");
    });
    return s;
  }

  private function load(port:String):void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var box:Sprite = Object(loader.content).box;
      addChild(box);
      square("mine", 60);
      square("other", 120);
      trace("owner: ready");
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/RelatedKid.swf"));
  }
}
}
