package {
import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.events.MouseEvent;
import tevix.system.Security;
import tevix.text.engine.*;

// Loaded by MirrorOwner: remote code that may not script the owner. Its
// listener is put on the stage by the owner; it clicks a line of its own
// whose mirror is the stage the owner hands it.
public class MirrorKid extends Sprite {
  public function MirrorKid() {
    trace("kid: sandbox " + Security.sandboxType);
  }

  public function get listener():Function {
    return function(e:MouseEvent):void {
      if (e.eventPhase == 2 && e.target is TextLine) trace("kid heard the click on the " + TextLine(e.target).userData + " line");
    };
  }

  public function clickOwnLine(mirror:EventDispatcher):void {
    var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
    var line:TextLine = new TextBlock(new TextElement("mirrored", f, mirror)).createTextLine(null, 500);
    line.userData = "kid's";
    line.y = 30;
    addChild(line);
    trace("kid: clicking its line");
    line.dispatchEvent(new MouseEvent(MouseEvent.CLICK, true, false, 5, -5));
  }
}
}
