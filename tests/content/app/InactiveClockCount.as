package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.getTimer;
// Counts the frames a 30 frames a second movie plays while the application
// is inactive (and the gaps between them), and in the half second after it
// is active again.
public class InactiveClockCount {
  public static function start(root:Sprite):void {
    var inactive:Boolean = false;
    var since:int = -1;
    var times:Array = [];
    var after:int = 0;
    root.stage.frameRate = 30;
    root.stage.addEventListener(Event.DEACTIVATE, function (e:Event):void {
      inactive = true;
      since = getTimer();
    });
    root.stage.addEventListener(Event.ACTIVATE, function (e:Event):void {
      if (since < 0) return;
      inactive = false;
      var low:int = int.MAX_VALUE, high:int = 0;
      for (var i:int = 1; i < times.length; i++) {
        low = Math.min(low, times[i] - times[i - 1]);
        high = Math.max(high, times[i] - times[i - 1]);
      }
      trace("inactive: " + (times.length > 20 ? "more than 20 frames" : times.length + " frames") +
            ", gaps " + (high < 50 ? "under 50 ms" : low + " to " + high + " ms"));
      since = getTimer();
    });
    root.addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (inactive) times.push(getTimer() - since);
      else if (since >= 0 && after >= 0 && getTimer() - since < 500) after++;
      else if (since >= 0 && after > 0) {
        trace("the half second after: " + (after >= 14 && after <= 16 ? "15 frames or so" : after + " frames"));
        after = -1;
      }
    });
  }
}
}
