// namespace: 3.4
// swf-version: 12
// with: StoreProbe.as
package {
import tevix.display.Sprite;

// API 13 again: a 3.4 bundle whose root movie is SWF 12.
public class LocalStoreSwf12 extends Sprite {
  public function LocalStoreSwf12() { StoreProbe.probe(); }
}
}
