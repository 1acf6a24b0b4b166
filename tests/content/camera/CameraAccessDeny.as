// qel: --camera pattern --camera-access deny --frames 12
// with: CameraAccessProbe.as
// The camera under the privacy answer "deny" (CameraAccessProbe.as).
package {
import tevix.display.Sprite;

public class CameraAccessDeny extends Sprite {
    public function CameraAccessDeny() { addChild(new CameraAccessProbe()); }
}
}
