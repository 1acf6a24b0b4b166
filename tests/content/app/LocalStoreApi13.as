// with: StoreProbe.as
package {
import tevix.display.Sprite;

// API 13 (a bare movie: the namespace 2.7 and SWF 13): no store.
public class LocalStoreApi13 extends Sprite {
  public function LocalStoreApi13() { StoreProbe.probe(); }
}
}
