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

[native("player_telemetryRegister")]
internal native function telemetryRegister(name:String, handler:*):Boolean;

[native("player_telemetryUnregister")]
internal native function telemetryUnregister(name:String):Boolean;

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

  // A function that answers the profiler's command of that name (one
  // argument: the command's parameters as an Array, or null). False without
  // telemetry, for a null handler or a name already taken.
  public static function registerCommandHandler(commandName:String, handler:Function):Boolean {
    if (handler == null) return false;
    return telemetryRegister(commandName, handler);
  }

  public static function unregisterCommandHandler(commandName:String):Boolean {
    return telemetryUnregister(commandName);
  }
}

}
