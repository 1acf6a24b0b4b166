// clock: real
// qel: --camera pattern
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// publish(null) on a stream of a server connection is one more publish: the
// command goes to the server with a null name and the stream keeps
// publishing what its camera makes (nginx keeps the stream it had, says
// Publish.Start again, and a player of the name goes on receiving
// pictures). The publish time starts again from the new publish.
public class PublishNull extends Sprite {
  private var pub:NetConnection;
  private var sub:NetConnection;
  private var out:NetStream;
  private var inp:NetStream;
  private var port:String;
  private var connected:int = 0;
  private var codes:Array = [];
  private var playCodes:Array = [];

  public function PublishNull() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start():void {
    pub = connect();
    sub = connect();
  }

  private function connect():NetConnection {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success" && ++connected == 2) publish();
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
    return nc;
  }

  private function after(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // Runs f once the test holds, or after about ten seconds.
  private function until(test:Function, f:Function):void {
    var tries:int = 0;
    var t:Timer = new Timer(50);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (!test() && ++tries < 200) return;
      t.stop();
      f();
    });
    t.start();
  }

  private function publish():void {
    var cam:Camera = Camera.getCamera();
    cam.setMode(160, 120, 15);
    cam.setKeyFrameInterval(5);
    out = new NetStream(pub);
    out.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      codes.push(e.info.code);
    });
    out.attachCamera(cam);
    out.publish("pnull", "live");
    until(function():Boolean { return codes.length > 0; }, play);
  }

  private function play():void {
    trace("publish: " + codes.join(", "));
    inp = new NetStream(sub);
    inp.bufferTime = 0;
    inp.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      playCodes.push(e.info.code);
    });
    inp.play("pnull");
    // Pictures arrive at the player, and the publisher's time has run.
    until(function():Boolean { return inp.info.videoByteCount > 2000 && out.time > 1.5; }, publishNull);
  }

  private function publishNull():void {
    trace("playing: " + playCodes[0]);
    trace("before: player has pictures " + (inp.info.videoByteCount > 2000) + ", publish time past 1.5 s " + (out.time > 1.5));
    var sent:Number = out.info.videoByteCount;
    var got:Number = inp.info.videoByteCount;
    codes = [];
    out.publish(null);
    trace("publish time at the new publish below 0.5 s " + (out.time < 0.5));
    until(function():Boolean {
      return codes.length > 0 && out.info.videoByteCount > sent + 4000 && inp.info.videoByteCount > got + 4000;
    }, function():void {
      trace("after publish(null): " + codes.join(", "));
      trace("  publisher sends on " + (out.info.videoByteCount > sent + 4000) +
            ", player receives on " + (inp.info.videoByteCount > got + 4000));
      out.close();
      inp.close();
      pub.close();
      sub.close();
      trace("done");
    });
  }
}
}
