// clock: real
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// avc.flv (H.264 with B-frames, AAC) as video on demand from nginx's RTMP
// module into a Video: the pictures at chosen times are ffmpeg's decode of
// the frames due then.
public class H264Rtmp extends Sprite {
  private var ns:NetStream;
  private var video:Video;
  private var waitFor:String = null;
  private var then:Function = null;

  public function H264Rtmp() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function picture(label:String):void {
    var bd:BitmapData = new BitmapData(video.width, video.height, false, 0);
    bd.draw(video);
    var rows:Array = [];
    for (var y:int = 0; y < bd.height; y++) {
      var row:Array = [];
      for (var x:int = 0; x < bd.width; x++) {
        var hex:String = bd.getPixel(x, y).toString(16);
        row.push("000000".substr(hex.length) + hex);
      }
      rows.push(row.join(""));
    }
    trace("picture " + label + " " + ns.time + " " + bd.width + " " + bd.height + " " + rows.join(""));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(5);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") play(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  private function play(nc:NetConnection):void {
    video = new Video(128, 96);
    addChild(video);
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    ns.client = {};
    video.attachNetStream(ns);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    on("NetStream.Buffer.Full", function():void {
      whenTime(1, function():void {
        picture("rtmp");
        whenTime(2.5, function():void {
          picture("rtmp");
          trace("codecs " + ns.audioCodec + " " + ns.videoCodec);
          ns.close();
          trace("done");
        });
      });
    });
    ns.play("avc.flv");
  }
}
}
