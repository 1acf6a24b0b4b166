package {
import tevix.display.Sprite;
import tevix.system.Security;

// Loaded from the HTTP server by RelatedOwner: remote code that lets the
// owner script it (allowDomain) but that the owner's code does not let
// script back; it makes a 50 x 50 box the owner hangs in its own tree.
public class RelatedKid extends Sprite {
  public var box:Sprite = new Sprite();

  public function RelatedKid() {
    Security.allowDomain("*");
    box.name = "kid box";
    box.graphics.beginFill(0x00ff00);
    box.graphics.drawRect(0, 0, 50, 50);
    box.graphics.endFill();
  }
}
}
