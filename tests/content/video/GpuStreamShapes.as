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
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.events.Event;
import tevix.events.StageVideoAvailabilityEvent;
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// Stream video of odd sizes drawn in every way a display object can be, for
// the GPU frame tests (cpu and gpu mode): Sorenson pictures that change size
// (101 x 51, 1 x 1, 37 x 23); VP6 cropped to 101 x 51 with a message cut
// short in the middle, plain and smoothed, scaled, turned, masked, colour
// transformed, blended, cached as a bitmap, filtered and drawn into a
// bitmap, and on the stage's video plane; VP6 with alpha cropped to 1 x 1.
// Each frame traces the sizes and a checksum of each stream's picture drawn
// into a bitmap.
public class GpuStreamShapes extends MovieClip {
    private var sorenson:Video = new Video(101, 51);
    private var tiny:Video = new Video(20, 20);
    private var vp6:Array = [];
    private var copy:BitmapData = new BitmapData(101, 51, true, 0);
    private var frame:int = 0;
    private var dot:Shape = new Shape();

    public function GpuStreamShapes() {
        var back:Shape = new Shape();
        back.graphics.beginFill(0x30a060);
        back.graphics.drawRect(0, 0, 480, 280);
        back.graphics.endFill();
        addChild(back);
        sorenson.x = 2;
        sorenson.y = 2;
        addChild(sorenson);
        play(sorenson, new SorensonFlv());
        tiny.x = 110;
        tiny.y = 2;
        addChild(tiny);
        play(tiny, new Vp6AlphaFlv());
        var bytes:ByteArray = new Vp6Flv();
        for (var i:int = 0; i < 8; ++i) {
            var v:Video = new Video(101, 51);
            v.x = 140 + (i % 3) * 112;
            v.y = 2 + int(i / 3) * 90;
            addChild(v);
            play(v, bytes);
            vp6.push(v);
        }
        vp6[0].scaleX = 1.3;
        vp6[0].scaleY = 0.7;
        vp6[1].smoothing = true;
        vp6[1].scaleX = vp6[1].scaleY = 0.8;
        vp6[2].rotation = 17;
        vp6[2].x += 20;
        var mask:Shape = new Shape();
        mask.graphics.beginFill(0);
        mask.graphics.drawCircle(vp6[3].x + 50, vp6[3].y + 25, 24);
        mask.graphics.endFill();
        addChild(mask);
        vp6[3].mask = mask;
        vp6[4].transform.colorTransform = new ColorTransform(0.5, 1, 0.8, 1, 40, -20, 0, 0);
        vp6[5].blendMode = "multiply";
        vp6[6].cacheAsBitmap = true;
        vp6[7].filters = [new GlowFilter(0xff0000, 1, 6, 6, 2)];
        dot.graphics.beginFill(0xffffff);
        dot.graphics.drawRect(0, 0, 4, 4);
        dot.graphics.endFill();
        dot.y = 380;
        addChild(dot);
        var shown:Bitmap = new Bitmap(copy);
        shown.x = 2;
        shown.y = 200;
        addChild(shown);
        stage.addEventListener(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY, onPlanes);
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onPlanes(e:StageVideoAvailabilityEvent):void {
        trace("stage video " + e.availability);
        if (stage.stageVideos.length == 0) return;
        var plane:StageVideo = stage.stageVideos[0];
        plane.viewPort = new Rectangle(2, 285, 202, 102);
        var nc:NetConnection = new NetConnection();
        nc.connect(null);
        var ns:NetStream = new NetStream(nc);
        plane.attachNetStream(ns);
        ns.play(null);
        ns.appendBytes(new Vp6Flv());
        ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    }

    private function play(v:Video, bytes:ByteArray):void {
        var nc:NetConnection = new NetConnection();
        nc.connect(null);
        var ns:NetStream = new NetStream(nc);
        v.attachNetStream(ns);
        ns.play(null);
        ns.appendBytes(bytes);
        ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    }

    private function sum(v:Video):String {
        var d:BitmapData = new BitmapData(101, 51, true, 0);
        d.draw(v);
        var s:uint = 0;
        for (var y:int = 0; y < 51; y += 5)
            for (var x:int = 0; x < 101; x += 4)
                s = (s * 31 + d.getPixel32(x, y)) >>> 0;
        return s.toString(16);
    }

    private function onFrame(e:Event):void {
        ++frame;
        // Drawn while the streams play: after, only the dot moves, and
        // the pictures stand still.
        if (frame <= 16) {
            copy.fillRect(copy.rect, 0);
            copy.draw(vp6[0]);
        }
        dot.x = 470 + frame % 8;
        var line:String = frame + ":";
        for each (var v:Video in [sorenson, tiny, vp6[0]])
            line += " " + v.videoWidth + "x" + v.videoHeight + " " + sum(v);
        trace(line);
    }
}
}
