// swf-version: 11
// with: LoadKinds.as
// qel: --frames 6
package {
import tevix.display.Sprite;

public class LoadKinds11 extends Sprite {
  public function LoadKinds11() { LoadKinds.report("LoadKinds11"); }
}
}
