// movie: built
// qel: --camera pattern --frames 10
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
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// Stream and camera video the GPU frame tests draw in cpu and gpu mode:
// VP6 pictures that change every frame (scaled), VP6 with an alpha picture
// over a coloured background (smoothed), Sorenson pictures (turned from
// the fourth frame), and the camera's pattern, as it is for four frames and
// then coded and decoded again (loopback). Each frame traces what the
// videos show and a pixel of each drawn into a bitmap.
public class GpuStreamVideo extends MovieClip {
    private var vp6:Video = new Video(64, 48);
    private var vp6a:Video = new Video(64, 48);
    private var sorenson:Video = new Video(64, 16);
    private var camera:Video = new Video(80, 60);
    private var cam:Camera;
    private var frame:int = 0;

    public function GpuStreamVideo() {
        var back:Shape = new Shape();
        back.graphics.beginFill(0x30a060);
        back.graphics.drawRect(140, 0, 120, 100);
        back.graphics.endFill();
        addChild(back);
        vp6.x = 4;
        vp6.y = 4;
        vp6.scaleX = vp6.scaleY = 2;
        vp6a.x = 150;
        vp6a.y = 10;
        vp6a.scaleX = vp6a.scaleY = 1.5;
        vp6a.smoothing = true;
        sorenson.x = 20;
        sorenson.y = 120;
        sorenson.scaleX = sorenson.scaleY = 2;
        camera.x = 180;
        camera.y = 120;
        for each (var v:Video in [vp6, vp6a, sorenson, camera]) addChild(v);
        play(vp6, new Vp6Flv());
        play(vp6a, new Vp6AlphaFlv());
        play(sorenson, new SorensonFlv());
        cam = Camera.getCamera();
        if (cam) {
            cam.setMode(80, 60, 30);
            cam.setQuality(0, 90);
            camera.attachCamera(cam);
        }
        addEventListener(Event.ENTER_FRAME, onFrame);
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

    private function pixel(v:Video, x:int, y:int):String {
        var d:BitmapData = new BitmapData(v.width, v.height, true, 0);
        d.draw(v);
        return d.getPixel32(x, y).toString(16);
    }

    private function onFrame(e:Event):void {
        ++frame;
        if (frame == 4) {
            sorenson.rotation = 30;
            if (cam) cam.setLoopback(true);
        }
        var line:String = frame + ":";
        for each (var v:Video in [vp6, vp6a, sorenson, camera])
            line += " " + v.videoWidth + "x" + v.videoHeight + " " + pixel(v, 2, 2);
        trace(line);
    }
}
}
