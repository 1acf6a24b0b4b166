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

// A stream of the rendezvous server over RTMFP: made by "createStream", its
// flows answer the server's inside the server's session; its notices and
// data arrive, and its identities are those of the connection. Method calls
// of the server on the stream call the client's methods and are answered.
public class RtmfpServerStream extends Sprite {
  public function RtmfpServerStream() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }
  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        var s:NetStream = new NetStream(nc);
        s.client = {greet: function(t:String, n:Number):void {
          trace("greet " + t + " " + n);
          trace("farID is the server's " + (s.farID == nc.farID) + ", nonces " + (s.nearNonce == nc.nearNonce) + " " + (s.farNonce == nc.farNonce));
          answers();
        }, ask: function(what:String):String {
          return "noon, for " + what;
        }};
        // The server's calls on the stream were answered on it: the
        // client's method with its value, the missing one with an error.
        var answers:Function = function():void {
          nc.call("streamAnswers", new Responder(function(r:String):void {
            if (r == "waiting") {
              var again:Timer = new Timer(50, 1);
              again.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { answers(); });
              again.start();
              return;
            }
            trace("the server heard: " + r);
            s.close();
            var t2:Timer = new Timer(200, 1);
            t2.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
            t2.start();
          }));
        };
        s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { trace("stream: " + e.info.code + " (" + e.info.description + ")"); });
        s.play("srv");
      } else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
}
}
