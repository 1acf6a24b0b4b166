package {
import tevix.display.Sprite;
// The rules of SoundVersionRules for content of SWF version 13, run beside
// nginx, which serves tone22050.mp3.
public class SoundVersions13 extends Sprite {
  public function SoundVersions13() { addChild(new SoundVersionRules()); }
}
}
