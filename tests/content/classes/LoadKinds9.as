// swf-version: 9
// with: LoadKinds.as
// qel: --frames 6
package {
import tevix.display.Sprite;

public class LoadKinds9 extends Sprite {
  public function LoadKinds9() { LoadKinds.report("LoadKinds9"); }
}
}
