package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.SoundMixer;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.utils.ByteArray;
import tevix.utils.getTimer;

// Files whose sound starts late (run_netstream_movie.py makes them): the
// sound plays at its own times, the clock running over silence from the
// play's start: AAC whose sequence header comes after 0.93 s of raw packets
// (dropped, no decoder can read them), AAC and MP3 whose first 0.93 and
// 0.94 s of sound are gone, the same MP3 beside pictures from 0 (and six
// seconds of pictures with the sound from 4 s, past what is buffered at
// the start), and AAC
// without any sequence header (silence to the end of its packets, 2 s).
// Each frame the mix is looked at: the sound is first heard when the
// stream's time is its own. The runner finds each sound in the mix where
// the clock's start and the sound's times put it ("place" lines).
public class LateSound extends Sprite {
  // name, where its decodable sound starts (s), the sound's own first time
  // (s), or -1 when it has none
  private var plays:Array = [
    ["late-header.flv", 0.929, 0.929], ["late-aac.flv", 0, 0.929], ["late-mp3.flv", 0, 0.94],
    ["late-picture.flv", 0, 0.94],
    ["late-long.flv", 0, 3.997], ["no-header.flv", 0, -1], ["tone-aac.flv", 0, 0]];
  private var ns:NetStream;
  private var play:Array;
  private var heard:Number = -1;
  private var first:Number = -1;
  private var clockStart:int = -1;
  private var wave:ByteArray = new ByteArray();

  public function LateSound() {
    addEventListener(Event.ENTER_FRAME, tick);
    next();
  }

  private function loud():Boolean {
    wave.position = 0;
    SoundMixer.computeSpectrum(wave, false);
    wave.position = 0;
    var peak:Number = 0;
    while (wave.bytesAvailable >= 4) peak = Math.max(peak, Math.abs(wave.readFloat()));
    return peak > 0.05;
  }

  private function tick(e:Event):void {
    if (!ns) return;
    if (first < 0 && ns.time > 0) {
      first = ns.time;
      clockStart = getTimer() - int(ns.time * 1000);
    }
    if (heard < 0 && loud()) heard = ns.time;
  }

  private function next():void {
    if (plays.length == 0) {
      trace("done");
      return;
    }
    play = plays.shift();
    trace(play[0]);
    heard = first = clockStart = -1;
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code);
      if (e.info.code != "NetStream.Play.Stop") return;
      trace("  time at the start " + Math.round(first * 10) / 10);
      trace("  time at the stop " + Math.round(ns.time * 10) / 10);
      // The decoders' own delay (MP3's is about 50 ms) and a frame of
      // 42 ms lie within the margin.
      if (play[2] < 0) trace("  heard " + (heard >= 0));
      else {
        var right:Boolean = heard >= 0 && Math.abs(heard - play[2]) < 0.12;
        trace("  heard at its time " + right + (right ? "" : " (" + heard + ")"));
      }
      if (play[2] >= 0) trace("place " + play[0] + " " + clockStart + " " + int(play[1] * 1000));
      var done:NetStream = ns;
      ns = null;
      done.close();
      next();
    });
    ns.play(play[0]);
  }
}
}
