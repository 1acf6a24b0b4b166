// movie: built
// with: LoadedBackground.as
// qel: --frames 20 --end-on-trace done
package {
import tevix.display.Sprite;

public class LoadedBackgroundTagged extends Sprite {
  public function LoadedBackgroundTagged() { LoadedBackground.report(this, new LoadedBackgroundKid()); }
}
}
