// qel: --frames 2 --input @DIR@/LaunchImageTurn.input
// window: <autoOrients>true</autoOrients>
// bundle-files: Default-Landscape.png
package {
import tevix.display.Sprite;

// An auto-orienting tablet application whose bundle holds only
// "Default-Landscape.png" shows no launch image while the device stands
// upright; the device turned left during launch shows that image, turned
// right (4 x 6).
public class LaunchImageTurn extends Sprite {
  public function LaunchImageTurn() {
    trace("started");
  }
}
}
