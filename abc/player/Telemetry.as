// Content's side of the profiler conversation: the session clock, whether a
// profiler is connected, and custom metrics and spans.
package tevix.profiler {

import tevix.events.EventDispatcher;

[native("player_telemetrySpanMarker")]
internal native function telemetrySpanMarker():Number;

[native("player_telemetryConnected")]
internal native function telemetryConnected():Boolean;

// Checks the name (ArgumentError 2004 for null or a leading "."), then writes
// a metric, or a span from `start` when `span` is set.
[native("player_telemetrySend")]
internal native function telemetrySend(metric:String, value:*, start:Number, span:Boolean):void;

[native("player_telemetryCommandName")]
internal native function telemetryCommandName(name:String):Boolean;

public final class Telemetry extends EventDispatcher {
  public function Telemetry() {}

  public static function get spanMarker():Number { return telemetrySpanMarker(); }

  public static function get connected():Boolean { return telemetryConnected(); }

  public static function sendMetric(metric:String, value:*):void {
    telemetrySend(metric, value, 0, false);
  }

  public static function sendSpanMetric(metric:String, startSpanMarker:Number, value:* = null):void {
    telemetrySend(metric, value, startSpanMarker, true);
  }

  // Script handlers of profiler commands are not served by this player:
  // registration answers false once the name has been checked.
  public static function registerCommandHandler(commandName:String, handler:Function):Boolean {
    if (handler == null || !telemetryConnected()) return false;
    telemetryCommandName(commandName);
    return false;
  }

  public static function unregisterCommandHandler(commandName:String):Boolean {
    return true;
  }
}

}
