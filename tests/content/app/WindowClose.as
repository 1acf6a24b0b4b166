// qel: --frames 40
// window: <visible>true</visible><title>Closing</title>
package {
import tevix.desktop.NativeApplication;
import tevix.display.NativeWindow;
import tevix.display.NativeWindowInitOptions;
import tevix.display.Sprite;
import tevix.events.Event;

// The application's window closes on a later turn: "closing" (not
// cancelable), then "close", and with it closed the application's
// cancelable "exiting"; nobody prevents it, so the run ends with exit code
// 0 after that frame, and "exiting" does not come again at termination.
// A window script makes closes on a later turn too, and ends nothing.
public class WindowClose extends Sprite {
  private var frame:int = 0;

  public function WindowClose() {
    var w:NativeWindow = stage.nativeWindow;
    var app:NativeApplication = NativeApplication.nativeApplication;
    var state:Function = function (when:String):void {
      trace(when + ": closed " + w.closed + " visible " + w.visible + " active " + w.active);
    };
    var other:NativeWindow = new NativeWindow(new NativeWindowInitOptions());
    other.addEventListener(Event.CLOSE, function (e:Event):void { trace("script window close"); });
    other.close();
    trace("script window: closed " + other.closed + " visible " + other.visible + " active " + other.active);
    for each (var type:String in [Event.CLOSING, Event.CLOSE])
      w.addEventListener(type, function (e:Event):void {
        trace(e.type + " cancelable " + e.cancelable + " frame " + frame + " target " + (e.target === w));
        state("  at " + e.type);
      });
    app.addEventListener(Event.EXITING, function (e:Event):void {
      trace("exiting cancelable " + e.cancelable + " frame " + frame);
      state("  at exiting");
    });
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frame++;
      if (frame == 3) {
        state("before");
        w.close();
        w.close();
        state("after close");
      }
      if (frame % 5 == 0) trace("frame " + frame);
    });
  }
}
}
