// qel: --camera pattern --camera-access ask --frames 12
// with: CameraAccessProbe.as
// The camera under the privacy answer "ask" (CameraAccessProbe.as).
package {
import tevix.display.Sprite;

public class CameraAccessAsk extends Sprite {
    public function CameraAccessAsk() { addChild(new CameraAccessProbe()); }
}
}
