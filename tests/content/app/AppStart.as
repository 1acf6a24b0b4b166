// qel: --frames 2
// window: <visible>true</visible>
package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.InvokeEvent;

// The application's start: the runtime read the descriptor of the bundle
// through its File and FileStream, and the native application publishes
// what it read: the id, the descriptor itself, no publisher id.
public class AppStart extends Sprite {
  public function AppStart() {
    var app:NativeApplication = NativeApplication.nativeApplication;
    trace("id: " + app.applicationID);
    trace("publisher: [" + app.publisherID + "]");
    var d:XML = app.applicationDescriptor;
    trace("descriptor: " + (d == null ? "null" : d.localName() + " " + d.namespace().uri));
    var ns:Namespace = d.namespace();
    trace("descriptor id: " + d.ns::id);
    trace("content: " + d.ns::initialWindow.ns::content);
    trace("same object: " + (app.applicationDescriptor === d));
    trace("runtime: " + app.runtimeVersion + " " + app.runtimePatchLevel);
    app.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
      trace("invoke: " + e.reason + " [" + e.arguments.join(",") + "]");
    });
  }
}
}
