package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.system.Security;

// Loaded from the HTTP server by EventPathOwner: remote code that lets the
// owner script it (allowDomain) but that the owner's code does not let
// script back. Its box is made by its code, so an event path meets the
// owner's objects only where both may script each other.
public class EventPathKid extends Sprite {
  public var box:Sprite = new Sprite();

  public function EventPathKid() {
    Security.allowDomain("*");
    box.name = "kid box";
    box.addEventListener("ping", function(e:Event):void {
      trace("kid: box hears ping of " + e.target.name + " phase " + e.eventPhase);
    });
  }
}
}
