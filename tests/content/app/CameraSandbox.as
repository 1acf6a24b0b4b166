// qel: --frames 8
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.filesystem.File;
import tevix.media.CameraUI;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.utils.getTimer;

// The camera interface is the application's: a movie the application loads
// from outside its folder (this movie again, in the local sandbox) cannot
// make one. In the application, a launch the device cannot serve reports
// "unavailable" (2014) a timer's turn later, not during the call, and a
// second launch before it restarts that timer (one report).
public class CameraSandbox extends Sprite {
  public function CameraSandbox() {
    if (Security.sandboxType != Security.APPLICATION) {
      try {
        new CameraUI();
        trace("loaded movie made a CameraUI");
      } catch (e:Error) {
        trace("loaded movie: " + e.name + " " + e.errorID);
      }
      return;
    }
    var cam:CameraUI = new CameraUI();
    var launched:Boolean = false;
    var at:int = 0;
    cam.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
      trace("error " + e.errorID + " " + e.text + " bubbles " + e.bubbles + " cancelable " + e.cancelable +
            " after the calls " + launched + " at least 20 ms later " + (getTimer() - at >= 20));
    });
    try { cam.launch("audio"); } catch (e:Error) { trace("launch audio: " + e.name + " " + e.errorID); }
    at = getTimer();
    cam.launch("image");
    cam.launch("video");
    launched = true;
    trace("launched");
    var copy:File = File.createTempDirectory().resolvePath("CameraSandbox.swf");
    File.applicationDirectory.resolvePath(loaderInfo.url.split("/").pop()).copyTo(copy);
    var loader:Loader = new Loader();
    loader.load(new URLRequest("file://" + copy.nativePath), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
