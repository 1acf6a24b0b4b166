// qel: --frames 10
package {
import tevix.display.Sprite;
import tevix.display.StageDisplayState;
import tevix.events.Event;
import tevix.events.FullScreenEvent;
import tevix.system.svcommand;

// Full screen on this host: the host command "fullscreen" (any argument,
// "toggle" too) is taken and changes nothing; the stage's displayState
// enters and leaves full screen for application content, and the stage
// hears "fullScreen" on each change into or out of it (never marked
// interactive, and not on a change between the two full-screen kinds).
// Leaving interactive full screen uses up its permission.
public class FullScreen extends Sprite {
  private var steps:Array;

  public function FullScreen() {
    trace("at start " + state());
    stage.addEventListener(FullScreenEvent.FULL_SCREEN, function(e:FullScreenEvent):void {
      trace("  heard " + e + ", now " + stage.displayState);
    });
    steps = [
      ["svcommand fullscreen true, toggle", function():void {
        svcommand("fullscreen", "true");
        svcommand("fullscreen", "toggle");
      }],
      ["displayState fullScreen", function():void { stage.displayState = StageDisplayState.FULL_SCREEN; }],
      ["displayState fullScreen again", function():void { stage.displayState = StageDisplayState.FULL_SCREEN; }],
      ["svcommand fullscreen false", function():void { svcommand("fullscreen", "false"); }],
      ["displayState fullScreenInteractive", function():void {
        stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
      }],
      ["displayState normal", function():void { stage.displayState = StageDisplayState.NORMAL; }],
      ["displayState fullScreenInteractive", function():void {
        stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
      }],
      ["displayState Normal", function():void { stage.displayState = "Normal"; }]
    ];
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function state():String {
    return stage.displayState + ", allows " + stage.allowsFullScreen + " interactive " +
           stage.allowsFullScreenInteractive;
  }

  private function onFrame(e:Event):void {
    if (steps.length == 0) {
      trace("done " + state());
      removeEventListener(Event.ENTER_FRAME, onFrame);
      return;
    }
    var step:Array = steps.shift();
    trace(step[0]);
    try {
      step[1]();
    } catch (err:Error) {
      trace("  " + Object(err).constructor + " " + err.errorID);
    }
    trace("  then " + state());
  }
}
}
