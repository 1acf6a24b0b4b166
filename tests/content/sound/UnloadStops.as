// qel: --frames 40
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.SoundMixer;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
// unloadAndStop silences the sounds that the unloaded movie's code played:
// the mix holds the child's sound before, and nothing after.
public class UnloadStops extends Sprite {
  private var loader:Loader = new Loader();
  private var frame:int = 0;
  public function UnloadStops() {
    addChild(loader);
    loader.load(new URLRequest("UnloadStopsChild.swf"));
    addEventListener(Event.ENTER_FRAME, step);
  }
  private static function level():Number {
    var b:ByteArray = new ByteArray();
    SoundMixer.computeSpectrum(b);
    b.position = 0;
    return Math.round(b.readFloat() * 100) / 100;
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 8) {
      trace("before the unload: " + level());
      loader.unloadAndStop();
    } else if (frame == 12) {
      trace("after the unload: " + level());
      removeEventListener(Event.ENTER_FRAME, step);
    }
  }
}
}
