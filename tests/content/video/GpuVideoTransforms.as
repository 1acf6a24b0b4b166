// movie: built
// qel: --frames 8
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
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// Stream video the GPU frame tests draw in cpu and gpu mode, smoothed and
// not: scaled up 3 times and down to 0.3, turned, under a colour transform
// and alpha, masked, inside a timeline cached as a bitmap and under a glow.
// Each frame traces the pictures' sizes.
public class GpuVideoTransforms extends MovieClip {
    private var frame:int = 0;
    private var watched:Array = [];

    public function GpuVideoTransforms() {
        var back:Shape = new Shape();
        back.graphics.beginFill(0x30a060);
        back.graphics.drawRect(0, 0, 550, 400);
        back.graphics.endFill();
        addChild(back);
        var up:Video = video(this, new Vp6Flv(), 0, 0, 3, true);
        video(this, new Vp6Flv(), 196, 0, 3, false);
        video(this, new Vp6AlphaFlv(), 392, 4, 0.3, true);
        video(this, new Vp6AlphaFlv(), 420, 4, 0.3, false);
        var turned:Video = video(this, new SorensonFlv(), 80, 160, 2, true);
        turned.rotation = 30;
        var tinted:Video = video(this, new Vp6Flv(), 392, 40, 1.5, true);
        tinted.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.6, 0, 0, 60, 0);
        var masked:Video = video(this, new Vp6Flv(), 200, 150, 2, true);
        var mask:Shape = new Shape();
        mask.graphics.beginFill(0);
        mask.graphics.drawCircle(264, 198, 40);
        mask.graphics.endFill();
        addChild(mask);
        masked.mask = mask;
        var cached:Sprite = new Sprite();
        cached.x = 340;
        cached.y = 150;
        cached.cacheAsBitmap = true;
        addChild(cached);
        video(cached, new Vp6AlphaFlv(), 0, 0, 2, true);
        var glowing:Video = video(this, new Vp6Flv(), 30, 290, 1.5, true);
        glowing.filters = [new GlowFilter(0xffff00, 1, 8, 8, 2, 1)];
        watched = [up, turned, tinted];
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function video(parent:Sprite, bytes:ByteArray, x:Number, y:Number, scale:Number, smooth:Boolean):Video {
        var v:Video = new Video(64, bytes is SorensonFlv ? 16 : 48);
        v.x = x;
        v.y = y;
        v.scaleX = v.scaleY = scale;
        v.smoothing = smooth;
        parent.addChild(v);
        var nc:NetConnection = new NetConnection();
        nc.connect(null);
        var ns:NetStream = new NetStream(nc);
        v.attachNetStream(ns);
        ns.play(null);
        ns.appendBytes(bytes);
        ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
        return v;
    }

    private function onFrame(e:Event):void {
        ++frame;
        var line:String = frame + ":";
        for each (var v:Video in watched)
            line += " " + v.videoWidth + "x" + v.videoHeight;
        trace(line);
    }
}
}
