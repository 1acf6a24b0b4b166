// clock: real
// qel: --camera pattern --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamInfo;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// With the video log on (PublishReport.qzs.cfg): the pattern camera and the
// tone microphone publish to nginx's live application, and a stream of a
// second connection plays them without a buffer.
// - The publisher's figures count what it sends and its commands both
//   ways in one history: its data rate holds "publish" and the server's
//   answers, and its total rate counts them too (each kind's rate has a
//   window of its own, so the total is not always their sum).
// - A second play of the live stream while it plays starts no new
//   playback: the rendering rate's samples stay, and a close at once
//   still writes the line.
// - Nor does a play after a play(false) of the live stream: a stream
//   stopped so is still the playing one, and a close at once writes the
//   line.
// - A publishing stream shows no pictures: its close writes no line.
public class PublishReport extends Sprite {
  private var port:String;
  private var pub:NetStream;
  private var player:NetStream;

  public function PublishReport() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); publish(); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function after(ms:int, f:Function):void {
    var timer:Timer = new Timer(ms, 1);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  // Calls f once test() holds (or after 20 s, when it never does).
  private function once(test:Function, f:Function):void {
    var tries:int = 0;
    var timer:Timer = new Timer(20);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (!test() && ++tries < 1000) return;
      timer.stop();
      f();
    });
    timer.start();
  }

  private function connect(then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") then(nc);
      else if (e.info.code != "NetConnection.Connect.Closed") trace("connection " + e.info.code);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }

  private function publish():void {
    connect(function(nc:NetConnection):void {
      pub = new NetStream(nc);
      var cam:Camera = Camera.getCamera();
      cam.setMode(160, 120, 15);
      pub.attachCamera(cam);
      var mic:Microphone = Microphone.getMicrophone();
      mic.setSilenceLevel(0);
      pub.attachAudio(mic);
      pub.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Publish.Start") return;
        after(300, function():void {
          var i:NetStreamInfo = pub.info;
          trace("publisher: data rate holds its commands " + (i.dataBytesPerSecond > 0) +
                ", total rate counted " + (i.currentBytesPerSecond > 0) +
                ", most " + (i.maxBytesPerSecond > 0) +
                ", sound and pictures " + (i.audioBytesPerSecond > 0 && i.videoBytesPerSecond > 0));
          trace("publisher: buffers " + [i.audioBufferByteLength, i.videoBufferByteLength, i.dataBufferByteLength,
                                         i.audioBufferLength, i.videoBufferLength, i.dataBufferLength] +
                ", played " + i.playbackBytesPerSecond + ", srtt " + i.SRTT + ", live " + i.isLive);
          play();
        });
      });
      pub.publish("report", "live");
    });
  }

  private function play():void {
    watch(function():void {
      trace("player shows the pictures " + (player.currentFPS > 0));
      player.play("report");
      player.close();
      after(300, function():void {
        watch(function():void {
          player.play(false);
          player.play("report");
          player.close();
          after(300, function():void {
            pub.close();
            trace("done");
          });
        });
      });
    });
  }

  // A stream of a new connection plays the live stream without a buffer;
  // f runs once it has shown pictures for a while.
  private function watch(f:Function):void {
    connect(function(nc:NetConnection):void {
      player = new NetStream(nc);
      player.bufferTime = 0;
      var video:Video = new Video(160, 120);
      video.attachNetStream(player);
      addChild(video);
      player.play("report");
      // Sixteen pictures give the rendering rate; some more add samples.
      once(function():Boolean { return player.currentFPS > 0; }, function():void { after(500, f); });
    });
  }
}
}
