// qel: --camera pattern --device @HERE@/two-planes.device
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.media.Camera;
import tevix.media.StageVideo;
import tevix.media.Video;

// A device with two StageVideo planes, both showing the pattern camera: the
// second of the list fills a large viewport at depth 0, the first a small
// one inside it at depth 1. Planes stack by depth, not by list order: the
// small viewport shows the camera as a Video of its size does beside them.
public class StageVideoPlanes extends Sprite {
  private var frames:int = 0;

  public function StageVideoPlanes() {
    var planes:Vector.<StageVideo> = stage.stageVideos;
    trace("planes " + planes.length + ", the same vector again " + (stage.stageVideos == planes));
    var cam:Camera = Camera.getCamera();
    var small:StageVideo = planes[0], large:StageVideo = planes[1];
    large.viewPort = new Rectangle(0, 0, 320, 240);
    large.attachCamera(cam);
    small.viewPort = new Rectangle(10, 10, 160, 120);
    small.depth = 1;
    small.attachCamera(cam);
    var video:Video = new Video(160, 120);
    video.x = 340;
    video.y = 10;
    video.attachCamera(cam);
    addChild(video);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 30) {
        trace("sizes " + small.videoWidth + "x" + small.videoHeight + " and " + large.videoWidth + "x" +
              large.videoHeight);
        trace("stage matches 10 10 340 10 160 120");
        trace("done");
      }
    });
  }
}
}
