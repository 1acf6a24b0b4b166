package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A Video that shows a progressive play keeps its last picture and its size
// when the stream is closed.
public class CloseKeepsPicture extends Sprite {
  private static const GROUND:uint = 0x123456;

  public function CloseKeepsPicture() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private static function shows(v:Video):Boolean {
    var b:BitmapData = new BitmapData(160, 120, false, GROUND);
    b.draw(v);
    return b.getPixel(80, 60) != GROUND;
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {};
    var v:Video = new Video(160, 120);
    addChild(v);
    v.attachNetStream(ns);
    var frames:int = 0;
    var full:Boolean = false;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full" || full) return;
      full = true;
      addEventListener(Event.ENTER_FRAME, function frame(e:Event):void {
        if (++frames == 10) {
          trace("while playing: a picture " + shows(v) + ", width " + v.videoWidth);
          ns.close();
        } else if (frames == 15) {
          removeEventListener(Event.ENTER_FRAME, frame);
          trace("after close: a picture " + shows(v) + ", width " + v.videoWidth + ", time " + ns.time);
          trace("done");
        }
      });
    });
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
  }
}
}
