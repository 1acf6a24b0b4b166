// A Video shown a camera's pictures traces each "renderState" it hears
// with the codec line the event carries.
package {
import tevix.display.Sprite;
import tevix.events.VideoEvent;
import tevix.media.Camera;
import tevix.media.Video;

public class RenderStateCodec extends Sprite {
    public function RenderStateCodec() {
        var v:Video = new Video(8, 8);
        addChild(v);
        v.addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
            trace("renderState " + e.status + " " + e.codecInfo);
        });
        v.attachCamera(Camera.getCamera());
    }
}
}
