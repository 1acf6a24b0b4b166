package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.SoundTransform;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A stream keeps its volume in whole percent, the volume × 100 cut to an
// int: 42949673.5 × 100 = 4294967350 is 54 as an int. The sound plays at
// what is kept and read back, 54 %: the runner finds tone.flv in the mix at
// 0.54 of ffmpeg's decode.
public class StreamVolume extends Sprite {
  public function StreamVolume() {
    trace("wav tone.flv 0.54");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { play(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function play(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    var t:SoundTransform = new SoundTransform();
    t.volume = 42949673.5;
    t.leftToLeft = 1.009;
    ns.soundTransform = t;
    trace("read back: volume " + ns.soundTransform.volume + ", leftToLeft " + ns.soundTransform.leftToLeft);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Stop") trace("done");
    });
    ns.play("http://127.0.0.1:" + port + "/tone.flv");
  }
}
}
