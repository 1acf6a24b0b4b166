// qel: --frames 4
package {
import tevix.display.Sprite;
import tevix.events.SampleDataEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
import tevix.utils.ByteArray;
// Rules of the script sound classes, case by case: computeSpectrum leaves
// its array alone until a sound has played; bytes without an MP3 frame give
// a Sound nothing to play (2068) and no data that refuses a load; a
// transform reads back the hundredths the mixer keeps, truncated once; the
// audio playback mode is the mixer's, and "ambient" needs an API version
// above 22 (a bare SWF 13 movie has 13); a dynamic sound's channels share
// the one array its first play made.
public class SoundRules extends Sprite {
  public function SoundRules() {
    var cases:Array = [
      ["spectrum before any sound", function():* {
        var b:ByteArray = new ByteArray(); b.writeUTF("keep");
        SoundMixer.computeSpectrum(b);
        return "length " + b.length + ", position " + b.position;
      }],
      ["bytes without a frame: play", function():* { return garbage().play(); }],
      ["bytes without a frame: length and bytes", function():* { var s:Sound = garbage(); return [s.length, s.bytesLoaded, s.bytesTotal].join(","); }],
      ["bytes without a frame, then a load", function():* { var s:Sound = garbage(); s.load(null); return "no error"; }],
      ["samples, then a load", function():* { var s:Sound = new Sound(); s.loadPCMFromByteArray(pcm(), 100); s.load(null); return "no error"; }],
      ["play with SoundTransform(0.555, 0.3)", function():* {
        var c:SoundChannel = playing(new SoundTransform(0.555, 0.3));
        var t:SoundTransform = c.soundTransform;
        c.stop();
        return [t.volume, t.leftToLeft, t.leftToRight, t.rightToRight, t.rightToLeft].join(",");
      }],
      ["channel transform read and set again", function():* {
        var c:SoundChannel = playing(null);
        var t:SoundTransform = new SoundTransform(); t.volume = 0.29; t.rightToRight = 1.14;
        c.soundTransform = t;
        var out:Array = [];
        for (var i:int = 0; i < 3; i++) { var r:SoundTransform = c.soundTransform; out.push(r.volume + "/" + r.rightToRight); c.soundTransform = r; }
        c.stop();
        return out.join(" ");
      }],
      ["mixer transform read and set again", function():* {
        var t:SoundTransform = new SoundTransform(); t.volume = 0.29; t.rightToRight = 1.14;
        SoundMixer.soundTransform = t;
        var out:Array = [];
        for (var i:int = 0; i < 3; i++) { var r:SoundTransform = SoundMixer.soundTransform; out.push(r.volume + "/" + r.rightToRight); SoundMixer.soundTransform = r; }
        SoundMixer.soundTransform = new SoundTransform();
        return out.join(" ");
      }],
      ["mode at first", function():* { return SoundMixer.audioPlaybackMode; }],
      ["mode voice", function():* { SoundMixer.audioPlaybackMode = "voice"; return SoundMixer.audioPlaybackMode; }],
      ["mode ambient", function():* { SoundMixer.audioPlaybackMode = "ambient"; return SoundMixer.audioPlaybackMode; }],
      ["mode after ambient", function():* { return SoundMixer.audioPlaybackMode; }],
      ["mode Media", function():* { SoundMixer.audioPlaybackMode = "Media"; return SoundMixer.audioPlaybackMode; }],
      ["mode media", function():* { SoundMixer.audioPlaybackMode = "media"; return SoundMixer.audioPlaybackMode; }],
      ["a dynamic sound played twice", function():* {
        var s:Sound = new Sound();
        var seen:Array = [];
        s.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
          seen.push(e.data);
          for (var i:int = 0; i < 2048; i++) { e.data.writeFloat(0); e.data.writeFloat(0); }
        });
        var a:SoundChannel = s.play(), b:SoundChannel = s.play();
        a.stop(); b.stop();
        return seen.length + " requests, one array " + (seen[0] == seen[seen.length - 1]) + ", " + seen[0].endian;
      }],
      ["MP3 bytes in two calls, cut inside a frame", function():* {
        // Ten silent MP3 frames (11520 samples): the second call's bytes
        // follow the first's, as a load's parts do.
        var all:ByteArray = silentMp3(10), s:Sound = new Sound();
        s.loadCompressedDataFromByteArray(all, 2000);
        var first:Number = Math.round(s.length);
        s.loadCompressedDataFromByteArray(all, all.length - 2000);
        return "length " + first + " then " + Math.round(s.length) + " ms, bytesLoaded " + s.bytesLoaded +
               ", extract " + s.extract(new ByteArray(), 100000, 0);
      }],
      ["spectrum once a sound has played", function():* {
        var b:ByteArray = new ByteArray(); b.writeUTF("keep");
        SoundMixer.computeSpectrum(b);
        return "length " + b.length + ", position " + b.position;
      }]
    ];
    for each (var c:Array in cases) {
      var out:String;
      try { out = String(c[1]()); } catch (e:Error) { out = "threw " + e.errorID; }
      trace(c[0] + ": " + out);
    }
  }

  private static function garbage():Sound {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 1000; i++) b.writeByte(i * 7);
    b.position = 0;
    var s:Sound = new Sound();
    s.loadCompressedDataFromByteArray(b, 1000);
    return s;
  }

  // MPEG-1 layer 3 frames of silence: 128 kbit/s at 44.1 kHz, 417 bytes
  // each, the side information all zero.
  private static function silentMp3(frames:int):ByteArray {
    var b:ByteArray = new ByteArray();
    for (var f:int = 0; f < frames; f++) {
      b.writeByte(0xFF); b.writeByte(0xFB); b.writeByte(0x90); b.writeByte(0x64);
      for (var i:int = 4; i < 417; i++) b.writeByte(0);
    }
    b.position = 0;
    return b;
  }

  private static function pcm():ByteArray {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 200; i++) b.writeFloat(0.5);
    b.position = 0;
    return b;
  }

  private static function playing(t:SoundTransform):SoundChannel {
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(pcm(), 100);
    return s.play(0, 100, t);
  }
}
}
