package {
import tevix.display.Sprite;
import tevix.events.VideoEvent;
import tevix.media.Camera;
import tevix.media.Video;

// Loaded by RenderStateOwner: a Video shown the camera traces its first
// "renderState" with the codec line.
public class RenderStateKid extends Sprite {
  public function RenderStateKid() {
    var v:Video = new Video(160, 120);
    addChild(v);
    v.addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
      trace("kid from " + loaderInfo.url.split("/")[2] + ": renderState " + e.status + " codecInfo " + e.codecInfo);
      v.attachCamera(null);
    });
    v.attachCamera(Camera.getCamera());
  }
}
}
