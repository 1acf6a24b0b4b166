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

// Video on demand from nginx's RTMP module: long.flv (ten seconds, a key
// frame a second, at 25 ms past each second) plays; seek(5) lands on a key
// frame at or after 5 s, the one the server picks (nginx picks the one after
// 6 s, as it does for ffmpeg's client), and shows it: the pictures of the
// frames after the seek are written down with the stream's time for the
// runner to match with ffmpeg's decode. Then a pause holds the time and the
// picture, and a resume plays on.
public class RtmpSeek extends Sprite {
  private var ns:NetStream;
  private var video:Video;
  private var waitFor:String = null;
  private var then:Function = null;

  public function RtmpSeek() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function picture():String {
    var b:BitmapData = new BitmapData(160, 120, false, 0);
    b.draw(video);
    var rows:Array = [];
    for (var y:int = 0; y < 120; y++)
      for (var x:int = 0; x < 160; x++) {
        var hex:String = b.getPixel(x, y).toString(16);
        rows.push("000000".substr(hex.length) + hex);
      }
    return rows.join("");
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
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    video = new Video(160, 120);
    video.attachNetStream(ns);
    addChild(video);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // When the server has sent it all, and when the first picture comes
      // against the buffer's filling, is the server's pace.
      if (e.info.code != "NetStream.Play.Stop" && e.info.code != "NetStream.Buffer.Flush" &&
          e.info.code != "NetStream.Video.DimensionChange")
        trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    on("NetStream.Buffer.Full", function():void {
      ns.seek(5);
      on("NetStream.Seek.Notify", function():void {
        // The frames from the seek on: the first picture's time, and every
        // picture until ten frames past the buffer's filling.
        var first:Number = -1, atNotice:Number = ns.time;
        var shown:Function = function(e:Event):void {
          // Until the time moves the picture before the seek stays.
          if (video.videoWidth == 0 || ns.time == atNotice) return;
          if (first < 0) {
            first = ns.time;
            trace("seek(5) landed at or after 5 s on a key frame " + (first >= 5 && (first - 0.025) % 1 < 0.1));
          }
          trace("frame long.flv " + ns.time + " 160 120 " + picture());
        };
        addEventListener(Event.ENTER_FRAME, shown);
        on("NetStream.Buffer.Full", function():void { afterSeek(shown); });
      });
    });
    ns.play("long.flv");
  }

  private function afterSeek(shown:Function):void {
    var n:int = 0;
    var step:Function = function(e:Event):void {
      if (++n < 10) return;
      removeEventListener(Event.ENTER_FRAME, step);
      removeEventListener(Event.ENTER_FRAME, shown);
      ns.pause();
      on("NetStream.Pause.Notify", function():void {
        var at:Number = ns.time;
        var held:String = picture();
        later(20, function():void {
          trace("paused: time held " + (ns.time == at) + ", picture held " + (picture() == held));
          ns.resume();
          on("NetStream.Unpause.Notify", function():void {
            var timer:Timer = new Timer(10);
            timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
              if (ns.time < at + 0.5) return;
              timer.stop();
              trace("resumed: time runs on, picture " + (picture() != held ? "moves" : "held"));
              ns.close();
              trace("done");
            });
            timer.start();
          });
        });
      });
    };
    addEventListener(Event.ENTER_FRAME, step);
  }
}
}
