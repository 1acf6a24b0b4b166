package {
import tevix.display.Sprite;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.utils.ByteArray;
// Plays one second of a constant 0.25 on both sides and keeps its channel.
public class UnloadStopsChild extends Sprite {
  public static var kept:SoundChannel;
  public function UnloadStopsChild() {
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 44100; i++) { b.writeFloat(0.25); b.writeFloat(0.25); }
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, 44100);
    kept = s.play();
    trace("child playing " + (kept != null));
  }
}
}
