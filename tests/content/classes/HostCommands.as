// qel: --frames 9
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.system.svcommand;

// Host commands reach the host at the next frame: "allowscale" false picks
// the no-scale mode and true (a number, "yes", "true") the default one,
// "showmenu" sets the context-menu state, names in any letter case; "quit",
// "exec", "fullscreen", "trapAllKeys" and unknown names change nothing (the
// movie runs on). Two commands of one frame with the same argument text
// share a target: only the later one arrives.
public class HostCommands extends Sprite {
  private var steps:Array;
  private var frame:int = 0;

  public function HostCommands() {
    steps = [
      ["allowscale false", function():void { svcommand("allowscale", "false"); }],
      ["allowscale 1", function():void { svcommand("allowscale", "1"); }],
      ["showmenu false", function():void { svcommand("showmenu", "false"); }],
      ["ALLOWSCALE no", function():void { svcommand("ALLOWSCALE", "no"); }],
      ["showmenu true, allowscale true", function():void { svcommand("showmenu", "true"); svcommand("allowscale", "true"); }],
      ["showMenu YES", function():void { svcommand("showMenu", "YES"); }],
      ["quit, exec, fullscreen, trapAllKeys, unknown", function():void {
        stage.scaleMode = "exactFit";
        svcommand("quit");
        svcommand("exec", "ls");
        svcommand("fullscreen", "true");
        svcommand("trapAllKeys", "1");
        svcommand("noSuchCommand", "0");
      }]
    ];
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function state():String {
    return "scaleMode " + stage.scaleMode + ", menu " + stage.showDefaultContextMenu;
  }

  private function onFrame(e:Event):void {
    if (frame++ > 0) trace("  now " + state());
    if (steps.length == 0) {
      trace("done");
      removeEventListener(Event.ENTER_FRAME, onFrame);
      return;
    }
    var step:Array = steps.shift();
    trace(step[0] + " (was " + state() + ")");
    step[1]();
    trace("  at once " + state());
  }
}
}
