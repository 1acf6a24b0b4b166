// clock: real
package {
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

// With the video log on (ReportLineAtClose.qzs.cfg), a close ends a
// stream's statistics and writes its report line, and a reset of its
// playback takes the rendering rate the line needs. clip.flv plays from
// nginx's RTMP module:
// - stopped by play(false): the byte counts stay until the close; the
//   stop of a buffered recorded play resets the playback, so that the
//   close writes no line;
// - on another stream, stopped by a publish: the stream is closed first,
//   which writes its line, starts the counts again and forgets the name
//   played and its metadata.
// Then clip.flv plays by its relative name beside the movie:
// - twice: the counts hold both plays, and the line names the URL the
//   name resolves to;
// - once more, on a stream that is disposed of: the playback is reset
//   before the close, and no line is written.
public class ReportLineAtClose extends Sprite {
  private var ns:NetStream;
  private var waitFor:String = null;
  private var then:Function = null;
  private var kept:Number = 0;

  public function ReportLineAtClose() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function after(ms:int, f:Function):void {
    var timer:Timer = new Timer(ms, 1);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(5);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function stream(nc:NetConnection):NetStream {
    var s:NetStream = new NetStream(nc);
    s.bufferTime = 0.5;
    s.client = {onMetaData: function(m:Object):void {}};
    var video:Video = new Video(160, 120);
    video.attachNetStream(s);
    addChild(video);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    return s;
  }

  private function connect(port:String, then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") then(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  // One stream stops by play(false), another by a publish while playing:
  // each keeps its counts until its close, which writes its line.
  private function start(port:String):void {
    connect(port, function(nc:NetConnection):void {
      serverPlay(nc, "play(false)", function():void {
        ns.play(false);
        trace("play(false) keeps the counts: " + (kept > 10000 && ns.info.byteCount >= kept));
      }, function():void {
        connect(port, function(nc:NetConnection):void {
          serverPlay(nc, "a publish", function():void {
            ns.publish("ReportLineAtClose");
            trace("a publish starts the counts again: " + (ns.info.byteCount < 1000) +
                  ", forgets what played: " + ns.info.resourceName + " " + ns.info.metaData);
          }, filePlays);
        });
      });
    });
  }

  private function serverPlay(nc:NetConnection, how:String, stop:Function, next:Function):void {
    ns = stream(nc);
    on("NetStream.Play.Start", function():void {
      whenTime(1.5, function():void {
        kept = ns.info.byteCount;
        stop();
        after(300, function():void {
          ns.close();
          trace("the close starts them again: " + ns.info.byteCount);
          next();
        });
      });
    });
    ns.play("clip.flv");
  }

  // The relative name plays twice without a close between: the counts hold
  // both plays (the clip is 129925 bytes).
  private function filePlays():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = stream(nc);
    on("NetStream.Play.Start", function():void {
      whenTime(1, function():void {
        on("NetStream.Play.Stop", function():void {
          trace("bytes of both plays: " + (ns.info.byteCount > 200000));
          ns.close();
          disposed(nc);
        });
        ns.play("clip.flv");
      });
    });
    ns.play("clip.flv");
  }

  private function disposed(nc:NetConnection):void {
    ns = stream(nc);
    on("NetStream.Play.Start", function():void {
      whenTime(1, function():void {
        ns.dispose();
        trace("disposed");
        after(300, function():void { trace("done"); });
      });
    });
    ns.play("clip.flv");
  }
}
}
