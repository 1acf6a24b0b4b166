// render-mode: direct
// swf-version: 16
// window: <depthAndStencil>false</depthAndStencil>
// qel: --frames 8
// with: VersionSwitchProbes.as
// The Stage3D switches of content of version 16.
package {
import tevix.display.Sprite;

public class VersionSwitches16 extends Sprite {
    public function VersionSwitches16() { VersionSwitchProbes.run(this); }
}
}
