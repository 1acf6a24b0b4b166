package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.SoundMixer;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.getTimer;

// Ten seconds of sound (tone.flv) appended at once: without bufferTimeMax
// the stream's time keeps the clock's pace; with a bufferTimeMax of one
// second its sound plays a sixteenth shorter (time-scaled, the pitch kept),
// so its time runs ahead of the clock until less than that second is
// buffered, and it ends early by the time it cut. Its sound is heard to the
// end: what the time-scaler held back plays before the buffer runs empty.
public class AppendCatchUp extends Sprite {
  private var file:ByteArray;
  private var nc:NetConnection;

  public function AppendCatchUp() {
    // The heard length is counted in frames: short ones, so that where the
    // sound starts within a frame moves the count by little.
    stage.frameRate = 60;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      file = l.data as ByteArray;
      nc = new NetConnection();
      nc.connect(null);
      play(0, 2000);
    });
    l.load(new URLRequest("http://127.0.0.1:" + port + "/tone.flv"));
  }

  // Plays the file with that bufferTimeMax; measures the stream's time
  // against the clock over the span from its first second of sound.
  private function play(max:Number, span:int):void {
    var ns:NetStream = new NetStream(nc);
    // Before the play of appended bytes the stream has no buffer time and
    // keeps no bufferTimeMax.
    ns.bufferTimeMax = 5;
    if (max > 0) trace("bufferTimeMax set before the play: " + ns.bufferTimeMax);
    var begun:int = getTimer(), since:int = -1, from:Number = 0, measured:Boolean = false;
    var first:int = -1, heard:int = -1, spectrum:ByteArray = new ByteArray();
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Empty" || max == 0) return;
      var playedMs:int = getTimer() - begun, heardMs:int = heard - first;
      trace("bufferTimeMax " + max + ": the sound ends at " + Math.round(ns.time) + " s after " +
            (playedMs > 9200 && playedMs < 9700 ? "about 9.45 s" : playedMs + " ms"));
      // 9 s played a sixteenth faster, then the last second: 9.44 s, less
      // the frame the first sound was seen in (a sixtieth of a second).
      trace("bufferTimeMax " + max + ": its sound is heard for " +
            (heardMs >= 9425 && heardMs < 9500 ? "about 9.45 s" : heardMs + " ms"));
      trace("done");
    });
    // The last frame whose mix held this stream's sound.
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      SoundMixer.computeSpectrum(spectrum);
      spectrum.position = 0;
      for (var i:int = 0; i < 512; i++)
        if (Math.abs(spectrum.readFloat()) > 0.001) {
          heard = getTimer();
          if (first < 0) first = heard;
          return;
        }
    });
    addEventListener(Event.ENTER_FRAME, function tick(e:Event):void {
      if (since < 0) {
        if (ns.time < 1) return;
        since = getTimer();
        from = ns.time;
        return;
      }
      if (measured || getTimer() - since < span) return;
      measured = true;
      var rate:Number = (ns.time - from) * 1000 / (getTimer() - since);
      trace("bufferTimeMax " + max + ": the time runs at " +
            (Math.abs(rate - 1) < 0.01 ? "the clock's pace" :
             Math.abs(rate - 16 / 15) < 0.01 ? "sixteen fifteenths of the clock's pace" : rate + " of the clock's pace"));
      if (max == 0) {
        removeEventListener(Event.ENTER_FRAME, tick);
        ns.close();
        play(1, 3000);
      }
    });
    ns.play(null);
    ns.bufferTimeMax = max;
    if (max > 0) trace("bufferTimeMax set after play(null): " + ns.bufferTimeMax);
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    ns.appendBytes(file);
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
  }
}
}
