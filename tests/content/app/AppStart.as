// qel: --frames 2
// window: <visible>true</visible><title>Start &amp; Window</title>
package {
import tevix.desktop.NativeApplication;
import tevix.display.NativeWindow;
import tevix.display.NativeWindowInitOptions;
import tevix.display.Sprite;
import tevix.events.InvokeEvent;

// The application's start: the runtime read the descriptor of the bundle
// through its File and FileStream, and the native application publishes
// what it read: the id, the descriptor itself, no publisher id. The stage
// belongs to the application's first window, made with the start's options
// and the descriptor's title; a window script makes has no stage.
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
    var w:NativeWindow = stage.nativeWindow;
    trace("window: " + w.type + " " + w.systemChrome + " transparent " + w.transparent + " minimizable " +
          w.minimizable + " maximizable " + w.maximizable + " resizable " + w.resizable);
    trace("window title: [" + w.title + "] stage " + (w.stage === stage) + " same object " + (stage.nativeWindow === w));
    var other:NativeWindow = new NativeWindow(new NativeWindowInitOptions());
    trace("script window: stage " + other.stage + " resizable " + other.resizable);
    app.addEventListener(InvokeEvent.INVOKE, function (e:InvokeEvent):void {
      trace("invoke: " + e.reason + " [" + e.arguments.join(",") + "]");
    });
  }
}
}
