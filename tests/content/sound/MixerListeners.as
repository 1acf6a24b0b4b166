// qel: --frames 90
package {
import tevix.display.Sprite;
import tevix.errors.ArgumentError;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
import tevix.utils.ByteArray;
// Listeners that run inside the mix and stop channels there: a dynamic
// sound stopped from its own "sampleData" listener, and a "soundComplete"
// listener that stops another channel completing in the same buffer (it
// hears nothing). Then the cross terms of a transform (left into right),
// each Sound's own extract cursor, the end position kept after completion,
// and PCM from a big-endian array with its checks.
public class MixerListeners extends Sprite {
  private var calls:int = 0;
  private var dynamicChannel:SoundChannel;
  private var frame:int = 0;
  private var keep:Array = [];

  public function MixerListeners() {
    var s:Sound = new Sound();
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, function (e:SampleDataEvent):void {
      calls++;
      for (var i:int = 0; i < 2048; i++) { e.data.writeFloat(0.1); e.data.writeFloat(0.1); }
      if (calls == 3) dynamicChannel.stop();
    });
    dynamicChannel = s.play();
    var pcm:Sound = dc(441, 0.5, 0);
    var a:SoundChannel = pcm.play(), c:SoundChannel = pcm.play();
    a.addEventListener(Event.SOUND_COMPLETE, function (e:Event):void {
      c.stop();
      trace("a completed, stopped c; a at " + Math.round(a.position) + " ms");
    });
    c.addEventListener(Event.SOUND_COMPLETE, function (e:Event):void { trace("c completed (not wanted)"); });
    keep.push(a, c);
    addEventListener(Event.ENTER_FRAME, step);
  }

  // A sound of constant left and right values, made with a big-endian array.
  private static function dc(frames:int, left:Number, right:Number):Sound {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < frames; i++) { b.writeFloat(left); b.writeFloat(right); }
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, frames);
    return s;
  }

  private function step(e:Event):void {
    frame++;
    if (frame == 30) {
      trace("the dynamic sound was asked " + calls + " times");
      var t:SoundTransform = new SoundTransform();
      t.leftToLeft = 0; t.leftToRight = 1; t.rightToRight = 0;
      keep.push(dc(44100, 0.5, 0).play(0, 0, t));
    } else if (frame == 34) {
      var spectrum:ByteArray = new ByteArray();
      SoundMixer.computeSpectrum(spectrum);
      spectrum.position = 0;
      var left:Number = spectrum.readFloat();
      spectrum.position = 256 * 4;
      trace("left into right: left " + Math.round(left * 100) / 100 + ", right " + Math.round(spectrum.readFloat() * 100) / 100);
      SoundMixer.stopAll();
      checks();
      removeEventListener(Event.ENTER_FRAME, step);
    }
  }

  private function checks():void {
    var one:Sound = dc(1000, 0.25, -0.25), two:Sound = dc(1000, 0.25, -0.25);
    var out:ByteArray = new ByteArray();
    one.extract(out, 10, 31); // past the 31 frames the conversion runs behind
    trace("extract of another Sound starts at its own cursor: " + two.extract(out, 100000) + ", null target " + one.extract(null, 10));
    out.position = 0;
    trace("big-endian floats: " + out.readFloat() + ", " + out.readFloat() + " (first frames)");
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 100; i++) b.writeShort(1000 + i);
    b.position = 0;
    var shorts:Sound = new Sound();
    shorts.loadPCMFromByteArray(b, 100, "short", false);
    trace("shorts: position " + b.position + ", bytesLoaded " + shorts.bytesLoaded + ", bytesTotal " + shorts.bytesTotal);
    for each (var bad:Array in [[b, 0, "short"], [b, 1000, "short"], [b, 10, "int"], [b, 10, null], [null, 10, "short"]]) {
      b.position = 0;
      try {
        new Sound().loadPCMFromByteArray(bad[0], bad[1], bad[2], false);
        trace("accepted");
      } catch (e:Error) {
        trace("refused " + e.errorID);
      }
    }
    b.position = 0;
    for each (var rate:Number in [1, 96000.5, NaN]) {
      try {
        new Sound().loadPCMFromByteArray(b, 10, "short", false, rate);
        trace("rate " + rate + " accepted");
      } catch (e:ArgumentError) {
        trace("rate " + rate + " refused " + e.errorID);
      }
    }
    trace("done");
  }
}
}
