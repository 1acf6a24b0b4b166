// qel: --frames 8
// window: <visible>true</visible>
package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.InvokeEvent;
import tevix.filesystem.File;

// Invoke events nobody hears yet wait for the first listener: the start's
// invoke, sent before content made the native application, and one content
// dispatches itself, both reach a listener added frames later, in order and
// once; the start's event names the folder the application was started in.
public class InvokeLate extends Sprite {
  private var frame:int = 0;
  public function InvokeLate() {
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function show(who:String):Function {
    return function (e:InvokeEvent):void {
      var dir:File = e.currentDirectory as File;
      trace(who + ": " + e.reason + " [" + e.arguments.join(",") + "] cancelable " + e.cancelable +
            " directory " + (dir == null ? "null" : "folder " + dir.isDirectory + ", holds this run's output " +
            dir.resolvePath("content/app/InvokeLate.out").isDirectory));
    };
  }
  private function onFrame(e:Event):void {
    frame++;
    if (frame != 4) return;
    var app:NativeApplication = NativeApplication.nativeApplication;
    var mine:InvokeEvent = new InvokeEvent(InvokeEvent.INVOKE, false, false, null, ["mine"], "openUrl");
    trace("unheard dispatch answers " + app.dispatchEvent(mine));
    trace("other types are not kept: " + app.dispatchEvent(new Event("suspend")));
    app.addEventListener("suspend", function (e:Event):void { trace("suspend heard (wrong)"); });
    trace("adding the first listener");
    app.addEventListener(InvokeEvent.INVOKE, show("first"));
    trace("adding a second listener");
    app.addEventListener(InvokeEvent.INVOKE, show("second"));
    trace("dispatching with listeners");
    app.dispatchEvent(new InvokeEvent(InvokeEvent.INVOKE, false, false, null, ["now"], "standard"));
  }
}
}
