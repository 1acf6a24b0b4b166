// qel: --frames 40 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.ActivityEvent;
import tevix.events.Event;
import tevix.media.Microphone;
public class ToneActivity extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function ToneActivity() {
    mic = Microphone.getMicrophone();
    trace("names " + Microphone.names);
    trace("name " + mic.name + " index " + mic.index + " rate " + mic.rate + " gain " + mic.gain + " codec " + mic.codec);
    trace("silence " + mic.silenceLevel + " " + mic.silenceTimeout + " level " + mic.activityLevel);
    mic.addEventListener(ActivityEvent.ACTIVITY, function(e:ActivityEvent):void {
      trace("frame " + frame + " activity " + e.activating + " level " + mic.activityLevel);
    });
    mic.setLoopBack(true);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frame++;
      if (frame == 10 || frame == 30) trace("frame " + frame + " level " + mic.activityLevel);
    });
  }
}
}
