// qel: --frames 10 --input @DIR@/lifecycle.txt
package {
import tevix.display.Sprite;
import tevix.display.StageScaleMode;
import tevix.events.Event;
import tevix.events.StageVideoAvailabilityEvent;
// What the player broadcasts to script outside the frame events: a resize
// of SWF 12 and later content runs the render broadcast at once (a render
// asked for by the resize handler comes before the next frame), and the application's activation reaches every
// listener of "activate" and "deactivate", display object or not; the
// stage videos' availability is told to its listener before the next render.
public class PlayerBroadcasts extends Sprite {
  private var frames:int = 0;
  public function PlayerBroadcasts() {
    var plain:Sprite = new Sprite(); // on no display list
    for each (var t:String in [Event.ACTIVATE, Event.DEACTIVATE]) {
      addEventListener(t, tell("document"));
      plain.addEventListener(t, tell("off-list sprite"));
    }
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });
    addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
      stage.scaleMode = StageScaleMode.NO_SCALE; // the stage follows the window
      stage.addEventListener(Event.RESIZE, function(e:Event):void {
        trace("resize in frame " + frames);
        stage.invalidate();
      });
      stage.addEventListener(Event.RENDER, function(e:Event):void {
        trace("render in frame " + frames);
      });
      // Answered before the next render: this host has no video planes.
      stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, function(e:StageVideoAvailabilityEvent):void {
        trace("stage video " + e.availability + " in frame " + frames + ", " + stage.stageVideos.length + " planes");
      });
    });
  }
  private function tell(who:String):Function {
    return function(e:Event):void { trace(e.type + " to " + who + " in frame " + frames); };
  }
}
}
