// qel: --frames 40
// window: <visible>true</visible><title>Kept</title>
// exit: 3
package {
import tevix.desktop.NativeApplication;
import tevix.display.NativeWindow;
import tevix.display.Sprite;
import tevix.events.Event;

// The application's window closes and a listener prevents the "exiting"
// that follows: the run goes on without a window until content exits with
// its own code, and the termination's "exiting" (not cancelable) then
// comes once.
public class WindowCloseKept extends Sprite {
  private var frame:int = 0;

  public function WindowCloseKept() {
    var w:NativeWindow = stage.nativeWindow;
    var app:NativeApplication = NativeApplication.nativeApplication;
    w.addEventListener(Event.CLOSE, function (e:Event):void { trace("close frame " + frame); });
    app.addEventListener(Event.EXITING, function (e:Event):void {
      trace("exiting cancelable " + e.cancelable + " frame " + frame);
      if (e.cancelable) e.preventDefault();
    });
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frame++;
      if (frame == 2) w.close();
      if (frame == 10) {
        trace("still running, closed " + w.closed + " visible " + w.visible);
        w.close();
        app.exit(3);
      }
    });
  }
}
}
