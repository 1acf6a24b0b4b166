// movie: built
// qel: --frames 6
package {
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.events.Event;
import tevix.media.Video;

// Timeline video the GPU frame tests draw in cpu and gpu mode: VP6 pictures
// that change every frame (scaled, one smoothed), VP6 with alpha over a
// coloured background, a Sorenson picture pixel for pixel and turned. Each
// frame traces what the videos show.
public class GpuVideo extends MovieClip {
    private var frame:int = 0;

    public function GpuVideo() {
        var back:Shape = new Shape();
        back.graphics.beginFill(0x30a060);
        back.graphics.drawRect(140, 0, 120, 100);
        back.graphics.endFill();
        addChildAt(back, 0);
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var v:Video = getChildByName("vp6") as Video;
        var a:Video = getChildByName("vp6a") as Video;
        var s:Video = getChildByName("sorenson") as Video;
        if (!v || !a || !s) {
            trace(frame + ": videos missing");
            return;
        }
        v.x = 4;
        v.y = 4;
        v.scaleX = 2;
        v.scaleY = 2;
        a.x = 150;
        a.y = 10;
        a.scaleX = 1.5;
        a.scaleY = 1.5;
        a.smoothing = true;
        s.x = 20;
        s.y = 120;
        if (frame > 2) {
            s.rotation = 30;
            s.scaleX = 3;
        }
        trace(frame + ": " + v.videoWidth + "x" + v.videoHeight + " " + a.videoWidth + "x" + a.videoHeight + " " +
              s.videoWidth + "x" + s.videoHeight);
    }
}
}
