package {
import tevix.display.Sprite;
import tevix.events.StatusEvent;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.system.Security;

// Loaded from the HTTP server by CameraOwner: remote code, whose camera
// lookup gets an instance of its own security domain (muted until this
// movie attaches it), not the owner's allowed one.
public class CameraKid extends Sprite {
  public function CameraKid() {
    var cam:Camera = Camera.getCamera();
    trace("kid: sandbox " + Security.sandboxType + ", lookup muted " + cam.muted + ", name " + cam.name);
    cam.addEventListener(StatusEvent.STATUS, function(e:StatusEvent):void {
      trace("kid: status " + e.code + ", muted " + cam.muted + ", second lookup muted " + Camera.getCamera().muted);
    });
    var v:Video = new Video(160, 120);
    v.attachCamera(cam);
    addChild(v);
  }
}
}
