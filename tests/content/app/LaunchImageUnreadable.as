// qel: --frames 2
// bundle-files: Default.png
package {
import tevix.display.Sprite;

// A tablet application without an orientation of its own and without
// "Default-Portrait.png" falls back to "Default.png"; that file is no PNG:
// the host says so and shows none, and the content starts as ever.
public class LaunchImageUnreadable extends Sprite {
  public function LaunchImageUnreadable() {
    trace("started");
  }
}
}
