package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.media.Video;
import tevix.utils.Timer;

// Plays RtmfpMicPublisher's "mic" from its peer ID: sound arrives, and
// pictures of the pattern camera (16 cells each black or white) show in a
// Video;
// receiveAudio(false) makes the publisher stop sending it to this stream
// (the byte count stands still), receiveAudio(true) brings it back, and
// receiveVideo(false) does not stop the sound.
public class RtmfpMicSubscriber extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var video:Video;

  public function RtmfpMicSubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") lookup();
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) { later(100, lookup); return; }
      play(String(id));
    }), "micpub");
  }

  private function bytes():Number { return ns.info.audioByteCount; }

  // Waits until the sound bytes grow (at most about 10 s), then goes on.
  private function untilGrowing(what:String, next:Function):void {
    var from:Number = bytes(), tries:int = 0;
    var check:Function = function():void {
      if (bytes() > from) { trace(what + ": sound arrives"); next(); return; }
      if (++tries > 100) { trace(what + ": no sound"); finish(); return; }
      later(100, check);
    };
    later(100, check);
  }

  // Whether the Video shows a picture of the pattern: each of its 16 cells
  // on the picture's top row black or white, none grey or missing.
  private function patternShown():Boolean {
    var w:int = video.width, h:int = video.height, ph:int = video.videoHeight;
    if (video.videoWidth < 16) return false;
    var b:BitmapData = new BitmapData(w, h, false, 0x808080);
    b.draw(video);
    var y:int = (Math.min(ph, Math.max(4, int(ph / 8))) >> 1) * h / ph;
    for (var cell:int = 0; cell < 16; ++cell) {
      var p:uint = b.getPixel(int((cell * 2 + 1) * w / 32), y);
      var luma:int = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
      if (luma > 64 && luma < 192) return false;
    }
    return true;
  }

  // Waits until the Video shows the pattern (at most about 10 s).
  private function untilPictures(next:Function):void {
    var tries:int = 0;
    var check:Function = function():void {
      if (patternShown()) {
        trace("pictures arrive: " + video.videoWidth + "x" + video.videoHeight + ", video bytes " +
              (ns.info.videoByteCount > 0));
        next();
        return;
      }
      if (++tries > 100) { trace("no pictures"); finish(); return; }
      later(100, check);
    };
    later(100, check);
  }

  private function play(farID:String):void {
    ns = new NetStream(nc, farID);
    video = new Video(160, 120);
    video.attachNetStream(ns);
    addChild(video);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start") return;
      trace("stream: " + e.info.code);
      untilGrowing("playing", function():void { untilPictures(stopSound); });
    });
    ns.play("mic");
  }

  private function stopSound():void {
    ns.receiveAudio(false);
    // What was on the way lands within the first second; after it nothing.
    later(1000, function():void {
      var held:Number = bytes();
      later(1500, function():void {
        trace("after receiveAudio(false) the sound stands still: " + (bytes() == held));
        ns.receiveAudio(true);
        untilGrowing("after receiveAudio(true)", function():void {
          ns.receiveVideo(false);
          untilGrowing("after receiveVideo(false)", finish);
        });
      });
    });
  }

  private function finish():void {
    ns.close();
    later(300, function():void { nc.close(); });
  }
}
}
