package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Camera;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.setTimeout;

// A camera attached to a publishing stream as a snapshot sends one picture
// and is let go: with a positive snapshot time the picture is followed by
// the one-byte trailer (two picture messages), with 0 by nothing more (one).
// Attached with -1, as a script's stream, the camera sends pictures as long
// as it stays attached.
public class AppSnapshotPublish extends Sprite {
  private var nc:NetConnection;
  private var cam:Camera;
  private var streams:Array = [];

  public function AppSnapshotPublish() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      cam = Camera.getCamera();
      if (cam == null) {
        trace("no camera");
        trace("done");
        return;
      }
      cam.setMode(160, 120, 15);
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") start();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function publish(name:String, snapshot:int):void {
    var ns:NetStream = new NetStream(nc);
    streams.push(ns);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Publish.Start") ns.attachCamera(cam, snapshot);
    });
    ns.publish(name);
  }

  private function start():void {
    // Stream ids 1, 2 and 3, in this order.
    publish("snap-trailer", 100);
    publish("snap-bare", 0);
    publish("continuous", -1);
    setTimeout(function():void {
      nc.call("mediaLog", new Responder(function(text:String):void {
        for each (var line:String in text.split("\n")) {
          var f:Array = line.split(" ");
          if (f[1] != "9") continue;
          var n:int = int(f[2]);
          trace("stream " + f[0] + ": " + (n > 5 ? "more than 5" : String(n)) + " picture messages");
        }
        trace("done");
      }));
    }, 2500);
  }
}
}
