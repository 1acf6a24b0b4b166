package {
import tevix.display.Sprite;
import tevix.errors.SecurityError;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundMixer;
import tevix.system.Security;
import tevix.utils.ByteArray;

// Loaded from http://127.0.0.1 by the application's movie (MixerAccess),
// whose timeline plays a sound: that sound is one this movie may not
// reach. It plays a sound of its own, which its stopAll stops (with no
// completion) while the root's plays on.
public class MixerAccessChild extends Sprite {
  private var channel:SoundChannel;
  private var frames:int = 0;
  private var before:Number;

  public function MixerAccessChild() {
    trace("child sandbox " + Security.sandboxType);
    trace("child: sounds inaccessible " + SoundMixer.areSoundsInaccessible());
    try {
      SoundMixer.computeSpectrum(new ByteArray());
      trace("child: spectrum read");
    } catch (e:SecurityError) {
      trace("child: spectrum SecurityError " + e.errorID);
    }
    var b:ByteArray = new ByteArray();
    for (var n:int = 0; n < 441000; n++) {
      b.writeFloat(0.25);
      b.writeFloat(0.25);
    }
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, 441000);
    channel = s.play();
    channel.addEventListener(Event.SOUND_COMPLETE, function (e:Event):void { trace("child: sound complete"); });
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function step(e:Event):void {
    frames++;
    if (frames == 5) {
      before = channel.position;
      trace("child: own sound playing " + (before > 0));
      SoundMixer.stopAll();
      // The buffers already mixed still play out and count: from here on
      // the position holds.
      before = channel.position;
      trace("child: stopped all, sounds inaccessible " + SoundMixer.areSoundsInaccessible());
    } else if (frames == 10) {
      trace("child: own sound stopped " + (channel.position == before));
      removeEventListener(Event.ENTER_FRAME, step);
    }
  }
}
}
