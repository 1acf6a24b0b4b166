// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// With the video log on (PlayStopped.qzs.cfg):
// - clip.flv plays from nginx's RTMP module and stops by play(false): the
//   stream is still the one that played, so that a publish closes it
//   first and its counts start again;
// - clip.flv plays from there again, and its connection closes: the
//   stream closes with it and writes its line;
// - clip.flv plays by its relative name over a connection made to null,
//   and play2 names it again with the transition "stop": a connection made
//   to null does not look at transitions, so the stream plays it afresh
//   (it is not closed) and plays it out; its close then writes the line;
// - play2 with a start plays the name from its beginning there too (and
//   closed before sixteen pictures, the stream writes no line).
public class PlayStopped extends Sprite {
  private var ns:NetStream;
  private var then:Object = {};
  private var port:String;

  public function PlayStopped() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); serverPlay(); });
    l.load(new URLRequest("rtmp-port.txt"));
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
      var f:Function = then[e.info.code];
      delete then[e.info.code];
      if (f != null) f();
    });
    return s;
  }

  private function connect(then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") then(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  private function serverPlay():void {
    connect(function(nc:NetConnection):void {
      ns = stream(nc);
      then["NetStream.Play.Start"] = function():void {
        whenTime(1.5, function():void {
          var played:Number = ns.info.byteCount;
          ns.play(false);
          ns.publish("PlayStopped");
          trace("a publish after play(false) starts the counts again: " +
                (played > 10000 && ns.info.byteCount < 1000));
          ns.close();
          nc.close();
          connectionCloses();
        });
      };
      ns.play("clip.flv");
    });
  }

  private function connectionCloses():void {
    connect(function(nc:NetConnection):void {
      ns = stream(nc);
      then["NetStream.Play.Start"] = function():void {
        whenTime(1.5, function():void {
          nc.close();
          trace("the connection closed");
          nullPlay();
        });
      };
      ns.play("clip.flv");
    });
  }

  private function nullPlay():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = stream(nc);
    then["NetStream.Play.Start"] = function():void {
      whenTime(1, function():void {
        var o:NetStreamPlayOptions = new NetStreamPlayOptions();
        o.streamName = "clip.flv";
        o.transition = "stop";
        then["NetStream.Play.Start"] = function():void {
          trace("play2 with stop plays afresh");
          then["NetStream.Play.Stop"] = function():void {
            trace("played out");
            ns.close();
            fromStart();
          };
        };
        ns.play2(o);
        trace("time after the play2 " + ns.time);
      });
    };
    ns.play("clip.flv");
  }

  private function fromStart():void {
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    o.streamName = "clip.flv";
    o.start = 2;
    then["NetStream.Play.Start"] = function():void {
      var timer:Timer = new Timer(400, 1);
      timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        trace("play2 with a start plays from the beginning: " + (ns.time < 1));
        ns.close();
        trace("done");
      });
      timer.start();
    };
    ns.play2(o);
  }
}
}
