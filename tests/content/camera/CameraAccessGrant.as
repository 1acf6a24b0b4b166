// qel: --camera pattern --camera-access grant --frames 12
// with: CameraAccessProbe.as
// The camera under the privacy answer "grant" (CameraAccessProbe.as).
package {
import tevix.display.Sprite;

public class CameraAccessGrant extends Sprite {
    public function CameraAccessGrant() { addChild(new CameraAccessProbe()); }
}
}
