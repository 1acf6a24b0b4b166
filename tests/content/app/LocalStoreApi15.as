// namespace: 3.0
// with: StoreProbe.as
package {
import tevix.display.Sprite;

// API 15 (namespace 3.0, SWF 13): the store is there.
public class LocalStoreApi15 extends Sprite {
  public function LocalStoreApi15() { StoreProbe.probe(); }
}
}
