package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A movie for the debugger's view commands: its root timeline (five frames
// once the test adds them) starts stopped, and every frame traces where it
// stands, whether it plays, the stage's quality and scale mode, each time
// that changes. The third frame has a script. The quality "BEST" ends it.
// The stage is blue with a red middle half: zoomed in by one half about
// the centre, the view shows red only.
public class ViewMovie extends MovieClip {
  private var last:String = "";
  public function ViewMovie() {
    stop();
    var w:Number = stage.stageWidth, h:Number = stage.stageHeight;
    graphics.beginFill(0x0000FF);
    graphics.drawRect(0, 0, w, h);
    graphics.beginFill(0xFF0000);
    graphics.drawRect(w / 4, h / 4, w / 2, h / 2);
    graphics.endFill();
    addFrameScript(2, function():void { trace("script 3"); });
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("start");
  }
  private function onFrame(e:Event):void {
    var now:String = currentFrame + " " + (isPlaying ? "playing" : "stopped") + " " + stage.quality + " " + stage.scaleMode;
    if (now == last) return;
    last = now;
    trace(now);
    if (stage.quality == "BEST") {
      removeEventListener(Event.ENTER_FRAME, onFrame);
      trace("done");
    }
  }
}
}
