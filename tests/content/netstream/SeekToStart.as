package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A seek back to the start of a file gives its metadata again: FLV
// without pictures and FLV whose metadata tag shares the first key frame's
// time (avc.flv), MOV and MP4 (the first record of the index). In clip.flv
// the first key frame comes 25 ms after the metadata: the seek starts at
// the key frame, and the metadata does not come again.
public class SeekToStart extends Sprite {
  private var port:String;
  private var names:Array = ["tone.flv", "clip.flv", "avc.flv", "clip.mov", "avc.mp4"];

  public function SeekToStart() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); next(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function next():void {
    if (names.length == 0) {
      trace("done");
      return;
    }
    var name:String = names.shift();
    trace(name);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    var metas:int = 0, seeked:Boolean = false;
    ns.client = {onMetaData: function(m:Object):void {
      metas++;
      trace("  onMetaData " + metas + (seeked ? " after the seek, time " + Math.round(ns.time * 10) / 10 : ""));
      if (metas == 2) {
        ns.close();
        next();
      }
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetStream.Seek.Notify" || code == "NetStream.Seek.InvalidTime" || code == "NetStream.Play.Stop")
        trace("  status " + code);
      if (code == "NetStream.Buffer.Full" && !seeked) {
        seeked = true;
        var t:Timer = new Timer(1000, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.seek(0); });
        t.start();
      }
      if (code == "NetStream.Play.Stop") {
        ns.close();
        next();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
