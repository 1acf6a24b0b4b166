package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The size MP4 metadata gives is the one the track's matrix shows the
// picture at: avc.mp4 (128x96) turned a quarter turn is 96x128, turned a
// half turn or mirrored still 128x96 (never negative sides). Of several
// sound tracks only the first AAC one plays (twosounds.mp4: AAC at 44100 Hz
// mono, its sample entry saying 2 channels as ffmpeg writes it for MP4, then
// AAC at 22050 Hz and MP3 at 32000 Hz), while the track list
// names them all.
public class Mp4Turned extends Sprite {
  private var port:String;
  private var files:Array = ["avc.mp4", "turned90.mp4", "turned180.mp4", "mirrored.mp4", "twosounds.mp4"];
  private var nc:NetConnection;

  public function Mp4Turned() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      nc = new NetConnection();
      nc.connect(null);
      next();
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function next():void {
    if (!files.length) {
      trace("done");
      return;
    }
    var name:String = files.shift();
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {
      var tracks:Array = [];
      for each (var t:Object in m.trackinfo) tracks.push(t.sampledescription[0].sampletype + "@" + t.timescale);
      trace(name + ": " + m.width + "x" + m.height + ", sound " + m.audiocodecid + " " + m.audiosamplerate +
            " Hz " + m.audiochannels + " ch, aot " + m.aacaot + ", tracks " + tracks.join(" "));
      ns.close();
      next();
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.level == "error") trace(name + ": " + e.info.code);
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
