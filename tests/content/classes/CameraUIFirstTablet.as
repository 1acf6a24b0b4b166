// qel: --frames 3 --device @DIR@/first-tablet.txt
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.media.CameraUI;
import tevix.system.Capabilities;

// The first tablet model has no camera interface: CameraUI says so, and a
// launch is refused a moment later with "unavailable" (2014).
public class CameraUIFirstTablet extends Sprite {
  public function CameraUIFirstTablet() {
    trace("os " + Capabilities.os + ", CameraUI.isSupported " + CameraUI.isSupported);
    var cam:CameraUI = new CameraUI();
    cam.addEventListener(ErrorEvent.ERROR, function(e:ErrorEvent):void {
      trace("error " + e.text + " " + e.errorID + " " + e.bubbles + " " + e.cancelable);
    });
    cam.launch("video");
    trace("launch returned");
  }
}
}
