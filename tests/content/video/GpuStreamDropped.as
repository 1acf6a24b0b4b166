// movie: built
// qel: --frames 12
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
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// Streams whose fourth and sixth pictures are refused (VP6 with alpha cut
// inside its alpha picture, then a bare header; Sorenson cut inside its
// macroblocks, then no picture at all), drawn in cpu and gpu mode for the
// GPU frame tests: scaled, smoothed and turned over a coloured background.
// Each frame traces each video's size and whether what it shows is a new
// picture: a refused one leaves the picture before it.
public class GpuStreamDropped extends MovieClip {
    private var vp6a:Video = new Video(64, 48);
    private var sorenson:Video = new Video(64, 16);
    private var sums:Array = ["", ""];
    private var frame:int = 0;

    public function GpuStreamDropped() {
        var back:Shape = new Shape();
        back.graphics.beginFill(0x6040a0);
        back.graphics.drawRect(0, 0, 200, 100);
        back.graphics.endFill();
        addChild(back);
        vp6a.x = 10;
        vp6a.y = 10;
        vp6a.scaleX = vp6a.scaleY = 1.5;
        vp6a.smoothing = true;
        sorenson.x = 20;
        sorenson.y = 110;
        sorenson.scaleX = sorenson.scaleY = 2;
        sorenson.rotation = 10;
        addChild(vp6a);
        addChild(sorenson);
        play(vp6a, new Vp6AlphaFlv());
        play(sorenson, new SorensonFlv());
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

    private function sum(v:Video):String {
        var d:BitmapData = new BitmapData(64, 48, true, 0);
        d.draw(v);
        var s:uint = 0;
        for (var y:int = 0; y < 48; y += 3)
            for (var x:int = 0; x < 64; x += 3)
                s = (s * 31 + d.getPixel32(x, y)) >>> 0;
        return s.toString(16);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var line:String = frame + ":";
        var videos:Array = [vp6a, sorenson];
        for (var i:int = 0; i < 2; ++i) {
            var v:Video = videos[i];
            var s:String = sum(v);
            line += " " + v.videoWidth + "x" + v.videoHeight + (s == sums[i] ? " same" : " new");
            sums[i] = s;
        }
        trace(line);
    }
}
}
