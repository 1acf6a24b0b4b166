// movie: built
// qel: --frames 7
package {
import tevix.display.FrameLabel;
import tevix.display.MovieClip;
import tevix.events.Event;

// A frame label hears "frameLabel" in every frame pass in which its clip
// stands on the label's frame: after frameConstructed and before the
// frame's script and exitFrame; the clip stopped there hears it again, its
// frame script does not run again.
public class FrameLabelEvents extends MovieClip {
  public function FrameLabelEvents() {
    for each (var l:FrameLabel in currentLabels) {
      trace("label " + l.name + " on frame " + l.frame);
      l.addEventListener(Event.FRAME_LABEL, (function(label:FrameLabel):Function {
        return function(e:Event):void {
          trace("  frameLabel " + label.name + " at frame " + currentFrame + " target " + (e.target == label));
        };
      })(l));
    }
    for each (var type:String in [Event.ENTER_FRAME, Event.FRAME_CONSTRUCTED, Event.EXIT_FRAME])
      addEventListener(type, function(e:Event):void { trace("  " + e.type + " " + currentFrame); });
    addFrameScript(4, function():void {
      trace("  script of frame 5");
      stop();
    });
  }
}
}
