// qel: --camera pattern
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.StageVideoEvent;
import tevix.geom.Rectangle;
import tevix.media.Camera;
import tevix.media.StageVideo;
import tevix.media.Video;

// The pattern camera on the stage's video plane: the plane's video size is
// the camera's picture, it goes with the camera and comes back with it, and
// the stage shows under the plane's viewport what a Video of the same
// camera shows beside it. Each time the camera's pictures reach the plane
// it tells its render state. Its colour spaces are the view's.
public class StageVideoCamera extends Sprite {
  private var frames:int = 0;

  public function StageVideoCamera() {
    var sv:StageVideo = stage.stageVideos[0];
    var cam:Camera = Camera.getCamera();
    sv.addEventListener(StageVideoEvent.RENDER_STATE, function(e:StageVideoEvent):void {
      trace("renderState " + e.status + " " + e.colorSpace);
    });
    trace("before: " + sv.videoWidth + "x" + sv.videoHeight);
    sv.viewPort = new Rectangle(10, 10, 160, 120);
    sv.attachCamera(cam);
    var video:Video = new Video(160, 120);
    video.x = 200;
    video.y = 10;
    video.attachCamera(cam);
    addChild(video);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      if (frames == 20) {
        trace("camera on the plane: " + sv.videoWidth + "x" + sv.videoHeight);
        // A camera plane offers the view's colour spaces; what content
        // writes into the list does not stay.
        var spaces:Vector.<String> = sv.colorSpaces;
        trace("colorSpaces " + spaces.join(","));
        spaces[0] = "changed";
        spaces.push("more");
        trace("colorSpaces again " + sv.colorSpaces.join(",") + ", the same vector " + (sv.colorSpaces == spaces));
        sv.attachCamera(null);
        trace("camera taken off: " + sv.videoWidth + "x" + sv.videoHeight);
        sv.attachCamera(cam);
      } else if (frames == 40) {
        trace("camera again: " + sv.videoWidth + "x" + sv.videoHeight);
        // A stream attached in its place takes the camera off.
        sv.attachNetStream(null);
        trace("after attachNetStream(null): " + sv.videoWidth + "x" + sv.videoHeight);
        sv.attachCamera(cam);
        sv.depth = 3;
      } else if (frames == 60) {
        trace("stage matches 10 10 200 10 160 120");
        trace("done");
      }
    });
  }
}
}
