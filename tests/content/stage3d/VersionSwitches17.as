// render-mode: direct
// swf-version: 17
// window: <depthAndStencil>false</depthAndStencil>
// qel: --frames 8
// debug-mode
// with: VersionSwitchProbes.as
// The Stage3D switches of content of version 17.
package {
import tevix.display.Sprite;

public class VersionSwitches17 extends Sprite {
    public function VersionSwitches17() { VersionSwitchProbes.run(this); }
}
}
