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
import tevix.utils.getTimer;

// Plays two live streams that ffmpeg publishes in real time into nginx:
// "av" (pictures and a tone) and "vo" (pictures only), each on its own
// connection, with a buffer time of 2 s and a bufferTimeMax of 1 s. Once a
// buffer is full it holds about 2 s, more than bufferTimeMax: a live play
// catches up (its sound is played shorter, its clock without sound runs
// faster), so what is buffered shrinks by about 1/16 of the time played,
// until it is down to bufferTimeMax. Eight seconds after the first second
// of play the buffer must be at least a quarter of a second shorter.
public class LiveCatchUp extends Sprite {
  private var players:Array = [];
  private var reported:Boolean = false;

  public function LiveCatchUp() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    for each (var name:String in ["av", "vo"]) connect(port, name);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function connect(port:String, name:String):void {
    var nc:NetConnection = new NetConnection();
    var slot:int = players.length;
    players.push(null);
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") players[slot] = play(nc, name, slot);
      else trace(name + ": connection " + e.info.code);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }

  private function play(nc:NetConnection, name:String, slot:int):Object {
    var p:Object = {name: name, full: -1, first: -1, last: -1, empty: false, codes: []};
    var ns:NetStream = new NetStream(nc);
    ns.bufferTime = 2;
    ns.bufferTimeMax = 1;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetStream.Buffer.Full" && p.full < 0) p.full = getTimer();
      // A run dry (a busy machine) starts the measuring again.
      if (code == "NetStream.Buffer.Empty") {
        p.empty = true;
        p.full = -1;
        p.first = -1;
        return;
      }
      // Where the first picture's size change lands depends on the server's pace.
      if (code == "NetStream.Video.DimensionChange") return;
      if (p.codes.indexOf(code) < 0) p.codes.push(code);
    });
    var video:Video = new Video(320, 240);
    video.attachNetStream(ns);
    video.x = slot * 320;
    addChild(video);
    p.ns = ns;
    ns.play(name, -1);
    return p;
  }

  private function step(e:Event):void {
    if (reported) return;
    var ready:int = 0;
    for each (var p:Object in players) {
      if (p == null || p.full < 0) continue;
      var since:int = getTimer() - p.full;
      if (since >= 1000 && p.first < 0) p.first = p.ns.bufferLength;
      if (since >= 9000 && p.last < 0) p.last = p.ns.bufferLength;
      if (p.last >= 0) ready++;
    }
    // Not ready after 60 s: the figures say what is missing.
    if (ready < players.length && getTimer() < 60000) return;
    reported = true;
    for each (p in players) {
      if (p == null) continue;
      var ns:NetStream = p.ns;
      trace(p.name + ": " + p.codes.join(" "));
      trace(p.name + ": bufferTimeMax " + ns.bufferTimeMax + ", pictures " + (ns.decodedFrames >= 20) +
            ", sound " + (ns.info.audioByteCount > 0) + ", catches up " + (p.first - p.last >= 0.25) +
            ", not below bufferTimeMax " + (p.last >= 0.9));
      trace(p.name + " figures: " + p.first + " " + p.last);
      ns.close();
    }
    trace("done");
  }
}
}
