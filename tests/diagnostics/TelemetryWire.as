package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.profiler.Telemetry;
import tevix.utils.ByteArray;
// A small movie for the telemetry wire: it traces its frames and, once its
// telemetry tag switched detailed metrics on, sends a large custom metric
// every frame (a profiler that stops reading soon has megabytes waiting).
public class TelemetryWire extends Sprite {
  private var frames:int = 0;
  private var block:ByteArray = new ByteArray();
  public function TelemetryWire() {
    for (var i:int = 0; i < 262144; i++) block.writeInt(i);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  // A stack deeper than the sampler keeps, busy at its bottom.
  private function deep(n:int):Number {
    if (n > 0) return deep(n - 1) + 1;
    var sum:Number = 0;
    for (var i:int = 0; i < 400000; i++) sum += i % 3;
    return sum;
  }
  private function onFrame(e:Event):void {
    frames++;
    if (frames % 12 == 0) trace("frame " + frames);
    Telemetry.sendMetric("custom.block", block);
    if (frames >= 4 && frames <= 8 && Telemetry.spanMarker > 0 && deep(200) < 0) trace("never");
    if (frames == 3) {
      var f:Function = function(args:Array):int { return 1; };
      trace("script " + Telemetry.connected + " " + (Telemetry.spanMarker > 0) + " " +
            Telemetry.registerCommandHandler("w", f) + " " + Telemetry.unregisterCommandHandler("w"));
      try {
        Telemetry.sendMetric(null, 1);
        trace("null name sent");
      } catch (err:ArgumentError) {
        trace("null name " + err.errorID);
      }
    }
  }
}
}
