// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamInfo;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes the pattern camera (320x240 asked at 15 frames a second, which
// the 194x144 capture preset serves as 192x144: tests/content/camera/
// camera_modes.py 320,240,15) and the tone
// microphone (Nellymoser at 22 kHz) to nginx's live application as "cam"
// and as "cam2", for ten seconds (and until the runner says
// stop), each on a connection of
// its own (nginx gives every stream of a connection the same id); the
// runner checks nginx's recordings with ffmpeg and a second movie plays
// them live. nginx records both and says so (Record.Start, Record.Stop).
// Two more connections publish one name in a live application that does not
// record: nginx refuses the second (BadName), which closes and sends nothing.
public class PublishLive extends Sprite {
  private var connections:Array = [];
  private var streams:Array = [];
  private var connected:int = 0;
  private var started:int = 0;
  private var first:NetStream;
  private var second:NetStream;

  public function PublishLive() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    for (var i:int = 0; i < 4; i++) {
      var nc:NetConnection = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("connection " + e.info.code);
        if (e.info.code == "NetConnection.Connect.Success" && ++connected == 4) publish();
      });
      nc.connect("rtmp://127.0.0.1:" + port + (i < 2 ? "/live" : "/dup"));
      connections.push(nc);
    }
  }

  private function publish():void {
    var cam:Camera = Camera.getCamera();
    cam.setMode(320, 240, 15);
    cam.setQuality(0, 90);
    cam.setKeyFrameInterval(15);
    var mic:Microphone = Microphone.getMicrophone();
    mic.rate = 22;
    mic.setSilenceLevel(0);
    trace("camera " + cam.width + "x" + cam.height + " at " + cam.fps + ", microphone " + mic.codec + " " + mic.rate);
    var names:Array = ["cam", "cam2"];
    for (var i:int = 0; i < 2; i++) {
      var name:String = names[i];
      var ns:NetStream = new NetStream(connections[i]);
      ns.attachCamera(cam);
      // One microphone, two publishing streams: each gets its sound.
      ns.attachAudio(mic);
      listen(ns, name);
      // Before the stream exists on the server: the publish waits for it,
      // and so does the stream's metadata, which goes ahead of the media.
      ns.publish(name, "live");
      ns.send("@setDataFrame", "onMetaData", {width: 320, height: 240, note: "pattern " + name});
      streams.push(ns);
    }
  }

  // Each stream's codes, traced at the end: the two connections' answers
  // interleave as they come.
  private var codes:Object = {cam: [], cam2: [], first: [], again: []};

  private function listen(ns:NetStream, name:String):void {
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      codes[name].push(e.info.code + " " + e.info.level);
      if (e.info.code != "NetStream.Publish.Start") return;
      if (name == "first") {
        second = new NetStream(connections[3]);
        second.attachCamera(Camera.getCamera());
        listen(second, "again");
        second.publish("x", "live");
        return;
      }
      if (name == "again") return;
      if (++started == 2) {
        first = new NetStream(connections[2]);
        listen(first, "first");
        first.publish("x", "live");
        var t:Timer = new Timer(10000, 1);
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { waitForStop(); });
        t.start();
      }
    });
  }

  // The runner writes "stop.txt" once the movie that plays the streams is
  // done (on a slow machine it may need more than the ten seconds).
  private function waitForStop():void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { finish(); });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      var t:Timer = new Timer(250, 1);
      t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { waitForStop(); });
      t.start();
    });
    l.load(new URLRequest("stop.txt"));
  }

  private function finish():void {
    trace("refused stream sent video " + (second.info.videoByteCount > 0));
    for each (var ns:NetStream in streams) {
      trace("sent video " + (ns.info.videoByteCount > 0) + " audio " + (ns.info.audioByteCount > 0) +
            ", time of the publish past 9 s " + (ns.time > 9 && ns.time < 200));
      // The rates are those of what it sends.
      var i:NetStreamInfo = ns.info;
      trace("  sending: bytes a second " + (i.currentBytesPerSecond > 0) + ", video " + (i.videoBytesPerSecond > 0) +
            ", audio " + (i.audioBytesPerSecond > 0) + ", most " + (i.maxBytesPerSecond > 0));
      ns.close();
    }
    first.close();
    // nginx's last notices of each stream (on a busy machine they take a while).
    var tries:int = 0;
    var t:Timer = new Timer(250);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      var last:String = "NetStream.Record.Stop status";
      if (++tries < 60 && (codes.cam.indexOf(last) < 0 || codes.cam2.indexOf(last) < 0 ||
                           codes.first.indexOf("NetStream.Unpublish.Success status") < 0)) return;
      t.stop();
      for each (var nc:NetConnection in connections) nc.close();
      trace("cam: " + codes.cam.join(", "));
      trace("cam2: " + codes.cam2.join(", "));
      trace("x: " + codes.first.join(", "));
      trace("x again: " + codes.again.join(", "));
      trace("done");
    });
    t.start();
  }
}
}
