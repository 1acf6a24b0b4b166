// swf-version: 9
// with: PathCubicProbe.as
package {
import tevix.display.Sprite;
// A movie of SWF 9 draws no cubics in its paths: not in the objects its
// code makes, not on its own root (PathCubicProbe shows what is drawn).
public class PathCubicVersion9 extends Sprite {
  public function PathCubicVersion9() {
    PathCubicProbe.run("swf 9", this);
  }
}
}
