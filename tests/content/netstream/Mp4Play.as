package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays clip.mov (MP3 sound, a text track of two captions, a title) over
// HTTP: the metadata against ffprobe's view, each caption at its time, the
// sound to the end; then MOV and MP4 files it cannot play.
public class Mp4Play extends Sprite {
  private var port:String;
  private var bad:Array = ["pcm.mov", "badbox.mp4"];
  // The cues of the text track: the empty one before the first caption too.
  private var cues:Array = [0, 0.5, 1.2, 1.5, 2];

  public function Mp4Play() {
    trace("wav clip.mov");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    var cue:int = 0;
    var client:Object = {};
    client.onMetaData = function(m:Object):void {
      trace("onMetaData");
      // To a tenth: the edit list of the MP3 priming is not taken off.
      trace("meta duration=" + Math.round(m.duration * 10) / 10);
      trace("meta audiosamplerate=" + m.audiosamplerate);
      trace("meta audiochannels=" + m.audiochannels);
      trace("meta audiocodecid=" + m.audiocodecid);
      trace("meta title=" + m.tags["\u00a9nam"]);
      trace("moovposition past the header " + (m.moovposition > 8));
      var types:Array = [];
      for each (var t:Object in m.trackinfo)
        types.push(t.sampledescription[0].sampletype + " " + (t.timescale > 0) + " " + (t.length > 0));
      trace("trackinfo " + types.join(", "));
    };
    client.onTextData = function(t:Object):void {
      var want:Number = cue < cues.length ? cues[cue] : -1;
      cue++;
      trace("onTextData [" + t.text + "] track " + t.trackid + " on time " + (Math.abs(ns.time - want) < 0.15));
    };
    ns.client = client;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.Stop") {
        trace("  time near the end " + (Math.abs(ns.time - 3) < 0.2) + ", audio codec " + ns.audioCodec);
        ns.close();
        next();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/clip.mov");
  }

  private function next():void {
    if (bad.length == 0) {
      trace("done");
      return;
    }
    var name:String = bad.shift();
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(name + ": " + e.info.code + " " + e.info.level);
      ns.close();
      next();
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
