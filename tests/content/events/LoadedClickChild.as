package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.system.Security;
// Loaded by LoadedClick twice: from a file URL (a sandbox of its own) and
// from beside it (the loader's sandbox). A box to click, heard at itself
// and at this root in both phases.
public class LoadedClickChild extends Sprite {
  public function LoadedClickChild() {
    var tag:String = "child (" + Security.sandboxType + ")";
    var box:Sprite = new Sprite();
    box.name = "box";
    box.graphics.beginFill(0xFF0000);
    box.graphics.drawRect(0, 0, 100, 100);
    addChild(box);
    var heard:Function = function (e:MouseEvent):void {
      trace("  " + tag + " " + e.type + " target " + e.target.name + " current " + e.currentTarget.name + " phase " + e.eventPhase);
    };
    box.addEventListener(MouseEvent.CLICK, heard);
    addEventListener(MouseEvent.CLICK, heard);
    addEventListener(MouseEvent.CLICK, heard, true);
  }
}
}
