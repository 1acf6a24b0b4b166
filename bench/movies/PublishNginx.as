package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes the pattern camera at 320x240, 15 frames a second, with the
// tone microphone in Nellymoser to nginx's live application "live" as
// "bench" for 20 s, then traces what the stream counted: "published S
// seconds sent B bytes dropped D" and "done".
public class PublishNginx extends Sprite {
  public function PublishNginx() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") {
        trace("connection " + e.info.code);
        trace("done");
        return;
      }
      var cam:Camera = Camera.getCamera();
      cam.setMode(320, 240, 15);
      cam.setQuality(0, 90);
      cam.setKeyFrameInterval(15);
      var mic:Microphone = Microphone.getMicrophone();
      mic.setSilenceLevel(0);
      var ns:NetStream = new NetStream(nc);
      ns.attachCamera(cam);
      ns.attachAudio(mic);
      ns.publish("bench", "live");
      var t:Timer = new Timer(20000, 1);
      t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
        trace("published " + ns.time + " seconds sent " + ns.info.videoByteCount + " bytes dropped " +
              ns.info.droppedFrames);
        ns.close();
        var u:Timer = new Timer(1000, 1);
        u.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
          nc.close();
          trace("done");
        });
        u.start();
      });
      t.start();
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }
}
}
