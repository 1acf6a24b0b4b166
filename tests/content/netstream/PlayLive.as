// clock: real
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays the live streams PublishLive publishes, with a buffer time of 0 (no
// buffer: what is buffered stays under a second): "cam" (camera and tone)
// until its pictures' frame numbers (read from their top band) have risen
// four times, then play2 with "reset" switches to "cam2" (the same camera and microphone),
// whose pictures must rise as well. A play2 "switch" to an offset before
// the stream time fails at once, without the server; one past it goes to
// nginx, which plays "cam" again: its pictures rise and its sound comes.
public class PlayLive extends Sprite {
  private var ns:NetStream;
  private var video:Video;
  private var phase:int = 0;
  private var last:int = -1;
  private var rises:int = 0;
  private var seen:Object = {};
  private var metadata:String = "none";
  private var audioBefore:Number = 0;
  // The least buffered at any frame since the phase's Buffer.Full (a busy
  // machine may hold a frame back now and then; a buffer of 2 s, as a
  // server stream without a buffer time once kept, never drops under 1 s).
  private var full:Boolean = false;
  private var leastBuffered:Number = 1e9;

  public function PlayLive() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") play(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }

  private function play(nc:NetConnection):void {
    ns = new NetStream(nc);
    ns.bufferTime = 0;
    // nginx hands a player that joins the metadata the publisher set (with
    // the first picture it sends; when is nginx's affair).
    ns.client = {onMetaData: function(m:Object):void {
      if (phase == 0) metadata = m.note + " " + m.width + "x" + m.height;
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // Each code once per phase: when nginx repeats them depends on its pace.
      if (e.info.code == "NetStream.Buffer.Full") full = true;
      var key:String = phase + " " + e.info.code;
      // Whether the buffer runs dry while nginx switches is its pace's affair.
      if (phase == 2 && e.info.code.indexOf("NetStream.Buffer.") == 0) return;
      // So is when the first picture comes against the buffer's filling.
      if (e.info.code == "NetStream.Video.DimensionChange") return;
      if (seen[key]) return;
      seen[key] = true;
      trace("status " + e.info.code + " " + e.info.level);
    });
    video = new Video(320, 240);
    video.attachNetStream(ns);
    addChild(video);
    ns.play("cam", -1);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function decode():int {
    var w:int = video.width, h:int = video.height, ph:int = video.videoHeight;
    if (video.videoWidth < 16) return -1;
    var b:BitmapData = new BitmapData(w, h, false, 0x808080);
    b.draw(video);
    var y:int = (Math.min(ph, Math.max(4, int(ph / 8))) >> 1) * h / ph;
    var n:int = 0;
    for (var cell:int = 0; cell < 16; ++cell) {
      var p:uint = b.getPixel(int((cell * 2 + 1) * w / 32), y);
      var luma:int = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
      if (luma > 64 && luma < 192) return -1;
      n = n * 2 + (luma >= 192 ? 1 : 0);
    }
    return n;
  }

  private function step(e:Event):void {
    if (full) leastBuffered = Math.min(leastBuffered, ns.bufferLength);
    var n:int = decode();
    if (n > last && last >= 0) rises++;
    if (n >= 0) last = n;
    if (rises < 4) return;
    if (phase == 0) {
      trace("cam: pictures rise, " + video.videoWidth + "x" + video.videoHeight + ", sound " + (ns.info.audioByteCount > 0) +
            ", metadata " + metadata + ", buffered under 1 s " + (leastBuffered < 1));
      var bad:NetStreamPlayOptions = new NetStreamPlayOptions();
      bad.streamName = "cam2";
      bad.transition = "switch";
      bad.offset = 0;
      ns.play2(bad);
      var o:NetStreamPlayOptions = new NetStreamPlayOptions();
      o.streamName = "cam2";
      o.transition = "reset";
      o.start = -1;
      phase = 1;
      full = false;
      leastBuffered = 1e9;
      rises = 0;
      last = -1;
      ns.play2(o);
    } else if (phase == 1) {
      trace("cam2: pictures rise, " + video.videoWidth + "x" + video.videoHeight + ", buffered under 1 s " +
            (leastBuffered < 1));
      // A switch back to "cam" past the stream time goes to nginx as play2.
      var back:NetStreamPlayOptions = new NetStreamPlayOptions();
      back.streamName = "cam";
      back.transition = "switch";
      back.offset = ns.time + 1;
      audioBefore = ns.info.audioByteCount;
      phase = 2;
      rises = 0;
      last = -1;
      ns.play2(back);
    } else if (phase == 2) {
      trace("cam again: pictures rise, sound " + (ns.info.audioByteCount > audioBefore));
      phase = 3;
      ns.close();
      trace("done");
    }
  }
}
}
