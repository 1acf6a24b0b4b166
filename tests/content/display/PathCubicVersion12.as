// swf-version: 12
// with: PathCubicProbe.as
package {
import tevix.display.Sprite;
// A movie of SWF 12 draws no cubics in its paths: not in the objects its
// code makes, not on its own root (PathCubicProbe shows what is drawn).
public class PathCubicVersion12 extends Sprite {
  public function PathCubicVersion12() {
    PathCubicProbe.run("swf 12", this);
  }
}
}
