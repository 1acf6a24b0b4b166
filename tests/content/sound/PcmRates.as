// qel: --frames 16
package {
import tevix.display.Sprite;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundTransform;
import tevix.utils.ByteArray;
// PCM handed over in byte arrays at other rates than 44100 Hz: a 22050 Hz
// mono "short" sound plays on the left, a 48000 Hz mono "float" sound on
// the right (the WAV beside this trace holds their mix, which the checker
// computes from the same samples with the interpolation filter). Then, read
// back with extract: the 31 frames by which the output runs behind the
// input, the output lengths by rate, and floats that run out before their
// count.
public class PcmRates extends Sprite {
  public function PcmRates() {
    var left:Sound = new Sound();
    left.loadPCMFromByteArray(PcmRates.shorts(11025), 11025, "short", false, 22050);
    var right:Sound = new Sound();
    right.loadPCMFromByteArray(PcmRates.floats(24000), 24000, "float", false, 48000);
    trace("22050 Hz: length " + left.length + ", 48000 Hz: length " + right.length);
    var l:SoundTransform = new SoundTransform();
    l.rightToRight = 0;
    var r:SoundTransform = new SoundTransform();
    r.leftToLeft = 0;
    left.play(0, 0, l);
    right.play(0, 0, r);

    // 44100 Hz stereo shorts 1000 + i (left) and -i (right).
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 100; i++) { b.writeShort(1000 + i); b.writeShort(-i); }
    b.position = 0;
    var same:Sound = new Sound();
    same.loadPCMFromByteArray(b, 100, "short", true, 44100);
    var out:ByteArray = new ByteArray();
    var n:Number = same.extract(out, 200, 0);
    out.position = 0;
    var first:int = -1, values:Array = [];
    for (i = 0; i < n; i++) {
      var lv:int = Math.round(out.readFloat() * 32768), rv:int = Math.round(out.readFloat() * 32768);
      if (first < 0 && lv != 0) first = i;
      if (i == 31 || i == 32 || i == 99) values.push(lv + "/" + rv);
    }
    trace("44100 Hz: " + n + " frames, the first sound at frame " + first + ": " + values.join(", ") +
          ", array at " + b.position);

    for each (var rate:Number in [11025, 22050, 48000, 96000, 8000.5]) {
      var s:Sound = new Sound();
      s.loadPCMFromByteArray(PcmRates.shorts(1000), 1000, "short", false, rate);
      var e:ByteArray = new ByteArray();
      trace(rate + " Hz: " + s.extract(e, 1000000, 0) + " frames");
    }

    // 100 stereo floats want 800 bytes; 400 pass the check.
    var short:ByteArray = new ByteArray();
    for (i = 0; i < 60; i++) { short.writeFloat(0.5); short.writeFloat(-0.5); }
    short.position = 0;
    var cut:Sound = new Sound();
    try {
      cut.loadPCMFromByteArray(short, 100);
      trace("cut floats accepted");
    } catch (err:Error) {
      trace("cut floats: " + err.name + " " + err.errorID + ", bytesLoaded " + cut.bytesLoaded + ", length " +
            cut.length + ", array at " + short.position);
    }
    short.position = 0;
    try {
      new Sound().loadPCMFromByteArray(short, 121);
      trace("too few bytes accepted");
    } catch (err2:Error) {
      trace("too few bytes: " + err2.errorID);
    }
  }

  // A 1 kHz sine with a 7 kHz overtone, 16-bit.
  public static function shorts(frames:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < frames; i++)
      b.writeShort(Math.round(12000 * Math.sin(2 * Math.PI * 1000 * i / 22050) + 3000 * Math.sin(2 * Math.PI * 7000 * i / 22050)));
    b.position = 0;
    return b;
  }

  // A 440 Hz sine with a 15 kHz overtone, as floats.
  public static function floats(frames:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < frames; i++)
      b.writeFloat(0.4 * Math.sin(2 * Math.PI * 440 * i / 48000) + 0.1 * Math.sin(2 * Math.PI * 15000 * i / 48000));
    b.position = 0;
    return b;
  }
}
}
