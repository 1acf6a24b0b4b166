package {
import tevix.display.Sprite;
// The rules of SoundVersionRules for content of SWF version 13, run beside
// nginx (run_sound_versions.py).
public class SoundVersions13 extends Sprite {
  public function SoundVersions13() { addChild(new SoundVersionRules()); }
}
}
