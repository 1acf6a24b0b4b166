package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Camera;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamInfo;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// A publisher's info while a peer reads about 16 KB a second:
// - with a buffer time of 1 s, once the buffer is full the info's picture
//   buffer fields tell what the publish buffer holds (its bytes, its time
//   span, bounded by twice the buffer time), the sound and data fields 0
//   (no microphone), and no picture is dropped by the stream (the buffer
//   takes each one; its own rules drop what the network cannot carry);
// - without a buffer time the buffer fields stay 0 and the stream drops
//   the camera's pictures while the connection does not keep up: its
//   droppedFrames grows (most of the camera's pictures once the connection's
//   own buffers are full).
public class AppSlowInfoPublish extends Sprite {
  private var port:String;
  private var cam:Camera;

  public function AppSlowInfoPublish() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      cam = Camera.getCamera();
      if (cam == null) {
        trace("no camera");
        trace("done");
        return;
      }
      // 640 x 480 pictures (a capture preset of its own) at quality 100 are
      // far more than the peer reads.
      cam.setMode(640, 480, 15);
      cam.setQuality(0, 100);
      cam.setKeyFrameInterval(15);
      publish(1, function():void { publish(0, function():void { trace("done"); }); });
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function publish(bufferTime:Number, then:Function):void {
    var nc:NetConnection = new NetConnection();
    var label:String = "buffer time " + bufferTime + ":";
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = bufferTime;
      var started:int = -1, full:Boolean = false;
      var sawBytes:Boolean = false, bounded:Boolean = true, agrees:Boolean = false;
      var droppedAt6s:Number = -1, fullAt:int = -1;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetStream.Publish.Start") started = getTimer();
        if (e.info.code == "NetStream.Buffer.Full") full = true;
      });
      ns.attachCamera(cam);
      ns.publish("slowinfo" + bufferTime);
      var sample:Function = function(e:Event):void {
        if (started < 0) return;
        var i:NetStreamInfo = ns.info;
        var elapsed:int = getTimer() - started;
        if (bufferTime > 0) {
          if (!full) return;
          if (fullAt < 0) fullAt = elapsed;
          if (i.videoBufferByteLength > 0 && i.videoBufferLength > 0) sawBytes = true;
          if (i.videoBufferLength > 2.2) bounded = false;
          // The picture list's span is the buffer's span (no sound).
          if (Math.abs(i.videoBufferLength - ns.bufferLength) < 0.002 && i.videoBufferLength > 0) agrees = true;
          // The connection takes its backlog first, so the buffer fills after
          // a few seconds, at a time that depends on the machine: the buffer
          // is watched for 3 s from then (its rules empty it of pictures at
          // times, until the next key frame).
          if (elapsed < 6000 || elapsed - fullAt < 3000) return;
          trace(label + " picture bytes and time held " + sawBytes + ", at most twice the buffer time " + bounded +
                ", the span of the buffer " + agrees);
          trace(label + " sound " + i.audioBufferByteLength + " " + i.audioBufferLength + ", data " +
                i.dataBufferByteLength + " " + i.dataBufferLength + ", dropped " + i.droppedFrames);
        } else {
          if (i.videoBufferByteLength != 0 || i.videoBufferLength != 0) bounded = false;
          // Once the connection's buffers are full (the first seconds),
          // over four seconds at 15 pictures a second most are dropped.
          if (elapsed >= 6000 && droppedAt6s < 0) droppedAt6s = i.droppedFrames;
          if (elapsed < 10000) return;
          var more:Number = i.droppedFrames - droppedAt6s;
          trace(label + " buffer fields 0 " + bounded + ", pictures dropped while the connection lags " +
                (more >= 20 && more <= 64) + (more >= 20 && more <= 64 ? "" : " (" + more + ")") +
                ", sent " + (i.videoByteCount > 0));
        }
        removeEventListener(Event.ENTER_FRAME, sample);
        ns.attachCamera(null);
        nc.close();
        then();
      };
      addEventListener(Event.ENTER_FRAME, sample);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/slow");
  }
}
}
