package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.system.Security;

// Loaded twice by ClickRootOwner, beside it and from the HTTP server: a
// movie that draws into its own root (100 x 40) and holds a 50 x 50 box.
// Its root listens for mouse-downs of everything in it. Loaded with the
// query "allow", it lets every domain script it.
public class ClickRootKid extends Sprite {
  public function ClickRootKid() {
    var where:String = Security.sandboxType;
    if (loaderInfo.url.indexOf("?allow") >= 0) {
      Security.allowDomain("*");
      where += " allowing";
    }
    graphics.beginFill(0x0000ff);
    graphics.drawRect(0, 0, 100, 40);
    graphics.endFill();
    var box:Sprite = new Sprite();
    box.name = "kid box";
    box.graphics.beginFill(0x00ff00);
    box.graphics.drawRect(0, 0, 50, 50);
    box.graphics.endFill();
    addChild(box);
    var self:Sprite = this;
    addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
      trace("kid " + where + ": root hears mouseDown of " + (e.target == self ? "its root" : e.target.name) +
            " phase " + e.eventPhase + " at " + e.localX + "," + e.localY);
    });
  }
}
}
