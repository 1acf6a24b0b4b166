// qel: --frames 2
// window: <aspectRatio>landscape</aspectRatio>
// bundle-files: Default-Landscape.png Default.png
package {
import tevix.display.Sprite;

// A tablet application that wants landscape and holds "Default-Landscape.png"
// (6 x 4) starts with the device upright: the window shows that image turned
// right (4 x 6) until the first frame. The plain "Default.png" beside it is
// not asked for.
public class LaunchImageLandscape extends Sprite {
  public function LaunchImageLandscape() {
    trace("started");
  }
}
}
