package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Plays avc.mp4 (H.264 with B-frames, AAC; a 128x96 test picture at 25 fps
// and a tone, four seconds) over HTTP into a Video: the metadata, the
// notices in order, pictures drawn at chosen times (the runner matches each
// with ffmpeg's decode of the frame due then), the sound to the end (in the
// mix, against ffmpeg's decode). Then seek, pause and the end of a second
// play, and damaged files.
public class H264Play extends Sprite {
  private var port:String;
  private var ns:NetStream;
  private var video:Video;
  private var times:Array = [0.5, 1.3, 2.6];
  private var seekComplete:String = null;
  private var waitFor:String = null;
  private var then:Function = null;
  private var bad:Array = ["avc-damaged.mp4", "avc-truncated.mp4", "avc-noconfig.mp4"];

  public function H264Play() {
    trace("wav avc.mp4");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("http-port.txt"));
  }

  // The picture the video shows now, as the runner reads it: the stream
  // time, the size and the RGB of every pixel.
  private function picture(label:String):void {
    var bd:BitmapData = new BitmapData(video.width, video.height, false, 0);
    bd.draw(video);
    var rows:Array = [];
    for (var y:int = 0; y < bd.height; y++) {
      var row:Array = [];
      for (var x:int = 0; x < bd.width; x++) {
        var hex:String = bd.getPixel(x, y).toString(16);
        row.push("000000".substr(hex.length) + hex);
      }
      rows.push(row.join(""));
    }
    trace("picture " + label + " " + ns.time + " " + bd.width + " " + bd.height + " " + rows.join(""));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(5);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function open():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      trace("mediaTypeData " + e.info.handler + " " + e.info.args[0].code);
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var i:Object = e.info;
      // When the seek is told complete, against the buffer's notices,
      // depends on when the decoder gives its first picture.
      if (i.code == "NetStream.Seek.Complete") { seekComplete = i.description; return; }
      trace("status " + i.code + " " + i.level + (i.description ? " [" + i.description + "]" : ""));
      if (i.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    video.attachNetStream(ns);
  }

  private function start():void {
    video = new Video(128, 96);
    addChild(video);
    open();
    var client:Object = {};
    client.onMetaData = function(m:Object):void {
      trace("onMetaData width " + m.width + " height " + m.height + " video " + m.videocodecid +
            " audio " + m.audiocodecid + " duration near 4 " + (Math.abs(m.duration - 4) < 0.1));
    };
    client.onPlayStatus = function(i:Object):void { trace("client onPlayStatus " + i.code + " " + i.level); };
    ns.client = client;
    on("NetStream.Buffer.Full", function():void {
      nextPicture();
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }

  private function nextPicture():void {
    if (times.length == 0) {
      on("NetStream.Play.Stop", function():void {
        trace("stopped near the end " + (Math.abs(ns.time - 4) < 0.2) + ", codecs " + ns.audioCodec + " " +
              ns.videoCodec + ", size " + video.videoWidth + "x" + video.videoHeight +
              ", decoded all " + (ns.decodedFrames >= 99));
        ns.close();
        seekPlay();
      });
      return;
    }
    var t:Number = times.shift();
    whenTime(t, function():void {
      picture("play");
      nextPicture();
    });
  }

  // A second play: a seek to 2 s shows the picture of 2 s, a pause holds
  // the time and the picture, the play runs to its end.
  private function seekPlay():void {
    open();
    ns.client = {};
    on("NetStream.Buffer.Full", function():void {
      ns.seek(2);
      on("NetStream.Buffer.Full", function():void {
        whenTime(2.2, function():void {
          picture("seek");
          trace("seek told complete: " + seekComplete);
          ns.pause();
          var at:Number = ns.time;
          later(20, function():void {
            trace("time stood still while paused " + (ns.time == at));
            ns.resume();
            on("NetStream.Play.Stop", function():void {
              ns.close();
              nextBad();
            });
          });
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/avc.mp4");
  }

  // Damaged files: the stream says what it can, and the movie goes on.
  private function nextBad():void {
    if (bad.length == 0) {
      trace("done");
      return;
    }
    var name:String = bad.shift();
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var s:NetStream = new NetStream(nc);
    s.client = {};
    video.attachNetStream(s);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Buffer.Full" || c == "NetStream.Buffer.Empty" || c == "NetStream.Buffer.Flush" ||
          c == "NetStream.Video.DimensionChange") return;
      trace(name + ": " + c + " " + e.info.level);
      if (c != "NetStream.Play.Start") {
        s.close();
        nextBad();
      }
    });
    s.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
