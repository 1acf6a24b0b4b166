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

// What play and publish of a server stream send, one stream a row: play's
// start and length as numbers in milliseconds (negative ones too: live -1
// and live-or-recorded -2 are seconds like any other), its reset flag as
// given, nothing past the fourth argument; publish sends its type only when
// the type converts to true. The application peer logs what reached it on
// streams.
public class AppPlayArguments extends Sprite {
  public function AppPlayArguments() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { run(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(te:TimerEvent):void { f(); });
    t.start();
  }

  private function run(port:String):void {
    var rows:Array = [
      function(ns:NetStream):void { ns.play("clip", 2.5, 10); },
      function(ns:NetStream):void { ns.play("clip", "7", -1, false); },
      function(ns:NetStream):void { ns.play("clip", 0.25); },
      function(ns:NetStream):void { ns.play("clip", 1, 2, true, "extra"); },
      function(ns:NetStream):void { ns.play("clip", -2, -1); },
      function(ns:NetStream):void { ns.play("clip", -1); },
      function(ns:NetStream):void { ns.publish("pub"); },
      function(ns:NetStream):void { ns.publish("pub2", ""); },
      function(ns:NetStream):void { ns.publish("pub3", "live"); },
      function(ns:NetStream):void { ns.publish(); }
    ];
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var streams:Array = [];
      for (var i:int = 0; i < rows.length; i++) streams.push(new NetStream(nc));
      // Once every stream has its id from the server.
      later(700, function():void {
        for (var r:int = 0; r < rows.length; r++) rows[r](streams[r]);
        later(1200, function():void {
          nc.call("streamLog", new Responder(function(log:String):void {
            for each (var line:String in log.split("\n")) trace("  " + line);
            nc.close();
            trace("done");
          }));
        });
      });
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/streams");
  }
}
}
