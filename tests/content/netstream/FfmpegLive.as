// clock: real
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// Plays nginx's live stream "ff", which ffmpeg publishes in real time
// (colour bars in Sorenson video at 15 pictures a second, a 440 Hz tone in
// Nellymoser), on two streams (a connection each): one with a buffer time of 0
// (what is buffered stays under a second), one with a buffer time of 1 s
// (what is buffered stays near it: under 1.5 s). Once both have shown
// pictures for three seconds, each reports its figures and the colours of
// the seven bars it shows, which the runner compares with ffmpeg's own bars.
public class FfmpegLive extends Sprite {
  private var players:Array = [];
  private var reported:Boolean = false;

  public function FfmpegLive() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    // One connection a stream: nginx plays one stream per connection.
    for each (var bt:Number in [0, 1]) connect(port, bt);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function connect(port:String, bufferTime:Number):void {
    var nc:NetConnection = new NetConnection();
    var slot:int = players.length;
    players.push(null);
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") players[slot] = play(nc, bufferTime, slot);
      else trace("connection " + bufferTime + " " + e.info.code);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }

  private function play(nc:NetConnection, bufferTime:Number, slot:int):Object {
    var p:Object = {bt: bufferTime, full: -1, least: 1e9, seen: {}, lines: []};
    var ns:NetStream = new NetStream(nc);
    ns.bufferTime = bufferTime;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Buffer.Full" && p.full < 0) p.full = getTimer();
      // Each code once: when a live stream runs dry is the publisher's pace.
      // When the first picture comes against the buffer's filling is its
      // pace's affair too.
      if (p.seen[e.info.code] || e.info.code == "NetStream.Buffer.Empty" ||
          e.info.code == "NetStream.Video.DimensionChange") return;
      p.seen[e.info.code] = true;
      p.lines.push("status " + e.info.code + " " + e.info.level);
    });
    var video:Video = new Video(320, 240);
    video.attachNetStream(ns);
    video.x = slot * 320;
    addChild(video);
    p.ns = ns;
    p.video = video;
    ns.play("ff", -1);
    return p;
  }

  private function bars(video:Video):String {
    var b:BitmapData = new BitmapData(320, 240, false, 0x808080);
    b.draw(video);
    var out:Array = [];
    for (var i:int = 0; i < 7; i++) {
      var c:uint = b.getPixel(int((i + 0.5) * 320 / 7), 60);
      out.push(((c >> 16) & 255) + "," + ((c >> 8) & 255) + "," + (c & 255));
    }
    return out.join(" ");
  }

  private function step(e:Event):void {
    if (reported) return;
    var ready:int = 0;
    for each (var p:Object in players) {
      if (p == null || p.full < 0) continue;
      // A busy machine may hold a frame back now and then: the least
      // buffered at any frame since the buffer was full.
      if (getTimer() - p.full > 500) p.least = Math.min(p.least, p.ns.bufferLength);
      if (getTimer() - p.full > 3000 && p.ns.decodedFrames >= 20) ready++;
    }
    // Not ready after 40 s: the figures say what is missing.
    if (ready < players.length && getTimer() < 40000) return;
    reported = true;
    for each (p in players) {
      if (p == null) continue;
      var ns:NetStream = p.ns;
      for each (var line:String in p.lines) trace("bufferTime " + p.bt + ": " + line);
      var limit:Number = p.bt == 0 ? 1 : 1.5;
      trace("bufferTime " + p.bt + ": " + p.video.videoWidth + "x" + p.video.videoHeight + ", pictures " +
            (ns.decodedFrames >= 20) + ", sound " +
            (ns.info.audioByteCount > 0) + ", buffered under " + limit + " s " + (p.least < limit) +
            ", codecs " + ns.videoCodec + " " + ns.audioCodec);
      trace("bars " + p.bt + ": " + bars(p.video));
      ns.close();
    }
    trace("done");
  }
}
}
