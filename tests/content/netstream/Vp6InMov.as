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

// VP6 pictures from a QuickTime file (vp6.mov: vp6.flv's pictures, 64x48,
// copied by ffmpeg into 'VP6F' sample entries) show at the track's size,
// nothing cropped, and end on the same last picture as the FLV file.
public class Vp6InMov extends Sprite {
  private var port:String;
  private var last:Object = {};

  public function Vp6InMov() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      play("vp6.flv", function():void {
        play("vp6.mov", function():void {
          trace("same last picture " + (BitmapData(last["vp6.flv"]).compare(BitmapData(last["vp6.mov"])) === 0));
          trace("done");
        });
      });
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function play(name:String, then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var v:Video = new Video(64, 48);
    addChild(v);
    var ns:NetStream = new NetStream(nc);
    v.attachNetStream(ns);
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Video.DimensionChange") trace(name + ": " + v.videoWidth + "x" + v.videoHeight);
      if (e.info.code != "NetStream.Play.Stop") return;
      var b:BitmapData = new BitmapData(64, 48, false, 0);
      b.draw(v);
      last[name] = b;
      ns.close();
      removeChild(v);
      then();
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
