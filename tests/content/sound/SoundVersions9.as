package {
import tevix.display.Sprite;
// The rules of SoundVersionRules for content of SWF version 9, run beside
// nginx, which serves tone22050.mp3.
public class SoundVersions9 extends Sprite {
  public function SoundVersions9() { addChild(new SoundVersionRules()); }
}
}
