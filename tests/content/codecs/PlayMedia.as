package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays the file that "media.txt" names (its first line; the second and
// third give a picture size) on a NetStream of its own. With a size, each
// new picture the Video shows is traced whole ("picture <time> <w> <h>
// <hex rows>"), so that the runner can match every frame of the file
// against ffmpeg's decoding; the sound goes to the mix. An MP3 file is
// loaded as a Sound instead, its length traced and the sound played.
public class PlayMedia extends Sprite {
  private var ns:NetStream;
  private var video:Video;
  private var last:BitmapData;
  private var w:int;
  private var h:int;
  private var stopped:int = -1;

  public function PlayMedia() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data).split("\n")); });
    l.load(new URLRequest("media.txt"));
  }

  private function start(args:Array):void {
    var name:String = String(args[0]);
    if (name.substr(-4) == ".mp3") {
      var sound:Sound = new Sound();
      sound.addEventListener(Event.COMPLETE, function(e:Event):void {
        trace("length " + sound.length);
        var channel:SoundChannel = sound.play();
        channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
          trace("status NetStream.Play.Stop");
          stopped = 0;
        });
        addEventListener(Event.ENTER_FRAME, frame);
      });
      sound.load(new URLRequest(name));
      return;
    }
    w = int(args[1]);
    h = int(args[2]);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Buffer.Empty" || c == "NetStream.Buffer.Full" || c == "NetStream.Buffer.Flush") return;
      trace("status " + c);
      if (c == "NetStream.Play.Stop") stopped = 0;
    });
    if (w > 0) {
      video = new Video(w, h);
      addChild(video);
      video.attachNetStream(ns);
    }
    addEventListener(Event.ENTER_FRAME, frame);
    ns.play(String(args[0]));
  }

  private function frame(e:Event):void {
    if (video) {
      var bd:BitmapData = new BitmapData(w, h, false, 0);
      bd.draw(video);
      if (last == null || bd.compare(last) != 0) {
        var rows:Array = [];
        for (var y:int = 0; y < h; y++) {
          var row:Array = [];
          for (var x:int = 0; x < w; x++) {
            var hex:String = bd.getPixel(x, y).toString(16);
            row.push("000000".substr(hex.length) + hex);
          }
          rows.push(row.join(""));
        }
        trace("picture " + ns.time + " " + w + " " + h + " " + rows.join(""));
        last = bd;
      }
    }
    // The last pictures and sound get a few frames after the stop.
    if (stopped >= 0 && ++stopped == 12) {
      trace("done");
      removeEventListener(Event.ENTER_FRAME, frame);
    }
  }
}
}
