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

// Plays clip.flv (Sorenson video and MP3 sound) from the HTTP server whose
// port the test wrote beside the movie, to its end: the status codes in
// order, the metadata, and the figures at the buffer's full notice.
public class ProgressivePlay extends Sprite {
  private var ns:NetStream;

  public function ProgressivePlay() {
    trace("wav clip.flv");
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
    trace("bufferTime before play " + ns.bufferTime);
    ns.bufferTime = 3;
    trace("bufferTime 3 on a local connection " + ns.bufferTime);
    var client:Object = {};
    client.onMetaData = function(m:Object):void {
      trace("onMetaData at time " + ns.time);
      for each (var k:String in ["duration", "width", "height", "framerate", "videocodecid", "audiosamplerate",
                                 "stereo", "audiocodecid", "filesize"])
        trace("meta " + k + "=" + m[k]);
      // The info object reads the message again: its own copy.
      trace("info has the metadata " + (ns.info.metaData.duration == m.duration && ns.info.metaData !== m &&
                                        ns.info.metaData === ns.info.metaData));
    };
    ns.client = client;
    trace("rates before play " + rates());
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level + (e.info.description ? " " + e.info.description : ""));
      if (e.info.code == "NetStream.Buffer.Full") {
        trace("  buffered at least 3 s " + (ns.bufferLength >= 3) + ", sound started at most just now " + (ns.time < 0.25) + ", loaded all " +
              (ns.bytesLoaded == ns.bytesTotal && ns.bytesTotal > 0));
        var i:NetStreamInfo = ns.info;
        trace("  rates at the start: current " + (i.currentBytesPerSecond > 0) + ", max at least current " +
              (i.maxBytesPerSecond >= i.currentBytesPerSecond) + ", played " + (i.playbackBytesPerSecond > 0));
        // What arrived within the last second counts over one second.
        trace("  rates are the bytes of the last second " + (i.currentBytesPerSecond == i.byteCount) + " " +
              (i.audioBytesPerSecond == i.audioByteCount) + " " + (i.videoBytesPerSecond == i.videoByteCount) + " " +
              (i.dataBytesPerSecond == i.dataByteCount));
      }
      if (e.info.code == "NetStream.Play.Stop")
        trace("  time at the end near the duration " + (Math.abs(ns.time - 4) < 0.2) + ", audio codec " + ns.audioCodec +
              ", video codec " + ns.videoCodec + ", pictures " + video.videoWidth + "x" + video.videoHeight +
              ", all 60 frames decoded " + (ns.decodedFrames == 60));
      if (e.info.code == "NetStream.Play.Stop") {
        // Nothing arrived in the last two seconds; the maximum keeps the
        // whole transfer.
        var j:NetStreamInfo = ns.info;
        trace("  rates at the end: current " + j.currentBytesPerSecond + ", max " + (j.maxBytesPerSecond > 0) +
              ", played " + (j.playbackBytesPerSecond > 0));
      }
      if (e.info.code == "NetStream.Buffer.Empty") {
        ns.close();
        trace("closed: time " + ns.time + ", bytes " + ns.bytesLoaded);
        trace("done");
      }
    });
    function rates():String {
      var i:NetStreamInfo = ns.info;
      return "current " + i.currentBytesPerSecond + " max " + i.maxBytesPerSecond + " audio " + i.audioBytesPerSecond +
             " video " + i.videoBytesPerSecond + " data " + i.dataBytesPerSecond + " playback " + i.playbackBytesPerSecond;
    }
    ns.play("http://127.0.0.1:" + port + "/clip.flv");
    trace("play returned, time " + ns.time);
  }
}
}
