// movie: built
// with: LoadedBackground.as
// qel: --frames 20 --end-on-trace done
package {
import tevix.display.Sprite;

public class LoadedBackgroundUntagged extends Sprite {
  public function LoadedBackgroundUntagged() { LoadedBackground.report(this, new LoadedBackgroundKid()); }
}
}
