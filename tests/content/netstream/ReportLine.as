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

// A play of clip.flv (15 pictures a second) with the video log on
// (ReportLine.qzs.cfg): while it plays currentFPS is the rate of the
// pictures shown; its close writes the stream's report line, which the
// runner checks against the clip (packets a second and bit rate of what was
// played, the rendering rate, the codec and the URL). The close starts the
// statistics again: the figures read 0 after it, and a second play of the
// clip on the same stream reports that play alone.
public class ReportLine extends Sprite {
  private var ns:NetStream;
  private var fpsTold:Boolean = false;
  private var plays:int = 0;

  public function ReportLine() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    trace("currentFPS before the play " + ns.currentFPS);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code == "NetStream.Play.Stop") {
        trace("bytes before the close " + ns.info.byteCount);
        ns.close();
        trace("currentFPS after the close " + ns.currentFPS);
        var i:NetStreamInfo = ns.info;
        trace("after the close: bytes " + i.byteCount + " " + i.audioByteCount + " " + i.videoByteCount + " " +
              i.dataByteCount + ", rates " + i.maxBytesPerSecond + " " + i.playbackBytesPerSecond);
        if (++plays == 2) trace("done");
        else ns.play("http://127.0.0.1:" + port + "/clip.flv");
      }
    });
    var video:Video = new Video(160, 120);
    video.attachNetStream(ns);
    addChild(video);
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (fpsTold || plays > 0 || ns.time < 2) return;
      fpsTold = true;
      trace("currentFPS at 2 s near 15: " + (ns.currentFPS > 12 && ns.currentFPS < 18));
    });
  }
}
}
