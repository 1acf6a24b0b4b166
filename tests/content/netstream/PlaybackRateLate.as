package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamInfo;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays clip.flv (four seconds of Sorenson video at 15 pictures a second,
// a key picture a second, and MP3 sound) at one frame a second: each frame
// the pictures due before the last key picture due are skipped, not
// decoded. The playback rate counts every picture and piece of sound the
// stream took, late ones too, over their own times: at the end it is the
// bytes of the sound and pictures over the clip's span.
public class PlaybackRateLate extends Sprite {
  private var ns:NetStream;

  public function PlaybackRateLate() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    var video:Video = new Video(160, 120);
    addChild(video);
    video.attachNetStream(ns);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Buffer.Full" && stage.frameRate != 1) stage.frameRate = 1;
      if (e.info.code != "NetStream.Play.Stop") return;
      var i:NetStreamInfo = ns.info;
      trace("pictures skipped " + (ns.decodedFrames < 60));
      // Sound and pictures from 0 to the last sound at 3.97 s.
      var expected:Number = (i.audioByteCount + i.videoByteCount) / 3.97;
      var ratio:Number = i.playbackBytesPerSecond / expected;
      trace("playback rate the bytes of all sound and pictures over the span " + (Math.abs(ratio - 1) < 0.03) +
            (Math.abs(ratio - 1) < 0.03 ? "" : " (" + ratio + ")"));
      ns.close();
      trace("done");
    });
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
  }
}
}
