package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Pause and seek the server answers itself: those of a publishing stream
// go to it as they were asked ("pause" with true, false or, for
// togglePause, undefined; "seek" in milliseconds), and a live stream
// played without a buffer asks it for every pause, also a second one that
// changes nothing (its notices come from the server); a close puts
// maxPauseBufferTime back to 600 s. Then the server calls methods of the
// client on a stream: "_result" with the method's value answers a call
// with a transaction id, "_error" with "NetConnection.Call.Failed" one of a
// method the client lacks. The application
// peer answers "pause" with Pause.Notify or Unpause.Notify and logs what
// reached it on streams.
public class AppStreamControl extends Sprite {
  private var nc:NetConnection;

  public function AppStreamControl() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.objectEncoding = 0;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") publisher();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/streams");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // What reached the peer since the last look; the time a pause names
  // is the stream's, which depends on the pace of the run.
  private var seen:int = 0;
  private function log(then:Function):void {
    nc.call("streamLog", new Responder(function(text:String):void {
      var lines:Array = text.split("\n");
      for (var i:int = seen; i < lines.length; i++)
        trace("  " + (lines[i].indexOf(" pause ") >= 0 ? lines[i].replace(/ [0-9.]+$/, " <time>") : lines[i]));
      seen = lines.length;
      then();
    }));
  }

  private function publisher():void {
    var pub:NetStream = new NetStream(nc);
    pub.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("publisher " + e.info.code);
      if (e.info.code != "NetStream.Publish.Start") return;
      pub.pause();
      pub.resume();
      pub.togglePause();
      pub.seek(3);
      later(300, function():void {
        log(function():void {
          pub.close();
          player();
        });
      });
    });
    pub.publish("pub");
  }

  // The server calls the client's methods on the stream: the answers go
  // back on the stream, in AMF0, or on an AMF3 connection behind a zero
  // byte (type 17).
  private function calls(encoding:uint):void {
    var c:NetConnection = encoding == 0 ? nc : new NetConnection();
    var go:Function = function():void {
      var ns:NetStream = new NetStream(c);
      ns.client = {greet: function(text:String, n:Number = 0):String {
        trace("AMF" + encoding + " client greet " + text + " " + n);
        return text + " back";
      }};
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start") return;
        later(300, function():void {
          c.call("streamLog", new Responder(function(text:String):void {
            for each (var line:String in text.split("\n"))
              if (line.indexOf(" _result ") > 0 || line.indexOf(" _error ") > 0) trace("  " + line);
            ns.close();
            if (encoding == 0) calls(3);
            else trace("done");
          }));
        });
      });
      ns.play("calling");
    };
    if (encoding == 0) {
      go();
      return;
    }
    c.objectEncoding = encoding;
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") go();
    });
    c.connect(nc.uri);
  }

  private function player():void {
    var ns:NetStream = new NetStream(nc);
    var started:Boolean = false;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start" || e.info.code == "NetStream.Pause.Notify")
        trace("player " + e.info.code);
      if (e.info.code != "NetStream.Play.Start" || started) return;
      started = true;
      ns.pause();
      ns.pause();
      later(500, function():void {
        log(function():void {
          ns.maxPauseBufferTime = 30;
          ns.close();
          trace("maxPauseBufferTime after close " + ns.maxPauseBufferTime);
          calls(0);
        });
      });
    });
    ns.play("live");
  }
}
}
