// qel: --frames 4 --input @DIR@/keys.txt
package {
import tevix.display.Sprite;
import tevix.display.Shape;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.EventPhase;
import tevix.events.TextEvent;
import tevix.events.*;
import tevix.events.KeyboardEvent;
import tevix.events.StatusEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.desktop.NativeApplication;

// Event flow and the listener registry, case by case.
public class EventFlowRules extends Sprite {
  private var log:Array = [];

  public function EventFlowRules() {
    run("Event(null)", function():* { return new Event(null); });
    run("dispatchEvent(null)", function():* { return new EventDispatcher().dispatchEvent(null); });
    run("add null type", function():* { return new EventDispatcher().addEventListener(null, note); });
    run("add null listener", function():* { return new EventDispatcher().addEventListener("x", null); });
    run("remove null type", function():* { return new EventDispatcher().removeEventListener(null, note); });
    run("remove null listener", function():* { return new EventDispatcher().removeEventListener("x", null); });
    run("has null", function():* { return new EventDispatcher().hasEventListener(null); });
    run("willTrigger null", function():* { return new EventDispatcher().willTrigger(null); });

    var e:Event = new Event("a");
    trace("new event: phase " + e.eventPhase + " target " + e.target + " current " + e.currentTarget);
    e.preventDefault();
    trace("not cancelable prevented: " + e.isDefaultPrevented());
    trace(new TextEvent("t", true, false, "x"));
    trace(new ErrorEvent("error", false, true, "bad", 7));

    clonesItself();
    priorities();
    snapshot();
    buckets();
    stageTarget();
    wrapped();
    recursion();
    frameLabel();
    keyboard();
    unheard();
    constants();
  }

  private function note(e:Event):void {}

  private function run(name:String, f:Function):void {
    try {
      trace(name + ": " + f());
    } catch (err:Error) {
      trace(name + ": " + Object(err).constructor + " " + err.errorID);
    }
  }

  private function clonesItself():void {
    var d:EventDispatcher = new EventDispatcher();
    var calls:int = 0;
    d.addEventListener("self", function(e:Event):void { calls++; });
    var ev:SelfEvent = new SelfEvent("self");
    trace("self 1: " + d.dispatchEvent(ev) + " calls " + calls);
    trace("self 2: " + d.dispatchEvent(ev) + " calls " + calls);
    var plain:Event = new Event("self", false, true);
    d.addEventListener("self", function(e:Event):void { e.preventDefault(); });
    trace("plain 1: " + d.dispatchEvent(plain) + " calls " + calls);
    trace("plain again (clone): " + d.dispatchEvent(plain) + " calls " + calls);
  }

  private function priorities():void {
    var d:EventDispatcher = new EventDispatcher();
    var out:Array = [];
    var f:Function = function(e:Event):void { out.push("f"); };
    d.addEventListener("p", f, false, 0);
    d.addEventListener("p", f, false, 5);
    d.addEventListener("p", function(e:Event):void { out.push("g10"); }, false, 10);
    d.addEventListener("p", function(e:Event):void { out.push("h0"); }, false, 0);
    d.addEventListener("p", f, true, 3);
    d.dispatchEvent(new Event("p"));
    trace("priorities: " + out.join(","));
    d.removeEventListener("p", f);
    out.length = 0;
    d.dispatchEvent(new Event("p"));
    trace("after one remove: " + out.join(",") + " has " + d.hasEventListener("p"));
    d.removeEventListener("p", f, true);
    trace("remove capture, has: " + d.hasEventListener("p"));
  }

  private function snapshot():void {
    var d:EventDispatcher = new EventDispatcher();
    var out:Array = [];
    var late:Function = function(e:Event):void { out.push("late"); };
    var second:Function = function(e:Event):void { out.push("second"); };
    d.addEventListener("s", function(e:Event):void {
      out.push("first");
      d.addEventListener("s", late);
      d.removeEventListener("s", second);
    });
    d.addEventListener("s", second);
    d.dispatchEvent(new Event("s"));
    trace("snapshot: " + out.join(","));
    out.length = 0;
    d.dispatchEvent(new Event("s"));
    trace("next: " + out.join(","));
  }

  private function buckets():void {
    var d:EventDispatcher = new EventDispatcher();
    var out:Array = [];
    d.addEventListener("b", function(e:Event):void {
      out.push("p5");
      d.addEventListener("b", function(e:Event):void { out.push("p-1"); }, false, -1);
    }, false, 5);
    d.addEventListener("b", function(e:Event):void { out.push("p0"); }, false, 0);
    d.dispatchEvent(new Event("b"));
    trace("buckets: " + out.join(","));
    var d2:EventDispatcher = new EventDispatcher();
    var out2:Array = [];
    d2.addEventListener("c", function(e:Event):void {
      out2.push("p5");
      d2.addEventListener("c", function(e:Event):void { out2.push("p1 new"); }, false, 1);
    }, false, 5);
    d2.addEventListener("other", note, false, 1);
    d2.addEventListener("c", function(e:Event):void { out2.push("p0"); }, false, 0);
    d2.dispatchEvent(new Event("c"));
    trace("existing bucket: " + out2.join(","));
  }

  private function stageTarget():void {
    var out:Array = [];
    var rec:Function = function(e:Event):void {
      out.push(e.eventPhase + ":" + (e.currentTarget == stage) + ":" + (e.target == stage));
    };
    stage.addEventListener("st", rec, true);
    stage.addEventListener("st", rec);
    stage.dispatchEvent(new Event("st", true));
    trace("stage target: " + out.join(" "));
    out.length = 0;
    dispatchEvent(new Event("st", true));
    trace("child target: " + out.join(" "));
    trace("willTrigger stage child: " + willTrigger("st") + " " + new Sprite().willTrigger("st"));
    stage.removeEventListener("st", rec, true);
    stage.removeEventListener("st", rec);
  }

  private function wrapped():void {
    var s:Sprite = new Sprite();
    addChild(s);
    var w:EventDispatcher = new EventDispatcher(s);
    var out:Array = [];
    var me:Sprite = this;
    addEventListener("w", function(e:Event):void {
      out.push("parent " + e.eventPhase + " " + (e.target == s) + " " + (e.currentTarget == me));
    });
    w.addEventListener("w", function(e:Event):void {
      out.push("wrapper " + e.eventPhase + " " + (e.target == s) + " " + (e.currentTarget == s));
    });
    w.dispatchEvent(new Event("w", true));
    trace("wrapped: " + out.join(" | "));
    trace("wrapped willTrigger: " + w.willTrigger("w") + " " + new EventDispatcher(new Sprite()).willTrigger("w"));
    removeChild(s);
  }

  private var depth:int = 0;
  private var caught:Array = [];
  private function recursion():void {
    var s:Sprite = new Sprite();
    var max:int = 0;
    s.addEventListener("r", function(e:Event):void {
      depth++;
      if (depth > max) max = depth;
      if (depth < 300) {
        try {
          s.dispatchEvent(new Event("r"));
        } catch (err:Error) {
          caught.push(depth + ":" + err.errorID);
        }
      }
      depth--;
    });
    s.dispatchEvent(new Event("r"));
    trace("recursion: max " + max + " caught " + caught.join(","));
  }

  // Keyboard events reach the native application before the stage's
  // capture listeners and again after the bubbling ones.
  private function keyboard():void {
    var app:NativeApplication = NativeApplication.nativeApplication;
    var me:Sprite = this;
    var rec:Function = function(e:KeyboardEvent):void {
      var who:String = e.currentTarget == app ? "app" : e.currentTarget == stage ? "stage" : e.currentTarget == me ? "doc" : "?";
      trace("key " + e.type + " " + who + " phase " + e.eventPhase);
    };
    app.addEventListener(KeyboardEvent.KEY_DOWN, rec);
    app.addEventListener(KeyboardEvent.KEY_DOWN, rec, true);
    stage.addEventListener(KeyboardEvent.KEY_DOWN, rec);
    stage.addEventListener(KeyboardEvent.KEY_DOWN, rec, true);
    app.addEventListener(KeyboardEvent.KEY_UP, rec);
    app.addEventListener("custom", rec);
    trace("app listener puts custom on the path: " + new Sprite().willTrigger("custom"));
  }

  // Error events and error-level status events nobody hears go to the
  // movie's uncaught-error listeners; others are dropped.
  private function unheard():void {
    var seen:Array = [];
    var onUncaught:Function = function(e:UncaughtErrorEvent):void {
      seen.push(Object(e.error).type + "/" + (e.error is StatusEvent ? StatusEvent(e.error).level
                : e.error is NetStatusEvent ? NetStatusEvent(e.error).info.code : ErrorEvent(e.error).text));
      e.preventDefault();
    };
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, onUncaught);
    var d:EventDispatcher = new EventDispatcher();
    d.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "Some.Code", "error"));
    d.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "Some.Code", "status"));
    d.dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "lost"));
    d.dispatchEvent(new Event("plain"));
    d.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {level: "error", code: "NC.Bad"}));
    d.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {level: "status", code: "NC.Fine"}));
    d.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, null));
    trace("unheard offered: " + seen.join(", "));
    loaderInfo.uncaughtErrorEvents.removeEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, onUncaught);
    d.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, "Other.Code", "error"));
    d.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {level: "error", code: "NC.Bad"}));
    d.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, {level: "error", code: 5}));
  }

  // The type constants of the event classes, as a table.
  private function constants():void {
    var table:Array = [
      [Event, "ACTIVATE", "activate"],
      [Event, "ADDED", "added"],
      [Event, "ADDED_TO_STAGE", "addedToStage"],
      [Event, "CANCEL", "cancel"],
      [Event, "CHANGE", "change"],
      [Event, "CLEAR", "clear"],
      [Event, "CLOSE", "close"],
      [Event, "COMPLETE", "complete"],
      [Event, "CONNECT", "connect"],
      [Event, "COPY", "copy"],
      [Event, "CUT", "cut"],
      [Event, "DEACTIVATE", "deactivate"],
      [Event, "ENTER_FRAME", "enterFrame"],
      [Event, "FRAME_CONSTRUCTED", "frameConstructed"],
      [Event, "EXIT_FRAME", "exitFrame"],
      [Event, "FRAME_LABEL", "frameLabel"],
      [Event, "ID3", "id3"],
      [Event, "INIT", "init"],
      [Event, "MOUSE_LEAVE", "mouseLeave"],
      [Event, "OPEN", "open"],
      [Event, "PASTE", "paste"],
      [Event, "REMOVED", "removed"],
      [Event, "REMOVED_FROM_STAGE", "removedFromStage"],
      [Event, "RENDER", "render"],
      [Event, "RESIZE", "resize"],
      [Event, "SCROLL", "scroll"],
      [Event, "TEXT_INTERACTION_MODE_CHANGE", "textInteractionModeChange"],
      [Event, "SELECT", "select"],
      [Event, "SELECT_ALL", "selectAll"],
      [Event, "SOUND_COMPLETE", "soundComplete"],
      [Event, "TAB_CHILDREN_CHANGE", "tabChildrenChange"],
      [Event, "TAB_ENABLED_CHANGE", "tabEnabledChange"],
      [Event, "TAB_INDEX_CHANGE", "tabIndexChange"],
      [Event, "UNLOAD", "unload"],
      [Event, "FULLSCREEN", "fullScreen"],
      [Event, "CONTEXT3D_CREATE", "context3DCreate"],
      [Event, "TEXTURE_READY", "textureReady"],
      [Event, "VIDEO_FRAME", "videoFrame"],
      [Event, "SUSPEND", "suspend"],
      [Event, "CHANNEL_MESSAGE", "channelMessage"],
      [Event, "CHANNEL_STATE", "channelState"],
      [Event, "WORKER_STATE", "workerState"],
      [Event, "CLOSING", "closing"],
      [Event, "EXITING", "exiting"],
      [Event, "DISPLAYING", "displaying"],
      [Event, "PREPARING", "preparing"],
      [Event, "NETWORK_CHANGE", "networkChange"],
      [Event, "USER_IDLE", "userIdle"],
      [Event, "USER_PRESENT", "userPresent"],
      [Event, "STANDARD_OUTPUT_CLOSE", "standardOutputClose"],
      [Event, "STANDARD_ERROR_CLOSE", "standardErrorClose"],
      [Event, "STANDARD_INPUT_CLOSE", "standardInputClose"],
      [Event, "HTML_BOUNDS_CHANGE", "htmlBoundsChange"],
      [Event, "HTML_RENDER", "htmlRender"],
      [Event, "HTML_DOM_INITIALIZE", "htmlDOMInitialize"],
      [Event, "LOCATION_CHANGE", "locationChange"],
      [IOErrorEvent, "IO_ERROR", "ioError"],
      [IOErrorEvent, "NETWORK_ERROR", "networkError"],
      [IOErrorEvent, "DISK_ERROR", "diskError"],
      [IOErrorEvent, "VERIFY_ERROR", "verifyError"],
      [IOErrorEvent, "STANDARD_INPUT_IO_ERROR", "standardInputIoError"],
      [IOErrorEvent, "STANDARD_OUTPUT_IO_ERROR", "standardOutputIoError"],
      [IOErrorEvent, "STANDARD_ERROR_IO_ERROR", "standardErrorIoError"],
      [SecurityErrorEvent, "SECURITY_ERROR", "securityError"],
      [AsyncErrorEvent, "ASYNC_ERROR", "asyncError"],
      [UncaughtErrorEvent, "UNCAUGHT_ERROR", "uncaughtError"],
      [ErrorEvent, "ERROR", "error"],
      [TextEvent, "LINK", "link"],
      [TextEvent, "TEXT_INPUT", "textInput"],
      [TimerEvent, "TIMER", "timer"],
      [TimerEvent, "TIMER_COMPLETE", "timerComplete"],
      [ThrottleEvent, "THROTTLE", "throttle"],
      [ActivityEvent, "ACTIVITY", "activity"],
      [FullScreenEvent, "FULL_SCREEN", "fullScreen"],
      [FullScreenEvent, "FULL_SCREEN_INTERACTIVE_ACCEPTED", "fullScreenInteractiveAccepted"],
      [ThrottleType, "THROTTLE", "throttle"],
      [ThrottleType, "PAUSE", "pause"],
      [ThrottleType, "RESUME", "resume"]];
    var wrong:Array = [];
    for each (var row:Array in table)
      if (row[0][row[1]] !== row[2]) wrong.push(row[1] + "=" + row[0][row[1]]);
    trace("constants: " + table.length + " checked, wrong: " + (wrong.length ? wrong.join(" ") : "none"));
    trace(new FullScreenEvent(FullScreenEvent.FULL_SCREEN, false, false, true, false));
    trace(new UncaughtErrorEvent());
    trace(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, "t", new Error("m", 1009)).errorID);
    trace(EventPhase.CAPTURING_PHASE + " " + EventPhase.AT_TARGET + " " + EventPhase.BUBBLING_PHASE);
  }

  private function frameLabel():void {
    var s:Sprite = new Sprite();
    run("frameLabel on Sprite", function():* { return s.addEventListener("frameLabel", note); });
    trace("has frameLabel: " + s.hasEventListener("frameLabel"));
  }
}
}

import tevix.events.Event;
class SelfEvent extends Event {
  public function SelfEvent(type:String) { super(type); }
  override public function clone():Event { return this; }
}
