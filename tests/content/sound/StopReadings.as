// qel: --frames 8
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundMixer;
import tevix.utils.ByteArray;
// What a channel and the mixer read once the channel is stopped: the
// spectrum of the sound that went is cleared at once (zeros, not the last
// mix), and the channel's position is the one last read while it played,
// not where the mix had got to when it stopped.
public class StopReadings extends Sprite {
  public function StopReadings() {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 88200; i++) b.writeFloat(0.5);
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, 44100);
    var c:SoundChannel = s.play();
    var frame:int = 0, last:Number = -1;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frame++;
      if (frame == 3) {
        trace("playing: spectrum " + first());
        last = c.position;
        trace("playing: position read " + (last > 0));
      } else if (frame == 5) {
        c.stop();
        trace("stopped: spectrum " + first());
        trace("stopped: position is the last read " + (c.position == last));
      } else if (frame == 7) {
        trace("later: spectrum " + first() + ", position is the last read " + (c.position == last));
      }
    });
  }

  private static function first():String {
    var a:ByteArray = new ByteArray();
    SoundMixer.computeSpectrum(a);
    var v:Array = [];
    for (var i:int = 0; i < 3; i++) v.push(a.readFloat().toFixed(2));
    return v.join(",");
  }
}
}
