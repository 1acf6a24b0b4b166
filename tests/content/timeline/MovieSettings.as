// movie: built
// qel: --frames 2
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
// The movie's SetTabIndex tags take effect: the timeline's child has its
// tab index (a tag for an empty depth does nothing); its ScriptLimits tag
// is read.
public class MovieSettings extends MovieClip {
  public function MovieSettings() {
    trace("kid tabIndex " + Sprite(getChildByName("kid")).tabIndex);
  }
}
}
