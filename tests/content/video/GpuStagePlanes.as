// movie: built
// qel: --frames 12
package {
import tevix.utils.ByteArray;
public class Vp6Flv extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class Vp6AlphaFlv extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class SorensonFlv extends ByteArray {}
}
package {
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.StageVideoAvailabilityEvent;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// The stage's video plane in every layout, for the GPU frame tests: VP6
// zoomed in and panned, its viewport moved, resized and put partly off the
// stage, its zoom and pan changed while it plays (VP6 with alpha and
// Sorenson on further planes, their depths changed, when the device has
// them); a Sorenson Video object and a shape over the plane; and, on some
// frames, masks nested past what the GPU renderer draws, so that the
// software renderer draws those frames with the same plane. Each frame
// traces the size of each plane's video (the decoded picture's for these
// streams, which carry no metadata) and its depth.
public class GpuStagePlanes extends MovieClip {
    private var frame:int = 0;
    private var planes:Vector.<StageVideo>;
    private var deep:Sprite;

    public function GpuStagePlanes() {
        var over:Video = new Video(101, 51);
        over.x = 60;
        over.y = 60;
        addChild(over);
        play(over, new SorensonFlv());
        var box:Shape = new Shape();
        box.graphics.beginFill(0xc03030, 0.6);
        box.graphics.drawRect(150, 20, 40, 150);
        box.graphics.endFill();
        addChild(box);
        deep = new Sprite();
        var parent:Sprite = deep;
        for (var i:int = 0; i < 8; i++) {
            var s:Sprite = new Sprite();
            var fill:Shape = new Shape();
            fill.graphics.beginFill(0x2080c0 + i * 0x101000);
            fill.graphics.drawRect(400 + i * 3, 300 + i * 2, 70 - i * 6, 60 - i * 4);
            fill.graphics.endFill();
            s.addChild(fill);
            var m:Shape = new Shape();
            m.graphics.beginFill(0);
            m.graphics.drawCircle(435, 330, 30 - i * 3);
            m.graphics.endFill();
            s.addChild(m);
            s.mask = m;
            parent.addChild(s);
            parent = s;
        }
        stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, onPlanes);
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onPlanes(e:StageVideoAvailabilityEvent):void {
        trace("stage video " + e.availability + " " + stage.stageVideos.length);
        if (stage.stageVideos.length == 0 || planes) return;
        planes = stage.stageVideos;
        planes[0].viewPort = new Rectangle(10, 10, 202, 102);
        planes[0].zoom = new Point(2, 1.5);
        planes[0].pan = new Point(0.5, -0.4);
        play(planes[0], new Vp6Flv());
        if (planes.length > 1) {
            planes[1].viewPort = new Rectangle(120, 90, 150, 120);
            play(planes[1], new Vp6AlphaFlv());
        }
        if (planes.length > 2) {
            planes[2].viewPort = new Rectangle(230, 150, 200, 100);
            play(planes[2], new SorensonFlv());
        }
    }

    private function play(target:Object, bytes:ByteArray):void {
        var nc:NetConnection = new NetConnection();
        nc.connect(null);
        var ns:NetStream = new NetStream(nc);
        target.attachNetStream(ns);
        ns.play(null);
        ns.appendBytes(bytes);
        ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    }

    private function onFrame(e:Event):void {
        ++frame;
        if (!planes) return;
        if (frame == 4) {
            planes[0].viewPort = new Rectangle(30.5, 20.25, 260, 130);
            planes[0].zoom = new Point(3, 3);
            planes[0].pan = new Point(-1, 1);
            if (planes.length > 1) planes[1].depth = 5;
        }
        if (frame == 5 || frame == 9) addChild(deep);
        if (frame == 6 || frame == 10) removeChild(deep);
        if (frame == 7) {
            planes[0].viewPort = new Rectangle(-20, 250, 120, 200);
            planes[0].zoom = new Point(1, 1);
            planes[0].pan = new Point(0, 0);
        }
        var line:String = frame + ":";
        for each (var p:StageVideo in planes)
            line += " " + p.videoWidth + "x" + p.videoHeight + " " + p.depth;
        trace(line);
    }
}
}
