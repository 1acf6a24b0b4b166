// movie: built
// qel: --frames 30
package {
import tevix.utils.ByteArray;
public class CropFlv extends ByteArray {}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;

// The crop of a VP6 stream (its messages' adjustment byte) is taken from key
// pictures: the inter pictures after a key picture show its size whatever
// their own byte says. The sizes the video shows, in order.
public class StreamVp6Crop extends MovieClip {
  private var video:Video = new Video(64, 48);
  private var sizes:Array = [];
  private var frame:int = 0;

  public function StreamVp6Crop() {
    addChild(video);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    video.attachNetStream(ns);
    ns.play(null);
    ns.appendBytes(new CropFlv());
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    var size:String = video.videoWidth + "x" + video.videoHeight;
    if (sizes.length == 0 || sizes[sizes.length - 1] != size) sizes.push(size);
    if (++frame == 29) trace(sizes.join(" "));
  }
}
}
