// qel: --frames 6 --input @DIR@/OpenUrlInvoke.input
package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.InvokeEvent;

// A URL the system asks the running application to open reaches content as
// an invoke event of its own whose one argument is the URL, after the
// start's invoke.
public class OpenUrlInvoke extends Sprite {
  public function OpenUrlInvoke() {
    NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
      trace("invoke " + e.reason + " " + e.arguments.length + " [" + e.arguments.join(",") + "]");
    });
  }
}
}
