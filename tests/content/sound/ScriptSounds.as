// movie: built
// qel: --frames 20
package {
import tevix.media.Sound;
public class LibSaw extends Sound {}
}
package {
import tevix.media.Sound;
public class LibRamp extends Sound {}
}
package {
import tevix.media.Sound;
// Bound to a sound of a format the player does not know: no sound is defined.
public class LibOdd extends Sound {}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
import tevix.utils.ByteArray;
// The script sound classes: a library sound bound to its class plays three
// loops at half volume panned left (its mix is compared with a WAV beside
// this trace), a second channel stops at once and never completes, and the
// errors and value rules of the classes, one case per line.
public class ScriptSounds extends MovieClip {
  private var frames:int = 0;
  public function ScriptSounds() {
    stop();
    var saw:LibSaw = new LibSaw();
    trace("length: " + saw.length);
    var ch:SoundChannel = saw.play(0, 3, new SoundTransform(0.5, -1));
    trace("channel: " + (ch != null));
    ch.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
      trace("complete after frame " + frames + ", position " + Math.round(ch.position));
    });
    var stopped:SoundChannel = saw.play();
    stopped.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void { trace("the stopped channel completed"); });
    stopped.stop();
    trace("stopped position: " + stopped.position);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });
    var cases:Array = [
      ["unbound play", function():String { return String(new Sound().play()); }],
      ["unbound length", function():String { return String(new Sound().length); }],
      ["unknown format play", function():String { return String(new LibOdd().play()); }],
      ["unknown format length", function():String { return String(new LibOdd().length); }],
      ["close without a load", function():String { new Sound().close(); return "no error"; }],
      ["second load", function():String { var s:LibSaw = new LibSaw(); s.load(null); return "no error"; }],
      ["transform 0.5, 1", function():String {
        var t:SoundTransform = new SoundTransform(0.5, 1);
        return t.volume + " " + t.leftToLeft + " " + t.rightToRight.toFixed(3) + " pan " + t.pan;
      }],
      ["cross term", function():String { var t:SoundTransform = new SoundTransform(); t.leftToRight = 0.1; return "pan " + t.pan; }],
      ["channel transform", function():String {
        var c:SoundChannel = saw.play();
        var t:SoundTransform = new SoundTransform(0.555);
        c.soundTransform = t;
        var back:Number = c.soundTransform.volume;
        c.stop();
        return "volume " + back;
      }],
      ["null channel transform", function():String { ch.soundTransform = null; return "no error"; }],
      ["mixer transform", function():String {
        SoundMixer.soundTransform = new SoundTransform(1, 0);
        return "volume " + SoundMixer.soundTransform.volume;
      }],
      ["null mixer transform", function():String { SoundMixer.soundTransform = null; return "no error"; }],
      ["buffer time", function():String { var b:int = SoundMixer.bufferTime; SoundMixer.bufferTime = -1; return String(b); }],
      ["playback mode", function():String { SoundMixer.audioPlaybackMode = "loud"; return "no error"; }],
      ["spectrum of null", function():String { SoundMixer.computeSpectrum(null); return "no error"; }],
      ["spectrum stretch", function():String { SoundMixer.computeSpectrum(new ByteArray(), false, -1); return "no error"; }],
      ["extract", function():String {
        var b:ByteArray = new ByteArray();
        var n:Number = saw.extract(b, 3, 100);
        b.position = 0;
        var out:Array = [];
        for (var i:int = 0; i < 6; i++) out.push(Math.round(b.readFloat() * 32768));
        return n + " frames " + out.join(",") + ", " + b.length + " bytes";
      }],
      ["extract at 11025 Hz", function():String {
        var ramp:LibRamp = new LibRamp();
        var b:ByteArray = new ByteArray();
        var n:Number = ramp.extract(b, 4000, 0);
        var shortRequest:Number = ramp.extract(new ByteArray(), 3, 0);
        var from10:ByteArray = new ByteArray();
        ramp.extract(from10, 4, 10);
        var more:ByteArray = new ByteArray();
        ramp.extract(more, 4);
        b.position = 0;
        var out:Array = [];
        for (var i:int = 0; i < 6; i++) { out.push(Math.round(b.readFloat() * 32768)); b.readFloat(); }
        from10.position = 0;
        more.position = 0;
        return n + " frames " + out.join(",") + ", 3 frames give " + shortRequest + ", from 10: " +
               Math.round(from10.readFloat() * 32768) + ", then " + Math.round(more.readFloat() * 32768) +
               ", bytes " + ramp.bytesLoaded;
      }]
    ];
    for each (var c:Array in cases) {
      var out:String;
      try { out = c[1](); } catch (e:Error) { out = "threw " + e.errorID + " " + e.name; }
      trace(c[0] + ": " + out);
    }
  }
}
}
