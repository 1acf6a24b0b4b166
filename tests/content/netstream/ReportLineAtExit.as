// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// With the video log on (ReportLineAtExit.qzs.cfg), a stream still open
// when the player exits writes its report line, as a close would; a stream
// closed before writes its line once, at its close. Over nginx's RTMP
// module, each stream on a connection of its own: clip.flv plays for two
// and a half seconds and closes; then long.flv plays on a second stream,
// and clip.flv on a third is stopped by play(false) (the stop of a buffered
// recorded play resets the playback: its close would write no line, nor
// does the exit), and the movie ends while both are open.
public class ReportLineAtExit extends Sprite {
  private var streams:Array = [];

  public function ReportLineAtExit() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private var port:String;

  private function start(rtmpPort:String):void {
    port = rtmpPort;
    connect(function(nc:NetConnection):void { closedFirst(stream(nc)); });
  }

  // Each stream on a connection of its own (the server plays one stream a
  // connection).
  private function connect(then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") then(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  private function stream(nc:NetConnection):NetStream {
    var s:NetStream = new NetStream(nc);
    s.bufferTime = 0.5;
    s.client = {onMetaData: function(m:Object):void {}};
    var video:Video = new Video(160, 120);
    video.attachNetStream(s);
    addChild(video);
    streams.push(s);
    return s;
  }

  // Calls f once the stream's time has reached t seconds.
  private function whenTime(s:NetStream, t:Number, f:Function):void {
    var check:Function = function(e:Event):void {
      if (s.time < t) return;
      removeEventListener(Event.ENTER_FRAME, check);
      f();
    };
    addEventListener(Event.ENTER_FRAME, check);
  }

  private function closedFirst(closed:NetStream):void {
    closed.play("clip.flv");
    whenTime(closed, 2.5, function():void {
      closed.close();
      trace("closed before the exit");
      connect(function(nc:NetConnection):void {
        var open:NetStream = stream(nc);
        open.play("long.flv");
        connect(function(nc:NetConnection):void {
          var stopped:NetStream = stream(nc);
          stopped.play("clip.flv");
          whenTime(stopped, 1, function():void {
            stopped.play(false);
            whenTime(open, 2.5, function():void {
              trace("open at the exit, one stopped by play(false)");
              trace("done");
            });
          });
        });
      });
    });
  }
}
}
