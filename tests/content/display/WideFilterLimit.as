// swf-version: 9
// with: WideFilterProbe.as
package {
import tevix.display.Sprite;
// Version 9 content draws a filtered object whose filtered picture is wider
// than 2880 pixels without its surface, so without its filter; cached
// without a filter it looks the same either way.
public class WideFilterLimit extends Sprite {
  public function WideFilterLimit() { WideFilterProbe.run(this); }
}
}
