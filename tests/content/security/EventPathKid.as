package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;
import tevix.system.Security;

// Loaded from the HTTP server by EventPathOwner: remote code that lets the
// owner script it (allowDomain) but that the owner's code does not let
// script back. Its box is made by its code, so an event path meets the
// owner's objects only where both may script each other. An image it loads
// from its own server is its loader's content: an event of the image
// bubbles to that loader.
public class EventPathKid extends Sprite {
  public var box:Sprite = new Sprite();

  public function EventPathKid() {
    Security.allowDomain("*");
    box.name = "kid box";
    box.addEventListener("ping", function(e:Event):void {
      trace("kid: box hears ping of " + e.target.name + " phase " + e.eventPhase);
    });
  }

  // Called by the owner once its own pings are done.
  public function loadImage():void {
    var l:Loader = new Loader();
    addChild(l);
    l.addEventListener("ping", function(e:Event):void {
      trace("kid: loader hears ping of its image phase " + e.eventPhase);
    });
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      l.content.dispatchEvent(new Event("ping", true));
      dispatchEvent(new Event("imageDone"));
    });
    l.load(new URLRequest("red.png"));
  }
}
}
