// movie: built
// qel: --frames 40
package {
import tevix.utils.ByteArray;
public class BadFlv extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class BadAlphaFlv extends ByteArray {}
}
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.utils.ByteArray;

// VP6 streams whose refused messages (bad headers, a message without a
// picture, alpha offsets past the message) surround one good key picture:
// nothing shows before it, and after it the refused messages leave it as it
// was until the inter picture that ends the stream.
public class StreamVp6Bad extends MovieClip {
  private var videos:Array = [];
  private var seen:Array = [[], []];
  private var frame:int = 0;

  public function StreamVp6Bad() {
    play(new BadFlv());
    play(new BadAlphaFlv());
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function play(flv:ByteArray):void {
    var video:Video = new Video(64, 48);
    addChild(video);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    video.attachNetStream(ns);
    ns.play(null);
    ns.appendBytes(flv);
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    videos.push(video);
  }

  private function onFrame(e:Event):void {
    for (var i:int = 0; i < 2; ++i) {
      var v:Video = videos[i];
      var b:BitmapData = new BitmapData(64, 48, false, 0x2040c0);
      b.draw(v);
      var drawn:Boolean = b.getPixel32(20, 20) != 0xff2040c0;
      var state:String = v.videoWidth + "x" + v.videoHeight + (drawn ? " drawn" : " empty");
      var list:Array = seen[i];
      if (list.length == 0 || list[list.length - 1] != state) list.push(state);
    }
    if (++frame == 39) {
      trace("VP6: " + seen[0].join(", "));
      trace("VP6 with alpha: " + seen[1].join(", "));
    }
  }
}
}
