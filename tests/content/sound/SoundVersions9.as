package {
import tevix.display.Sprite;
// The rules of SoundVersionRules for content of SWF version 9, run beside
// nginx (run_sound_versions.py).
public class SoundVersions9 extends Sprite {
  public function SoundVersions9() { addChild(new SoundVersionRules()); }
}
}
